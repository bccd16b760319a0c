#include "params/SafeJson.h"

#include "params/AsciiClasses.h"

#include "params/SafeXml.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace orv
{
namespace
{
// The parser's own white space for these characters (it also skips some beyond ASCII, where the
// scan below then refuses rather than guesses).
bool isJsonSpace(char c) { return c == ' ' || (c >= 9 && c <= 13); }
using ascii::isDigit;
using ascii::isHexDigit;

// The largest exponent written in digits that the parser's decimal reader keeps in an int.
constexpr int kMaxExponentDigits = 5;

// One number from its first digit, as the parser reads it: the whole digit run goes into a 64-bit
// integer first, even when a fraction or exponent follows.
SafeJson::Check skipNumber(const char*& p, const char* end)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; p != end && isDigit(*p); ++p)
    {
        const int digit = *p - '0';
        if (value > (kMax - digit) / 10)
            return SafeJson::Check::numberTooLarge;
        value = value * 10 + digit;
    }
    if (p != end && *p == '.')
        for (++p; p != end && isDigit(*p); ++p)
        {
        }
    if (p != end && (*p == 'e' || *p == 'E'))
    {
        ++p;
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        while (p != end && *p == '0')
            ++p;
        int digits = 0;
        for (; p != end && isDigit(*p); ++p)
            if (++digits > kMaxExponentDigits)
                return SafeJson::Check::numberTooLarge;
    }
    return SafeJson::Check::ok;
}
// A leading byte-order mark is no part of the text.
const char* skipByteOrderMark(const void* data, std::size_t& size)
{
    const auto* bytes = static_cast<const char*>(data);
    if (bytes == nullptr)
        size = 0;
    else if (size >= 3 && std::memcmp(bytes, "\xef\xbb\xbf", 3) == 0)
        bytes += 3, size -= 3;
    return bytes;
}
} // namespace

SafeJson::Check SafeJson::check(const void* data, std::size_t size, const JsonLimits& limits)
{
    const char* utf8 = skipByteOrderMark(data, size);
    if (size > limits.maxBytes)
        return Check::tooLarge;
    if (utf8 == nullptr || size == 0)
        return Check::ok;
    if (std::memchr(utf8, 0, size) != nullptr || ! SafeXml::isValidUtf8(utf8, size))
        return Check::notUtf8;

    // The whole text is scanned, whatever stands before the first bracket: the parser skips as
    // white space whatever the C library's locale calls a space (in a UTF-8 locale also U+3000,
    // U+2028 and others), so it may reach a bracket behind characters this scan cannot judge.
    // Anything else before the first bracket stops the parser there, so a verdict drawn from
    // what follows is at worst stricter than needed.
    const char* p = utf8;
    const char* const end = utf8 + size;
    int depth = 0;
    std::size_t items = 0;
    while (p != end)
    {
        const char c = *p;
        if (c == '"' || c == '\'')
        {
            // A string of either kind runs to the same quote; a backslash takes the next
            // character with it, and a \u four hex digits.
            for (++p;; ++p)
            {
                if (p == end)
                    return Check::ok; // the parser stops here with an error
                if (*p == c)
                    break;
                if (*p != '\\')
                    continue;
                if (++p == end)
                    return Check::ok;
                if (*p == 'u')
                {
                    for (int i = 0; i < 4; ++i)
                        if (++p == end || ! isHexDigit(*p))
                            return Check::ok; // the parser stops here with an error
                }
            }
            ++p;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > limits.maxDepth)
                return Check::tooDeep;
            if (++items > limits.maxItems)
                return Check::tooManyItems;
            ++p;
        }
        else if (c == ',' || c == ':')
        {
            if (++items > limits.maxItems)
                return Check::tooManyItems;
            ++p;
        }
        else if (c == ']' || c == '}')
        {
            // The parser reads nothing after the outermost value, and stops at a closing bracket
            // before any opening one.
            if (depth == 0)
                return Check::ok;
            ++p;
            if (--depth == 0)
                return Check::ok;
        }
        else if (c == '-')
        {
            for (++p; p != end && isJsonSpace(*p);)
                ++p;
            if (p == end || ! isDigit(*p))
                return Check::brokenNumber;
            if (const auto number = skipNumber(p, end); number != Check::ok)
                return number;
        }
        else if (isDigit(c))
        {
            if (const auto number = skipNumber(p, end); number != Check::ok)
                return number;
        }
        else
            ++p;
    }
    return Check::ok;
}

juce::String SafeJson::describe(Check check)
{
    switch (check)
    {
        case Check::ok: return {};
        case Check::tooLarge: return "The file is too large.";
        case Check::notUtf8: return "The file is not UTF-8 text.";
        case Check::tooDeep: return "The file is nested too deeply.";
        case Check::numberTooLarge: return "The file holds a number too large to read.";
        case Check::brokenNumber: return "The file holds a minus sign without a number.";
        case Check::tooManyItems: return "The file holds too many entries.";
    }
    return {};
}

juce::Result SafeJson::parse(const void* data, std::size_t size, const JsonLimits& limits, juce::var& out)
{
    const auto verdict = check(data, size, limits);
    if (verdict != Check::ok)
        return juce::Result::fail(describe(verdict));
    const char* bytes = skipByteOrderMark(data, size);
    return juce::JSON::parse(size > 0 ? juce::String::fromUTF8(bytes, int(size)) : juce::String(), out);
}
} // namespace orv
