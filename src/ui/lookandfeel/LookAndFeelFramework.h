#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// The framework's own look, for the framework's windows in the standalone application (its main
// window, audio settings and file choosers), with one thing of ours: the framework looks the
// typeface of every font that has none of its own up through the process-wide default look,
// whichever window draws it, and our window's texts expect the embedded one there.
class LookAndFeelFramework : public juce::LookAndFeel_V4
{
public:
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font&) override;
};
} // namespace orv
