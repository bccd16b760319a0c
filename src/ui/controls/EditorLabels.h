#pragma once

#include "params/ParamController.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orv
{
// The window's artwork below the header: the background, the frames behind the stereo pads and
// the engraved section labels, dimmed where a section is off or the equaliser is bypassed.
// Parameters are read at paint time; nothing is cached.
class EditorLabels : public juce::Component
{
public:
    explicit EditorLabels(ParamController* controller = nullptr);
    ~EditorLabels() override;

    void paint(juce::Graphics&) override;
    void resized() override {}

    // Rows of the background cut away when the display is hidden (its well).
    int getBackgroundCut() const;

    // One engraved label: two shadow passes and the text.
    static void drawEditorLabelsSection(int x, int y, int width, int height, float fontHeight, float alpha,
                                        juce::Graphics& g, const juce::String& text, juce::Justification justification,
                                        juce::Colour colour);

    juce::String lowCutText{ "LOW CUT" };
    juce::String highCutText{ "HIGH CUT" };
    juce::String outputText{ "OUTPUT" };
    juce::String gainText{ "GAIN" };
    juce::String eqRangeText{ "EQ RANGE" };
    juce::String rangeText{ "RANGE" };
    bool dimmed = false;
    // Whether the window around the labels shows its display, when it says; else the display
    // switch decides. The window's shape may lag the switch, and the well must match the shape.
    std::function<bool()> displayShown;
    ParamController* controller = nullptr;
    float scale = 1.0f;

private:
    bool boolParam(int index) const;
    int intParam(int index) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditorLabels)
};
} // namespace orv
