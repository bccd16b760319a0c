// Audio files as references through the panel: only a complete analysis names the reference
// and writes its cache beside the audio file; a cache newer than the audio is used instead of a
// new analysis; a file that is no cache is never written over; a stopped analysis is released.

#include "SmartPanelFixture.h"

#include "analysis/juce/ReferenceCurveFile.h"
#include "common/UnwrittenPipe.h"

#include <algorithm>

using namespace smartpaneltest;

namespace
{
juce::File writeNoise(const juce::File& file, double seconds, unsigned seed)
{
    file.deleteFile();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(file.createOutputStream().release(), 44100.0, 2, 16, {}, 0));
    juce::AudioBuffer<float> buffer(2, 44100);
    juce::Random random{ juce::int64(seed) };
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, 0.2f * (random.nextFloat() - 0.5f));
    for (int s = 0; s < int(seconds); ++s)
        writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    return file;
}

juce::String historyOf(ParamController& params)
{
    juce::String history;
    params.getSetting("reference_history", "files", {}, history);
    return history;
}
} // namespace

TEST_F(SmartPanelTest, CompletedAnalysisNamesTheReferenceAndIsCached)
{
    SmartActionComponent& p = openPanel();
    // The preference through the save menu: ticked, and written to the preferences file.
    EXPECT_FALSE(findItem(itemsOf(p.buildSaveMenu()), "Automatically cache analyzed audio files")->ticked);
    SmartActionComponent::menuItemChosen(7003, &p);
    EXPECT_TRUE(findItem(itemsOf(p.buildSaveMenu()), "Automatically cache analyzed audio files")->ticked);
    EXPECT_TRUE(juce::File(processor->getGlobalParams().getFilePath()).loadFileAsString().contains("yes"));

    const juce::File sub = folder.getChildFile("take.2");
    sub.createDirectory();
    const juce::File wav = writeNoise(sub.getChildFile("Noise.wav"), 2, 1);
    const juce::File cache = sub.getChildFile("Noise.tessalymref");

    ASSERT_TRUE(p.loadReferenceOrAudioFile(wav));
    p.updateStatus();
    EXPECT_EQ(p.statusLabel.getText(), "ANALYZING FILE");
    EXPECT_EQ(p.learnButton.getButtonText(), "STOP");
    EXPECT_TRUE(p.detailLabel.getText().startsWith("Progress "));
    ASSERT_TRUE(eventually([&] { return controller().hasFileAnalysisEnded(); }));
    p.updateStatus();
    EXPECT_EQ(p.referenceButton.getButtonText(), "Noise");
    EXPECT_EQ(controller().getOperationSettings()["reference_name"], "Noise");
    ASSERT_TRUE(cache.existsAsFile());
    EXPECT_EQ(historyOf(params()), cache.getFullPathName());
    EXPECT_EQ(controller().getFileAnalysisProgress(), -1);
    EXPECT_NE(p.statusLabel.getText(), "ANALYZING FILE");

    // The second time the newer cache stands for the file: no analysis.
    controller().clearReference();
    cache.setLastModificationTime(wav.getLastModificationTime() + juce::RelativeTime::seconds(5));
    ASSERT_TRUE(p.loadReferenceOrAudioFile(wav));
    EXPECT_EQ(controller().getFileAnalysisProgress(), -1);
    EXPECT_TRUE(controller().hasReference());
    EXPECT_TRUE(historyOf(params()).startsWith(wav.getFullPathName()));

    // A cache exactly as old as the audio is not newer: analysed again.
    cache.setLastModificationTime(wav.getLastModificationTime());
    ASSERT_TRUE(p.loadReferenceOrAudioFile(wav));
    EXPECT_NE(controller().getFileAnalysisProgress(), -1);
    ASSERT_TRUE(eventually([&] { return controller().hasFileAnalysisEnded(); }));
    p.updateStatus();
}

