// Instances built on two threads at once while a third instance learns from all of them through
// the registry: nobody meets a half-built instance, and every name stays unique.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "ProductTestSupport.h"
#include "processor/ProcessorInstanceRegistry.h"

using namespace producttest;

TEST(InstanceThreads, TwoBuiltOnTwoThreadsWhileAThirdLearnsFromAll)
{
    auto learner = std::make_unique<OrvanelTessalyMAudioProcessor>();
    auto& controller = learner->getLearnController();
    std::atomic<bool> building{ true };
    std::atomic<int> walks{ 0 };

    std::thread walker([&] {
        while (building)
        {
            // Reaches every registered instance: its data channel, its name, its learned data.
            controller.startLearning(false);
            juce::StringArray names;
            {
                auto& registry = orv::ProcessorInstanceRegistry::get();
                std::lock_guard<orv::RecursivePiMutex> guard(registry.getLock());
                for (auto* other : registry.getInstances())
                    names.add(other->getInstanceName());
            }
            for (const auto& name : names)
            {
                controller.hasPluginInstanceLearnData(name);
                controller.setReferenceFromInstance(name);
            }
            controller.stopLearning();
            ++walks;
        }
    });

    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round)
    {
        std::unique_ptr<OrvanelTessalyMAudioProcessor> a, b;
        std::thread first([&] { a = std::make_unique<OrvanelTessalyMAudioProcessor>(); });
        std::thread second([&] { b = std::make_unique<OrvanelTessalyMAudioProcessor>(); });
        first.join();
        second.join();

        const juce::StringArray names{ learner->getInstanceName(), a->getInstanceName(), b->getInstanceName() };
        juce::StringArray unique(names);
        unique.removeDuplicates(false);
        EXPECT_EQ(unique.size(), 3) << names.joinIntoString(", ").toStdString();
        for (const auto& name : names)
            EXPECT_TRUE(name.startsWith("ORV Tessaly M (")) << name;

        // Destroyed on the threads that made them, while the walk goes on.
        std::thread([&] { a.reset(); }).join();
        b.reset();
    }
    const int before = walks.load();
    while (walks.load() < before + 2)
        std::this_thread::yield();
    building = false;
    walker.join();
    EXPECT_EQ(orv::ProcessorInstanceRegistry::get().size(), 1);
}
