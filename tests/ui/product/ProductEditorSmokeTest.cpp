#include <gtest/gtest.h>

#include "ui/product/ProductEditorFixture.h"

// The window opens on the product processor and tells the audio side which frequencies to
// answer the display's response on.
TEST(ProductEditorSmoke, OpensAndSendsTheDisplayFrequencies)
{
    orvtest::ProductEditorFixture f;
    auto& editor = f.openEditor();
    EXPECT_GT(editor.getWidth(), 0);
    const auto& table = orv::OrvanelTessalyMAudioProcessorEditor::displayResponseFrequencies();
    EXPECT_DOUBLE_EQ(table.front(), 10.0);
    EXPECT_NEAR(table.back(), 44668.36, 0.01);
}
