/*
 * Draws the mouse-button toggle. The outline is built once, in the constructor, as one fillable
 * path. Each paint draws the two state labels, with their sides chosen by the toggle state, and
 * then the outline scaled into the middle of the button. There are no child components, so
 * resizing has nothing to lay out.
 */
#include "ui/frame/settings/MouseToggleButton.h"

#include "ui/lookandfeel/EmbeddedFonts.h"

namespace orv
{
MouseToggleButton::MouseToggleButton() : mouseOutline(makeMouseOutline())
{
    // Repaint on every mouse movement over the button, press and release.
    setRepaintsOnMouseActivity(true);
}

MouseToggleButton::~MouseToggleButton() = default;

juce::Path MouseToggleButton::makeMouseOutline()
{
    // Design units of the outline. The path is rescaled when painted, so only the ratios between
    // these numbers matter.
    constexpr float width = 254.0f;
    constexpr float height = 474.7f;
    constexpr float bodyTop = 110.0f;
    constexpr float line = 12.0f;
    // Every stroke is turned into a filled outline. The finished path can then be filled in one
    // colour, and the overlapping parts merge under the non-zero rule.
    const juce::PathStrokeType stroke(line, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path result;
    juce::Path body;
    body.addRoundedRectangle(line / 2.0f, bodyTop + line / 2.0f, width - line, height - bodyTop - line, 110.0f);
    juce::Path strokedBody;
    stroke.createStrokedPath(strokedBody, body);
    result.addPath(strokedBody);

    const float buttonsBottom = bodyTop + 150.0f;
    juce::Path divider;
    divider.startNewSubPath(width / 2.0f, bodyTop + line);
    divider.lineTo(width / 2.0f, buttonsBottom);
    juce::Path strokedDivider;
    stroke.createStrokedPath(strokedDivider, divider);
    result.addPath(strokedDivider);

    juce::Path underButtons;
    underButtons.startNewSubPath(line, buttonsBottom);
    underButtons.lineTo(width - line, buttonsBottom);
    juce::Path strokedUnder;
    stroke.createStrokedPath(strokedUnder, underButtons);
    result.addPath(strokedUnder);

    // The wheel is added as a filled shape, not as a stroke.
    result.addRoundedRectangle(width / 2.0f - 14.0f, bodyTop + 40.0f, 28.0f, 60.0f, 14.0f);

    juce::Path cable;
    cable.startNewSubPath(width / 2.0f, bodyTop + line / 2.0f);
    // The cable leaves the top centre of the body and curves up to (190, 6). With line / 2 = 6,
    // the top of its 12-unit stroke reaches y = 0 and stays inside the design area.
    cable.cubicTo(width / 2.0f, 60.0f, 200.0f, 70.0f, 190.0f, line / 2.0f);
    juce::Path strokedCable;
    stroke.createStrokedPath(strokedCable, cable);
    result.addPath(strokedCable);

    result.setUsingNonZeroWinding(true);
    return result;
}

void MouseToggleButton::resized() {}

void MouseToggleButton::paintButton(juce::Graphics& g, bool, bool)
{
    const int w = getWidth();
    const int h = getHeight();
    // The font height is a quarter of the button height, using integer division: a 30 px button
    // gives a 7 px font.
    g.setFont(EmbeddedFonts::getRegularFont((float) (h / 4)));

    const bool on = getToggleState();
    const juce::String leftLabel = on ? "Continuous" : "Stepped";
    const juce::String rightLabel = on ? "Stepped" : "Continuous";
    // The left label is right-aligned to 30% of the width and the right label is left-aligned from
    // 70%. With w = 200, that is x = 60 and x = 140.
    const int leftEnd = (int) ((float) w * 0.3f);
    const int rightStart = (int) ((float) w * 0.7f);
    const int baseline = h / 3;

    // The white copy one pixel higher engraves the black text.
    g.setColour(juce::Colour(0xFFFFFFFFu));
    g.drawSingleLineText(leftLabel, leftEnd, baseline - 1, juce::Justification::right);
    g.drawSingleLineText(rightLabel, rightStart, baseline - 1, juce::Justification::left);
    g.setColour(juce::Colour(0xFF000000u));
    g.drawSingleLineText(leftLabel, leftEnd, baseline, juce::Justification::right);
    g.drawSingleLineText(rightLabel, rightStart, baseline, juce::Justification::left);

    const juce::Rectangle<float> box((float) (int) ((float) w * 0.2f), 0.0f, (float) (int) ((float) w * 0.6f),
                                     (float) h);
    // The fit keeps the outline's proportions within the middle 60% of the width. An empty box, as
    // in a button of zero width or height, falls back to the identity transform instead of scaling
    // to nothing.
    const auto transform = box.isEmpty() ? juce::AffineTransform() : mouseOutline.getTransformToScaleToFit(box, true);
    g.setColour(juce::Colour(0xFF202020u));
    g.fillPath(mouseOutline, transform);
}
} // namespace orv
