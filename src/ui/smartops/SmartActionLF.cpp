/*
 * Gives the smart operations panel its look: a fixed colour table loaded at construction, layered
 * gradient buttons and tick boxes, fields and combo boxes drawn from a sliced box image, and
 * rotary knobs, menus and tooltips drawn by shared painting helpers. Sizes and fonts follow the
 * look's scale member, and the look's subclasses reuse its static helpers. buttonShapeColours
 * feeds drawButtonShape, which both buttons and tick boxes use, and boxSlices supplies the image
 * for combo boxes and editable labels. Most text is drawn twice, first as a dark copy shifted one
 * pixel and then in its own colour, which gives it a shadow.
 */
#include "ui/smartops/SmartActionLF.h"

#include "ui/lookandfeel/EmbeddedFonts.h"
#include "ui/lookandfeel/IconGlyphs.h"
#include "ui/lookandfeel/ImageSlicing.h"
#include "ui/lookandfeel/MenuItemSizing.h"
#include "ui/lookandfeel/RotaryKnob.h"
#include "ui/lookandfeel/ScaledPixels.h"
#include "ui/lookandfeel/SharedPainting.h"

#include <algorithm>
#include <cmath>

namespace orv
{
namespace
{
// Ids are kept as numbers, as in the other looks' tables, because some framework enumerations
// have moved between versions; the comment names each one.
// clang-format off
constexpr SmartActionLF::ColourEntry kColours[SmartActionLF::numColours] = {
    { 0x1000100, 0xFF424242u }, // TextButton::buttonColourId
    { 0x1000101, 0xFFFFFFFFu }, // TextButton::buttonOnColourId
    { 0x1000103, 0xFFFFFFFFu }, // TextButton::textColourOnId
    { 0x1000102, 0xFFFFFFFFu }, // TextButton::textColourOffId
    { 0x1006501, 0xFFFFFFFFu }, // ToggleButton::textColourId
    { 0x1000200, 0xFFFFFFFFu }, // TextEditor::backgroundColourId
    { 0x1000201, 0xFF000000u }, // TextEditor::textColourId
    { 0x1000202, 0xFFAAAAAAu }, // TextEditor::highlightColourId
    { 0x1000203, 0xFF000000u }, // TextEditor::highlightedTextColourId
    { 0x1000205, 0x00000000u }, // TextEditor::outlineColourId
    { 0x1000206, 0x00000000u }, // TextEditor::focusedOutlineColourId
    { 0x1000207, 0x38000000u }, // TextEditor::shadowColourId
    { 0x1000204, 0xFF000000u }, // CaretComponent::caretColourId
    { 0x1000280, 0x00000000u }, // Label::backgroundColourId
    { 0x1000281, 0xFFFFFFFFu }, // Label::textColourId
    { 0x1000282, 0x00000000u }, // Label::outlineColourId
    { 0x1000300, 0x00000000u }, // ScrollBar::backgroundColourId
    { 0x1000400, 0xFFFFFFFFu }, // ScrollBar::thumbColourId
    { 0x1000501, 0x4C000000u }, // TreeView::linesColourId
    { 0x1000500, 0x00000000u }, // TreeView::backgroundColourId
    { 0x1000502, 0x80FF0000u }, // TreeView::dragAndDropIndicatorColourId
    { 0x1000700, 0xFF323232u }, // PopupMenu::backgroundColourId
    { 0x1000600, 0xFFFFFFFFu }, // PopupMenu::textColourId
    { 0x1000601, 0xFFFFFFFFu }, // PopupMenu::headerTextColourId
    { 0x1000800, 0xFFFFFFFFu }, // PopupMenu::highlightedTextColourId
    { 0x1000900, 0x99222222u }, // PopupMenu::highlightedBackgroundColourId
    { 0x1000D00, 0xFFBBBBFFu }, // ComboBox::buttonColourId
    { 0x1000C00, 0xB2808080u }, // ComboBox::outlineColourId
    { 0x1000A00, 0xFFFFFFFFu }, // ComboBox::textColourId
    { 0x1000B00, 0xFF000000u }, // ComboBox::backgroundColourId
    { 0x1000E00, 0x99000000u }, // ComboBox::arrowColourId
    { 0x100E401, 0xFFFFFFFFu }, // TextPropertyComponent::backgroundColourId
    { 0x100E402, 0xFF000000u }, // TextPropertyComponent::textColourId
    { 0x100E403, 0xB2808080u }, // TextPropertyComponent::outlineColourId
    { 0x1002800, 0xFFFFFFFFu }, // ListBox::backgroundColourId
    { 0x1002810, 0xB2808080u }, // ListBox::outlineColourId
    { 0x1002820, 0xFF000000u }, // ListBox::textColourId
    { 0x1001200, 0x00000000u }, // Slider::backgroundColourId
    { 0x1001300, 0xFF424242u }, // Slider::thumbColourId
    { 0x1001310, 0x7FFFFFFFu }, // Slider::trackColourId
    { 0x1001311, 0x7F0000FFu }, // Slider::rotarySliderFillColourId
    { 0x1001312, 0x66000000u }, // Slider::rotarySliderOutlineColourId
    { 0x1001400, 0xFF000000u }, // Slider::textBoxTextColourId
    { 0x1001500, 0xFF000000u }, // Slider::textBoxBackgroundColourId
    { 0x1001600, 0xFFAAAAAAu }, // Slider::textBoxHighlightColourId
    { 0x1001700, 0xB2808080u }, // Slider::textBoxOutlineColourId
    { 0x1005700, 0xFF777777u }, // ResizableWindow::backgroundColourId
    { 0x1001800, 0xFFEDEDEDu }, // AlertWindow::backgroundColourId
    { 0x1001810, 0xFF000000u }, // AlertWindow::textColourId
    { 0x1001820, 0xFF666666u }, // AlertWindow::outlineColourId
    { 0x1005701, 0xFFFFFFFFu }, // DocumentWindow::textColourId
    { 0x1001900, 0xFFEEEEEEu }, // ProgressBar::backgroundColourId
    { 0x1001A00, 0xFFAAAAEEu }, // ProgressBar::foregroundColourId
    { 0x1001B00, 0xFFFFFFFFu }, // TooltipWindow::backgroundColourId
    { 0x1001C00, 0xFF000000u }, // TooltipWindow::textColourId
    { 0x1001C10, 0x4C000000u }, // TooltipWindow::outlineColourId
    { 0x1005800, 0x00000000u }, // TabbedComponent::backgroundColourId
    { 0x1005801, 0xFF777777u }, // TabbedComponent::outlineColourId
    { 0x1005812, 0x80000000u }, // TabbedButtonBar::tabOutlineColourId
    { 0x1005814, 0x90000000u }, // TabbedButtonBar::frontOutlineColourId
    { 0x1003200, 0xFFF6F8F9u }, // Toolbar::backgroundColourId
    { 0x1003210, 0x20000000u }, // Toolbar::separatorColourId
    { 0x1003220, 0x4C0000FFu }, // Toolbar::buttonMouseOverBackgroundColourId
    { 0x1003230, 0x800000FFu }, // Toolbar::buttonMouseDownBackgroundColourId
    { 0x1003240, 0xFF000000u }, // Toolbar::labelTextColourId
    { 0x1003250, 0xFFFF0000u }, // Toolbar::editingModeOutlineColourId
    { 0x1004010, 0xFF000000u }, // DrawableButton::textColourId
    { 0x1004013, 0xFF000000u }, // DrawableButton::textColourOnId
    { 0x1004011, 0x00000000u }, // DrawableButton::backgroundColourId
    { 0x1004012, 0xAABBBBFFu }, // DrawableButton::backgroundOnColourId
    { 0x1001F00, 0xCC1111EEu }, // HyperlinkButton::textColourId
    { 0x1005400, 0x66000000u }, // GroupComponent::outlineColourId
    { 0x1005410, 0xFF000000u }, // GroupComponent::textColourId
    { 0x1000AF0, 0xEEEEEEBBu }, // BubbleComponent::backgroundColourId
    { 0x1000AF1, 0x77000000u }, // BubbleComponent::outlineColourId
    { 0x1000540, 0xFFAAAAAAu }, // DirectoryContentsDisplayComponent::highlightColourId
    { 0x1000541, 0xFF000000u }, // DirectoryContentsDisplayComponent::textColourId
    { 0x1000440, 0x66DDDDDDu }, // LassoComponent::lassoFillColourId
    { 0x1000441, 0x99111111u }, // LassoComponent::lassoOutlineColourId
    { 0x1005000, 0xFFFFFFFFu }, // MidiKeyboardComponent::whiteNoteColourId
    { 0x1005001, 0xFF000000u }, // MidiKeyboardComponent::blackNoteColourId
    { 0x1005002, 0x66000000u }, // MidiKeyboardComponent::keySeparatorLineColourId
    { 0x1005003, 0x80FFFF00u }, // MidiKeyboardComponent::mouseOverKeyOverlayColourId
    { 0x1005004, 0xFFB6B600u }, // MidiKeyboardComponent::keyDownOverlayColourId
    { 0x1005005, 0xFF000000u }, // MidiKeyboardComponent::textLabelColourId
    { 0x1005006, 0xFFD3D3D3u }, // MidiKeyboardComponent::upDownButtonBackgroundColourId
    { 0x1005007, 0xFF000000u }, // MidiKeyboardComponent::upDownButtonArrowColourId
    { 0x1004500, 0xFFFFFFFFu }, // CodeEditorComponent::backgroundColourId
    { 0x1004502, 0xFFAAAAAAu }, // CodeEditorComponent::highlightColourId
    { 0x1004503, 0xFF000000u }, // CodeEditorComponent::defaultTextColourId
    { 0x1004504, 0x44999999u }, // CodeEditorComponent::lineNumberBackgroundId
    { 0x1004505, 0x44000000u }, // CodeEditorComponent::lineNumberTextId
    { 0x1007000, 0xFFE5E5E5u }, // ColourSelector::backgroundColourId
    { 0x1007001, 0xFFFFFFFFu }, // ColourSelector::labelTextColourId
    { 0x100AD00, 0x00000000u }, // KeyMappingEditorComponent::backgroundColourId
    { 0x100AD01, 0xFF000000u }, // KeyMappingEditorComponent::textColourId
    { 0x1004100, 0xFFFFFFFFu }, // FileSearchPathListComponent::backgroundColourId
    { 0x1000850, 0xFF000000u }, // FileChooserDialogBox::titleTextColourId
};
// clang-format on

constexpr juce::juce_wchar kCheckGlyph = 0xf00c;

// Both points sit at x = 0 and the gradient is not radial, so the colour changes only from y1 to
// y2.
juce::ColourGradient vertical(juce::Colour top, float y1, juce::Colour bottom, float y2)
{
    return juce::ColourGradient(top, 0.0f, y1, bottom, 0.0f, y2, false);
}

// A toggled-on button takes the "on" text colour; any other button takes the "off" one.
juce::Colour textButtonTextColour(const juce::Button& button)
{
    return button.findColour(button.getToggleState() ? juce::TextButton::textColourOnId
                                                     : juce::TextButton::textColourOffId);
}
} // namespace

// Each table entry is set on the look itself, so components using this look find these colours
// unless they set their own.
SmartActionLF::SmartActionLF()
{
    for (const auto& entry : kColours)
        setColour(entry.id, juce::Colour(entry.argb));
}

SmartActionLF::~SmartActionLF() = default;

// No bounds check: index must lie in [0, numColours).
SmartActionLF::ColourEntry SmartActionLF::colourAt(int index) { return kColours[index]; }

// Three top/bottom gradient pairs are derived from base: an outer pair, a lifted middle pair with
// less saturation, and an inner pair running from base to half its brightness.
SmartActionLF::ButtonShapeColours SmartActionLF::buttonShapeColours(juce::Colour base, bool highlighted, bool down,
                                                                    bool enabled)
{
    ButtonShapeColours c{ base.withMultipliedBrightness(0.95f),
                          base.withMultipliedBrightness(0.475f),
                          base.withMultipliedBrightness(1.3f).withMultipliedSaturation(0.8f),
                          base.withMultipliedBrightness(1.04f).withMultipliedSaturation(0.8f),
                          base,
                          base.withMultipliedBrightness(0.5f) };
    // Pointers to the six members let the loops below change each one in place.
    juce::Colour* all[] = { &c.top1, &c.bottom1, &c.top2, &c.bottom2, &c.top3, &c.bottom3 };

    // A pressed button darkens as a whole; the mouse-over lift only shows when it is not pressed.
    if (down)
    {
        // Example: a pressed, disabled button's top1 ends at 0.95 × 0.7 of base's brightness with
        // half its alpha, and its bottom1 at 0.475 × 0.7 × 0.5.
        for (auto* colour : all)
            *colour = colour->withMultipliedBrightness(0.7f);
    }
    else if (highlighted)
    {
        c.top3 = c.top3.withMultipliedBrightness(1.2f);
        c.bottom3 = c.bottom3.withMultipliedBrightness(1.2f);
    }

    if (! enabled)
    {
        // When disabled, top1 loses half its alpha instead of half its brightness; the other five
        // colours darken.
        c.top1 = c.top1.withMultipliedAlpha(0.5f);
        for (auto* colour : all)
            if (colour != &c.top1)
                *colour = colour->withMultipliedBrightness(0.5f);
    }
    return c;
}

SmartActionLF::BoxSlices SmartActionLF::boxSlices(float scale)
{
    // The larger images were drawn for their exact scales; anything else uses the 100 % image
    // with caps that grow with the scale.
    if (scale == 1.25f)
        return { ScaledArtwork::comboPlate(scale), 13, 13 };
    if (scale == 1.5f)
        return { ScaledArtwork::comboPlate(scale), 15, 15 };
    // Here both caps are equal, unlike the glass button's slices, where the right cap is wider.
    const int cap = truncatedPx(10.5f, scale);
    return { ScaledArtwork::comboPlate(scale), cap, cap };
}

// A fixed colour, independent of the colour table and of the button's own colours.
juce::Colour SmartActionLF::tickBoxColour() { return juce::Colour(0xffcc0066u).withMultipliedSaturation(0.95f); }

// Whatever the font's style or name, the embedded regular typeface is returned for every font the
// framework resolves through this look.
juce::Typeface::Ptr SmartActionLF::getTypefaceForFont(const juce::Font&)
{
    return EmbeddedFonts::getInstance()->regular;
}

// Four layers drawn in order, each over the last: a translucent shadow, then three gradient
// rounded rectangles that shrink by fixed pixel amounts. What shows of each earlier layer is
// mostly its uncovered right and bottom rim. The corner radii grow with the scale, but the offsets
// do not.
void SmartActionLF::drawButtonShape(juce::Graphics& g, bool highlighted, bool down, bool enabled, juce::Colour base,
                                    float x, float y, float w, float h)
{
    const float s = scale;
    const auto c = buttonShapeColours(base, highlighted, down, enabled);

    g.setColour(juce::Colour(0x66000000u));
    g.fillRoundedRectangle(x + 1.0f, y + 1.0f, w - 1.0f, h - 1.0f, 2.6f * s);

    g.setGradientFill(vertical(c.top1, y + 1.0f, c.bottom1, y + h - 2.0f));
    g.fillRoundedRectangle(x + 1.0f, y + 1.0f, w - 2.0f, h - 2.0f, 2.0f * s);

    g.setGradientFill(vertical(c.top2, y + 1.0f, c.bottom2, y + h - 4.0f));
    g.fillRoundedRectangle(x + 1.0f, y + 1.0f, w - 4.0f, h - 3.0f, 2.0f * s);

    g.setGradientFill(vertical(c.top3, y + 2.0f, c.bottom3, y + h - 4.0f));
    g.fillRoundedRectangle(x + 2.0f, y + 2.0f, w - 4.0f, h - 4.0f, 2.0f * s);
}

void SmartActionLF::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                         bool highlighted, bool down)
{
    // The colour the framework passes for the button's state is the base of every layer.
    drawButtonShape(g, highlighted, down, button.isEnabled(), backgroundColour, 0.0f, 0.0f, (float) button.getWidth(),
                    (float) button.getHeight());
}

