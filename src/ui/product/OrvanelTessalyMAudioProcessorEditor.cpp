#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

#include <cmath>

namespace orv
{
const std::array<double, OrvanelTessalyMAudioProcessorEditor::kResponsePoints>&
OrvanelTessalyMAudioProcessorEditor::displayResponseFrequencies()
{
    static const auto table = [] {
        std::array<double, kResponsePoints> f{};
        for (int k = 0; k < kResponsePoints; ++k)
            f[(size_t) k] = 10.0 * std::pow(10.0, k / 40.0);
        return f;
    }();
    return table;
}

OrvanelTessalyMAudioProcessorEditor::OrvanelTessalyMAudioProcessorEditor(OrvanelTessalyMAudioProcessor& p,
                                                                         uint8_t* smartOpsOpen)
    : OrvanelEditor(p),
      productProcessor(p),
      smartActionPanel(&p.getLearnController(), &p.getParamController()),
      smartOpsOpenFlag(smartOpsOpen)
{
    // Construction steps: filled in with the control inventory.
    baseWidth = 900;
    baseHeight = 550;
    setGuiScale(guiScale);
}

OrvanelTessalyMAudioProcessorEditor::~OrvanelTessalyMAudioProcessorEditor() = default;

void OrvanelTessalyMAudioProcessorEditor::actionListenerCallback(const juce::String& action)
{
    OrvanelEditor::actionListenerCallback(action);
}
} // namespace orv
