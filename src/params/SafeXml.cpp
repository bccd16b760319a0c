/*
 * Screens XML bytes before the framework parser sees them. isSafeToParse makes one pass that
 * checks UTF-8, an optional byte-order mark and declaration, comments, tags, references and
 * nesting against XmlLimits. parse hands the text to juce::parseXML only when that pass succeeds.
 * readFile loads at most a given number of bytes through RegularFileInputStream, and parseFile
 * chains it with parse. isValidUtf8 and textFromUtf8 also serve callers that only need bytes
 * checked or turned into text.
 */
#include "params/SafeXml.h"

#include "params/AsciiClasses.h"
#include "params/RegularFileInputStream.h"

#include <cstring>

namespace orv
{
namespace
{
// Only the four characters XML itself counts as white space.
bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
using ascii::isDigit;
using ascii::isHexDigit;

bool startsWith(const char* p, const char* end, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    return std::size_t(end - p) >= n && std::memcmp(p, prefix, n) == 0;
}

// The prefix must be lower case; only the text's ASCII letters are folded. So "AMP;" in the text
// matches "amp;".
bool startsWithIgnoringCase(const char* p, const char* end, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    if (std::size_t(end - p) < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
    {
        char c = p[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// One reference after '&': a named one of XML's five, or a complete numeric one naming a
// character other than zero. Moves p past the ';'.
bool skipReference(const char*& p, const char* end)
{
    ++p; // '&'
    // Named references are matched ignoring case, so "&Amp;" passes as well as "&amp;".
    for (const char* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
    {
        if (startsWithIgnoringCase(p, end, name))
        {
            p += std::strlen(name);
            return true;
        }
    }
    if (p == end || *p != '#')
        return false;
    ++p;
    const bool hex = p != end && (*p == 'x' || *p == 'X');
    if (hex)
        ++p;
    long value = 0;
    int digits = 0;
    for (; p != end && *p != ';'; ++p)
    {
        // Seven digits bound the value, so it cannot overflow before the range check below.
        // U+10FFFF needs six hex digits or seven decimal ones. A space or any other non-digit
        // before the ';' makes the reference invalid.
        if (++digits > 7 || ! (hex ? isHexDigit(*p) : isDigit(*p)))
            return false;
        const char c = *p;
        // After the isHexDigit check, a letter at or above 'a' is lower case. For example,
        // "&#x4A;" gives 4*16+10 = 74.
        const int d = isDigit(c) ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
        value = value * (hex ? 16 : 10) + d;
    }
    // Refused here: no ';' before the end, "&#;" with no digits, a zero, anything above U+10FFFF,
    // and the surrogate range U+D800 to U+DFFF.
    if (p == end || digits == 0 || value == 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return false;
    ++p; // ';'
    return true;
}
} // namespace

bool SafeXml::isValidUtf8(const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    const unsigned char* const end = p + size;
    while (p < end)
    {
        const unsigned char c = *p;
        if (c < 0x80)
        {
            ++p;
            continue;
        }
        int extra = 0;
        unsigned int code = 0, minimum = 0;
        if ((c & 0xe0) == 0xc0)
            extra = 1, code = c & 0x1fu, minimum = 0x80;
        else if ((c & 0xf0) == 0xe0)
            extra = 2, code = c & 0x0fu, minimum = 0x800;
        else if ((c & 0xf8) == 0xf0)
            extra = 3, code = c & 0x07u, minimum = 0x10000;
        else
            return false;
        // The continuation bytes must all lie inside the buffer. For example, a lone 0xC3 as the
        // last byte fails here.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i)
        {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3fu);
        }
        // The minimum refuses overlong forms: C0 80 decodes to 0, below 0x80. Values above
        // U+10FFFF are refused too, such as those an F5 lead byte makes (F5 80 80 80 gives
        // 0x140000), and so are UTF-16 surrogates.
        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        p += extra + 1;
    }
    return true;
}

bool SafeXml::textFromUtf8(const void* data, std::size_t size, juce::String& out)
{
    if (data == nullptr)
        size = 0;
    const auto* bytes = static_cast<const char*>(data);
    // The text stops at the first zero byte, so "ab\0cd" yields "ab". Only the bytes before that
    // zero are checked.
    if (const void* zero = size > 0 ? std::memchr(bytes, 0, size) : nullptr)
        size = std::size_t(static_cast<const char*>(zero) - bytes);
    if (! isValidUtf8(bytes, size))
        return false;
    out = size > 0 ? juce::String::fromUTF8(bytes, int(size)) : juce::String();
    return true;
}

bool SafeXml::isSafeToParse(const char* utf8, std::size_t size, const XmlLimits& limits)
{
    // These fail before the scan: empty input, more than maxBytes (a byte-order mark counts toward
    // it), any zero byte, and invalid UTF-8.
    if (utf8 == nullptr || size == 0 || size > limits.maxBytes || std::memchr(utf8, 0, size) != nullptr
        || ! isValidUtf8(utf8, size))
        return false;

    const char* p = utf8;
    const char* const end = utf8 + size;
    if (startsWith(p, end, "\xef\xbb\xbf"))
        p += 3;
    while (p != end && isXmlSpace(*p))
        ++p;
    // A declaration is recognised only when a space or '?' follows "<?xml". Otherwise, as in
    // "<?xmlfoo", the text fails below as a processing instruction.
    if (startsWith(p, end, "<?xml") && end - p > 5 && (isXmlSpace(p[5]) || p[5] == '?'))
    {
        // The declaration holds only pseudo-attributes: no markup may start inside it.
        for (p += 5; ! startsWith(p, end, "?>"); ++p)
            if (p == end || *p == '<')
                return false;
        p += 2;
    }

    int depth = 0, elements = 0;
    bool rootSeen = false;
    while (p != end)
    {
        const char c = *p;
        if (c == '&')
        {
            // A reference outside the root element is refused, as is any '&' that skipReference
            // does not accept.
            if (depth == 0 || ! skipReference(p, end))
                return false;
            continue;
        }
        if (c != '<')
        {
            // Text outside the root element is only white space.
            if (depth == 0 && ! isXmlSpace(c))
                return false;
            ++p;
            continue;
        }
        if (startsWith(p, end, "<!--"))
        {
            const char* close = nullptr;
            // The comment runs to the first "-->". With no such close before the end, the whole
            // text fails.
            for (const char* q = p + 4; end - q >= 3; ++q)
                if (q[0] == '-' && q[1] == '-' && q[2] == '>')
                {
                    close = q;
                    break;
                }
            if (close == nullptr)
                return false;
            p = close + 3;
            continue;
        }
        if (end - p < 2 || p[1] == '?' || p[1] == '!')
            return false; // processing instructions, declarations, CDATA: never written by us
        const bool closing = p[1] == '/';
        // Once the root has closed, any further start tag at depth 0 is a second root.
        if (! closing && rootSeen && depth == 0)
            return false; // a second root element
        // The tag runs to the first '>' outside quotes; no markup may start inside it.
        char quote = 0;
        const char* q = p + 1;
        for (; q != end; ++q)
        {
            if (quote != 0)
            {
                if (*q == quote)
                    quote = 0;
                else if (*q == '<')
                    return false;
                else if (*q == '&')
                {
                    if (! skipReference(q, end))
                        return false;
                    // skipReference leaves q just past the ';', and the loop's ++q would skip one
                    // byte more, so q steps back once.
                    --q;
                }
                continue;
            }
            if (*q == '"' || *q == '\'')
                quote = *q;
            else if (*q == '>')
                break;
            else if (*q == '<' || *q == '&')
                return false;
        }
        if (q == end)
            return false;
        if (closing)
        {
            // Closing tags are only counted, never matched by name; one at depth 0 fails.
            if (--depth < 0)
                return false;
        }
        else
        {
            if (++elements > limits.maxElements)
                return false;
            rootSeen = true;
            // A self-closing tag such as "<a/>" counts toward maxElements but adds no depth. "<a
            // b='/'>" ends in a quote, not '/', so it opens an element.
            if (q[-1] != '/' && ++depth > limits.maxDepth)
                return false;
        }
        p = q + 1;
    }
    // The root must have been seen and fully closed. For example, "<a>" alone fails with depth 1.
    return rootSeen && depth == 0;
}

std::unique_ptr<juce::XmlElement> SafeXml::parse(const void* data, std::size_t size, const XmlLimits& limits)
{
    const auto* bytes = static_cast<const char*>(data);
    if (! isSafeToParse(bytes, size, limits))
        return nullptr;
    // The byte-order mark passed the scan but is cut here, before the text is built.
    if (size >= 3 && std::memcmp(bytes, "\xef\xbb\xbf", 3) == 0)
        bytes += 3, size -= 3;
    return juce::parseXML(juce::String::fromUTF8(bytes, int(size)));
}

std::unique_ptr<juce::XmlElement> SafeXml::parseText(const juce::String& text, const XmlLimits& limits)
{
    // The framework's strings hold valid UTF-8, but a string built without checks might not:
    // the bytes are checked like any others.
    const char* utf8 = text.toRawUTF8();
    // strlen stops at the first zero byte, so only the text before it is checked and parsed.
    return parse(utf8, std::strlen(utf8), limits);
}

bool SafeXml::readFile(const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& out)
{
    // A named pipe or device under the file's name is refused as unreadable, without waiting.
    RegularFileInputStream in(file);
    if (! in.openedOk())
        return false;
    const juce::int64 length = in.getTotalLength();
    // A negative length means fstat failed on the open descriptor. The size is checked before any
    // byte is read, so a file over maxBytes is never loaded.
    if (length < 0 || juce::uint64(length) > maxBytes)
        return false;
    juce::MemoryBlock block;
    // Reads no more than was promised, even if the file grows meanwhile.
    if (length > 0 && in.readIntoMemoryBlock(block, (ssize_t) length) != size_t(length))
        return false;
    // out changes only on success; every failure above leaves it as it was.
    out.swapWith(block);
    return true;
}

std::unique_ptr<juce::XmlElement> SafeXml::parseFile(const juce::File& file, const XmlLimits& limits)
{
    juce::MemoryBlock bytes;
    if (! readFile(file, limits.maxBytes, bytes))
        return nullptr;
    return parse(bytes.getData(), bytes.getSize(), limits);
}
} // namespace orv