// Unscaled on purpose: drawButtonText sets the height to 14 × scale itself.
juce::Font SmartActionLF::getButtonTextFont(juce::TextButton&) { return EmbeddedFonts::getSemiBoldFont(14.0f); }

void SmartActionLF::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont(getButtonTextFont(button).withHeight(14.0f * scale));
    const int w = button.getWidth();
    const int h = button.getHeight();
    // The vertical inset is 30 % of the height, capped at 4 pixels: a 10-pixel button gets 3, a
    // 20-pixel one gets 4.
    const int inset = std::min(4, juce::roundToInt((float) h * 0.3f));
    const auto text = button.getButtonText();

    g.setColour(juce::Colour(0x55000000u));
    // The shadow copy sits one pixel right and one down from the text; both may wrap onto at most
    // two lines.
    g.drawFittedText(text, 2, inset + 1, w - 2, h - 2 * inset, juce::Justification::centred, 2);

    g.setColour(textButtonTextColour(button).withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));
    g.drawFittedText(text, 1, inset, w - 2, h - 2 * inset, juce::Justification::centred, 2);
}

void SmartActionLF::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool, bool down)
{
    const float s = scale;
    // The tick box is an 18 × scale square at the button's top-left corner; the label starts to
    // its right.
    const float t = 18.0f * s;
    const bool enabled = button.isEnabled();

    // The box always shows its lit face: the row of options reads as active controls.
    drawTickBox(g, button, 0.0f, 0.0f, t, t, button.getToggleState(), enabled, true, down);

    g.setFont(EmbeddedFonts::getRegularFont(14.0f * s));
    const int textX = truncatedPx(3.5f, s) + truncatedPx(18.0f, s);
    const int gap = truncatedPx(4.5f, s);
    const int w = button.getWidth() - textX;
    const int h = button.getHeight();
    const auto text = button.getButtonText();

    // A shadow copy one pixel right and one down, lighter when disabled; the text itself drops to
    // about half alpha when disabled.
    g.setColour(juce::Colours::black.withAlpha((juce::uint8)(enabled ? 0xb3 : 0x59)));
    g.drawFittedText(text, textX + gap + 1, 2, w, h, juce::Justification::centredLeft, 10);

    g.setColour(button.findColour(juce::ToggleButton::textColourId).withAlpha((juce::uint8)(enabled ? 0xff : 0x7f)));
    g.drawFittedText(text, textX + gap, 1, w, h, juce::Justification::centredLeft, 10);
}

