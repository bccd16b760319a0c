/*
 * Shows a floating help bubble for whichever registered area the pointer rests on. Callers add
 * areas with a help key. A 100 ms timer samples focus, pointer, click and wheel counters and feeds
 * tick, which tracks the hovered and shown region, delays a new tip, and hides it on clicks, on
 * focus loss or when a button is held as the pointer enters a region. showHelpFor looks the key up
 * in the help texts, sizes the text box and places the tip, a separate always-on-top desktop
 * window, through setTipBounds. The overlay itself takes no clicks, so the editor below keeps
 * working.
 */
#include "ui/frame/help/DynamicHelpOverlay.h"

#include "ui/frame/help/HelpTipPlacement.h"
#include "ui/frame/platform/PlatformServices.h"
#include "ui/frame/platform/XEventQueue.h"
#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/ScaledPixels.h"

#include <cmath>

namespace orv
{
DynamicHelpOverlay::DynamicHelpOverlay()
{
    // Decided before the tip's window exists: a window is made see-through when it is created.
    tip.drawOpaque = ! juce::Desktop::canUseSemiTransparentWindows();
    tip.setOpaque(tip.drawOpaque);
    tip.setInterceptsMouseClicks(false, false);

    // A broken user help file is reported in a message box, but the overlay is still built.
    helpTexts.load(HelpTexts::getUserHelpFile());
    if (helpTexts.userFileError.isNotEmpty())
        PlatformServices::get().showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, "Help.json Error",
                                                    helpTexts.userFileError, this, nullptr, "Ok");

    // Every click must reach the editor below, and the layer draws nothing worth caching.
    setInterceptsMouseClicks(false, false);
    setBufferedToImage(false);

    tip.owner = this;
    tip.addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                     | juce::ComponentPeer::windowIgnoresKeyPresses);
    tip.setAlwaysOnTop(true);

    startTimer(100);
}

DynamicHelpOverlay::~DynamicHelpOverlay()
{
    // The timer stops first, so no tick can touch the tip after it leaves the desktop.
    stopTimer();
    tip.removeFromDesktop();
}

void DynamicHelpOverlay::addHelpRegion(juce::Rectangle<int> area, const juce::String& key, int placement, int extra)
{
    regions.add({ area, {}, key, placement, extra });
}

void DynamicHelpOverlay::clearHelpRegions() { regions.clear(); }

void DynamicHelpOverlay::resized()
{
    // The tip is at most 360 pixels wide and narrower in small windows: a 600-wide overlay gives
    // 250, a 1000-wide one gives 360.
    tip.maxWidth = std::min((int) ((float) getWidth() / 2.4f), 360);
    repaint();
    hoveredRegion = -1;
    shownRegion = -1;
}

void DynamicHelpOverlay::setScale(float newScale)
{
    AbstractOverlay::setScale(newScale);
    overlayLookAndFeel.scale = newScale;
    tip.scale = newScale;
    const auto font = EmbeddedFonts::getRegularFont((float) roundedPx(14.0f, newScale));
    tip.textBox.applyFontToAllText(font, true);
    tip.repaint();
}

juce::Array<juce::Rectangle<int>> DynamicHelpOverlay::getDisplayAreas() const
{
    if (! displayAreasOverride.isEmpty())
        return displayAreasOverride;
    juce::Array<juce::Rectangle<int>> areas;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        areas.add(display.userArea);
    return areas;
}

void DynamicHelpOverlay::timerCallback()
{
    TickInput in;
    auto* peer = getPeer();
    in.windowHasFocus = peer != nullptr && peer->isFocused();
    auto& desktop = juce::Desktop::getInstance();
    in.clickCount = desktop.getMouseButtonClickCounter();
    in.wheelCount = desktop.getMouseWheelMoveCounter();
    in.mouse = getMouseXYRelative();
    in.buttonHeld = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    tick(in);
    // The focus and pointer queries above read whatever events were waiting, the exposures of a
    // tip that just hid among them.
    XEventQueue::dispatchQueuedEvents();
}

