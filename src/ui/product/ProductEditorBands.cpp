// The six band strips: their shape buttons' images and the gestures that act on all bands at once.
#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

#include <cmath>
#include <vector>

#include "params/EqualiserParameters.h"
#include "ui/lookandfeel/ScaledArtwork.h"

namespace orv
{
void OrvanelTessalyMAudioProcessorEditor::loadShapeButtonImages()
{
    const float s = guiScale;
    const juce::Colour none(0x00000000u);
    const auto setImages = [none](juce::ImageButton& button, const juce::Image& normal, const juce::Image& on) {
        // Down and toggled-on both show the on-image; hover keeps the normal face.
        button.setImages(true, false, false, normal, 1.0f, none, normal, 1.0f, none, on, 1.0f, none, 0.0f);
    };
    const juce::Image bell = ScaledArtwork::get("shapeBell", s);
    const juce::Image bellOn = ScaledArtwork::get("shapeBellOn", s);
    const juce::Image lowShelf = ScaledArtwork::get("shapeLowShelf", s);
    const juce::Image lowShelfOn = ScaledArtwork::get("shapeLowShelfOn", s);
    const juce::Image highShelf = ScaledArtwork::get("shapeHighShelf", s);
    const juce::Image highShelfOn = ScaledArtwork::get("shapeHighShelfOn", s);
    for (int b = 0; b < kBands; ++b)
    {
        const auto i = (size_t) b;
        setImages(bandBellButton[i], bell, bellOn);
        if (b < 3)
            setImages(bandShelfButton[i], lowShelf, lowShelfOn);
        else
            setImages(bandShelfButton[i], highShelf, highShelfOn);
    }
}

void OrvanelTessalyMAudioProcessorEditor::centreOutputsAndBands()
{
    std::vector<std::pair<int, float>> changes;
    for (int k = 1; k <= kBands; ++k)
    {
        changes.emplace_back(EqParam::bandIndex(k, EqParam::bandStereoWidth), 0.5f);
        changes.emplace_back(EqParam::bandIndex(k, EqParam::bandStereoBalance), 0.5f);
    }
    changes.emplace_back(EqParam::outWidthParam, 0.5f);
    changes.emplace_back(EqParam::outBalanceParam, 0.5f);
    writeParameterGroup(changes);
}

void OrvanelTessalyMAudioProcessorEditor::cleanUpUnusedBands()
{
    // Bands that change nothing are switched off, all in one step.
    std::vector<std::pair<int, float>> changes;
    for (int k = 1; k <= kBands; ++k)
    {
        if (parameterAt(EqParam::bandIndex(k, EqParam::bandGain)).getValue() == 0.0
            && parameterAt(EqParam::bandIndex(k, EqParam::bandStereoWidth)).getValue() == 0.0
            && parameterAt(EqParam::bandIndex(k, EqParam::bandStereoBalance)).getValue() == 0.0)
            changes.emplace_back(EqParam::bandIndex(k, EqParam::bandOn), 0.0f);
    }
    if (! changes.empty())
        writeParameterGroup(changes);
}

void OrvanelTessalyMAudioProcessorEditor::centreStereoRandomly()
{
    // Each width and balance moves towards the centre by a random amount, mostly small (the mean
    // of two draws), and a centred one by that amount either way.
    std::vector<std::pair<int, float>> changes;
    for (int k = 1; k <= kBands; ++k)
    {
        for (const auto offset : { EqParam::bandStereoWidth, EqParam::bandStereoBalance })
        {
            const int index = EqParam::bandIndex(k, offset);
            auto& p = parameterAt(index);
            const double v = p.getValue();
            const double u1 = centringRandom ? centringRandom() : 0.5;
            const double u2 = centringRandom ? centringRandom() : 0.5;
            double d = (u1 + u2) / 2.0 - 0.5;
            if (v < 0.0)
                d = std::abs(d);
            else if (v > 0.0)
                d = -std::abs(d);
            double next = v + d;
            if (offset == EqParam::bandStereoBalance && k <= 3)
                next /= 2.0;
            changes.emplace_back(index, p.valueToNormalised(next));
        }
    }
    writeParameterGroup(changes);
}
} // namespace orv