// Only the width changes. The text is measured with a default font up to 13 pixels high, and
// min(24, h) + 8 pixels are added for the box: for h = 20 the font is 12 high and the extra is 28.
void SmartActionLF::changeToggleButtonWidthToFitText(juce::ToggleButton& button)
{
    const int h = button.getHeight();
    const juce::Font font(std::min((float) h * 0.6f, 13.0f));
    const int width = (int) font.getStringWidthFloat(button.getButtonText()) + std::min(24, h) + 8;
    button.setBounds(button.getX(), button.getY(), width, h);
}

void SmartActionLF::drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                bool ticked, bool isEnabled, bool highlighted, bool down)
{
    const float s = scale;
    // The box shape is drawn 3 pixels below y. Its enabled look comes from the component, while
    // the isEnabled argument decides only whether the tick shows.
    drawButtonShape(g, highlighted, down, component.isEnabled(), tickBoxColour(), x, y + 3.0f, w, h);

    // A ticked box on a disabled control shows no tick.
    if (! (ticked && isEnabled))
        return;

    // The glyph's box is larger than the tick box so that the glyph is never cut; centring keeps
    // it on the box.
    const float gw = std::max(0.0f, w + 20.0f * s);
    // The glyph's box grows by 20 × scale and its origin moves back by 10 × scale, so its centre
    // stays on the tick box; the std::max calls keep the size from going negative.
    const float gh = std::max(0.0f, h + 20.0f * s);
    g.setColour(juce::Colour(0x99000000u));
    // A dark copy one pixel right and one down, then the glyph itself.
    drawIconGlyph(g, kCheckGlyph, 13.0f * s, x + 2.0f - 10.0f * s, y + 2.0f - 10.0f * s, gw, gh);
    g.setColour(juce::Colour(0xffffffffu));
    drawIconGlyph(g, kCheckGlyph, 13.0f * s, x + 1.0f - 10.0f * s, y + 1.0f - 10.0f * s, gw, gh);
}

