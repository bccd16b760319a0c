// Geometry and drawing of the smart operations panel: one column of fixed rows designed for a
// width of 383 at scale 1.0, every row anchored to the top except CANCEL and APPLY, which follow
// the bottom edge.

#include "ui/smartops/SmartActionComponent.h"

#include "analysis/juce/LearnController.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/ScaledArtwork.h"
#include "ui/smartops/SmartActionRules.h"

namespace orv
{
void SmartActionComponent::paint(juce::Graphics& g)
{
    const float w = float(getWidth()), h = float(getHeight());
    g.setColour(juce::Colour(0xff272727u));
    g.fillRect(juce::Rectangle<float>(0.0f, 0.0f, w, h));

    g.setColour(juce::Colour(0xff343434u));
    g.drawLine(0.5f, h - 0.5f, w + 0.5f, h - 0.5f);
    g.drawLine(w - 0.5f, 0.5f, w - 0.5f, h + 0.5f);
    g.drawLine(0.5f, 0.5f, 0.5f, h + 0.5f);

    const int header = SmartActionRules::scaled(28.5f, scale);
    g.setColour(juce::Colours::white);
    g.setFont(EmbeddedFonts::getSemiBoldFont(26.0f * scale));
    g.drawSingleLineText("SMART OPERATIONS", SmartActionRules::scaled(14.5f, scale), header, juce::Justification::left);

    // Engraved line between the reference and operation rows.
    const float ys = 265.0f * scale + float(header);
    const float x0 = 15.0f * scale + 0.5f, x1 = w - 15.0f * scale + 0.5f;
    g.setColour(juce::Colour(0xff000000u));
    g.drawLine(x0, ys - 0.5f, x1, ys - 0.5f);
    g.setColour(juce::Colour(0x19ffffffu));
    g.drawLine(x0, ys + 0.5f, x1, ys + 0.5f);
}

void SmartActionComponent::resized()
{
    const float s = scale;
    auto v = [s](float length) { return SmartActionRules::scaled(length, s); };
    const int h = v(28.5f);
    const int H = getHeight();

    learnButton.setBounds(v(145.5f), v(186.5f) + h, v(181.5f), v(31.5f));
    learnTargetButton.setBounds(v(326.5f), v(186.5f) + h, v(40.5f), v(31.5f));
    applyButton.setBounds(v(228.5f), H - v(45.5f), v(140.5f), v(31.5f));
    cancelButton.setBounds(v(146.5f), H - v(45.5f), v(79.5f), v(31.5f));
    referenceButton.setBounds(v(145.5f), v(227.5f) + h, v(198.5f), v(23.5f));
    saveReferenceButton.setBounds(v(343.5f), v(225.5f) + h, v(23.5f), v(23.5f));
    operationButton.setBounds(v(145.5f), v(281.5f) + h, v(222.5f), v(23.5f));

    // The BANDS row sits directly under the controls the operation uses.
    OperationControlMask mask;
    learnController->getOperationControlMask(selectedOperation, mask);
    const int yb = SmartActionRules::bandsRowY(mask, s, h);
    bandsMarker.setBounds(v(18.5f), yb + v(5.5f), v(10.5f), v(10.5f));
    bandsLabel.setBounds(v(36.5f), yb, v(80.5f), v(20.5f));
    const std::vector<int> xs = SmartActionRules::toggleXs(targetNames, s);
    for (int k = 0; k < targetToggles.size() && k < int(xs.size()); ++k)
        targetToggles.getUnchecked(k)->setBounds(xs[size_t(k)], yb, v(20.5f), v(43.5f));

    matchLoudnessButton.setBounds(v(147.5f), v(435.5f) + h, v(200.5f), v(23.5f));
    fromLabel.setBounds(v(146.5f), v(328.5f) + h, v(51.5f), v(20.5f));
    toLabel.setBounds(v(211.5f), v(328.5f) + h, v(51.5f), v(20.5f));
    rangeLabel.setBounds(v(297.5f), v(311.5f) + h, v(70.5f), v(20.5f));
    fromSlider.setBounds(v(146.5f), v(349.5f) + h, v(51.5f), v(75.5f));
    toSlider.setBounds(v(211.5f), v(349.5f) + h, v(51.5f), v(75.5f));
    amountSlider.setBounds(v(297.5f), v(332.5f) + h, v(70.5f), v(93.5f));
    for (BetterSlider* knob : { &toSlider, &fromSlider, &amountSlider })
        knob->setTextBoxStyle(juce::Slider::TextBoxBelow, false, v(55.5f), v(21.5f));

    plot.setBounds(v(20.0f), v(15.0f) + h, v(340.0f), v(152.0f));
    backgroundImage.setBounds(v(7.0f), v(3.0f) + h, v(368.0f), v(178.0f));
    statusLabel.setBounds(v(14.0f), v(70.0f) + h, v(360.0f), v(30.0f));
    detailLabel.setBounds(v(14.0f), v(88.0f) + h, v(360.0f), v(30.0f));
    statusLabel.setFont(EmbeddedFonts::getSemiBoldFont(20.0f * s));
    detailLabel.setFont(EmbeddedFonts::getRegularFont(14.0f * s));

    inputLabel.setBounds(v(36.5f), v(192.5f) + h, v(80.5f), v(20.5f));
    referenceLabel.setBounds(v(36.5f), v(228.5f) + h, v(80.5f), v(20.5f));
    operationLabel.setBounds(v(36.5f), v(282.5f) + h, v(80.5f), v(20.5f));
    inputMarker.setBounds(v(18.5f), inputLabel.getY() + v(5.5f), v(10.5f), v(10.5f));
    referenceMarker.setBounds(v(18.5f), referenceLabel.getY() + v(5.5f), v(10.5f), v(10.5f));
    operationMarker.setBounds(v(18.5f), operationLabel.getY() + v(5.5f), v(10.5f), v(10.5f));

    struct LineStyle
    {
        PlotLayer* layer;
        int fade;
        juce::Colour colour;
        float thickness;
    };
    const LineStyle styles[] = { { &operationLayer, v(0.5f), juce::Colour(0xffcc0066u), 1.8f * s },
                                 { &referenceLayer, v(0.5f), juce::Colour(0x66999999u), 1.8f * s },
                                 { &inputLayer, v(0.5f), juce::Colour(0xff0099ffu), 1.5f * s },
                                 { &spectrumLayer, v(50.5f), juce::Colour(0x99ffffffu), 1.5f * s } };
    for (const LineStyle& style : styles)
    {
        style.layer->setEdgeFades(style.fade, style.fade, 0, 0);
        if (! style.layer->line || style.layer->lineColour != style.colour
            || style.layer->lineThickness != style.thickness)
        {
            style.layer->line = true;
            style.layer->lineColour = style.colour;
            style.layer->lineThickness = style.thickness;
            style.layer->clear(false);
        }
    }

    const int spin = v(48.5f);
    spinner.setBounds(plot.getX() + (plot.getWidth() - spin) / 2, plot.getY() + (plot.getHeight() - spin) / 2, spin,
                      spin);
}

void SmartActionComponent::setScale(float newScale)
{
    if (newScale == scale)
        return;
    scale = newScale;
    for (juce::ScalableLookAndFeel* look : std::initializer_list<juce::ScalableLookAndFeel*>{
             &panelLookAndFeel, &symbolLookAndFeel, &verticalCheckboxLookAndFeel, &glasButtonLookAndFeel,
             &nakedLookAndFeel, &nakedBigLookAndFeel, &bigRotarySliderLookAndFeel, &smallRotarySliderLookAndFeel })
        look->scale = newScale;

    const juce::Image image = ScaledArtwork::get("smartPanel", newScale);
    if (image != backgroundImage.getImage())
    {
        backgroundImage.setImage(image);
        backgroundImage.repaint();
    }
}
} // namespace orv