TEST_F(SmartPanelTest, AFileThatIsNoCacheIsNeverOverwritten)
{
    processor->getGlobalParams().getParameter(orv::GlobalParamList::cacheAnalyzedAudioFiles).setValue(1.0, true);
    SmartActionComponent& p = openPanel();
    const juce::File wav = writeNoise(folder.getChildFile("Song.wav"), 1, 2);
    const juce::File notes = folder.getChildFile("Song.tessalymref");
    notes.replaceWithText("my notes, not a curve");
    notes.setLastModificationTime(wav.getLastModificationTime() + juce::RelativeTime::seconds(5));

    ASSERT_TRUE(p.loadReferenceOrAudioFile(wav));
    ASSERT_NE(controller().getFileAnalysisProgress(), -1); // the unreadable "cache" was not used
    ASSERT_TRUE(eventually([&] { return controller().hasFileAnalysisEnded(); }));
    p.updateStatus();
    EXPECT_EQ(p.referenceButton.getButtonText(), "Song");
    EXPECT_EQ(notes.loadFileAsString(), "my notes, not a curve");
}

TEST_F(SmartPanelTest, StoppedAnalysisIsReleasedWithoutNameOrCache)
{
    processor->getGlobalParams().getParameter(orv::GlobalParamList::cacheAnalyzedAudioFiles).setValue(1.0, true);
    SmartActionComponent& p = openPanel();
    SmartActionComponent::menuItemChosen(4, &p); // pink noise first
    const juce::File wav = writeNoise(folder.getChildFile("Long.wav"), 120, 3);

    ASSERT_TRUE(p.loadReferenceOrAudioFile(wav));
    p.updateStatus();
    ASSERT_EQ(p.statusLabel.getText(), "ANALYZING FILE");
    // LEARN stops the analysis and neither starts nor stops learning.
    p.learnButton.internalClickCallback(juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE(controller().isLearning());
    ASSERT_TRUE(eventually([&] { return controller().hasFileAnalysisEnded(); }));
    p.updateStatus();

    EXPECT_EQ(controller().getFileAnalysisProgress(), -1);
    EXPECT_EQ(p.statusLabel.getText(), "READY TO LEARN");
    EXPECT_EQ(p.referenceButton.getButtonText(), "Pink Noise");
    EXPECT_FALSE(folder.getChildFile("Long.tessalymref").exists());
    std::vector<double> pink(50);
    controller().getReferenceCurve(pink.data());
    EXPECT_EQ(p.referenceCurve, pink); // the preview gave way to the reference again
}

TEST_F(SmartPanelTest, UnreadableAudioFileWarns)
{
    SmartActionComponent& p = openPanel();
    const juce::File bogus = folder.getChildFile("Mix.TESSALYMREF"); // not a curve file by its extension
    bogus.replaceWithText("<Reference/>");
    EXPECT_FALSE(p.loadReferenceOrAudioFile(bogus));
    ASSERT_EQ(services->messageBoxes.size(), 1);
    EXPECT_EQ(services->messageBoxes[0], "ORV Tessaly M: The file could not be read as audio.\nMix.TESSALYMREF");
    EXPECT_EQ(p.referenceButton.getButtonText(), "None");
}

// A named pipe under a reference's, a cache's or an audio file's name would hold the window until
// a writer came: each is refused (or passed over, as a cache) at once, with the text an unreadable
// file of its kind gets.
TEST_F(SmartPanelTest, ANamedPipeIsRefusedWithoutHoldingTheWindow)
{
    SmartActionComponent& p = openPanel();
    struct Case
    {
        const char* name;
        const char* warning; // empty: the pipe is a cache passed over for the audio file's analysis
    };
    const juce::File wav = writeNoise(folder.getChildFile("Piped.wav"), 2, 4);
    ASSERT_TRUE(wav.setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::hours(1)));
    for (const Case c : { Case{ "Pipe.tessalymref", "ORV Tessaly M: File is not a regular file\nPipe.tessalymref" },
                          Case{ "Pipe.wav", "ORV Tessaly M: The file could not be read as audio.\nPipe.wav" },
                          Case{ "Piped.tessalymref", "" } })
    {
        SCOPED_TRACE(c.name);
        services->messageBoxes.clear();
        orvtest::UnwrittenPipe pipe(folder.getChildFile(c.name));
        ASSERT_TRUE(pipe.made());
        const bool cache = juce::String(c.warning).isEmpty();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(p.loadReferenceOrAudioFile(cache ? wav : folder.getChildFile(c.name)), cache);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
        EXPECT_FALSE(pipe.wasRescued());
        if (cache)
        {
            EXPECT_TRUE(services->messageBoxes.isEmpty());
            EXPECT_EQ(controller().getAnalysedAudioFile(), wav);
            controller().cancelFileAnalysis();
            ASSERT_TRUE(eventually([&] { return controller().hasFileAnalysisEnded(); }));
            controller().finishFileAnalysis(true);
        }
        else
        {
            EXPECT_EQ(services->messageBoxes.joinIntoString("|"), c.warning);
        }
    }
}