void DynamicHelpOverlay::tick(const TickInput& in)
{
    // Without focus the tip hides and all hover state resets, so after focus returns a tip waits
    // for the pointer to move again.
    if (! in.windowHasFocus)
    {
        tip.setVisible(false);
        hoveredRegion = -1;
        shownRegion = -1;
        waitTicks = 0;
        return;
    }

    // The desktop counters only grow, so any rise since the last tick means a click or wheel turn;
    // the tip hides but shownRegion stays, so it does not come back over the same region.
    const bool clicked = in.clickCount > lastClickCount || in.wheelCount > lastWheelCount;
    lastClickCount = in.clickCount;
    lastWheelCount = in.wheelCount;

    setTipBounds();
    if (clicked)
        tip.setVisible(false);

    if (in.mouse != lastMousePosition)
    {
        lastMousePosition = in.mouse;
        int found = -1;
        for (int i = 0; i < regions.size(); ++i)
            if (regions.getReference(i).area.contains(in.mouse))
            {
                found = i;
                break;
            }
        if (found != hoveredRegion)
        {
            // Entering a region with a mouse button held, as in a drag, shows nothing.
            if (found == -1 || in.buttonHeld)
            {
                tip.setVisible(false);
                hoveredRegion = -1;
                shownRegion = -1;
                tip.pointerOffset = {};
            }
            else
            {
                hoveredRegion = found;
                if (shownRegion == -1)
                    waitTicks = 0;
                else
                {
                    // Moving from one region to the next while a tip is up switches it at once.
                    shownRegion = found;
                    showHelpFor();
                }
            }
        }
    }

    // Ticks spent with no tip showing are counted; below, they decide whether a new tip must wait.
    if (hoveredRegion == -1 || hoveredRegion == shownRegion || tip.isVisible())
    {
        if (! tip.isVisible())
            ++hiddenTicks;
        return;
    }
    // After more than two hidden ticks a tip waits six ticks and appears on the seventh, about 0.7
    // s at 100 ms; within two ticks of the last tip hiding, it appears at once.
    if (waitTicks < 6 && hiddenTicks > 2)
    {
        ++waitTicks;
        return;
    }
    waitTicks = 0;
    hiddenTicks = 0;
    shownRegion = hoveredRegion;
    showHelpFor();
}

void DynamicHelpOverlay::showHelpFor()
{
    const bool known = juce::isPositiveAndBelow(hoveredRegion, regions.size());
    juce::String title, text;
    helpTexts.lookup(known ? regions.getReference(hoveredRegion).key : juce::String(), title, text);
    if (title.isEmpty())
        return;

    tip.placement = known ? regions.getReference(hoveredRegion).placement : kTipAutomatic;
    tip.regionArea = known ? regions.getReference(hoveredRegion).area : juce::Rectangle<int>();
    tip.title = title;

    const float s = scale;
    tip.textBox.setText(text, true);
    // The width leaves 17.5 unscaled units beside the text, so maxWidth 250 at scale 1 gives 232;
    // the height is then shrunk to the text plus 2, capped by maxTipTextHeight.
    tip.textBox.setBounds(0, 0, (int) (s * ((float) tip.maxWidth - 17.5f)), truncatedPx(200.5f, s));
    tip.textBox.setSize(tip.textBox.getWidth(), std::min(tip.textBox.getTextHeight() + 2, maxTipTextHeight()));
    tip.textBox.setScrollbarsShown(false);

    setTipBounds();
    // A topic titled "*BLIND*" is laid out and counts as visible, but it is drawn fully
    // transparent.
    tip.setAlpha(title == "*BLIND*" ? 0.0f : 1.0f);
    tip.setVisible(true);
    tip.textBox.setVisible(true);
    tip.repaint();
}

int DynamicHelpOverlay::maxTipTextHeight() const
{
    // A topic of any length (a user's own help file has no limit) must not make the bubble taller
    // than the window it explains: the text is cut after the last whole line that fits.
    const float s = scale;
    const auto* window = getTopLevelComponent();
    const int windowHeight = window != nullptr ? window->getHeight() : getHeight();
    const int frame = roundedPx(20.0f, s) + 3 * roundedPx(9.0f, s); // the bubble's height beyond its text
    const int line = std::max(1, (int) std::ceil(tip.textBox.getFont().getHeight()));
    const int room = windowHeight - frame;
    // For example, a 500-pixel window with a 47-pixel frame and 17-pixel lines leaves 453, cut to
    // 442 (26 whole lines); room smaller than one line still allows one line.
    return std::max(line, room - room % line);
}

void DynamicHelpOverlay::setTipBounds()
{
    const int m = HelpTipPlacement::windowMargin(scale);
    auto body = tip.computeBounds().expanded(m);
    // The tip's computed area is widened by the window margin, kept from negative size and turned
    // into screen coordinates, as the tip is its own desktop window.
    body.setSize(std::max(0, body.getWidth()), std::max(0, body.getHeight()));
    tip.setBounds(localAreaToGlobal(body));
}
} // namespace orv
