#include "ui/frame/help/HelpTipPlacement.h"

#include "ui/lookandfeel/ScaledPixels.h"

#include <algorithm>
#include <cmath>

namespace orv
{
namespace
{
juce::Point<int> bodyPosition(int placement, juce::Rectangle<int> a, int w, int h, int g)
{
    switch (placement)
    {
        case kTipBelow: return { a.getX() + a.getWidth() / 2 - w / 2, a.getY() + a.getHeight() + g };
        case kTipLeft: return { a.getX() - w - g, a.getY() + a.getHeight() / 2 - h / 2 };
        case kTipAbove: return { a.getX() + a.getWidth() / 2 - w / 2, a.getY() - h - g + 1 };
        case kTipRight: return { a.getX() + a.getWidth() + g, a.getY() + a.getHeight() / 2 - h / 2 };
        case kTipLowerHalf: return { a.getX() + a.getWidth() / 2 - w / 2, a.getY() + a.getHeight() / 2 + g };
        default: return {};
    }
}
} // namespace

int HelpTipPlacement::windowMargin(float scale) { return truncatedPx(14.5f, scale); }

int HelpTipPlacement::automaticPlacement(juce::Rectangle<int> a, juce::Point<int> windowSize)
{
    const int w = windowSize.x;
    const int h = windowSize.y;
    if ((int) (0.18f * (float) w) <= a.getX() && a.getX() <= (int) (0.82f * (float) w))
        return a.getY() >= h / 2 ? kTipBelow : kTipAbove;
    return a.getX() >= w / 2 ? kTipRight : kTipLeft;
}

HelpTipPlacement::Result HelpTipPlacement::place(const Input& in)
{
    const auto a = in.area;
    const int w = in.width;
    const int h = in.height;
    const int g = roundedPx(14.0f, in.scale);

    Result r;
    r.placement = in.placement == kTipAutomatic ? automaticPlacement(in.areaInWindow, in.windowSize) : in.placement;
    auto pos = bodyPosition(r.placement, a, w, h, g);

    // What must stay on the screen is the tip's window, not only its body: the window is what
    // the desktop places, and a body pushed to the screen's edge would leave its margin off it.
    const int m = std::max(0, in.margin);
    const auto onScreenAt = [&](juce::Point<int> p) {
        return juce::Rectangle<int>(p.x + in.layerOnScreen.x - m, p.y + in.layerOnScreen.y - m, w + 2 * m, h + 2 * m);
    };
    juce::RectangleList<int> screen;
    for (const auto& d : in.displays)
        screen.addWithoutMerging(d);
    if (screen.containsRectangle(onScreenAt(pos)))
    {
        r.body = { pos.x, pos.y, w, h };
        return r;
    }

    // Whether the body stays within the displays' columns and rows, and how far the displays it
    // touches would move it back.
    struct Fit
    {
        bool fitsH = true, fitsV = true;
        juce::Point<int> shift;
    };
    const auto measure = [&in](juce::Rectangle<int> onScreen) {
        Fit f;
        for (const auto& d : in.displays)
        {
            f.fitsH = f.fitsH && onScreen.getX() >= d.getX() && onScreen.getRight() <= d.getRight();
            f.fitsV = f.fitsV && onScreen.getY() >= d.getY() && onScreen.getBottom() <= d.getBottom();
            if (! d.intersects(onScreen))
                continue;
            if (onScreen.getY() < d.getY())
                f.shift.y = d.getY() - onScreen.getY();
            if (onScreen.getBottom() > d.getBottom())
                f.shift.y = d.getBottom() - onScreen.getBottom();
            if (onScreen.getX() < d.getX())
                f.shift.x = d.getX() - onScreen.getX();
            if (onScreen.getRight() > d.getRight())
                f.shift.x = d.getRight() - onScreen.getRight();
        }
        return f;
    };

    auto fit = measure(onScreenAt(pos));
    // A side that leaves the screen gives way to the opposite one. The shift onto the screen is
    // measured again for the side finally taken: the first side's shift would carry the body
    // that far away from its area.
    if (! fit.fitsH && (r.placement == kTipLeft || r.placement == kTipRight))
    {
        r.placement = r.placement == kTipLeft ? kTipRight : kTipLeft;
        pos = bodyPosition(r.placement, a, w, h, g);
        fit = measure(onScreenAt(pos));
    }
    else if (! fit.fitsV && (r.placement == kTipBelow || r.placement == kTipAbove))
    {
        r.placement = r.placement == kTipBelow ? kTipAbove : kTipBelow;
        pos = bodyPosition(r.placement, a, w, h, g);
        fit = measure(onScreenAt(pos));
    }

    // Along its area the body slides onto the screen; across, it keeps its gap to the area.
    juce::Point<int> shift;
    switch (r.placement)
    {
        case kTipBelow:
        case kTipAbove: shift.x = fit.fitsH ? 0 : fit.shift.x; break;
        case kTipLeft:
        case kTipRight:
            shift.y = fit.fitsV ? 0 : fit.shift.y;
            shift.x = fit.fitsH ? 0 : fit.shift.x;
            break;
        default: break;
    }
    pos += shift;
    r.pointerOffset = shift;
    r.body = { pos.x, pos.y, w, h };
    return r;
}
} // namespace orv
