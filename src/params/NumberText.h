#pragma once

#include <juce_core/juce_core.h>

namespace orv
{
// Locale-independent reading and writing of the numbers in parameter texts, settings files,
// preset texts and snap specifications. These texts come from pasted states, hand-edited files
// and host text entry, so the reader accepts plain decimal numbers only: no "nan", "inf",
// hexadecimal floats or results that overflow to infinity.
class NumberText
{
public:
    // Reads the number at the start of the text the way "%lf" would: leading white space is
    // skipped, then an optional sign, decimal digits with an optional point and an optional
    // exponent; whatever follows is ignored. With commaAsPoint every "," counts as ".".
    // Returns false (out untouched) when no finite decimal number starts the text.
    static bool readLeadingNumber(const juce::String& text, double& out, bool commaAsPoint = false);

    // The same on raw UTF-8 bytes.
    static bool readLeadingNumber(const char* text, double& out, bool commaAsPoint = false);

    // Reads the integer at the start of the text like atoi: white space, optional sign, digits.
    // Returns 0 when there are none; saturates at the int range instead of overflowing.
    static int readLeadingInt(const juce::String& text);

    // "%.*f" with a full stop whatever the process locale.
    static juce::String formatFixed(double value, int decimals);

    // 17 significant digits with a full stop ("%.17g" whatever the locale): enough for every
    // double to read back as the same double.
    static juce::String formatExact(double value);

    // "%d" of an integral double, clamped into the int range so huge values cannot overflow.
    static juce::String formatInt(double roundedValue);
};
} // namespace orv