// The analysis belongs to the processor, not to the window: closed and reopened while a file is
// analysed, the new window completes it under the file's name and caches it beside the file.
TEST_F(SmartPanelTest, AnalysisOutlivesTheWindowWithItsFile)
{
    processor->getGlobalParams().getParameter(orv::GlobalParamList::cacheAnalyzedAudioFiles).setValue(1.0, true);
    const juce::File wav = writeNoise(folder.getChildFile("Kept.wav"), 3, 4);
    ASSERT_TRUE(openPanel().loadReferenceOrAudioFile(wav));
    panel.reset(); // the window closes
    ASSERT_TRUE(eventually([&] { return controller().hasFileAnalysisEnded(); }));
    EXPECT_EQ(controller().getAnalysedAudioFile(), wav);

    SmartActionComponent& p = openPanel();
    p.updateStatus();
    EXPECT_EQ(p.referenceButton.getButtonText(), "Kept");
    EXPECT_EQ(controller().getOperationSettings()["reference_name"], "Kept");
    const juce::File cache = folder.getChildFile("Kept.tessalymref");
    EXPECT_TRUE(cache.existsAsFile());
    EXPECT_EQ(historyOf(params()), cache.getFullPathName());
    EXPECT_EQ(controller().getAnalysedAudioFile(), juce::File()); // released with the analysis
}

// The cache beside an audio file is ours only when it carries the cache mark for that file: a
// reference the user saved under the same name is neither used nor overwritten.
TEST_F(SmartPanelTest, OnlyMarkedCachesAreUsedOrReplaced)
{
    processor->getGlobalParams().getParameter(orv::GlobalParamList::cacheAnalyzedAudioFiles).setValue(1.0, true);
    struct Case
    {
        const char* name;
        const char* markedFor; // null: the user's own reference, no mark
        bool used, replaced;
    };
    const Case cases[] = { { "the user's own reference", nullptr, false, false },
                           { "this file's cache", "Song.wav", true, false },
                           { "the cache of another file of that name", "Song.flac", false, true } };
    const LearnCurve userCurve = flatCurve(-7.0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::File sub = folder.getChildFile(juce::String(c.name).removeCharacters(" '"));
        sub.createDirectory();
        // Two seconds: a shorter file comes with a notice, and a file with a notice is not cached.
        const juce::File wav = writeNoise(sub.getChildFile("Song.wav"), 2, 5);
        const juce::File cache = sub.getChildFile("Song.tessalymref");
        ASSERT_TRUE(ReferenceCurveFile::write(cache, userCurve, LearnCurve::gridFrequencies(),
                                              c.markedFor != nullptr ? juce::String(c.markedFor) : juce::String()));
        cache.setLastModificationTime(wav.getLastModificationTime() + juce::RelativeTime::seconds(5));
        const juce::String before = cache.loadFileAsString();

        controller().clearReference();
        SmartActionComponent& p = openPanel();
        ASSERT_TRUE(p.loadReferenceOrAudioFile(wav));
        EXPECT_EQ(controller().getFileAnalysisProgress() == -1, c.used);
        if (! c.used)
        {
            ASSERT_TRUE(eventually([&] { return controller().hasFileAnalysisEnded(); }));
            p.updateStatus();
        }
        EXPECT_EQ(p.referenceButton.getButtonText(), "Song");
        std::vector<double> reference(50);
        controller().getReferenceCurve(reference.data());
        EXPECT_EQ(reference[20] == -7.0, c.used);

        juce::String markedFor;
        if (c.replaced)
        {
            EXPECT_NE(cache.loadFileAsString(), before);
            ASSERT_TRUE(ReferenceCurveFile::readCacheMark(cache, markedFor));
            EXPECT_EQ(markedFor, "Song.wav");
            EXPECT_TRUE(historyOf(params()).startsWith(cache.getFullPathName()));
        }
        else
        {
            EXPECT_EQ(cache.loadFileAsString(), before);
        }
        EXPECT_EQ(ReferenceCurveFile::readCacheMark(cache, markedFor), c.markedFor != nullptr);
    }
}

