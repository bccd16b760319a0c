/*
 * Reads and writes configuration files in one XML text format. Writing goes through the atomic
 * writer and can report the content key of the exact text written. Reading either parses a file
 * directly, or first captures its bytes with their key in Contents and then parses those. Both
 * parse paths retry once after a wait when a file exists but does not parse. The wait can be
 * replaced through setRetryWait, and every parse attempt is counted for getParseCount.
 */
#include "params/ConfigFile.h"

#include "params/AtomicFileWriter.h"
#include "params/SafeXml.h"
#include "params/SettingsFolder.h"

#include <sys/stat.h>

#include <atomic>

namespace orv
{
namespace
{
constexpr int kRetryWaitMs = 25;

std::function<void(const juce::File&)>& retryWait()
{
    // Function-local static, so it is built on first use; an empty function means the default
    // sleep.
    static std::function<void(const juce::File&)> wait;
    return wait;
}

std::atomic<int> parses{ 0 };

std::unique_ptr<juce::XmlElement> parseOnce(const juce::File& file)
{
    if (! file.existsAsFile())
        return nullptr;
    // Counted only for a file that exists, so a missing file adds nothing to getParseCount.
    ++parses;
    return SafeXml::parseFile(file);
}
} // namespace

juce::String getConfigFilePath(const juce::String& name)
{
    const juce::String folder = getSettingsFolder().getFullPathName();
    if (folder.isEmpty() || name.isEmpty())
        return folder;
    return folder + "/" + name;
}

const juce::XmlElement::TextFormat& ConfigFile::getTextFormat()
{
    // Built once on first call and shared by every write, so all files get the same encoding, line
    // ends and wrapping.
    static const juce::XmlElement::TextFormat format = [] {
        juce::XmlElement::TextFormat f;
        f.customEncoding = "UTF-8";
        f.newLineChars = "\r\n";
        f.lineWrapLength = 255;
        f.dtd = {};
        return f;
    }();
    return format;
}

juce::String ConfigFile::toText(const juce::XmlElement& root) { return root.toString(getTextFormat()); }

bool ConfigFile::write(const juce::XmlElement& root, const juce::File& file, juce::uint64* keyWritten)
{
    const juce::String text = toText(root);
    if (! AtomicFileWriter::writeText(file, text))
        return false;
    if (keyWritten != nullptr)
        *keyWritten = contentKey(text.toRawUTF8(), text.getNumBytesAsUTF8());
    return true;
}

std::unique_ptr<juce::XmlElement> ConfigFile::parse(const juce::File& file)
{
    if (auto xml = parseOnce(file))
        return xml;
    // A missing file gets no retry: only a present but unparsable one may be mid-rewrite.
    if (! file.existsAsFile())
        return nullptr;

    if (retryWait())
        retryWait()(file);
    else
        juce::Thread::sleep(kRetryWaitMs);
    return parseOnce(file);
}

ConfigFile::Contents ConfigFile::read(const juce::File& file)
{
    Contents contents;
    // A default-constructed File counts as not there, so no lookup is made with an empty path.
    contents.exists = file != juce::File() && file.existsAsFile();
    if (! contents.exists)
        return contents;
    contents.readable = SafeXml::readFile(file, SafeXml::kFileLimits.maxBytes, contents.bytes);
    if (contents.readable)
        contents.key = contentKey(contents.bytes.getData(), contents.bytes.getSize());
    else
        contents.bytes.reset();
    return contents;
}

juce::uint64 ConfigFile::contentKey(const void* data, size_t size)
{
    // FNV-1a over the bytes, the size folded in last: a change of the file that keeps its key
    // would have to be made on purpose.
    juce::uint64 hash = 14695981039346656037ull;
    const auto* bytes = static_cast<const juce::uint8*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    hash = (hash ^ (juce::uint64) size) * 1099511628211ull;
    // A digest of 0 is mapped to 1, keeping 0 free to mean "absent or unreadable".
    return hash != 0 ? hash : 1;
}

std::unique_ptr<juce::XmlElement> ConfigFile::parse(Contents& contents, const juce::File& file)
{
    auto parseRead = [&contents]() -> std::unique_ptr<juce::XmlElement> {
        if (! contents.readable)
            return nullptr;
        ++parses;
        return SafeXml::parse(contents.bytes.getData(), contents.bytes.getSize(), SafeXml::kFileLimits);
    };
    if (auto xml = parseRead())
        return xml;
    if (! contents.exists)
        return nullptr;

    if (retryWait())
        retryWait()(file);
    else
        juce::Thread::sleep(kRetryWaitMs);
    // The fresh read replaces the caller's contents, so its key matches the bytes that are parsed
    // next.
    contents = read(file);
    return parseRead();
}

int ConfigFile::getParseCount() { return parses.load(); }

juce::int64 ConfigFile::getModificationTime(const juce::File& file)
{
    struct stat info
    {
    };
    if (file.getFullPathName().isEmpty() || ::stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;
    // Example: tv_sec = 10 and tv_nsec = 250000000 give 10250 ms.
    return (juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) info.st_mtim.tv_nsec / 1000000;
}

void ConfigFile::setRetryWait(std::function<void(const juce::File&)> wait) { retryWait() = std::move(wait); }
} // namespace orv
