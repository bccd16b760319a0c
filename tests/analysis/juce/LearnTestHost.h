#pragma once

// A host for the product's learn controller that answers the data requests the controller sends
// from curves the tests set, recording its commands.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "analysis/juce/DataChannelIds.h"
#include "analysis/juce/LearnCurveVar.h"
#include "analysis/juce/LearnHost.h"
#include "analysis/juce/OrvanelTemplateLearnController.h"
#include "common/CurveFixtures.h"
#include "params/EqualiserParameters.h"
#include "params/ParamController.h"

namespace learntest
{
using namespace orv;

inline juce::var doubles(const std::vector<double>& values)
{
    juce::Array<juce::var> a;
    for (double v : values)
        a.add(v);
    return juce::var(a);
}

using curvefixture::curveOf;
using curvefixture::flatCurve;

// The learn controller's host as the tests see it: an instance of the LearnHost interface with
// its own parameters, a data channel that answers on the requester's thread from curves the
// tests set (under the reply lock, as the processor does), a list of the live test hosts for the
// instance walks, and a record of the commands it got.
class LearnTestHost final : public orv::LearnHost
{
public:
    LearnTestHost() : params(orv::createParamManager(), "ORV Tessaly M.conf")
    {
        const std::lock_guard<std::recursive_mutex> l(registryLock());
        name = "Instance " + juce::String(++created());
        live().push_back(this);
    }

    // The worker first (it calls into this host), then the list.
    ~LearnTestHost()
    {
        controller.stopWorker();
        const std::lock_guard<std::recursive_mutex> l(registryLock());
        auto& all = live();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }

    LearnTestHost(const LearnTestHost&) = delete;
    LearnTestHost& operator=(const LearnTestHost&) = delete;

    // LearnHost
    juce::String getInstanceName() const override { return name; }
    void askFor(int id) override
    {
        if (! isValid(id))
            return;
        ready[(size_t) id] = false;
        asked[(size_t) id] = true;
    }
    bool request(int id) override
    {
        if (! isValid(id))
            return false;
        const juce::ScopedLock sl(replyLock);
        return keep(id, handleRequest(id));
    }
    bool isReady(int id) const override { return isValid(id) && ready[(size_t) id].load(); }
    const juce::var& getResult(int id) const override
    {
        static const juce::var none;
        return isValid(id) ? results[(size_t) id] : none;
    }
    bool copyReplyDoubles(int id, double* out, int capacity, int* count) const override
    {
        if (! isValid(id) || out == nullptr)
            return false;
        const juce::ScopedLock sl(replyLock);
        const juce::Array<juce::var>* a = results[(size_t) id].getArray();
        if (a == nullptr)
            return false;
        const int n = juce::jlimit(0, a->size(), capacity);
        for (int i = 0; i < n; ++i)
        {
            const juce::var& v = a->getReference(i);
            out[i] = v.isDouble() || v.isInt() || v.isInt64() || v.isBool() ? double(v) : 0.0;
        }
        if (count != nullptr)
            *count = n;
        return true;
    }
    void sendCommand(int id, const juce::var& value) override
    {
        const juce::ScopedLock sl(callbackLock);
        handleCommand(id, value);
    }
    const juce::CriticalSection& getReplyLock() const noexcept override { return replyLock; }
    bool hasLearnData() const override { return learnData.load(); }
    orv::ParamController& getParamController() override { return params; }
    void sendChangedParametersToHost() override { ++hostRefreshes; }
    void switchLearningInAllInstances(bool on) override
    {
        const std::lock_guard<std::recursive_mutex> l(registryLock());
        for (auto* host : live())
            host->sendCommand(orv::DataCommand::SetLearning, on);
    }
    void forEachInstance(const std::function<bool(LearnHost&)>& visit) override
    {
        const std::lock_guard<std::recursive_mutex> l(registryLock());
        for (auto* host : live())
            if (visit(*host))
                return;
    }

    // What a window's frame does: answers everything asked for since.
    void serviceRequests()
    {
        const juce::ScopedLock sl(replyLock);
        for (int id = 0; id < kIds; ++id)
            if (asked[(size_t) id].exchange(false))
                keep(id, handleRequest(id));
    }
    bool isRequested(int id) const { return isValid(id) && asked[(size_t) id].load(); }
    orv::ParamManager& getParamManager() { return params.getManager(); }

    // Answers under the reply lock, like the product; the tests change these fields under the
    // same lock (setUnderLock) once the worker may be asking.
    juce::var handleRequest(int id)
    {
        switch (id)
        {
            case orv::DataRequest::DisplayFrequencies: return doubles(std::vector<double>(400, 1000.0));
            case orv::DataRequest::DisplaySpectrum: return doubles(std::vector<double>(400, spectrumLevel));
            case orv::DataRequest::CurveFrequencies:
                return answerFrequencies ? doubles(LearnCurve::gridFrequencies()) : juce::var();
            case orv::DataRequest::LiveCurve: return doubles(std::vector<double>(50, liveLevel));
            case orv::DataRequest::LearnedCurve:
                return answerLearnedCurve ? LearnCurveVar::curveToVar(statistics) : juce::var();
            case orv::DataRequest::EqCurve:
                if (! std::exchange(eqCurveArmed, false))
                    return {};
                return doubles(std::vector<double>(50, eqLevel));
            default: return {};
        }
    }

    // A command, under the callback lock.
    void handleCommand(int id, const juce::var& value)
    {
        commands.emplace_back(id, value);
        if (id == orv::DataCommand::SetLearning)
            learning = bool(value);
        // Stands in for audio arriving while the statistics are fed.
        if (learning)
            learnData = true;
        if (id == orv::DataCommand::RequestEqCurve)
            eqCurveArmed = true;
    }

    template <typename F> void setUnderLock(F change)
    {
        const juce::ScopedLock sl(getReplyLock());
        change();
    }

    LearnCurve statistics = flatCurve(-20.0);
    bool answerLearnedCurve = true;
    bool answerFrequencies = true;
    double spectrumLevel = -30.0;
    double liveLevel = -25.0;
    double eqLevel = 3.0;
    bool eqCurveArmed = false;
    bool learning = false;
    std::atomic<bool> learnData{ false };
    std::vector<std::pair<int, juce::var>> commands;
    std::atomic<int> hostRefreshes{ 0 };

private:
    static constexpr int kIds = orv::DataRequest::EqCurve + 1;
    static bool isValid(int id) { return id >= 0 && id < kIds; }
    // A void answer is none: what was kept stays, not ready.
    bool keep(int id, juce::var result)
    {
        if (result.isVoid())
            return false;
        std::swap(results[(size_t) id], result);
        ready[(size_t) id] = true;
        return true;
    }
    // Recursive, like the processors' registry: a visit may walk the instances again.
    static std::recursive_mutex& registryLock()
    {
        static std::recursive_mutex m;
        return m;
    }
    static std::vector<LearnTestHost*>& live()
    {
        static std::vector<LearnTestHost*> hosts;
        return hosts;
    }
    static int& created()
    {
        static int n = 0;
        return n;
    }

    orv::ParamController params;
    juce::String name;
    juce::CriticalSection replyLock, callbackLock;
    std::array<std::atomic<bool>, kIds> asked{}, ready{};
    std::array<juce::var, kIds> results;

public:
    // Made last, gone first: its worker calls into everything above.
    OrvanelTemplateLearnController controller{ *this };
};
} // namespace learntest
