#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orv
{
// The text field of the dialogs. Gaining the focus does not select the text; both gaining and
// losing it run the framework's focus-lost handling, so listeners hear of every focus change.
class BetterTextEditor : public juce::TextEditor
{
public:
    using juce::TextEditor::TextEditor;

    void focusGained(FocusChangeType cause) override { juce::TextEditor::focusLost(cause); }
    void focusLost(FocusChangeType cause) override { juce::TextEditor::focusLost(cause); }
};
} // namespace orv
