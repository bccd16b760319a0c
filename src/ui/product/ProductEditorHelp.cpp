// Where the dynamic help finds the window's controls: one region per control, rebuilt from the
// current layout every time the help layer asks.
#include <algorithm>
#include <vector>

#include "ui/frame/DynamicHelpOverlay.h"
#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

#include "params/EqualiserParameters.h"

namespace orv
{
namespace
{
// Tip placements of the help layer.
constexpr int kBelow = 0;
constexpr int kLeft = 1;
constexpr int kAbove = 2;
constexpr int kRight = 3;
} // namespace

void OrvanelTessalyMAudioProcessorEditor::collectHelpRegions(DynamicHelpOverlay& overlay)
{
    OrvanelEditor::collectHelpRegions(overlay);

    // Window coordinates of a control, wherever its container sits.
    const auto area = [this](juce::Component& c) { return boundsInWindow(c); };
    const auto add = [&overlay](juce::Rectangle<int> r, const char* key, int placement, int extra) {
        overlay.addHelpRegion(r, key, placement, extra);
    };

    // The table's regions of one group, in the help list's own order: band by band, then the
    // rest of the window.
    const auto addRows = [this, &area, &add](bool withPanel) {
        struct Region
        {
            int order;
            juce::Rectangle<int> r;
            const char* key;
            int side;
        };
        std::vector<Region> regions;
        const bool exciters = parameterAt(EqParam::newNonlinearity).getBoolValue();
        ProductControl::forEach([&](const ProductControl& row, int band) {
            if (row.help.key == nullptr || row.has(ProductControl::helpWithPanel) != withPanel
                || ! row.showsWith(exciters))
                return;
            auto r = area(row.control(*this, band));
            if (band > 0 && &row.control(*this, band) == &bandShelfButton[(size_t) (band - 1)])
            {
                // An empty rectangle would swallow the other in a union.
                const auto bell = area(bandBellButton[(size_t) (band - 1)]);
                r = r.isEmpty() ? bell : (bell.isEmpty() ? r : r.getUnion(bell));
            }
            const int order = row.isBanded() ? band * 10 + row.help.order : 100 + row.help.order;
            regions.push_back({ order, r, row.helpKeyFor(band), row.helpSideFor(band) });
        });
        std::stable_sort(regions.begin(), regions.end(),
                         [](const Region& a, const Region& b) { return a.order < b.order; });
        for (const auto& region : regions)
            add(region.r, region.key, region.side, -1);
    };

    if (! isSmartOpsOpen())
    {
        addRows(false);

        // The display's regions follow the button, which shows what the window shows now.
        if (displayButton.getToggleState())
        {
            const int grow = scaledPixels(4.0);
            const auto grown = [grow](juce::Rectangle<int> r) {
                return juce::Rectangle<int>(r.getX() - grow, r.getY() - grow, juce::jmax(0, r.getWidth() + 2 * grow),
                                            juce::jmax(0, r.getHeight() + 2 * grow));
            };
            // Added before the plot so they win where they overlap its right edge.
            add(grown(area(analyzerSourceCombo)), "analyzer", kRight, 0);
            add(grown(area(analyzerStereoCombo)), "analyzerStereo", kRight, 0);

            const auto d = area(display);
            const int ruler = scaledPixels(30.0);
            const int rightTop = scaledPixels(70.0);
            add({ d.getX(), d.getY(), ruler, d.getHeight() }, "leftRuler", kLeft, 0);
            add({ d.getRight() - ruler, d.getY() + rightTop, ruler, juce::jmax(0, d.getHeight() - rightTop) },
                "rightRuler", kRight, 0);
            add({ d.getX() + ruler, d.getY(), juce::jmax(0, d.getWidth() - 2 * ruler), d.getHeight() }, "display",
                kBelow, -1);
        }
    }
    else
    {
        auto& panel = smartActionPanel;
        add(area(darknessLayer), "SOlockedArea", kLeft, 0);
        add(area(panel.learnButton), "SOLearnButton", kRight, 0);
        add(area(panel.learnTargetButton), "SOLearnAllButton", kRight, 0);
        add(area(panel.applyButton), "SOApplyButton", kAbove, 0);
        add(area(panel.cancelButton), "SOCancelButton", kAbove, 0);
        add(area(panel.referenceButton), "SOReferenceButton", kAbove, 0);
        add(area(panel.saveReferenceButton), "SOSaveReferenceButton", kAbove, 0);
        add(area(panel.operationButton), "SOOperationButton", kAbove, 0);
        if (panel.fromSlider.isShowing())
            add(area(panel.fromSlider), "SORangeFrom", kAbove, 0);
        if (panel.toSlider.isShowing())
            add(area(panel.toSlider), "SORangeTo", kAbove, 0);
        if (panel.amountSlider.isShowing())
            add(area(panel.amountSlider), "SOAmount", kAbove, 0);
        if (panel.matchLoudnessButton.isShowing())
            add(area(panel.matchLoudnessButton), "SOMatchLoudness", kAbove, 0);
        if (! panel.targetToggles.isEmpty() && panel.targetToggles.getFirst()->isShowing())
            add(area(*panel.targetToggles.getFirst()).getUnion(area(*panel.targetToggles.getLast())), "SOBands", kAbove,
                0);
    }

    addRows(true);
}
} // namespace orv
