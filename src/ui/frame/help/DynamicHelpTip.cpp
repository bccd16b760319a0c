/*
 * Sizes, places and draws the help bubble. computeBounds sizes the body from the text box's
 * current size, puts the box under the title, and asks HelpTipPlacement where the body goes, using
 * the owner's screen position, window size and display areas when an owner is set. It stores the
 * returned pointerOffset, which makeBubblePath then uses to slide the pointer back toward the
 * region. paint draws either an opaque framed rectangle or the shadowed bubble, and then the title
 * in both cases.
 */
#include "ui/frame/help/DynamicHelpTip.h"

#include "ui/frame/help/DynamicHelpOverlay.h"
#include "ui/frame/help/HelpTipPlacement.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/ScaledPixels.h"

#include <cmath>

namespace orv
{
DynamicHelpTip::DynamicHelpTip()
{
    textBox.setMultiLine(true, true);
    textBox.setReadOnly(true);
    textBox.setCaretVisible(false);
    textBox.setLookAndFeel(&bubbleLookAndFeel);
    addAndMakeVisible(textBox);
    setOpaque(false);
    // The tip passes every mouse event through to whatever lies beneath it.
    setInterceptsMouseClicks(false, false);
}

// Detaches the text box from bubbleLookAndFeel, so the box no longer points at it while the
// members are destroyed.
DynamicHelpTip::~DynamicHelpTip() { textBox.setLookAndFeel(nullptr); }

juce::Rectangle<int> DynamicHelpTip::computeBounds()
{
    const float s = scale;
    const int tw = textBox.getWidth();
    const int th = textBox.getHeight();
    // Width is the text plus 9 px on each side, capped at maxWidth and at least 180. At scale 1, a
    // 100 px text gives 118, which is raised to 180.
    const int w = std::max(roundedPx(180.0f, s), std::min(roundedPx((float) maxWidth, s), 2 * roundedPx(9.0f, s) + tw));
    const int h = th + roundedPx(20.0f, s) + 3 * roundedPx(9.0f, s);

    textBox.setIndents(0, 0);
    // At scale 1 the text starts at (23, 52): the 14 px window margin plus padding, then below the
    // 20 px title line.
    textBox.setTopLeftPosition(roundedPx(9.0f, s) + roundedPx(14.0f, s),
                               roundedPx(18.0f, s) + roundedPx(20.0f, s) + roundedPx(14.0f, s));

    HelpTipPlacement::Input in;
    in.area = regionArea;
    in.placement = placement;
    in.width = w;
    in.height = h;
    in.margin = HelpTipPlacement::windowMargin(s);
    in.scale = s;
    // Without an owner, the screen inputs keep their defaults.
    if (owner != nullptr)
    {
        in.layerOnScreen = owner->getScreenPosition();
        auto* top = owner->getTopLevelComponent();
        in.windowSize = { top->getWidth(), top->getHeight() };
        in.areaInWindow = top->getLocalArea(owner, regionArea);
        in.displays = owner->getDisplayAreas();
    }
    const auto result = HelpTipPlacement::place(in);
    pointerOffset = result.pointerOffset;
    return result.body;
}

juce::Path DynamicHelpTip::makeBubblePath(int width, int height) const
{
    const float s = scale;
    const float W = (float) width;
    const float H = (float) height;
    juce::Path path;
    path.addRoundedRectangle(14.0f, 14.0f, std::max(0.0f, W - 28.0f), std::max(0.0f, H - 28.0f),
                             (float) roundedPx(4.0f, s));

    // Half the pointer's base, using integer division: 4 px at scale 1.
    const float a = (float) (roundedPx(8.0f, s) / 2);
    const float dx = (float) pointerOffset.x;
    const float dy = (float) pointerOffset.y;
    const auto t = getScreenBounds();
    juce::Point<int> c;
    // With no owner, c stays (0, 0) on the screen.
    if (owner != nullptr)
    {
        const auto onScreen = owner->localAreaToGlobal(regionArea);
        c = { onScreen.getX() + onScreen.getWidth() / 2, onScreen.getY() + onScreen.getHeight() / 2 };
    }
    // If the region's centre lies beside the tip, the pointer goes on the nearer side edge;
    // otherwise it goes on the top or bottom edge.
    if (c.x > t.getRight() || c.x < t.getX())
    {
        if ((float) c.x < (float) t.getX() + (float) t.getWidth() / 2.0f)
            path.addTriangle(14.0f, H / 2 - a - dy, 14.0f, H / 2 + a - dy, 0.0f, H / 2 - dy);
        else
            path.addTriangle(W - 14.0f, H / 2 - a - dy, W - 14.0f, H / 2 + a - dy, W, H / 2 - dy);
    }
    else if ((float) c.y < (float) t.getY() + (float) t.getHeight() / 2.0f)
        path.addTriangle(W / 2 - a - dx, 14.0f, W / 2 + a - dx, 14.0f, W / 2 - dx, 0.0f);
    else
        path.addTriangle(W / 2 - a - dx, H - 14.0f, W / 2 + a - dx, H - 14.0f, W / 2 - dx, H);
    return path;
}

void DynamicHelpTip::paint(juce::Graphics& g)
{
    const float s = scale;
    const int W = getWidth();
    const int H = getHeight();

    if (drawOpaque)
    {
        g.fillAll(juce::Colours::white);
        g.setColour(juce::Colour(0xff9a9a9au));
        g.drawRect(getLocalBounds(), std::max(1, roundedPx(1.0f, s)));
        paintTitle(g);
        return;
    }

    const auto path = makeBubblePath(W, H);

    // At scale 1, floor(-0.5) gives -1, so the first three copies ring the bubble by one pixel
    // above, left and right.
    const float near = std::floor(0.5f - s);
    const float one = (float) roundedPx(1.0f, s);
    const float two = (float) roundedPx(2.0f, s);
    g.setColour(juce::Colour(0x30000000u));
    for (const auto offset :
         { juce::Point<float>(0.0f, near), juce::Point<float>(near, 0.0f), juce::Point<float>(one, 0.0f) })
        g.fillPath(path, juce::AffineTransform::translation(offset));
    g.setColour(juce::Colour(0x15000000u));
    // Fainter copies offset down and to the right form the drop shadow below the white fill.
    for (const auto offset :
         { juce::Point<float>(0.0f, one), juce::Point<float>(one, one), juce::Point<float>(two, two) })
        g.fillPath(path, juce::AffineTransform::translation(offset));
    g.setColour(juce::Colours::white);
    g.fillPath(path);
    paintTitle(g);
}

void DynamicHelpTip::paintTitle(juce::Graphics& g)
{
    const float s = scale;
    g.setColour(juce::Colour(0xff000000u));
    g.setFont(EmbeddedFonts::getSemiBoldFont((float) roundedPx(16.0f, s)));
    // The title box runs from y 22 to 42 at scale 1, clear of the text at 52; a title that is too
    // long is cut short with an ellipsis.
    g.drawText(title, roundedPx(24.0f, s), roundedPx(22.0f, s), getWidth() - 2 * roundedPx(23.0f, s),
               roundedPx(20.0f, s), juce::Justification::centredLeft, true);
}
} // namespace orv
