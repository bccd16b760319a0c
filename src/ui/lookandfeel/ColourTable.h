#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// The colour tables of the look-and-feel classes. All tables name the same 98 colour ids in the
// same order; the two short tables leave out the lasso, keyboard, code-editor, colour-selector and
// key-mapping ids. Ids are kept as numbers because some framework enumerations have moved.
class ColourTable
{
public:
    enum Column
    {
        overlay = 0,
        textEditor,
        bubbleTextEditor,
        overlayCheckbox,
        contextMenu,
        overlayButton,
        toolbar,
        custom,
        textSlider,
        numColumns
    };

    static constexpr int numEntries = 98;

    // Applies the column's (id, colour) pairs to the look-and-feel, in table order.
    static void apply(juce::LookAndFeel& lookAndFeel, Column column);

private:
    static bool isShortTable(Column column);
    static bool isLeftOutOfShortTables(int index);
};
} // namespace orv
