#include "ui/frame/help/HelpTexts.h"

#include "params/ConfigFile.h"
#include "params/SafeJson.h"
#include "params/SafeXml.h"
#include "processor/OrvanelAudioProcessor.h"
#include "ui/lookandfeel/ResourceIndex.h"

#include <mutex>
#include <sys/stat.h>

namespace orv
{
namespace
{
juce::String resourceText(const char* name)
{
    int size = 0;
    const auto* data = static_cast<const char*>(ResourceIndex::getNamedResource(name, size));
    if (data == nullptr || size <= 0)
        return {};
    return juce::String::fromUTF8(data, size);
}

// The user's help file is outside input: its bytes are bounded and scanned before the framework's
// JSON parser, which trusts its text, sees them. The product's own file has under a hundred topics
// of a few entries each; the bound on entries keeps the parser's object building (quadratic in
// the keys of one object) to a blink.
constexpr JsonLimits kUserHelpLimits{ 4u * 1024u * 1024u, 64, 8192 };

// The user's file as last read, so the help reads it again only when it has changed on disk.
struct ReadUserFile
{
    juce::String path;
    struct stat identity
    {
    };
    juce::var parsed;
    juce::String error;
    bool ok = false;
};

bool sameIdentity(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec
           && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

std::mutex lastReadLock;
// Never destroyed: it may hold framework objects, which must not outlive the framework's leak
// counters at exit.
ReadUserFile& lastRead = *new ReadUserFile(); // under lastReadLock

const juce::XmlElement* findTopic(const juce::XmlElement* root, const juce::String& key)
{
    if (root == nullptr)
        return nullptr;
    for (auto* child : root->getChildIterator())
        if (child->getTagName().equalsIgnoreCase(key))
            return child;
    return nullptr;
}

void applyJson(const juce::var& source, const juce::String& key, juce::String& title, juce::String& text)
{
    const auto* root = source.getDynamicObject();
    if (root == nullptr)
        return;
    const auto help = root->getProperty("help");
    const auto* topics = help.getDynamicObject();
    if (topics == nullptr)
        return;
    const auto* topic = topics->getProperty(juce::Identifier(key)).getDynamicObject();
    if (topic == nullptr)
        return;
    title = topic->hasProperty("title") ? topic->getProperty("title").toString() : juce::String("Error: title");
    text = topic->hasProperty("description") ? topic->getProperty("description").toString()
                                             : juce::String("Error: description");
}
} // namespace

HelpTexts::HelpTexts()
    : productHelpDocument(resourceText("help_xml")), commonHelpDocument(resourceText("defaultHelp_xml"))
{
}

juce::File HelpTexts::getUserHelpFile()
{
    return juce::File(getConfigFilePath(juce::String(OrvanelAudioProcessor::kProductName) + "_help.json"));
}

HelpTexts::FileCheck HelpTexts::readUserFile(const juce::File& file, juce::var& parsed, juce::String& error)
{
    juce::MemoryBlock bytes;
    if (! SafeXml::readFile(file, kUserHelpLimits.maxBytes, bytes))
    {
        error = "The file cannot be read or is too large.";
        return FileCheck::unsafe;
    }
    const auto check = SafeJson::check(bytes.getData(), bytes.getSize(), kUserHelpLimits);
    if (check != SafeJson::Check::ok)
    {
        error = SafeJson::describe(check);
        return FileCheck::unsafe;
    }
    const auto result = SafeJson::parse(bytes.getData(), bytes.getSize(), kUserHelpLimits, parsed);
    if (result.failed())
    {
        error = result.getErrorMessage();
        return FileCheck::notJson;
    }
    return FileCheck::ok;
}

void HelpTexts::load(const juce::File& userFile)
{
    productHelp = productHelpDocument.getDocumentElement();
    commonHelp = commonHelpDocument.getDocumentElement();

    // Parse errors of the built-in sources are of no use to the user: those sources stay empty.
    const auto help = resourceText("help_json");
    if (help.isNotEmpty())
        juce::JSON::parse(help, helpJson);
    const auto defaultHelp = resourceText("defaultHelp_json");
    if (defaultHelp.isNotEmpty())
        juce::JSON::parse(defaultHelp, defaultHelpJson);

    userFileError.clear();
    userHelpJson = juce::var();
    if (userFile.exists() && ! userFile.isDirectory())
    {
        struct stat identity
        {
        };
        const bool known = ::stat(userFile.getFullPathName().toRawUTF8(), &identity) == 0;
        std::lock_guard<std::mutex> guard(lastReadLock);
        if (! known || lastRead.path != userFile.getFullPathName() || ! sameIdentity(lastRead.identity, identity))
        {
            lastRead = ReadUserFile();
            lastRead.ok = readUserFile(userFile, lastRead.parsed, lastRead.error) == FileCheck::ok;
            if (known)
            {
                lastRead.path = userFile.getFullPathName();
                lastRead.identity = identity;
            }
        }
        if (lastRead.ok)
            userHelpJson = lastRead.parsed;
        else
            userFileError = lastRead.error;
    }
}

void HelpTexts::lookup(const juce::String& key, juce::String& title, juce::String& text) const
{
    title.clear();
    text.clear();
    if (key.isEmpty())
        return;

    if (const auto* topic = findTopic(productHelp.get(), key))
    {
        const auto* first = topic->getFirstChildElement();
        text = first != nullptr ? first->getAllSubText() : juce::String();
        title = topic->getStringAttribute("title", "Warning: Missing headline");
    }
    if (const auto* topic = findTopic(commonHelp.get(), key))
    {
        const auto* first = topic->getFirstChildElement();
        text = first != nullptr && first->isTextElement() ? first->getText() : juce::String();
        title = topic->getStringAttribute("title", "Warning: Missing headline");
    }

    applyJson(helpJson, key, title, text);
    applyJson(defaultHelpJson, key, title, text);
    applyJson(userHelpJson, key, title, text);
}
} // namespace orv
