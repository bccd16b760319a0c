/*
 * Reads and writes the numbers of parameter and settings texts independently of the process
 * locale. The reader copies the accepted characters of a leading decimal number (sign, digits, one
 * point, and an exponent only when digits follow) into a plain buffer, then hands it to
 * std::from_chars. Out-of-range results are sorted into underflow, which is kept as a signed zero,
 * and overflow, which is rejected. The writers use std::to_chars and return "0" for non-finite
 * values or a failed conversion.
 */
#include "params/NumberText.h"

#include "params/AsciiClasses.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace orv
{
namespace
{
bool isNumberSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
using ascii::isDigit;
} // namespace

bool NumberText::readLeadingNumber(const char* text, double& out, bool commaAsPoint)
{
    if (text == nullptr)
        return false;

    // Maps a comma to a point only where a decimal point may stand, so a comma anywhere else still
    // ends the number.
    auto at = [&](const char* p) { return (commaAsPoint && *p == ',') ? '.' : *p; };

    const char* p = text;
    while (isNumberSpace(*p))
        ++p;

    std::string number;
    // A plus sign is dropped from the buffer because std::from_chars does not accept a leading
    // '+'.
    if (*p == '+' || *p == '-')
    {
        if (*p == '-')
            number += '-';
        ++p;
    }

    int mantissaDigits = 0;
    const char* firstDigit = p;
    while (isDigit(*p))
    {
        number += *p++;
        ++mantissaDigits;
    }

    // "%lf" would read "0x1p3" as a hexadecimal float; such a text is not a decimal number.
    if (p - firstDigit == 1 && *firstDigit == '0' && (*p == 'x' || *p == 'X'))
        return false;

    if (at(p) == '.')
    {
        number += '.';
        ++p;
        while (isDigit(*p))
        {
            number += *p++;
            ++mantissaDigits;
        }
    }

    // "." and "-." have no digits and are rejected; ".5" has one digit and reads as 0.5.
    if (mantissaDigits == 0)
        return false;

    // An exponent counts only when digits follow; "1e" reads as 1, like the C library.
    if (*p == 'e' || *p == 'E')
    {
        // Scans ahead with q and appends nothing unless digits follow, so "2e-" reads as 2.
        const char* q = p + 1;
        std::string exponent = "e";
        if (*q == '+' || *q == '-')
            exponent += *q++;
        if (isDigit(*q))
        {
            while (isDigit(*q))
                exponent += *q++;
            number += exponent;
        }
    }

    double value = 0.0;
    const char* begin = number.data();
    const char* end = begin + number.size();
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);

    if (result.ec == std::errc::result_out_of_range)
    {
        // Distinguish underflow (a valid number that is simply zero at double precision) from
        // overflow (infinite, rejected): the decimal magnitude decides.
        const auto ePos = number.find('e');
        // Example: "1e-400" gives m = 1 and exponent -400, so log10(1) - 400 < 0 and the result is
        // zero; "5e400" gives about 0.7 + 400 > 0 and is rejected.
        const std::string mantissa = number.substr(0, ePos);
        double m = 0.0;
        std::from_chars(mantissa.data(), mantissa.data() + mantissa.size(), m, std::chars_format::fixed);
        long exponent = 0;
        if (ePos != std::string::npos)
        {
            const std::string e = number.substr(ePos + 1);
            const char* eb = e.data();
            if (*eb == '+')
                ++eb;
            // An exponent too long for a long becomes half the range with its sign, so the sum at
            // the check keeps the right sign without overflowing.
            if (std::from_chars(eb, e.data() + e.size(), exponent).ec != std::errc())
                exponent = (e[0] == '-') ? LONG_MIN / 2 : LONG_MAX / 2;
        }
        if (m == 0.0 || (std::isfinite(m) && std::log10(std::abs(m)) + (double) exponent < 0.0))
            value = number[0] == '-' ? -0.0 : 0.0;
        else
            return false;
    }
    else if (result.ec != std::errc())
    {
        return false;
    }

    if (! std::isfinite(value))
        return false;

    out = value;
    return true;
}

bool NumberText::readLeadingNumber(const juce::String& text, double& out, bool commaAsPoint)
{
    return readLeadingNumber(text.toRawUTF8(), out, commaAsPoint);
}

int NumberText::readLeadingInt(const juce::String& text)
{
    const char* p = text.toRawUTF8();
    while (isNumberSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (*p++ == '-');
    long long value = 0;
    while (isDigit(*p))
    {
        value = value * 10 + (*p++ - '0');
        // Capping at INT_MAX + 1 lets "-2147483648" give INT_MIN and keeps long digit runs from
        // overflowing the long long; positive results are clamped to INT_MAX afterwards.
        if (value > (long long) INT_MAX + 1)
            value = (long long) INT_MAX + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return (int) value;
}

juce::String NumberText::formatFixed(double value, int decimals)
{
    if (! std::isfinite(value))
        return "0";
    decimals = juce::jlimit(0, 17, decimals);
    // 400 bytes hold the largest finite double's 309 integer digits plus a sign, a point and 17
    // decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return "0";
    return juce::String(buffer, (size_t) (result.ptr - buffer));
}

juce::String NumberText::formatExact(double value)
{
    if (! std::isfinite(value))
        return "0";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 17);
    if (result.ec != std::errc())
        return "0";
    return juce::String(buffer, (size_t) (result.ptr - buffer));
}

juce::String NumberText::formatInt(double roundedValue)
{
    if (! std::isfinite(roundedValue))
        return "0";
    // Clamped before the cast because converting an out-of-range double to int is undefined; 3e9
    // prints as "2147483647".
    const double clamped = juce::jlimit((double) INT_MIN, (double) INT_MAX, roundedValue);
    return juce::String((int) clamped);
}
} // namespace orv
