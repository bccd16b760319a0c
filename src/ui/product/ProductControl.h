#pragma once

#include <cstddef>

#include "ui/frame/help/HelpTipPlacement.h"
#include "ui/product/ControlAttachment.h"
#include "ui/product/ProductLayout.h"

namespace orv
{
class OrvanelTessalyMAudioProcessorEditor;

// One row of the window's control table: a control, its name, where it sits, the parameter it
// stands for and everything the window does with it, so that construction, the layout, the frame
// refresh, the handlers, the section appearance, the help regions and the component ids tools
// find the controls by are each one walk over the same rows. Adding a control means adding a
// row, said by its kind in ProductControl.cpp: the kind's maker fills what every control of the
// kind has, and the row names only what it adds; the table's rules are checked as it compiles.
struct ProductControl
{
    using Editor = OrvanelTessalyMAudioProcessorEditor;

    enum class Kind
    {
        slider, // BetterSlider: binds itself to its parameter
        combo,  // ComboSlider: items from the parameter's texts, item id = value + 1
        button, // juce::Button: shows the parameter on or off
        pad,    // StereoControl: x shows the parameter, y the second parameter
        label,  // juce::Label with a fixed text
        plain   // any other component, only placed
    };
    // The control of a row in a window; band is 1 to 6 for the band strips' rows, else 0. Made
    // from the member itself, so its kind is the member's type's and cannot disagree with it.
    struct Control
    {
        ControlRef (*get)(Editor&, int band);
        Kind kind;
        juce::Component& operator()(Editor& e, int band) const { return *get(e, band).component; }
    };
    // A button of a window: the on/off button that switches a row off, or the one whose area a
    // help region takes in too.
    using ButtonAccess = juce::Button& (*) (Editor&, int band);
    // Where the control sits in its parent, from the window's layout at the current scale and
    // shape; withDisplay: it hides with the display (its place is kept meanwhile).
    struct Place
    {
        juce::Rectangle<int> (*at)(const ProductLayout::Places&, int band);
        bool withDisplay;
    };
    // A slider's value box: where it sits and its width at scale 1.0; width 0 for none.
    struct TextBox
    {
        juce::Slider::TextEntryBoxPosition position;
        int width;
    };
    enum class Look
    {
        none,
        custom,
        textSlider,
        textSliderGlow,
        nakedButton,
        nakedCombo,
        textNakedSlider,
        toolbar // the frame's
    };
    enum class Parent
    {
        content,
        editor
    };
    // Saturation and exciters share their places; the nonlinearity mode says which set shows.
    enum class Set
    {
        any,
        saturation,
        exciters
    };
    enum Flag : unsigned
    {
        banded = 1,         // six controls, one per band; parameters are band offsets
        toggles = 2,        // a click toggles the button (else a push button)
        upperCase = 4,      // combo items in capitals
        inverted = 8,       // the button shows the parameter's off value
        cachedImage = 16,   // drawn through a cached image
        helpWithPanel = 32, // its help region stays while the smart operations panel is open
        offWithPanel = 64   // disabled while the smart operations panel is open
    };
    // Conditions under which a control does nothing now and is drawn dimmed.
    enum Condition : unsigned
    {
        whenBypassed = 1,
        whenEco = 2,
        whenEcoOrLive = 4,
        whenStereoIncapable = 8,
        whenMonoInput = 16
    };
    struct Dim
    {
        unsigned when;
        // The on/off button whose off state dims this control too (nullptr: none).
        ButtonAccess switchedOffBy;
    };
    // Beside the help layer's sides (HelpTipSide): the band strips' tips face away from the
    // window's middle.
    static constexpr int kTipBandSide = -2;
    struct Help
    {
        const char* key;           // nullptr: no region of its own
        const char* upperBandsKey; // bands 4 to 6, where they differ
        int side;
        int order; // place in the help list, within the band or the window
        // A control whose area the region takes in too (nullptr: none).
        ButtonAccess alsoCovers;
    };

    // The control's name for tools and tests (its component id); a band row's id ends in the
    // band's number as the window shows it, 1 to 6.
    const char* id = nullptr;
    Control control{};
    Place place{};
    TextBox textBox{ juce::Slider::NoTextBox, 0 };
    unsigned flags = 0;
    int parameter = -1;       // -1 for none
    int secondParameter = -1; // a pad's y or a linked button's partner; -1 for none
    Look look = Look::none;
    int setting = 0; // slider: ruler divisions, 0 for a vertical bar; combo: alt-click item index
    const char* text = nullptr;
    Parent parent = Parent::content;
    ControlWrite write = ControlWrite::none;
    Set set = Set::any;
    Dim dim{ 0, nullptr };
    Help help{ nullptr, nullptr, 0, 0, nullptr };

    constexpr Kind kind() const { return control.kind; }
    bool isBanded() const { return (flags & banded) != 0; }
    bool has(Flag f) const { return (flags & f) != 0; }
    int parameterFor(int band) const;
    int secondParameterFor(int band) const;
    const char* helpKeyFor(int band) const;
    int helpSideFor(int band) const;
    // Shown under the given nonlinearity mode (exciters on or off).
    bool showsWith(bool exciters) const;
    juce::String idFor(int band) const;

    // The control (or any component) under window, window included, whose component id is id: how
    // tools and tests find a control by the name its row gives it. Null when there is none.
    static juce::Component* findById(juce::Component& window, const juce::String& id);

    static const ProductControl* begin();
    static const ProductControl* end();

    // Calls fn(row, band) for every control of the window in construction order: the band
    // strips band by band, then the rest.
    template <typename Fn> static void forEach(Fn&& fn)
    {
        const ProductControl* first = begin();
        const ProductControl* firstSingle = first;
        while (firstSingle != end() && firstSingle->isBanded())
            ++firstSingle;
        for (int band = 1; band <= kBands; ++band)
            for (const ProductControl* row = first; row != firstSingle; ++row)
                fn(*row, band);
        for (const ProductControl* row = firstSingle; row != end(); ++row)
            fn(*row, 0);
    }

    static constexpr int kBands = 6;
};
} // namespace orv
