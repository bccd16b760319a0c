// The window's control table against the window it builds: every control on screen is a row, and
// every row's control shows its parameter and writes it back.
#include <gtest/gtest.h>

#include <set>

#include "params/EqualiserParameters.h"
#include "ui/product/ProductControl.h"
#include "ui/product/ProductEditorFixture.h"

namespace
{
using orv::ProductControl;
using K = ProductControl::Kind;

class ProductControlTable : public ::testing::Test
{
protected:
    void SetUp() override { editor = &f.openEditor(); }

    orv::Parameter& param(int index) { return f.processor->getParamManager().getParameter(index); }
    void setNormalised(int index, float v) { f.processor->getParamController().setParameterNormalised(index, v); }
    // The far end of the range from where the parameter stands, so every kind of control must move.
    float farEnd(int index) { return param(index).getNormalisedValue() < 0.5f ? 1.0f : 0.0f; }

    orvtest::ProductEditorFixture f;
    orvtest::TestProductEditor* editor = nullptr;
};

std::string nameOf(const ProductControl& row, int band) { return row.idFor(band).toStdString(); }

TEST_F(ProductControlTable, EveryControlOfTheWindowIsARowOnce)
{
    std::set<juce::Component*> rows;
    ProductControl::forEach([&](const ProductControl& row, int band) {
        EXPECT_TRUE(rows.insert(&row.control(*editor, band)).second) << nameOf(row, band) << " twice";
    });

    // What the window itself holds besides its controls.
    const std::set<juce::Component*> others{ &editor->editorLabels, &editor->contentComponent, &editor->darknessLayer,
                                             &editor->smartActionPanel };
    for (auto* child : editor->contentComponent.getChildren())
        EXPECT_TRUE(rows.count(child) == 1 || others.count(child) == 1) << child->getName();
    // The editor's own children past the frame's header: everything added after the first row.
    int productChildren = 0;
    for (auto* child : editor->getChildren())
        if (rows.count(child) == 1)
            ++productChildren;
    EXPECT_EQ(productChildren, 7) << "the window's header controls and the output's gain button";
}

// Tools and tests find every control by its id, the frame's header controls too, and a band
// strip's id carries the band's number as the window and the state show it: the button of
// "bandOnButton3" switches band 3.
TEST_F(ProductControlTable, EveryControlIsFoundByItsIdWithBandsCountedFromOne)
{
    std::set<juce::String> ids;
    ProductControl::forEach([&](const ProductControl& row, int band) {
        const juce::String id = row.idFor(band);
        EXPECT_TRUE(ids.insert(id).second) << id << " twice";
        EXPECT_EQ(orvtest::findById(*editor, id), &row.control(*editor, band)) << id;
    });
    for (const auto& [id, component] : editor->frameControls())
    {
        EXPECT_TRUE(ids.insert(id).second) << id << " twice";
        EXPECT_EQ(orvtest::findById(*editor, id), component) << id;
    }

    for (int band = 1; band <= ProductControl::kBands; ++band)
    {
        auto* button = dynamic_cast<juce::Button*>(orvtest::findById(*editor, "bandOnButton" + juce::String(band)));
        ASSERT_NE(button, nullptr) << band;
        const int index = orv::EqParam::bandIndex(band, orv::EqParam::bandOn);
        const bool wasOn = param(index).getBoolValue();
        button->setToggleState(! wasOn, juce::dontSendNotification);
        editor->buttonClicked(button);
        EXPECT_NE(param(index).getBoolValue(), wasOn) << "band " << band;
    }
}

// A row's id is its member's own name, as the end-to-end script and the layout tool spell it, for
// every kind of row and for a band strip's controls as for single ones.
TEST_F(ProductControlTable, AnIdIsTheNameOfItsMemberInTheWindow)
{
    const std::pair<const char*, juce::Component*> named[] = {
        { "bandGainSlider2", &editor->bandGainSlider[1] },
        { "bandShelfButton4", &editor->bandShelfButton[3] },
        { "bandStereoPad6", &editor->bandStereoPad[5] },
        { "bandQCombo1", &editor->bandQCombo[0] },
        { "hpFreqSlider", &editor->hpFreqSlider },
        { "qualityButton", &editor->qualityButton },
        { "outputStereoPad", &editor->outputStereoPad },
        { "display", &editor->display },
        { "analyzerStereoLabel", &editor->analyzerStereoLabel },
    };
    for (const auto& [id, component] : named)
        EXPECT_EQ(orvtest::findById(*editor, id), component) << id;
}

// Set the parameter and the next frame shows it; move the control and the parameter follows. The
// controls are reached by their real types, so a row whose kind disagrees with its member fails.
TEST_F(ProductControlTable, EveryRowIsBoundToItsParameterBothWays)
{
    ProductControl::forEach([&](const ProductControl& row, int band) {
        const int index = row.parameterFor(band);
        if (index < 0)
            return;
        const std::string name = nameOf(row, band);
        juce::Component& c = row.control(*editor, band);

        setNormalised(index, farEnd(index));
        if (row.kind() == K::pad)
            setNormalised(row.secondParameterFor(band), farEnd(row.secondParameterFor(band)));
        editor->timerTick();
        const orv::Parameter& p = param(index);
        switch (row.kind())
        {
            case K::slider:
                EXPECT_NEAR(dynamic_cast<orv::BetterSlider&>(c).getValue(), p.getNormalisedValue(), 1e-6) << name;
                break;
            case K::combo:
                EXPECT_EQ(dynamic_cast<juce::ComboBox&>(c).getSelectedId(), p.getIntValue() + 1) << name;
                break;
            case K::button:
                EXPECT_EQ(dynamic_cast<juce::Button&>(c).getToggleState(),
                          p.getBoolValue() != row.has(ProductControl::inverted))
                    << name;
                break;
            case K::pad:
            {
                auto& pad = dynamic_cast<orv::StereoControl&>(c);
                EXPECT_NEAR(pad.x, p.getNormalisedValue(), 1e-6) << name;
                EXPECT_NEAR(pad.y, param(row.secondParameterFor(band)).getNormalisedValue(), 1e-6) << name;
                break;
            }
            case K::label:
            case K::plain: ADD_FAILURE() << name << " has a parameter but cannot show it"; break;
        }

        switch (row.kind())
        {
            case K::slider:
            {
                auto& slider = dynamic_cast<orv::BetterSlider&>(c);
                const double target = slider.snapValue(farEnd(index), juce::Slider::notDragging);
                slider.setValue(target, juce::sendNotificationSync);
                EXPECT_NEAR(param(index).getNormalisedValue(), target, 1e-6) << name;
                break;
            }
            case K::combo:
            {
                auto& combo = dynamic_cast<juce::ComboBox&>(c);
                const int id = combo.getItemId(combo.getSelectedItemIndex() == 0 ? combo.getNumItems() - 1 : 0);
                combo.setSelectedId(id, juce::dontSendNotification);
                editor->comboBoxChanged(&combo);
                EXPECT_EQ(param(index).getIntValue(), id - 1) << name;
                break;
            }
            case K::button:
            {
                auto& button = dynamic_cast<juce::Button&>(c);
                const bool wasOn = param(index).getBoolValue();
                button.setToggleState(! button.getToggleState(), juce::dontSendNotification);
                editor->buttonClicked(&button);
                EXPECT_NE(param(index).getBoolValue(), wasOn) << name;
                break;
            }
            case K::pad:
            {
                auto& pad = dynamic_cast<orv::StereoControl&>(c);
                pad.x = 0.25;
                pad.y = 0.75;
                editor->xySliderValueChanged(&pad);
                EXPECT_NEAR(param(index).getNormalisedValue(), 0.25, 1e-6) << name;
                EXPECT_NEAR(param(row.secondParameterFor(band)).getNormalisedValue(), 0.75, 1e-6) << name;
                break;
            }
            case K::label:
            case K::plain: break;
        }
    });
}
} // namespace
