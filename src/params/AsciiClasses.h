#pragma once

// Character classes of the plain-text readers, by byte: no locale can change what they accept.

namespace orv::ascii
{
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
} // namespace orv::ascii
