#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

namespace orv
{
void OrvanelTessalyMAudioProcessorEditor::timerTick() { OrvanelEditor::timerTick(); }

void OrvanelTessalyMAudioProcessorEditor::updateControlAppearance() {}
} // namespace orv
