#pragma once

#include <juce_core/juce_core.h>

namespace orv
{
// Looks a setting up among firstChild and its following siblings: the first element whose tag
// equals `element` in any letter case; its attribute, or else its fallback attribute (names
// compared exactly; an empty fallback never matches). `out` is written only on success.
bool getSettingFromXml(const juce::XmlElement* firstChild, const juce::String& element, const juce::String& attribute,
                       const juce::String& fallbackAttribute, juce::String& out);

// Sets one attribute of the root's first child named `element` (any letter case), appending
// that child when missing. An existing attribute keeps its place.
void setSettingInXml(juce::XmlElement& root, const juce::String& element, const juce::String& attribute,
                     const juce::String& value);

// The first child whose tag equals `tag` in any letter case, or null.
juce::XmlElement* findChildIgnoringCase(const juce::XmlElement& parent, const juce::String& tag);

// Boolean texts of the settings and preset files: true when, after leading white space, the
// text begins with 1, t, T, y or Y.
bool readBooleanText(const juce::String& text);
} // namespace orv
