/*
 * Small helpers for reading and writing settings kept as attributes of named child elements; tag
 * names are matched in any letter case and attribute names exactly.
 */
#include "params/SettingsXmlAccess.h"

namespace orv
{
bool getSettingFromXml(const juce::XmlElement* firstChild, const juce::String& element, const juce::String& attribute,
                       const juce::String& fallbackAttribute, juce::String& out)
{
    for (auto* e = firstChild; e != nullptr; e = e->getNextElement())
    {
        if (! e->getTagName().equalsIgnoreCase(element))
            continue;
        if (e->hasAttribute(attribute))
        {
            out = e->getStringAttribute(attribute);
            return true;
        }
        if (fallbackAttribute.isNotEmpty() && e->hasAttribute(fallbackAttribute))
        {
            out = e->getStringAttribute(fallbackAttribute);
            return true;
        }
        // Only the first element with a matching tag is consulted: if it has neither attribute the
        // search ends with false, even when a later sibling of the same name has one.
        return false;
    }
    return false;
}

void setSettingInXml(juce::XmlElement& root, const juce::String& element, const juce::String& attribute,
                     const juce::String& value)
{
    juce::XmlElement* section = findChildIgnoringCase(root, element);
    if (section == nullptr)
        section = root.createNewChildElement(element);
    section->setAttribute(attribute, value);
}

juce::XmlElement* findChildIgnoringCase(const juce::XmlElement& parent, const juce::String& tag)
{
    for (auto* e = parent.getFirstChildElement(); e != nullptr; e = e->getNextElement())
        if (e->getTagName().equalsIgnoreCase(tag))
            return e;
    return nullptr;
}

bool readBooleanText(const juce::String& text)
{
    // An empty or all-white-space text gives the zero character here, so it reads as false.
    const juce::juce_wchar c = text.trimStart()[0];
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}
} // namespace orv
