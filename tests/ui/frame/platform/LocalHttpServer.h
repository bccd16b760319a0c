#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace orvtest
{
// A one-route HTTP server on 127.0.0.1 for fetch tests: every request gets the same status and
// body, or no answer at all while `silent` is set. It counts the requests it saw.
class LocalHttpServer : private juce::Thread
{
public:
    LocalHttpServer() : juce::Thread("test http")
    {
        // Requests to the loopback address must not be routed through a proxy of the machine.
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        listening = socket.createListener(0, "127.0.0.1");
        startThread();
    }

    ~LocalHttpServer() override
    {
        signalThreadShouldExit();
        socket.close();
        stopThread(4000);
    }

    bool isListening() const { return listening; }
    juce::String urlFor(const juce::String& path) const
    {
        return "http://127.0.0.1:" + juce::String(socket.getBoundPort()) + path;
    }

    std::atomic<int> status{ 200 };
    juce::String body{ "2.0.7" };
    std::atomic<bool> silent{ false };
    std::atomic<int> requests{ 0 };
    juce::String lastRequestLine;

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client(socket.waitForNextConnection());
            if (client == nullptr)
                continue;
            juce::String request;
            char buffer[1024];
            while (! request.contains("\r\n\r\n") && ! threadShouldExit())
            {
                if (client->waitUntilReady(true, 200) != 1)
                    continue;
                const int got = client->read(buffer, (int) sizeof(buffer), false);
                if (got <= 0)
                    break;
                request += juce::String::fromUTF8(buffer, got);
            }
            lastRequestLine = request.upToFirstOccurrenceOf("\r\n", false, false);
            ++requests;
            while (silent && ! threadShouldExit())
                wait(20);
            const auto reply = "HTTP/1.1 " + juce::String(status.load()) + " X\r\nContent-Type: text/plain\r\n"
                               + "Content-Length: " + juce::String(body.getNumBytesAsUTF8())
                               + "\r\nConnection: close\r\n\r\n" + body;
            client->write(reply.toRawUTF8(), (int) reply.getNumBytesAsUTF8());
        }
    }

    juce::StreamingSocket socket;
    bool listening = false;
};
} // namespace orvtest