void SmartActionLF::fillTextEditorBackground(juce::Graphics& g, int, int, juce::TextEditor&)
{
    // The colour comes from the look, not the editor, so every editor using this look gets the
    // table's background.
    g.fillAll(findColour(juce::TextEditor::backgroundColourId));
}

void SmartActionLF::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // A disabled editor gets no outline at all.
    if (! editor.isEnabled())
        return;
    g.setColour(editor.findColour(juce::TextEditor::outlineColourId));
    g.drawRect(0, 0, width, height, 1);
}

void SmartActionLF::drawComboBox(juce::Graphics& g, int width, int, bool, int, int, int, int, juce::ComboBox& box)
{
    // Disabled combo boxes draw at half opacity. The arrow and button arguments are ignored: the
    // box is only the sliced image across the full width.
    g.setOpacity(box.isEnabled() ? 1.0f : 0.5f);
    const auto slices = boxSlices(scale);
    drawImageThreeSlice(g, slices.image.data, slices.image.size, 0, 0, width, slices.leftCap, slices.rightCap, false);
}

juce::Font SmartActionLF::getComboBoxFont(juce::ComboBox&) { return EmbeddedFonts::getRegularFont(14.0f * scale); }

juce::Label* SmartActionLF::createComboBoxTextBox(juce::ComboBox&)
{
    // A bare label; positionComboBoxText later gives it its bounds and font.
    return new juce::Label(juce::String(), juce::String());
}

