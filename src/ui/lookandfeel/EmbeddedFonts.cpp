/*
 * Builds the two embedded typefaces once, in the singleton's constructor, from the linked binary
 * data. The static getters then wrap the shared typeface in a new font of the requested height, so
 * callers never create a typeface themselves.
 */
#include "ui/lookandfeel/EmbeddedFonts.h"

#include <BinaryData.h>

namespace orv
{
JUCE_IMPLEMENT_SINGLETON(EmbeddedFonts)

EmbeddedFonts::EmbeddedFonts()
{
    semiBold = juce::Typeface::createSystemTypefaceFor(BinaryData::OpenSansSemibold_ttf,
                                                       (size_t) BinaryData::OpenSansSemibold_ttfSize);
    regular = juce::Typeface::createSystemTypefaceFor(BinaryData::OpenSansRegular_ttf,
                                                      (size_t) BinaryData::OpenSansRegular_ttfSize);
}

// Clearing the registry's pointer lets a later getInstance call build a fresh holder instead of
// returning the deleted one.
EmbeddedFonts::~EmbeddedFonts() { clearSingletonInstance(); }

juce::Font EmbeddedFonts::getRegularFont(float height)
{
    juce::Font font(getInstance()->regular);
    font.setHeight(height);
    return font;
}

juce::Font EmbeddedFonts::getSemiBoldFont(float height)
{
    juce::Font font(getInstance()->semiBold);
    font.setHeight(height);
    return font;
}
} // namespace orv
