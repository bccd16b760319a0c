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
// The background: a flat dark fill, a lighter frame, the title and one engraved divider, all
// measured from the scaled header baseline that resized also uses.
void SmartActionComponent::paint(juce::Graphics& g)
{
    const float w = float(getWidth()), h = float(getHeight());
    g.setColour(juce::Colour(0xff272727u));
    g.fillRect(juce::Rectangle<float>(0.0f, 0.0f, w, h));

    // Only the bottom, right and left edges are stroked. The half-pixel offsets put each one-pixel
    // line on pixel centres so it stays sharp.
    g.setColour(juce::Colour(0xff343434u));
    g.drawLine(0.5f, h - 0.5f, w + 0.5f, h - 0.5f);
    g.drawLine(w - 0.5f, 0.5f, w - 0.5f, h + 0.5f);
    g.drawLine(0.5f, 0.5f, 0.5f, h + 0.5f);

    // Title baseline; resized adds the same scaled 28.5 to every top-anchored row, so the divider
    // keeps its place among the rows.
    const int header = SmartActionRules::scaled(28.5f, scale);
    g.setColour(juce::Colours::white);
    g.setFont(EmbeddedFonts::getSemiBoldFont(26.0f * scale));
    g.drawSingleLineText("SMART OPERATIONS", SmartActionRules::scaled(14.5f, scale), header, juce::Justification::left);

    // Engraved line between the reference and operation rows.
    const float ys = 265.0f * scale + float(header);
    // Inset 15 units per side: at scale 1.0 on a 383-wide panel the line runs from x 15.5 to
    // 368.5; black above and faint white below give the engraved look.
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

    for (const PanelChild& child : panelChildren())
    {
        const Place& place = child.place;
        if (place.edge == Edge::none)
            continue;
        // Top rows measure y below the header; bottom rows measure up from the bottom edge to the
        // child's top, so if v(place.y) is 40 on a 600-high panel the child starts at 560 and
        // follows the bottom edge.
        const int y = place.edge == Edge::top ? v(place.y) + h : H - v(place.y);
        child.component->setBounds(v(place.x), y, v(place.width), v(place.height));
    }

    // The BANDS row sits directly under the controls the operation uses.
    OperationControlMask mask;
    learnController->getOperationControlMask(selectedOperation, mask);
    // The row's y depends on the selected operation's control mask, so these bounds hold only for
    // the operation selected when resized last ran.
    const int yb = SmartActionRules::bandsRowY(mask, s, h);
    bandsMarker.setBounds(v(18.5f), yb + v(5.5f), v(10.5f), v(10.5f));
    bandsLabel.setBounds(v(36.5f), yb, v(80.5f), v(20.5f));
    const std::vector<int> xs = SmartActionRules::toggleXs(targetNames, s);
    for (int k = 0; k < targetToggles.size() && k < int(xs.size()); ++k)
        targetToggles.getUnchecked(k)->setBounds(xs[size_t(k)], yb, v(20.5f), v(43.5f));

    for (BetterSlider* knob : { &toSlider, &fromSlider, &amountSlider })
        knob->setTextBoxStyle(juce::Slider::TextBoxBelow, false, v(55.5f), v(21.5f));
    statusLabel.setFont(EmbeddedFonts::getSemiBoldFont(20.0f * s));
    detailLabel.setFont(EmbeddedFonts::getRegularFont(14.0f * s));

    // Each row's marker, level with its caption.
    for (const auto& [marker, caption] : { std::pair<juce::Component*, juce::Component*>{ &inputMarker, &inputLabel },
                                           { &referenceMarker, &referenceLabel },
                                           { &operationMarker, &operationLabel } })
        marker->setBounds(v(18.5f), caption->getY() + v(5.5f), v(10.5f), v(10.5f));

    styleCurves();

    // Uses the plot's current bounds, so the plot must already be placed; the spinner is a scaled
    // square centred on it.
    const int spin = v(48.5f);
    spinner.setBounds(plot.getX() + (plot.getWidth() - spin) / 2, plot.getY() + (plot.getHeight() - spin) / 2, spin,
                      spin);
}

// A layer is restyled and cleared only when its line flag, colour or thickness differs from the
// wanted one, so repeated layouts at one scale keep the layers' content.
void SmartActionComponent::styleCurves()
{
    // Line widths and edge fades follow the scale.
    const float s = scale;
    auto v = [s](float length) { return SmartActionRules::scaled(length, s); };
    struct LineStyle
    {
        PlotLayer* layer;
        int fade;
        juce::Colour colour;
        float thickness;
    };
    // Thickness is plain multiplication, so at scale 2.0 the result curve is 3.6 wide.
    const LineStyle styles[] = { { &operationLayer, v(0.5f), juce::Colour(kResultColour), 1.8f * s },
                                 { &referenceLayer, v(0.5f), juce::Colour(0x66999999u), 1.8f * s },
                                 { &inputLayer, v(0.5f), juce::Colour(kInputColour), 1.5f * s },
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
}

// Equal scales return at once. Otherwise each of the eight looks gets the new scale; geometry is
// not redone here but read from scale when resized next runs.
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
    // Repaints only when the artwork for this scale is another image.
    if (image != backgroundImage.getImage())
    {
        backgroundImage.setImage(image);
        backgroundImage.repaint();
    }
}
} // namespace orv