namespace
{
// A format whose reader fails after its first blocks, as a file damaged in the middle does.
class CutOffReader : public juce::AudioFormatReader
{
public:
    explicit CutOffReader(juce::InputStream* in) : juce::AudioFormatReader(in, "CutOff")
    {
        sampleRate = 44100.0;
        bitsPerSample = 16;
        numChannels = 2;
        lengthInSamples = 44100 * 10;
        usesFloatingPointData = true;
    }
    bool readSamples(int* const* dest, int numDest, int offset, juce::int64 start, int numSamples) override
    {
        if (start >= 20000)
            return false;
        for (int c = 0; c < numDest; ++c)
            if (dest[c] != nullptr)
                juce::FloatVectorOperations::fill(reinterpret_cast<float*>(dest[c]) + offset, 0.1f, numSamples);
        return true;
    }
};

class CutOffFormat : public juce::AudioFormat
{
public:
    CutOffFormat() : juce::AudioFormat("CutOff", ".cutoff") {}
    juce::Array<int> getPossibleSampleRates() override { return { 44100 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 16 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    juce::AudioFormatReader* createReaderFor(juce::InputStream* in, bool) override { return new CutOffReader(in); }
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned, int, const juce::StringPairArray&,
                                             int) override
    {
        return nullptr;
    }
};
} // namespace

// A file refused before its analysis names the reason; one that fails half way says so too,
// and neither touches the reference, its name or the cache. The file is opened and checked on
// the analysis thread: loading returns at once, also for a file whose header the framework's
// reader took a minute and gigabytes over, and the reason comes with the analysis' end.
TEST_F(SmartPanelTest, RefusedAndFailedAnalysesTellTheUserWhy)
{
    processor->getGlobalParams().getParameter(orv::GlobalParamList::cacheAnalyzedAudioFiles).setValue(1.0, true);
    SmartActionComponent& p = openPanel();
    SmartActionComponent::menuItemChosen(4, &p); // pink noise

    struct Case
    {
        const char* file;
        const char* reason;
    };
    for (const Case c :
         { Case{ "audio-wav-3000-channels.wav", "The file has 3000 channels; at most 64 can be analysed." },
           Case{ "audio-wav-smpl-chunk-claims-16-mb.wav", "The file holds no audio to analyze." },
           Case{ "audio-wav-bext-chunk-claims-2-gb.wav", "The file holds no audio to analyze." } })
    {
        SCOPED_TRACE(c.file);
        const juce::File file = juce::File(ORV_TEST_DATA_DIR).getChildFile("untrusted").getChildFile(c.file);
        ASSERT_TRUE(file.existsAsFile());
        services->messageBoxes.clear();
        const double start = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE(p.loadReferenceOrAudioFile(file));
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 500.0) << "the window is not held";
        ASSERT_TRUE(eventually([&] { return controller().hasFileAnalysisEnded(); }));
        p.updateStatus();
        ASSERT_EQ(services->messageBoxes.size(), 1);
        EXPECT_EQ(services->messageBoxes[0], "ORV Tessaly M: " + juce::String(c.reason) + "\n" + c.file);
        EXPECT_EQ(controller().getFileAnalysisProgress(), -1);
        EXPECT_TRUE(controller().getData().isPinkNoiseReference());
        EXPECT_EQ(p.referenceButton.getButtonText(), "Pink Noise");
    }

