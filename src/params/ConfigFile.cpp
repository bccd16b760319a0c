#include "params/ConfigFile.h"

#include "params/AtomicFileWriter.h"
#include "params/SafeXml.h"
#include "params/SettingsFolder.h"

#include <sys/stat.h>

namespace orv
{
namespace
{
constexpr int kRetryWaitMs = 25;

std::function<void(const juce::File&)>& retryWait()
{
    static std::function<void(const juce::File&)> wait;
    return wait;
}

std::unique_ptr<juce::XmlElement> parseOnce(const juce::File& file)
{
    if (! file.existsAsFile())
        return nullptr;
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

bool ConfigFile::write(const juce::XmlElement& root, const juce::File& file)
{
    return AtomicFileWriter::writeText(file, toText(root));
}

std::unique_ptr<juce::XmlElement> ConfigFile::parse(const juce::File& file)
{
    if (auto xml = parseOnce(file))
        return xml;
    if (! file.existsAsFile())
        return nullptr;

    if (retryWait())
        retryWait()(file);
    else
        juce::Thread::sleep(kRetryWaitMs);
    return parseOnce(file);
}

juce::int64 ConfigFile::getModificationTime(const juce::File& file)
{
    struct stat info
    {
    };
    if (file.getFullPathName().isEmpty() || ::stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;
    return (juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) info.st_mtim.tv_nsec / 1000000;
}

void ConfigFile::setRetryWait(std::function<void(const juce::File&)> wait) { retryWait() = std::move(wait); }
} // namespace orv
