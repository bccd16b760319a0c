/*
 * Holds a fixed number of owned parameters and carries their texts to and from a settings file.
 * getParameter hands back nullParameter for an index outside the list or a slot never filled, so
 * writeToXml and loadFromFile skip such entries by comparing addresses. saveToFile creates the
 * settings folder when it is missing. It merges into the existing document if that parses with the
 * expected root tag, and starts a fresh one otherwise. loadFromFile writes a first file when none
 * exists; otherwise it sets each parameter from its element's own text.
 */
#include "params/ParamList.h"

#include "params/ConfigFile.h"
#include "params/SettingsXmlAccess.h"

namespace orv
{
namespace
{
// The element's own text, without that of elements nested in it: exactly what writeToXml
// replaces, so a value read back after a save is the value that was saved.
juce::String ownText(const juce::XmlElement& element)
{
    // Joins every direct text child, so text split around a nested element reads as one string;
    // the text of nested elements is left out.
    juce::String text;
    for (auto* child : element.getChildIterator())
        if (child->isTextElement())
            text += child->getText();
    return text;
}
} // namespace

// A negative capacity gives an empty list; count is fixed here and bounds every index check below.
ParamList::ParamList(int capacity) : count(juce::jmax(0, capacity)) { parameters.resize((size_t) count); }

ParamList::~ParamList()
{
    // Destroys the parameters from the last index to the first.
    for (auto it = parameters.rbegin(); it != parameters.rend(); ++it)
        it->reset();
}

void ParamList::setParameter(int index, Parameter* parameter)
{
    if (index >= 0 && index < count)
        parameters[(size_t) index].reset(parameter);
}

Parameter& ParamList::getParameter(int index) const
{
    // Also covers a slot whose pointer is still null, so callers always get a reference.
    if (index >= 0 && index < count && parameters[(size_t) index] != nullptr)
        return *parameters[(size_t) index];
    return nullParameter;
}

void ParamList::writeToXml(juce::XmlElement& root) const
{
    for (int i = 0; i < count; ++i)
    {
        const Parameter& p = getParameter(i);
        // Empty slots and parameters flagged notSaved are skipped; their elements in the file, if
        // any, stay as they are.
        if (&p == &nullParameter || (p.getFlags() & ParamFlags::notSaved) != 0)
            continue;

        // Matched without regard to letter case, so an element written by hand in another case is
        // reused rather than duplicated.
        auto* element = findChildIgnoringCase(root, p.getId());
        if (element == nullptr)
        {
            element = root.createNewChildElement(p.getId());
        }
        else
        {
            // Only the text is ours; attributes and child elements of other writers stay.
            for (int c = element->getNumChildElements(); --c >= 0;)
                if (auto* child = element->getChildElement(c); child->isTextElement())
                    element->removeChildElement(child, true);
        }
        // After the removal above this is the element's only text child, so ownText reads back
        // exactly p.getText().
        element->addTextElement(p.getText());
    }
}

bool ParamList::saveToFile(const juce::String& fileName) const
{
    const juce::String folderPath = getConfigFilePath({});
    // A missing folder is created once; an empty path, or a folder still missing after that, fails
    // the save without touching any file.
    if (folderPath.isNotEmpty() && ! juce::File(folderPath).isDirectory())
        juce::File(folderPath).createDirectory();
    if (folderPath.isEmpty() || ! juce::File(folderPath).isDirectory())
        return false;

    const juce::File file(getConfigFilePath(fileName));
    auto document = ConfigFile::parse(file);
    // A document that does not parse or has another root is replaced whole, so what it held is
    // lost.
    if (document == nullptr || ! document->getTagName().equalsIgnoreCase(kRootTag))
        document = std::make_unique<juce::XmlElement>(kRootTag);

    writeToXml(*document);
    return ConfigFile::write(*document, file);
}

void ParamList::loadFromFile(const juce::String& fileName)
{
    const juce::String path = getConfigFilePath(fileName);
    if (path.isEmpty() || ! juce::File(path).existsAsFile())
    {
        // With no file yet, the current values are written out as the first one; the parameters
        // keep their values.
        saveToFile(fileName);
        return;
    }

    const auto document = ConfigFile::parse(juce::File(path));
    // A file that does not parse or has another root tag is left alone, and no value changes.
    if (document == nullptr || ! document->getTagName().equalsIgnoreCase(kRootTag))
        return;

    for (int i = 0; i < count; ++i)
    {
        Parameter& p = getParameter(i);
        if (&p == &nullParameter)
            continue;
        // A parameter with no element keeps its current value.
        if (const auto* element = findChildIgnoringCase(*document, p.getId()))
            p.setFromText(ownText(*element));
    }
}
} // namespace orv
