/*
 * Turns the controller's whole state into one line of XML text and reads such text back. make
 * fills an element tagged with the product's state tag from the controller and writes it on one
 * line with no header. apply checks the raw bytes, parses the text with the controller's preset
 * reader, and accepts only an element with that tag, no child elements and at least one attribute
 * naming a parameter. It then applies the values, may save a carried name as a new user preset,
 * and tells the host.
 */
#include "ui/frame/StateText.h"

#include "params/SafeXml.h"
#include "processor/OrvanelAudioProcessor.h"
#include "ui/frame/overlays/PresetNameRules.h"

#include <cstring>

namespace orv
{
namespace
{
// Legacy ids count too, so text written under a parameter's old id is still accepted.
bool namesAParameter(ParamManager& manager, const juce::XmlElement& element)
{
    for (int i = 0; i < manager.getNumParameters(); ++i)
    {
        const auto& p = manager.getParameter(i);
        if (element.hasAttribute(p.getId()) || (p.hasLegacyId() && element.hasAttribute(p.getLegacyId())))
            return true;
    }
    return false;
}
} // namespace

juce::String StateText::make(ParamController& controller)
{
    juce::XmlElement element(OrvanelAudioProcessor::kStateTag);
    controller.getStateXml(element);
    return element.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

bool StateText::apply(OrvanelAudioProcessor& processor, const juce::String& text)
{
    // Pasted text is outside input: its bytes are checked before any text function walks them.
    const char* raw = text.toRawUTF8();
    const auto rawSize = std::strlen(raw);
    // The byte limit allows four bytes for each allowed character, the most one UTF-8 character
    // can take.
    if (rawSize > std::size_t(ParamController::kMaxPresetTextLength) * 4 || ! SafeXml::isValidUtf8(raw, rawSize))
        return false;
    auto& controller = processor.getParamController();
    const auto element = ParamController::parsePresetText(text.trim());
    if (element == nullptr || element->getTagName() != OrvanelAudioProcessor::kStateTag
        || element->getNumChildElements() != 0 || ! namesAParameter(controller.getManager(), *element))
        return false;

    controller.applyStateXml(*element, false);

    // The name came from outside: it becomes a preset only under the rules a typed name obeys.
    const auto name = element->getStringAttribute(kPresetNameAttribute);
    if (element->hasAttribute(kPresetNameAttribute) && PresetNameRules::isUsableNewPresetName(controller, name))
    {
        controller.saveAsNewUserPreset(name.trim());
    }

    processor.sendChangedParametersToHost();
    processor.notifyHostOfStateChange();
    return true;
}
} // namespace orv
