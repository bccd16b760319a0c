/*
 * Sizes and places the product window from a ProductLayout, which currentLayout builds from
 * guiScale, the display-visibility parameter and whether smart operations is open.
 * updateEditorSize turns that layout into a window size. resized then places the panel, content,
 * band strips, sections, display and header chain from the same layout. setGuiScale stores the
 * scale the layout metrics report, pushes it into the look-and-feels and scaled components through
 * loadScaledImages, then resizes, so the artwork is ready before bounds are set. A change to any
 * of the three layout inputs takes effect only through updateEditorSize.
 */
#include "params/EqualiserParameters.h"
#include "ui/frame/help/DynamicHelpOverlay.h"
#include "ui/lookandfeel/ScaledArtwork.h"
#include "ui/product/OrvanelTessalyMAudioProcessorEditor.h"

namespace orv
{
// Fills the whole editor with opaque black beneath its children.
void OrvanelTessalyMAudioProcessorEditor::paint(juce::Graphics& g) { g.fillAll(juce::Colour(0xff000000u)); }

ProductLayout OrvanelTessalyMAudioProcessorEditor::currentLayout() const
{
    // With no parameter controller yet, the display counts as shown.
    const bool displayHidden =
        paramController != nullptr
        && ! paramController->getManager().getParameter(EqParam::showFreqMagnitudeParam).getBoolValue();
    return ProductLayout(guiScale, displayHidden, isSmartOpsOpen());
}

void OrvanelTessalyMAudioProcessorEditor::updateEditorSize()
{
    const ProductLayout layout = currentLayout();
    // When the size changes, setBounds makes JUCE call resized itself. The position is kept, so
    // only width and height move.
    const int w = layout.windowWidth(), h = layout.windowHeight();
    // A shape change at the same size (panel closed with the display shown, say) still needs a
    // new layout.
    if (getWidth() == w && getHeight() == h)
        resized();
    else
        setBounds(getX(), getY(), w, h);
}

void OrvanelTessalyMAudioProcessorEditor::resized()
{
    // No control is placed until a parameter controller exists.
    if (paramController == nullptr)
        return;

    const ProductLayout layout = currentLayout();
    const auto& m = layout.metrics();

    // The panel opens at the left and pushes content and header right. The header's offset is
    // set before the frame lays its header out, so header and content move in the same pass.
    const juce::Rectangle<int> content = layout.contentBounds();
    // When the panel is closed, the content fills the editor, while the darkness layer and panel
    // keep whatever bounds they had.
    if (layout.isPanelOpen())
    {
        contentComponent.setBounds(content);
        darknessLayer.setBounds(layout.darknessBounds());
        smartActionPanel.setBounds(layout.panelBounds());
    }
    else
    {
        contentComponent.setBounds(getLocalBounds());
    }
    // This is 0 when the panel is closed, since the content then starts at the local origin, and
    // the content's left edge when the panel is open.
    headerLeftInset = contentComponent.getX();

    // Given as an unscaled 206 and converted by layout.px, so the box grows with the scale.
    presetBoxWidth = layout.px(206);
    OrvanelEditor::resized();

    // The labels start below the header and span the content. The height clamps to 0 if the
    // content is shorter than the header.
    editorLabels.setBounds(0, m.header, contentComponent.getWidth(),
                           juce::jmax(0, contentComponent.getHeight() - m.header));

    // bandStrip takes a 1-based band number while the control arrays are 0-based, hence i = b - 1.
    for (int b = 1; b <= kBands; ++b)
    {
        const auto i = (size_t) (b - 1);
        const ProductLayout::BandStrip s = layout.bandStrip(b);
        bandOnButton[i].setBounds(s.on);
        bandShelfButton[i].setBounds(s.shelf);
        bandBellButton[i].setBounds(s.bell);
        bandQCombo[i].setBounds(s.q);
        bandFreqSlider[i].setBounds(s.freq);
        bandGainSlider[i].setBounds(s.gain);
        bandWidthSlider[i].setBounds(s.width);
        bandStereoPad[i].setBounds(s.pad);
        bandBalanceSlider[i].setBounds(s.balance);
    }

    const ProductLayout::Sections s = layout.sections();
    hpOnButton.setBounds(s.hpOn);
    hpSlopeCombo.setBounds(s.hpSlope);
    hpFreqSlider.setBounds(s.hpFreq);
    // Each saturation button and its exciter twin get the same rectangle, as do their amount
    // sliders: the layout gives one slot per pair.
    lfSatButton.setBounds(s.lfSat);
    lfExciterButton.setBounds(s.lfSat);
    lfSatAmountSlider.setBounds(s.lfSatAmount);
    lfExciterAmountSlider.setBounds(s.lfSatAmount);
    lfExciterFreqSlider.setBounds(s.lfExciterFreq);
    eqRangeSlider.setBounds(s.eqRange);
    ellipticalButton.setBounds(s.elliptical);
    ellipticalFreqSlider.setBounds(s.ellipticalFreq);
    centerFilterOnButton.setBounds(s.centerOn);
    centerFilterTypeCombo.setBounds(s.centerType);
    centerFilterAmountSlider.setBounds(s.centerAmount);
    lpOnButton.setBounds(s.lpOn);
    lpSlopeCombo.setBounds(s.lpSlope);
    lpFreqSlider.setBounds(s.lpFreq);
    hfSatButton.setBounds(s.hfSat);
    hfExciterButton.setBounds(s.hfSat);
    hfSatAmountSlider.setBounds(s.hfSatAmount);
    hfExciterAmountSlider.setBounds(s.hfSatAmount);
    hfExciterFreqSlider.setBounds(s.hfExciterFreq);
    outGainSlider.setBounds(s.outGain);
    outWidthSlider.setBounds(s.outWidth);
    outputStereoPad.setBounds(s.outPad);
    outBalanceSlider.setBounds(s.outBalance);

    const ProductLayout::DisplayArea d = layout.displayArea();
    display.setBounds(d.display);
    analyzerSourceLabel.setBounds(d.sourceLabel);
    analyzerSourceCombo.setBounds(d.sourceCombo);
    analyzerStereoLabel.setBounds(d.stereoLabel);
    analyzerStereoCombo.setBounds(d.stereoCombo);

    // Text box styles are reapplied on every layout because their pixel sizes follow the scale;
    // every box is 21 unscaled pixels high.
    const int box21 = layout.px(21);
    for (int b = 0; b < kBands; ++b)
    {
        const auto i = (size_t) b;
        bandGainSlider[i].setTextBoxStyle(juce::Slider::TextBoxBelow, false, layout.px(55), box21);
        bandFreqSlider[i].setTextBoxStyle(juce::Slider::TextBoxBelow, false, layout.px(50), box21);
    }
    centerFilterAmountSlider.setTextBoxStyle(juce::Slider::TextBoxBelow, false, layout.px(72), box21);
    // Sliders whose value box sits above them, each 50 unscaled pixels wide. Every band's width
    // and balance sliders are appended below.
    std::vector<BetterSlider*> boxAbove{ &hpFreqSlider,          &ellipticalFreqSlider, &lpFreqSlider,
                                         &lfSatAmountSlider,     &hfSatAmountSlider,    &lfExciterAmountSlider,
                                         &hfExciterAmountSlider, &lfExciterFreqSlider,  &hfExciterFreqSlider,
                                         &outGainSlider,         &outWidthSlider,       &outBalanceSlider,
                                         &eqRangeSlider };
    for (int b = 0; b < kBands; ++b)
    {
        boxAbove.push_back(&bandWidthSlider[(size_t) b]);
        boxAbove.push_back(&bandBalanceSlider[(size_t) b]);
    }
    for (auto* slider : boxAbove)
        slider->setTextBoxStyle(juce::Slider::TextBoxAbove, false, layout.px(50), box21);

    // Reads the positions of copyAToBButton and helpButton, which OrvanelEditor::resized has just
    // set, so this must stay after that call. The chain starts to the right of the copy button.
    const ProductLayout::HeaderChain h = layout.headerChain(copyAToBButton.getRight(), helpButton.getY());
    smartOpsButton.setBounds(h.smartOps);
    displayButton.setBounds(h.display);
    flatButton.setBounds(h.flat);
    qualityButton.setBounds(h.quality);
    channelModeCombo.setBounds(h.channelMode);
    bypassButton.setBounds(h.bypass);
    eqGainButton.setBounds(h.eqGain);
}

void OrvanelTessalyMAudioProcessorEditor::setGuiScale(float scale)
{
    // Returns early only when the scale is unchanged and the display hasn't been shown or hidden.
    // Either change forces a full rebuild.
    if (scale == guiScale && ! displayVisibilityChanged)
        return;

    displayRefreshPending = true;
    displayVisibilityChanged = false;

    // Stores the scale the metrics report rather than the argument, together with the header
    // height that goes with it.
    const auto m = ProductLayout::metricsFor(scale);
    guiScale = m.scale;
    headerHeight = m.header;

    // The images come first so the layout uses artwork at the new scale. Shape buttons resized to
    // their images in loadShapeButtonImages get their layout bounds back in the resize that
    // follows.
    loadScaledImages();
    updateEditorSize();
    saveScaleAndScaleOverlays();
}

void OrvanelTessalyMAudioProcessorEditor::loadScaledImages()
{
    OrvanelEditor::loadScaledImages();
    const float s = guiScale;

    for (juce::ScalableLookAndFeel* look : std::initializer_list<juce::ScalableLookAndFeel*>{
             &lookAndFeelCustom, &lookAndFeelTextSlider, &lookAndFeelTextSliderGlow, &lookAndFeelNakedButton,
             &lookAndFeelNakedCombo, &lookAndFeelTextNakedSlider })
        look->scale = s;

    // The display and its background take the scale and repaint, and every plot layer is cleared
    // so nothing drawn at the old scale remains.
    display.scale = s;
    display.repaint();
    display.background.scale = display.scale;
    display.background.repaint();
    display.resized();
    for (auto* layer : display.plot.layers)
        layer->clear(false);

    // The labels and the darkness layer are touched only when their scale differs. The darkness
    // layer is marked for relayout before resized so it rebuilds at the new scale.
    if (editorLabels.scale != s)
    {
        editorLabels.scale = s;
        editorLabels.repaint();
    }
    smartActionPanel.setScale(s);
    outputStereoPad.setScale(s);
    outputStereoPad.repaint();
    if (darknessLayer.scale != s)
    {
        darknessLayer.scale = s;
        darknessLayer.relayout = true;
        darknessLayer.resized();
    }
    for (auto& pad : bandStereoPad)
        pad.setScale(s);

    loadShapeButtonImages();
}

void OrvanelTessalyMAudioProcessorEditor::loadShapeButtonImages()
{
    // Loads the bell and shelf artwork once at the current scale and gives each band its pair.
    // Bands with index 0 to 2 get the low-shelf images and every later band the high-shelf ones.
    const float s = guiScale;
    const juce::Colour none(0x00000000u);
    // The first true makes JUCE resize the button to its normal image at once; resized sets the
    // layout bounds afterwards. The final 0.0f makes the whole button area clickable.
    const auto setImages = [none](juce::ImageButton& button, const juce::Image& normal, const juce::Image& on) {
        // Down and toggled-on both show the on-image; hover keeps the normal face.
        button.setImages(true, false, false, normal, 1.0f, none, normal, 1.0f, none, on, 1.0f, none, 0.0f);
    };
    const juce::Image bell = ScaledArtwork::get("shapeBell", s);
    const juce::Image bellOn = ScaledArtwork::get("shapeBellOn", s);
    const juce::Image lowShelf = ScaledArtwork::get("shapeLowShelf", s);
    const juce::Image lowShelfOn = ScaledArtwork::get("shapeLowShelfOn", s);
    const juce::Image highShelf = ScaledArtwork::get("shapeHighShelf", s);
    const juce::Image highShelfOn = ScaledArtwork::get("shapeHighShelfOn", s);
    for (int b = 0; b < kBands; ++b)
    {
        const auto i = (size_t) b;
        setImages(bandBellButton[i], bell, bellOn);
        if (b < 3)
            setImages(bandShelfButton[i], lowShelf, lowShelfOn);
        else
            setImages(bandShelfButton[i], highShelf, highShelfOn);
    }
}
} // namespace orv
