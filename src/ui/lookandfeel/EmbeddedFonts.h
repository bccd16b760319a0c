#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// Process-wide holder of the two embedded text typefaces. It is created on first use and deleted
// by the last processor of the process (which holds the instance-registry lock while doing so,
// so the lock order is registry, then this holder). Fonts handed out earlier keep their
// typefaces alive through the typefaces' reference counts.
class EmbeddedFonts
{
public:
    EmbeddedFonts();
    ~EmbeddedFonts();

    // Declared in this order so that `semiBold` is released first.
    juce::Typeface::Ptr regular;
    juce::Typeface::Ptr semiBold;

    // Both build a font around the existing typeface; the height is limited to 0.1 .. 10000.
    static juce::Font getRegularFont(float height);
    static juce::Font getSemiBoldFont(float height);

    JUCE_DECLARE_SINGLETON(EmbeddedFonts, false)

private:
    JUCE_DECLARE_NON_COPYABLE(EmbeddedFonts)
};
} // namespace orv
