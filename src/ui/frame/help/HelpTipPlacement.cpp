#include "ui/frame/help/HelpTipPlacement.h"

#include "ui/lookandfeel/ScaledPixels.h"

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

    const juce::Rectangle<int> onScreen(pos.x + in.layerOnScreen.x, pos.y + in.layerOnScreen.y, w, h);
    juce::RectangleList<int> screen;
    for (const auto& d : in.displays)
        screen.addWithoutMerging(d);
    if (screen.containsRectangle(onScreen))
    {
        r.body = { pos.x, pos.y, w, h };
        return r;
    }

    bool fitsH = true, fitsV = true;
    int dx = 0, dy = 0;
    for (const auto& d : in.displays)
    {
        fitsH = fitsH && onScreen.getX() >= d.getX() && onScreen.getRight() <= d.getRight();
        fitsV = fitsV && onScreen.getY() >= d.getY() && onScreen.getBottom() <= d.getBottom();
        if (! d.intersects(onScreen))
            continue;
        if (onScreen.getY() < d.getY())
            dy = d.getY() - onScreen.getY();
        if (onScreen.getBottom() > d.getBottom())
            dy = d.getBottom() - onScreen.getBottom();
        if (onScreen.getX() < d.getX())
            dx = d.getX() - onScreen.getX();
        if (onScreen.getRight() > d.getRight())
            dx = d.getRight() - onScreen.getRight();
    }
    r.pointerOffset = { dx, dy };

    const int centredX = a.getX() + a.getWidth() / 2 - w / 2;
    const int centredY = a.getY() + a.getHeight() / 2 - h / 2;
    if (! fitsH)
    {
        switch (r.placement)
        {
            case kTipBelow:
            case kTipAbove: pos.x += dx; break;
            case kTipLeft:
                r.placement = kTipRight;
                pos = { a.getX() + a.getWidth() + g + dx, centredY + dy };
                break;
            case kTipRight:
                r.placement = kTipLeft;
                pos = { a.getX() - w - g + dx, centredY + dy };
                break;
            default: break;
        }
    }
    if (! fitsV)
    {
        switch (r.placement)
        {
            case kTipBelow:
                r.placement = kTipAbove;
                pos = { centredX + dx, a.getY() - h - g + 1 };
                break;
            // The vertical shift was measured for the body above the area; below it, it would only
            // push the tip away from its area.
            case kTipAbove:
                r.placement = kTipBelow;
                pos = { centredX + dx, a.getY() + a.getHeight() + g };
                break;
            case kTipLeft: pos = { a.getX() - w - g + dx, centredY + dy }; break;
            case kTipRight: pos = { a.getX() + a.getWidth() + g + dx, centredY + dy }; break;
            default: break;
        }
    }
    r.body = { pos.x, pos.y, w, h };
    return r;
}
} // namespace orv
