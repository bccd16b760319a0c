#include "ui/frame/DynamicHelpOverlay.h"
#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

namespace orv
{
void OrvanelTessalyMAudioProcessorEditor::collectHelpRegions(DynamicHelpOverlay& overlay)
{
    OrvanelEditor::collectHelpRegions(overlay);
}
} // namespace orv
