/*
 * Exercises AsyncUrl, a fetch thread that reads a URL as text or image and reports to listeners on
 * the message thread. The Fetch helper sets the fetch's fields, starts its thread and pumps the
 * message loop until a result arrives and the thread has ended. Sources are temporary files, a
 * named pipe, a local HTTP server and recording platform services that answer from a map. Further
 * tests check the byte limit, image decoding, and that a stop cancels the fetch and suppresses
 * delivery.
 */
#include "common/UnwrittenPipe.h"
#include "ui/DesktopEvents.h"
#include "ui/frame/platform/AsyncUrl.h"
#include "ui/frame/platform/LocalHttpServer.h"
#include "ui/frame/platform/RecordingPlatformServices.h"

#include <gtest/gtest.h>

namespace
{
using orv::AsyncUrl;

// Keeps every result. onMessageThread is set only in urlLoaded and tells whether the text arrived
// while the message manager was locked.
struct RecordingListener : AsyncUrl::Listener
{
    void urlLoaded(AsyncUrl*, const juce::String& text) override
    {
        onMessageThread = juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager();
        loaded.add(text);
    }
    void imageLoaded(AsyncUrl*, const juce::Image& image) override { images.push_back(image); }
    void urlFailed(AsyncUrl*, const juce::String& status) override { failed.add(status); }

    // Sums all three kinds so run sees any new result, whatever its kind.
    int deliveries() const { return loaded.size() + failed.size() + (int) images.size(); }

    juce::StringArray loaded;
    juce::StringArray failed;
    std::vector<juce::Image> images;
    bool onMessageThread = false;
};

// One AsyncUrl is reused across runs and results append to the listener, which is why later checks
// read index 1. The destructor's stopAndWait ends the thread before the members go.
struct Fetch
{
    Fetch() { fetch.addListener(&listener); }
    ~Fetch() { fetch.stopAndWait(); }

    // Resetting statusCode to -1 and aborted to false before each start keeps a previous run's
    // values from passing for this one's.
    bool run(const juce::URL& url, int mode = AsyncUrl::kModeText)
    {
        const int before = listener.deliveries();
        fetch.mode = mode;
        fetch.statusCode = -1;
        fetch.aborted = false;
        fetch.url = url;
        fetch.startThread();
        // True only once a new result has arrived and the thread has finished, within 8 s; a hung
        // fetch returns false and fails the ASSERT.
        return orvtest::pumpUntil([&] { return listener.deliveries() > before && ! fetch.isThreadRunning(); }, 8000);
    }

