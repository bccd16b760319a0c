/*
 * Paints the window's artwork and engraved labels straight from parameter values. Each paint reads
 * the bypass, band-on, range-mode, high-pass and low-pass values through the controller and sets
 * the frames' and labels' opacity from them. getBackgroundCut gives how many top rows of the
 * background image to skip. Every y position is shifted up by that cut, so the artwork lines up
 * with a window whose display is hidden. Positions are unscaled coordinates passed through
 * truncatedPx at the current scale, and the artwork and frame sizes are chosen by the scale index.
 */
#include "ui/controls/EditorLabels.h"

#include "params/EqualiserParameters.h"
#include "ui/controls/ColourAlpha.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/ScaledArtwork.h"
#include "ui/lookandfeel/ScaledPixels.h"

namespace orv
{
namespace
{
// Background rows cut for each artwork scale index, indexed like kFrameSize.
constexpr int kBackgroundCut[] = { 267, 333, 400 };
// Stereo frame width and height in pixels for each scale index.
constexpr int kFrameSize[][2] = { { 54, 59 }, { 68, 79 }, { 80, 93 } };
// Unscaled left edges of the six band gain labels, 92 apart within each group of three, like the
// frames.
constexpr int kGainLabelX[] = { 133, 225, 317, 553, 645, 737 };
} // namespace

EditorLabels::EditorLabels(ParamController* c) : controller(c) { setInterceptsMouseClicks(false, false); }

EditorLabels::~EditorLabels() = default;

bool EditorLabels::boolParam(int index) const
{
    // Without a controller every switch reads false and intParam reads 0, so band frames and
    // labels paint at 0.3 while bypass reads as off.
    return controller != nullptr && controller->getManager().getParameter(index).getBoolValue();
}

int EditorLabels::intParam(int index) const
{
    return controller != nullptr ? controller->getManager().getParameter(index).getIntValue() : 0;
}

int EditorLabels::getBackgroundCut() const
{
    // While the smart operations panel is open the window keeps the display's band.
    const bool shown = displayShown ? displayShown() : boolParam(EqParam::showFreqMagnitudeParam);
    if (shown || dimmed)
        return 0;
    return kBackgroundCut[ScaledArtwork::scaleIndex(scale)];
}

void EditorLabels::drawEditorLabelsSection(int x, int y, int width, int height, float fontHeight, float alpha,
                                           juce::Graphics& g, const juce::String& text,
                                           juce::Justification justification, juce::Colour colour)
{
    g.setFont(EmbeddedFonts::getSemiBoldFont(fontHeight));
    auto drawAt = [&](int dx, int dy) {
        g.drawText(text, juce::Rectangle<int>(x + dx, y + dy, width, height), justification, true);
    };
    // The label is drawn three times one pixel down at a quarter alpha, once two pixels down at a
    // tenth, then the text at 0.95. Each alpha is multiplied by alpha, so with alpha 0.3 the
    // text's alpha byte is alphaByte(0.285) = 72.
    g.setColour(withAlphaFraction(juce::Colours::black, 0.25f * alpha));
    drawAt(0, 1);
    drawAt(-1, 1);
    drawAt(1, 1);
    g.setColour(withAlphaFraction(juce::Colours::black, 0.1f * alpha));
    drawAt(0, 2);
    g.setColour(withAlphaFraction(colour, 0.95f * alpha));
    drawAt(0, 0);
}

void EditorLabels::paint(juce::Graphics& g)
{
    const float s = scale;
    auto T = [s](float v) { return truncatedPx(v, s); };
    const int index = ScaledArtwork::scaleIndex(s);

    const bool bypassed = boolParam(EqParam::bypassParam);
    // Bypass dims every label to 0.3.
    const float A = bypassed ? 0.3f : 1.0f;
    const int c = getBackgroundCut();

    // The image's rows below the cut fill the component: with the display hidden the component is
    // as much shorter as the cut (within a row), so the height comes from the image, not from the
    // component, or most of the opaque, cached component would be left unpainted.
    const auto background = ScaledArtwork::background(s);
    const int rows = background.getHeight() - c;
    g.drawImage(background, 0, 0, getWidth(), rows, 0, c, getWidth(), rows);

    const auto frame = ScaledArtwork::get("stereoFrame", s);
    const int frameW = kFrameSize[index][0];
    const int frameH = kFrameSize[index][1];
    // Frames sit at 520.5 scaled pixels, moved up by the cut and by two more pixels at scale index
    // 1.
    const int frameY = T(520.5f) - c - (index == 1 ? 2 : 0);
    for (int band = 1; band <= 6; ++band)
    {
        const bool on = boolParam(EqParam::bandIndex(band, EqParam::bandOn));
        // A band's frame is drawn at 0.3 when the band is off or the equaliser is bypassed.
        g.setOpacity(! on || bypassed ? 0.3f : 1.0f);
        // Bands 1–3 start at 129.8 and bands 4–6 at 549.8, each 92 unscaled pixels to the right of
        // the one before.
        const int x = band <= 3 ? T(129.8f) + (band - 1) * T(92.0f) : T(549.8f) + (band - 4) * T(92.0f);
        g.drawImage(frame, x, frameY, frameW, frameH, 0, 0, frameW, frameH);
    }
    // The output section's frame keeps the opacity the sixth band's frame left.
    g.drawImage(frame, T(839.5f), frameY, frameW, frameH, 0, 0, frameW, frameH);

    // The frames changed the opacity, so it is reset to the label alpha.
    g.setOpacity(A);
    const juce::Colour white(0xffffffff);
    // Each label's y is its unscaled position scaled, minus the cut, plus 16.5 scaled pixels.
    const int o = c - T(16.5f);
    const auto leftCentred = juce::Justification::centredLeft;

    // Range mode 0 shows eqRangeText; any other mode shows rangeText.
    drawEditorLabelsSection(T(21.5f), T(455.5f) - o, T(62.5f), T(15.5f), 13.0f * s, A, g,
                            intParam(EqParam::eqRangeMode) == 0 ? eqRangeText : rangeText, juce::Justification::centred,
                            white);

    const int highPass = intParam(EqParam::highPassOn);
    // A high-pass value of 1 draws a centred label with the phi image beside it. Value 0 draws a
    // left-aligned label at 0.3, and any other value draws it at A.
    if (highPass == 1)
    {
        drawEditorLabelsSection(T(16.5f), T(296.5f) - o, T(64.5f), T(15.5f), 13.0f * s, A, g, lowCutText,
                                juce::Justification::centred, white);
        g.drawImageAt(ScaledArtwork::get("phi", s), T(69.5f), T(296.5f) - o);
    }
    else
    {
        drawEditorLabelsSection(T(32.5f), T(296.5f) - o, T(46.5f), T(15.5f), 13.0f * s, highPass != 0 ? A : 0.3f, g,
                                lowCutText, leftCentred, white);
    }

    // The high-cut label is at full alpha only while lpBypassParam reads true.
    drawEditorLabelsSection(T(843.5f), T(296.5f) - o, T(48.5f), T(15.5f), 13.0f * s,
                            boolParam(EqParam::lpBypassParam) ? A : 0.3f, g, highCutText, leftCentred, white);
    drawEditorLabelsSection(T(847.5f), T(455.5f) - o, T(60.5f), T(15.5f), 13.0f * s, A, g, outputText, leftCentred,
                            white);

    for (int band = 1; band <= 6; ++band)
    {
        const bool on = boolParam(EqParam::bandIndex(band, EqParam::bandOn));
        // Gain labels use a 14-point font scaled, one point larger than the others, and read for
        // example "GAIN 3".
        drawEditorLabelsSection(T((float) kGainLabelX[band - 1] + 0.5f), T(377.5f) - o, T(46.5f), T(15.5f), 14.0f * s,
                                on ? A : 0.3f, g, gainText + " " + juce::String(band), juce::Justification::centred,
                                white);
    }
}
} // namespace orv