void SmartActionLF::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // Inset from both sides by scaled margins and one pixel top and bottom, so the text stays
    // inside the box image.
    label.setBounds(truncatedPx(2.5f, scale), 1, box.getWidth() - truncatedPx(4.5f, scale), box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}

void SmartActionLF::drawLabel(juce::Graphics& g, juce::Label& label)
{
    const float f = label.isEnabled() ? 1.0f : 0.5f;
    const auto text = label.getText();
    const auto textColour = label.findColour(juce::Label::textColourId).withMultipliedAlpha(f);
    const auto font = EmbeddedFonts::getRegularFont(14.0f * scale);
    const auto justification = label.getJustificationType();

    // Editable labels are drawn as input fields on the box image. Every other label is plain text
    // with a shadow.
    if (label.isEditableOnSingleClick() || label.isEditableOnDoubleClick())
    {
        // The field itself stays at full strength when disabled; only its text dims.
        const auto slices = boxSlices(scale);
        drawImageThreeSlice(g, slices.image.data, slices.image.size, 0, 0, label.getWidth(), slices.leftCap,
                            slices.rightCap, true);
        g.setColour(textColour);
        g.setFont(font);
        g.drawFittedText(text, 0, 0, label.getWidth(), label.getHeight(), justification, 1, 1.0f);
        return;
    }

    const auto border = label.getBorderSize();
    const int w = label.getWidth() - border.getLeft() - border.getRight();
    const int h = label.getHeight() - border.getTop() - border.getBottom();
    g.setFont(font);
    g.setColour(juce::Colours::black.withMultipliedAlpha(0.5f * f));
    // Only the left border is used; the vertical offsets are fixed at 2 (shadow) and 1 (text)
    // whatever the top border is.
    g.drawFittedText(text, border.getLeft(), 2, w, h, justification, 1, 1.0f);
    g.setColour(textColour);
    g.drawFittedText(text, border.getLeft(), 1, w, h, justification, 1, 1.0f);
}

