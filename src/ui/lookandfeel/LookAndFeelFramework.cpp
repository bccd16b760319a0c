/*
 * Resolves every font drawn under this look to the embedded regular typeface.
 */
#include "ui/lookandfeel/LookAndFeelFramework.h"

#include "ui/lookandfeel/EmbeddedFonts.h"

namespace orv
{
juce::Typeface::Ptr LookAndFeelFramework::getTypefaceForFont(const juce::Font&)
{
    return EmbeddedFonts::getInstance()->regular;
}
} // namespace orv