    RecordingListener listener;
    AsyncUrl fetch;
};

// The caller deletes the file.
juce::File tempFileWith(const juce::String& text)
{
    auto file = juce::File::createTempFile(".txt");
    file.replaceWithText(text);
    return file;
}

TEST(AsyncUrl, TextFromFileAndFromLocalServer)
{
    Fetch f;
    const auto file = tempFileWith("3.1.4");
    ASSERT_TRUE(f.run(juce::URL(file)));
    EXPECT_EQ(f.listener.loaded, juce::StringArray{ "3.1.4" });
    EXPECT_TRUE(f.listener.onMessageThread);
    file.deleteFile();

    orvtest::LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.body = "2.0.9";
    // The space in the parameter must reach the server as %20, as the request line check shows.
    ASSERT_TRUE(f.run(juce::URL(server.urlFor("/api/version.php")).withParameter("p", "ORV Tessaly M")));
    EXPECT_EQ(f.listener.loaded[1], "2.0.9");
    EXPECT_EQ(f.fetch.statusCode, 200);
    EXPECT_TRUE(server.lastRequestLine.startsWith("GET /api/version.php?p=ORV%20Tessaly%20M"))
        << server.lastRequestLine;
}

// An address that names a named pipe fails at once: its opening would hold the fetch, and a stop
// waiting for it, until a writer came.
TEST(AsyncUrl, ANamedPipeFailsWithoutWaitingForAWriter)
{
    const auto file = juce::File::createTempFile(".pipe");
    orvtest::UnwrittenPipe pipe(file);
    ASSERT_TRUE(pipe.made());
    Fetch f;
    // Passing at all shows the open did not block until the 8 s limit; the result is one failure
    // and no text.
    ASSERT_TRUE(f.run(juce::URL(file)));
    EXPECT_TRUE(f.listener.loaded.isEmpty());
    EXPECT_EQ(f.listener.failed.size(), 1);
    EXPECT_FALSE(pipe.wasRescued());
}

TEST(AsyncUrl, ServerErrorsAndEmptyAnswersFail)
{
    orvtest::LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    Fetch f;

    // A 404 fails with its status as the text; below, a 200 with an empty body fails too, with
    // "200".
    server.status = 404;
    server.body = "not here";
    ASSERT_TRUE(f.run(juce::URL(server.urlFor("/v"))));
    EXPECT_EQ(f.listener.failed, juce::StringArray{ "404" });

    server.status = 200;
    server.body = "";
    ASSERT_TRUE(f.run(juce::URL(server.urlFor("/v"))));
    EXPECT_EQ(f.listener.failed[1], "200");
    EXPECT_TRUE(f.listener.loaded.isEmpty());
}

TEST(AsyncUrl, AFailedFetchNeverRepeatsTheEarlierAnswer)
{
    orvtest::RecordingPlatformServices platform;
    orv::PlatformServices::ScopedOverride use(platform);
    // Replies are keyed by the exact URL; once they are cleared no answer exists, so the second
    // fetch fails with status "0".
    platform.replies["https://updates.example.invalid/v"] = { 200, "2.0.7", {} };

    Fetch f;
    ASSERT_TRUE(f.run(juce::URL("https://updates.example.invalid/v")));
    EXPECT_EQ(f.listener.loaded, juce::StringArray{ "2.0.7" });

    // No connection this time: the old text must not come back as a success.
    platform.replies.clear();
    ASSERT_TRUE(f.run(juce::URL("https://updates.example.invalid/v")));
    EXPECT_EQ(f.listener.loaded.size(), 1);
    EXPECT_EQ(f.listener.failed, juce::StringArray{ "0" });
    // The earlier text is cleared from resultText, and the fetch passed the platform a positive
    // connection timeout.
    EXPECT_TRUE(f.fetch.resultText.isEmpty());
    ASSERT_FALSE(platform.connectionTimeouts.empty());
    EXPECT_GT(platform.connectionTimeouts.front(), 0);
}

TEST(AsyncUrl, ReadsNoMoreThanItsLimit)
{
    orvtest::RecordingPlatformServices platform;
    orv::PlatformServices::ScopedOverride use(platform);
    // 100000 one-byte characters, cut at maxBytes 256, give a text of exactly 256 characters.
    platform.replies["https://updates.example.invalid/big"] = { 200, juce::String::repeatedString("9", 100000), {} };

    Fetch f;
    f.fetch.maxBytes = 256;
    ASSERT_TRUE(f.run(juce::URL("https://updates.example.invalid/big")));
    ASSERT_EQ(f.listener.loaded.size(), 1);
    EXPECT_EQ(f.listener.loaded[0].length(), 256);
}

TEST(AsyncUrl, ImagesDecodeOrComeBackNull)
{
    // One red pixel at (1, 1) proves the pixels come back, not just the size.
    juce::Image picture(juce::Image::ARGB, 3, 2, true);
    picture.setPixelAt(1, 1, juce::Colours::red);
    juce::MemoryOutputStream png;
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, png));
    auto file = juce::File::createTempFile(".png");
    file.replaceWithData(png.getData(), png.getDataSize());

    Fetch f;
    ASSERT_TRUE(f.run(juce::URL(file), AsyncUrl::kModeImage));
    ASSERT_EQ(f.listener.images.size(), 1u);
    EXPECT_EQ(f.listener.images[0].getWidth(), 3);
    EXPECT_EQ(f.listener.images[0].getPixelAt(1, 1), juce::Colours::red);

    file.replaceWithText("not a picture at all");
    // Data that does not decode still goes to imageLoaded, as an invalid image, not to urlFailed.
    ASSERT_TRUE(f.run(juce::URL(file), AsyncUrl::kModeImage));
    ASSERT_EQ(f.listener.images.size(), 2u);
    EXPECT_FALSE(f.listener.images[1].isValid());
    file.deleteFile();
}

TEST(AsyncUrl, StoppedWhileWaitingForTheMessageThreadDeliversNothing)
{
    const auto file = tempFileWith("2.5.0");
    Fetch f;
    f.fetch.url = juce::URL(file);
    f.fetch.mode = AsyncUrl::kModeText;
    f.fetch.startThread();
    // The message thread is busy here, so the fetch can only wait for it.
    juce::Thread::sleep(200);
    f.fetch.stopAndWait();
    // Gives any delivery posted before the stop the chance to arrive, so a count of zero means
    // none was posted.
    orvtest::pumpBriefly();
    EXPECT_EQ(f.listener.deliveries(), 0);
    file.deleteFile();
}

TEST(AsyncUrl, StopCancelsARequestToASilentServerAtOnce)
{
    orvtest::LocalHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.silent = true;

    // The default timeouts: without a cancel the stop would wait for them (10 s and more).
    Fetch f;
    f.fetch.url = juce::URL(server.urlFor("/slow"));
    f.fetch.startThread();
    // Waits until the server has counted the request, so the stop lands while the connection is
    // open.
    ASSERT_TRUE(orvtest::pumpUntil([&] { return server.requests.load() > 0; }, 4000));

    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_TRUE(f.fetch.stopAndWait());
    EXPECT_FALSE(f.fetch.isThreadRunning());
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, (juce::uint32) AsyncUrl::kStopTimeoutMs);
    // Letting the server answer now checks that the cancelled fetch still delivers nothing.
    server.silent = false;
    orvtest::pumpBriefly();
    EXPECT_EQ(f.listener.deliveries(), 0);

    // A stopped fetch can be started again and gets its answer.
    server.body = "2.0.8";
    ASSERT_TRUE(f.run(juce::URL(server.urlFor("/again"))));
    EXPECT_EQ(f.listener.loaded, juce::StringArray{ "2.0.8" });
}
} // namespace
