#pragma once

// The smart operations panel on the product's real processor, parameter controller and learn
// controller, opened the way the product window opens it, with the desktop's file dialogs and
// message boxes replaced by the recording services.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "analysis/juce/OrvanelTemplateLearnController.h"
#include "common/CurveFixtures.h"
#include "common/TestEnvironment.h"
#include "ui/frame/platform/RecordingPlatformServices.h"
#include "params/ParamController.h"
#include "processor/ProductTestSupport.h"
#include "ui/smartops/SmartActionComponent.h"

namespace smartpaneltest
{
using namespace orv;

template <typename F> bool eventually(F condition, int limitMs = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

using curvefixture::curveOf;
using curvefixture::flatCurve;

// A learned input with a clear resonance at 1 kHz (grid point 27).
inline LearnCurve resonanceAt1k()
{
    LearnCurve c = flatCurve(-30.0);
    c[27] = { -20.0, -20.0, -20.0, -30.0, 0 };
    c[26].value = c[28].value = -31.0;
    return c;
}

inline std::vector<double> parameterValues(OrvanelAudioProcessor& p)
{
    std::vector<double> v;
    auto& m = p.getParamManager();
    for (int i = 0; i < m.getNumParameters(); ++i)
        v.push_back(m.getParameter(i).getValue());
    return v;
}

// One item of a menu as the user sees it.
struct Item
{
    int id;
    juce::String text;
    bool enabled, ticked, header, separator, subMenu;
};

inline std::vector<Item> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& i = it.getItem();
        items.push_back(
            { i.itemID, i.text, i.isEnabled, i.isTicked, i.isSectionHeader, i.isSeparator, i.subMenu != nullptr });
    }
    return items;
}

inline const Item* findItem(const std::vector<Item>& items, const juce::String& text)
{
    for (const Item& i : items)
        if (i.text == text)
            return &i;
    return nullptr;
}

class SmartPanelTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        processor = producttest::makeProcessor(2, 44100.0, 512);
        services = std::make_unique<orvtest::RecordingPlatformServices>();
        servicesOverride = std::make_unique<PlatformServices::ScopedOverride>(*services);
        folder = orvtest::temporaryConfigRoot().getChildFile("smartpanel").getNonexistentSibling();
        folder.createDirectory();
        // The recent references live in the settings file every test shares.
        params().setSetting("reference_history", "files", {});
    }

    void TearDown() override
    {
        panel.reset();
        servicesOverride.reset();
        processor->getLearnController().stopWorker();
        processor.reset();
    }

    OrvanelTemplateLearnController& controller() { return processor->getLearnController(); }
    ParamController& params() { return processor->getParamController(); }

    // Builds the panel and opens it as the product window does.
    SmartActionComponent& openPanel(bool open = true)
    {
        panel = std::make_unique<SmartActionComponent>(&controller(), &params());
        panel->setBounds(0, 0, 383, 720);
        if (open)
        {
            params().captureState(panel->openingState);
            params().undoEnabled = false;
            controller().requestEqCurveUpdate();
            panel->saveStateAndRequestOperation();
        }
        return *panel;
    }

    void learn(const LearnCurve& curve)
    {
        controller().getData().startLearning(nullptr);
        controller().getData().stopLearning(&curve);
    }

    bool waitIdle()
    {
        return eventually([this] { return ! controller().isBusy(); });
    }

    std::unique_ptr<OrvanelTessalyMAudioProcessor> processor;
    std::unique_ptr<orvtest::RecordingPlatformServices> services;
    std::unique_ptr<PlatformServices::ScopedOverride> servicesOverride;
    std::unique_ptr<SmartActionComponent> panel;
    juce::File folder;
};
} // namespace smartpaneltest