juce::Font SmartActionLF::getLabelFont(juce::Label&) { return EmbeddedFonts::getRegularFont(14.0f * scale); }

void SmartActionLF::drawLinearSlider(juce::Graphics& g, int, int, int, int, float, float, float,
                                     juce::Slider::SliderStyle, juce::Slider& slider)
{
    // Linear sliders draw no track or thumb, only their background colour.
    g.fillAll(slider.findColour(juce::Slider::backgroundColourId));
}

void SmartActionLF::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                     juce::Slider& slider)
{
    // Knob drawing is left to the shared helper, which receives the look's scale.
    drawRotaryKnob(g, x, y, width, height, slider, scale);
}

juce::Label* SmartActionLF::createSliderTextBox(juce::Slider& slider)
{
    auto* label = new juce::Label(juce::String(), juce::String());
    // The font stays at 14 pixels at every scale, while the box size below follows the scale.
    label->setFont(EmbeddedFonts::getRegularFont(14.0f));
    label->setJustificationType(juce::Justification::centred);

    const bool bar = slider.getSliderStyle() == juce::Slider::LinearBar;
    const auto textBoxBackground = slider.findColour(juce::Slider::textBoxBackgroundColourId);
    const auto textBoxOutline = slider.findColour(juce::Slider::textBoxOutlineColourId);
    label->setColour(juce::Label::textColourId, slider.findColour(juce::Label::textColourId));
    // A LinearBar gets a transparent label background and a partly transparent editor background;
    // any other style gets the slider's text box background at full alpha.
    label->setColour(juce::Label::backgroundColourId, bar ? juce::Colour(0x00000000u) : textBoxBackground);
    label->setColour(juce::Label::outlineColourId, textBoxOutline);
    label->setColour(juce::TextEditor::textColourId, slider.findColour(juce::Slider::textBoxTextColourId));
    label->setColour(juce::TextEditor::backgroundColourId,
                     textBoxBackground.withAlpha((juce::uint8)(bar ? 0xb3 : 0xff)));
    label->setColour(juce::TextEditor::outlineColourId, textBoxOutline);
    label->setSize(truncatedPx(50.5f, scale), truncatedPx(20.5f, scale));
    return label;
}

