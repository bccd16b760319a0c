// JSON from outside the process (the user's help file, a package's help file): the scan must see
// every bracket the framework's parser would recurse into and every number it could not hold,
// and let through what the parser reads safely so its own error messages reach the user.

#include "params/SafeJson.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using orv::SafeJson;

namespace
{
constexpr orv::JsonLimits kLimits{ 1u << 20, 8 };

SafeJson::Check scan(const juce::String& text)
{
    return SafeJson::check(text.toRawUTF8(), text.getNumBytesAsUTF8(), kLimits);
}

TEST(SafeJson, SeesNestingThroughStringsOfBothQuoteKinds)
{
    using C = SafeJson::Check;
    const std::pair<const char*, C> cases[] = {
        { "[[[[[[[[]]]]]]]]", C::ok },                     // 8 deep: the bound itself
        { "[[[[[[[[[]]]]]]]]]", C::tooDeep },              // 9
        { "{\"a\":[{\"b\":[[[[[[1]]]]]]}]}", C::tooDeep }, // objects count too
        { "['\"',[[[[[[[[]]]]]]]]]", C::tooDeep },         // a double quote inside single quotes hides nothing
        { "[\"'\",[[[[[[[[]]]]]]]]]", C::tooDeep },        // nor the other way round
        { "['\\'[[[[[[[[[',1]", C::ok },                   // an escaped quote keeps the string open
        { "[\"\\\\\",[[[[[[[]]]]]]]]", C::ok },            // an escaped backslash does not
        { "[\"[[[[[[[[[[[[[\"]", C::ok },                  // brackets in strings are text
        { "[\"\\u005B[[[[[[[[[\"]", C::ok },               // \u takes four hex digits, nothing more
        { "[1] [[[[[[[[[[[[[[", C::ok },                   // the parser stops after the outer value
        { "\"[[[[[[[[[[[[[[[\"", C::ok },                  // not an array: the parser refuses at once
        // What stands before the first bracket hides nothing: in a UTF-8 locale the parser skips
        // U+3000 and other spaces beyond ASCII as white space.
        { "\xe3\x80\x80[[[[[[[[[]]]]]]]]]", C::tooDeep },
        { "\xe2\x80\xa8\xe2\x80\x83[[[[[[[[[]]]]]]]]]", C::tooDeep },
        { "x[[[[[[[[[]]]]]]]]]", C::tooDeep }, // the parser would refuse at the x: stricter is fine
        { "] [[[[[[[[[", C::ok },              // it stops at a closing bracket before any opening one
        { "", C::ok },
        { "[\"a\xF0\"]", C::notUtf8 },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(SafeJson::check(text, std::strlen(text), kLimits), expected) << text;

    const char withZero[] = { '[', '1', 0, ']' };
    EXPECT_EQ(SafeJson::check(withZero, sizeof(withZero), kLimits), C::notUtf8);
    EXPECT_EQ(SafeJson::check("[1]", 3, { 2, 8 }), C::tooLarge);
}

TEST(SafeJson, CountsMembersElementsAndBracketsOutsideStrings)
{
    using C = SafeJson::Check;
    const orv::JsonLimits limits{ 1u << 20, 8, 5 };
    const std::pair<const char*, C> cases[] = {
        { "[1,2,3,4,5]", C::ok }, // one bracket and four commas
        { "[1,2,3,4,5,6]", C::tooManyItems },
        { "{\"a\":1,\"b\":2}", C::ok }, // a bracket, two colons, a comma
        { "{\"a\":{\"b\":{\"c\":1}}}", C::tooManyItems },
        { "[\"a,b,c,d,e,f:g\"]", C::ok }, // text, not members
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(SafeJson::check(text, std::strlen(text), limits), expected) << text;
}

TEST(SafeJson, RefusesNumbersTheParserCannotHold)
{
    using C = SafeJson::Check;
    const std::pair<const char*, C> cases[] = {
        { "[9223372036854775807]", C::ok },
        { "[9223372036854775808]", C::numberTooLarge },
        { "[-9223372036854775807]", C::ok },
        { "[-9223372036854775808]", C::numberTooLarge }, // read as a positive value first
        { "[11111111111111111111]", C::numberTooLarge },
        { "[12345678901234567890.5]", C::numberTooLarge }, // the digits before a point are an integer too
        { "[0.12345678901234567890123]", C::ok },
        { "[1e99999]", C::ok },
        { "[1e000000000000001]", C::ok }, // leading zeros of an exponent are skipped
        { "[1e999999]", C::numberTooLarge },
        { "[1.5E-123456]", C::numberTooLarge },
        { "[-]", C::brokenNumber },
        { "[-", C::brokenNumber },
        { "[- x]", C::brokenNumber },
        { "[- 5]", C::ok },
        { "[\"99999999999999999999\"]", C::ok }, // text, not a number
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(scan(text), expected) << text;
}

TEST(SafeJson, WhatPassesIsLeftToTheParserAndReadsAsItSays)
{
    juce::var parsed;
    const char text[] =
        "\xef\xbb\xbf{\"help\": {\"k\": {\"title\": 'one', \"description\": [9223372036854775807, -2.5e3]}}}";
    // A byte-order mark is skipped; single-quoted values are the parser's own extension.
    ASSERT_TRUE(SafeJson::parse(text, sizeof(text) - 1, kLimits, parsed).wasOk());
    EXPECT_EQ(parsed["help"]["k"]["title"].toString(), "one");
    const auto numbers = parsed["help"]["k"]["description"];
    ASSERT_TRUE(numbers.isArray());
    EXPECT_EQ(static_cast<juce::int64>(numbers[0]), std::numeric_limits<juce::int64>::max());
    EXPECT_DOUBLE_EQ(static_cast<double>(numbers[1]), -2500.0);

    // Refusals carry a message for the user; syntax errors are the parser's, with their place.
    const char deep[] = "[[[[[[[[[[]]]]]]]]]]";
    const auto refused = SafeJson::parse(deep, sizeof(deep) - 1, kLimits, parsed);
    EXPECT_EQ(refused.getErrorMessage(), "The file is nested too deeply.");
    const char broken[] = "{\"a\" 1}";
    const auto error = SafeJson::parse(broken, sizeof(broken) - 1, kLimits, parsed);
    EXPECT_TRUE(error.getErrorMessage().startsWith("1:6: error:")) << error.getErrorMessage();
}
} // namespace
