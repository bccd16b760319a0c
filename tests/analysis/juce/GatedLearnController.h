#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/juce/OrvanelTemplateLearnController.h"

namespace learntest
{
// Waits for a condition another thread brings about; fails the test after a generous limit
// rather than hanging.
template <typename F> bool eventually(F condition, std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A gate the worker waits at inside an operation, so a test decides when an operation ends.
struct Gate
{
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int arrived = 0;
    int waiting = 0;

    void pass()
    {
        std::unique_lock<std::mutex> l(lock);
        ++arrived;
        ++waiting;
        changed.notify_all();
        changed.wait(l, [this] { return open; });
        --waiting;
    }
    // Until an operation waits at the gate.
    void waitForArrival()
    {
        std::unique_lock<std::mutex> l(lock);
        changed.wait(l, [this] { return waiting > 0; });
    }
    // Until n operations in all have reached the gate.
    void waitForArrivals(int n)
    {
        std::unique_lock<std::mutex> l(lock);
        changed.wait(l, [&] { return arrived >= n; });
    }
    void release()
    {
        std::lock_guard<std::mutex> l(lock);
        open = true;
        changed.notify_all();
    }
};

// The product's controller whose operations first pass a gate and are recorded; with runReal
// they then run as the product runs them.
class GatedController : public orv::OrvanelTemplateLearnController
{
public:
    using orv::OrvanelTemplateLearnController::OrvanelTemplateLearnController;
    ~GatedController() override { stopWorker(); }

    void processOperation(int operation, const orv::OperationRequest& request) override
    {
        gate.pass();
        {
            std::lock_guard<std::mutex> l(runLock);
            ran.push_back(operation);
        }
        if (runReal)
            orv::OrvanelTemplateLearnController::processOperation(operation, request);
    }

    std::vector<int> operationsRun()
    {
        std::lock_guard<std::mutex> l(runLock);
        return ran;
    }

    Gate gate;
    bool runReal = false;

private:
    std::mutex runLock;
    std::vector<int> ran;
};

// Every band a target over the whole audible range.
inline orv::OperationRequest fullRequest(double amount)
{
    orv::OperationRequest r;
    r[orv::OperationRequest::lowestHz] = 20.0;
    r[orv::OperationRequest::highestHz] = 20000.0;
    r[orv::OperationRequest::amount] = amount;
    for (int b = 0; b < 6; ++b)
        r[orv::OperationRequest::firstBand + b] = 1.0;
    return r;
}
} // namespace learntest