//==============================================================================
// Menus, tooltips and the title bar.

void SmartActionLF::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    // Menu painting is passed to SharedPainting with this look, so menus match the other looks
    // that share those helpers.
    SharedPainting::drawDarkMenuBackground(*this, g, width, height);
}

void SmartActionLF::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                      bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                      const juce::String& text, const juce::String& shortcutKeyText,
                                      const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    SharedPainting::drawDarkMenuItem(*this, g, area, scale, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu,
                                     text, shortcutKeyText, icon, textColourToUse);
}

juce::Font SmartActionLF::getPopupMenuFont() { return EmbeddedFonts::getRegularFont(14.0f * scale); }

void SmartActionLF::drawPopupMenuUpDownArrow(juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    SharedPainting::drawScrollArrow(*this, g, width, height, isScrollUpArrow);
}

void SmartActionLF::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                              int& idealWidth, int& idealHeight)
{
    // Items take their height from the scaled font alone, so every menu of the panel has the same
    // row height whatever the caller's standard height.
    MenuItemSizing sizing;
    sizing.truncateTextWidth = true;
    // The font height follows the scale, so the rows grow with the panel.
    sizing.apply(EmbeddedFonts::getRegularFont(14.0f * scale), text, isSeparator, standardMenuItemHeight, idealWidth,
                 idealHeight);
}