    controller().getFormatManager().registerFormat(new CutOffFormat(), false);
    const juce::File cut = folder.getChildFile("Cut.cutoff");
    cut.replaceWithText("damaged");
    services->messageBoxes.clear();
    ASSERT_TRUE(p.loadReferenceOrAudioFile(cut));
    ASSERT_TRUE(eventually([&] { return controller().hasFileAnalysisEnded(); }));
    p.updateStatus();
    ASSERT_EQ(services->messageBoxes.size(), 1);
    EXPECT_EQ(services->messageBoxes[0],
              "ORV Tessaly M: The analysis failed: the file could not be read to its end.\nCut.cutoff");
    EXPECT_EQ(controller().getFileAnalysisProgress(), -1);
    EXPECT_TRUE(controller().getData().isPinkNoiseReference());
    EXPECT_EQ(p.referenceButton.getButtonText(), "Pink Noise");
    EXPECT_FALSE(folder.getChildFile("Cut.tessalymref").exists());
    p.updateStatus();
    EXPECT_EQ(services->messageBoxes.size(), 1); // warned once
}

// A file shorter than its header says: the reference is what it holds, the user is told it was
// cut short, and no cache is written that would stand for the file and hide that from then on.
// A header with nothing after it is refused with that reason.
TEST_F(SmartPanelTest, AFileCutShortIsTheReferenceAsFarAsItGoesAndTheUserIsTold)
{
    processor->getGlobalParams().getParameter(orv::GlobalParamList::cacheAnalyzedAudioFiles).setValue(1.0, true);
    SmartActionComponent& p = openPanel();
    SmartActionComponent::menuItemChosen(4, &p); // pink noise

    // Two seconds whose data chunk claims a minute, as a recorder that wrote its header first.
    const juce::File cut = writeNoise(folder.getChildFile("Cut.wav"), 2, 3);
    juce::MemoryBlock bytes;
    ASSERT_TRUE(cut.loadFileAsData(bytes));
    const char* begin = static_cast<const char*>(bytes.getData());
    const char* const tag = "data";
    const int data = int(std::search(begin, begin + std::min<size_t>(bytes.getSize(), 200), tag, tag + 4) - begin);
    ASSERT_LT(data, 200);
    const juce::uint32 minute = 60 * 44100 * 4;
    for (int i = 0; i < 4; ++i)
        bytes[size_t(data + 4 + i)] = char((minute >> (8 * i)) & 0xff);
    cut.replaceWithData(bytes.getData(), bytes.getSize());

    services->messageBoxes.clear();
    ASSERT_TRUE(p.loadReferenceOrAudioFile(cut));
    ASSERT_TRUE(eventually([&] { return controller().hasFileAnalysisEnded(); }));
    p.updateStatus();
    ASSERT_EQ(services->messageBoxes.size(), 1);
    EXPECT_EQ(services->messageBoxes[0], "ORV Tessaly M: The file was cut short: its header gives 1 min 0 s of audio, "
                                         "but it holds only 2.0 seconds. The reference was made from what it "
                                         "holds.\nCut.wav");
    EXPECT_EQ(p.referenceButton.getButtonText(), "Cut");
    EXPECT_FALSE(controller().getData().isPinkNoiseReference());
    EXPECT_FALSE(folder.getChildFile("Cut.tessalymref").exists());
    p.updateStatus();
    EXPECT_EQ(services->messageBoxes.size(), 1); // told once

    // The header alone.
    const juce::File header = folder.getChildFile("Header.wav");
    header.replaceWithData(bytes.getData(), size_t(data + 8));
    services->messageBoxes.clear();
    ASSERT_TRUE(p.loadReferenceOrAudioFile(header));
    ASSERT_TRUE(eventually([&] { return controller().hasFileAnalysisEnded(); }));
    p.updateStatus();
    ASSERT_EQ(services->messageBoxes.size(), 1);
    EXPECT_EQ(services->messageBoxes[0], "ORV Tessaly M: The file holds no audio to analyze: it was cut short before "
                                         "its first sample.\nHeader.wav");
    EXPECT_EQ(p.referenceButton.getButtonText(), "Cut");
}