juce::TextLayout SmartActionLF::layoutTooltipText(const juce::String& text, const juce::Colour& colour)
{
    // Tooltip text is centred and wraps at a width that grows with the scale.
    return SharedPainting::layoutWrappedText(text, EmbeddedFonts::getRegularFont(14.0f * scale), colour,
                                             juce::Justification::centred, (float) truncatedPx(360.5f, scale));
}

juce::Rectangle<int> SmartActionLF::getTooltipBounds(const juce::String& tipText, juce::Point<int>,
                                                     juce::Rectangle<int>)
{
    const auto layout = layoutTooltipText(tipText, juce::Colour(0xff000000u));
    // The bounds sit at the origin: the mouse position and the parent area are ignored. The size
    // is the wrapped text plus 16 × scale horizontally and 8 × scale vertically.
    return { 0, 0, (int) (layout.getWidth() + 16.0f * scale), (int) (layout.getHeight() + 8.0f * scale) };
}

void SmartActionLF::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll(findColour(juce::TooltipWindow::backgroundColourId));
    // The text is laid out again with the look's tooltip text colour and fills the whole tooltip.
    layoutTooltipText(text, findColour(juce::TooltipWindow::textColourId))
        .draw(g, juce::Rectangle<float>((float) width, (float) height));
}

void SmartActionLF::drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int width, int height,
                                               int, int titleSpaceW, const juce::Image*, bool)
{
    const float s = scale;
    g.setColour(juce::Colour(0xff272727u));
    g.fillRect(0, 0, width, height);

    const auto font = EmbeddedFonts::getSemiBoldFont(24.0f * s);
    g.setFont(font);
    const auto name = window.getName();
    // The title is never drawn wider than titleSpaceW, so it cannot run under the title bar's
    // buttons.
    const int tw = std::min(font.getStringWidth(name), titleSpaceW);
    const int x = truncatedPx(13.5f, s);

    g.setColour(juce::Colour(0xff000000u));
    // The shadow copy sits one pixel right; its y is rounded separately from the text's y.
    g.drawText(name, x + 1, (int) (5.0f * s + 1.0f), tw, height, juce::Justification::centredLeft, true);
    g.setColour(window.findColour(juce::DocumentWindow::textColourId));
    g.drawText(name, x, truncatedPx(5.0f, s), tw, height, juce::Justification::centredLeft, true);

    const float w = (float) width;
    const float h = (float) height;
    g.setColour(juce::Colour(0xff343434u));
    // Lines along the top, right and left edges only; the bottom edge gets none.
    g.drawLine(0.5f, 0.5f, w + 0.5f, 0.5f);
    g.drawLine(w - 0.5f, 0.5f, w - 0.5f, h + 0.5f);
    g.drawLine(0.5f, 0.5f, 0.5f, h + 0.5f);
}

juce::Button* SmartActionLF::createDocumentWindowButton(int buttonType)
{
    // Only a close button: the panel's windows are never minimised or maximised on their own.
    if (buttonType != juce::DocumentWindow::closeButton)
        return nullptr;

    // The three colours are the cross's normal, mouse-over and pressed colours.
    auto* button =
        new juce::ShapeButton("close", juce::Colour(0x7fff3333u), juce::Colour(0xd7ff3333u), juce::Colour(0xf7ff3333u));
    juce::Path cross;
    // Two diagonal strokes across a unit square form the cross; setShape then resizes the button
    // to the shape, keeps its proportions and adds a drop shadow.
    cross.addLineSegment({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.35f);
    cross.addLineSegment({ 1.0f, 0.0f, 0.0f, 1.0f }, 0.35f);
    button->setShape(cross, true, true, true);
    return button;
}
} // namespace orv
