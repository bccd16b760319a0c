// The whole smart operations cycle on two product processors in one process, driven through
// the panel as the user would: learn noise of a known tilt through the audio callback, take
// references from pink noise, an analysed audio file (cached beside it and reused), the other
// instance and a reference file, run Match Reference and hear it in the equaliser's measured
// response, then APPLY as one undo step, and separately CANCEL back to the opening state.

#include "SmartPanelFixture.h"

#include "dsp/RealFft.h"
#include "processor/TiltedNoise.h"

using namespace smartpaneltest;

namespace
{
constexpr double kTilt = 3.0; // dB per octave more treble than pink noise

// The equaliser's magnitude in dB at the given frequencies, measured from an impulse through
// the processor's own callback.
std::vector<double> measuredResponseDb(OrvanelTessalyMAudioProcessor& p, const std::vector<double>& hz)
{
    constexpr int n = 1 << 15;
    std::vector<double> impulse(n, 0.0);
    impulse[0] = 1.0;
    // Blocks this long rebuild the engine inside the callback, so the new parameter values are
    // in the signal path at once rather than at the refresh thread's next turn.
    const int block = OrvanelTessalyMAudioProcessor::kInlineRefreshFrames * 2;
    producttest::run(p, std::vector<double>(size_t(block) * 4, 0.0), 2, block);
    std::vector<double> out = producttest::run(p, impulse, 2, block);
    orv::RealFft<double> fft(n);
    std::vector<double> spectrum(n);
    fft.forward(out.data(), spectrum.data());
    std::vector<double> db;
    for (double f : hz)
    {
        const size_t k = size_t(std::lround(f * n / noisetest::kRate));
        db.push_back(10.0 * std::log10(spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1]));
    }
    return db;
}

void writeWav(const juce::File& file, const std::vector<double>& left, const std::vector<double>& right)
{
    file.deleteFile();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(file.createOutputStream().release(), noisetest::kRate, 2, 24, {}, 0));
    ASSERT_NE(writer, nullptr);
    juce::AudioBuffer<float> buffer(2, int(left.size()));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        buffer.setSample(0, i, float(left[size_t(i)]));
        buffer.setSample(1, i, float(right[size_t(i)]));
    }
    writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
}
} // namespace

TEST_F(SmartPanelTest, LearnReferencesMatchApplyAndCancel)
{
    using noisetest::kBlock;
    auto other = producttest::makeProcessor(2, noisetest::kRate, kBlock);
    processor = producttest::makeProcessor(2, noisetest::kRate, kBlock);
    processor->getGlobalParams().getParameter(orv::GlobalParamList::cacheAnalyzedAudioFiles).setValue(1.0, true);
    const auto opening = parameterValues(*processor);
    const int undoBefore = params().getHistoryTexts().undoCount;

    SmartActionComponent& p = openPanel();
    SmartActionComponent::lastBrowseDirectory = folder;
    const juce::ModifierKeys leftClick(juce::ModifierKeys::leftButtonModifier);

    // LEARN here and in the other instance: tilted noise here, pink noise there.
    const auto tiltedL = noisetest::tiltedPinkNoise(kTilt, 0.0, 11),
               tiltedR = noisetest::tiltedPinkNoise(kTilt, 0.0, 12);
    const auto pinkL = noisetest::tiltedPinkNoise(0.0, 0.0, 13), pinkR = noisetest::tiltedPinkNoise(0.0, 0.0, 14);
    p.learnTargetInstances.add(other->getInstanceName());
    p.learnButton.internalClickCallback(leftClick);
    ASSERT_TRUE(other->getLearnController().isLearning());
    juce::AudioBuffer<double> here(2, kBlock), there(2, kBlock);
    juce::MidiBuffer midi;
    for (size_t start = 0, blocks = 0; start + kBlock <= tiltedL.size(); start += kBlock, ++blocks)
    {
        here.copyFrom(0, 0, tiltedL.data() + start, kBlock);
        here.copyFrom(1, 0, tiltedR.data() + start, kBlock);
        there.copyFrom(0, 0, pinkL.data() + start, kBlock);
        there.copyFrom(1, 0, pinkR.data() + start, kBlock);
        processor->processBlock(here, midi);
        other->processBlock(there, midi);
        if (blocks % 4 == 3)
            p.updateStatus();
    }
    p.updateStatus();
    EXPECT_EQ(p.statusLabel.getText(), "ANALYZING...");
    p.learnButton.internalClickCallback(leftClick);
    ASSERT_TRUE(controller().hasLearnedInput());
    ASSERT_FALSE(controller().isInputTooLow()); // a usable learned input
    EXPECT_TRUE(other->getLearnController().hasLearnedInput());
    p.updateStatus();
    EXPECT_EQ(p.statusLabel.getText(), "LEARNED");
    EXPECT_TRUE(p.inputLayer.isVisible());
    // The knobs moved to the range the learned noise covers (20 Hz .. 20 kHz).
    EXPECT_LT(p.knobValue(p.fromSlider), 100.0);
    EXPECT_GT(p.knobValue(p.toSlider), 5000.0);

    std::vector<double> reference(50), pinkNoise(50);
    auto referenceSlope = [&]() {
        controller().getReferenceCurve(reference.data());
        // dB per octave between 100 Hz (point 11) and 10 kHz (point 37), 6.5 octaves apart.
        return (reference[37] - reference[11]) / 6.5;
    };

    // Pink noise.
    SmartActionComponent::menuItemChosen(4, &p);
    EXPECT_EQ(p.referenceButton.getButtonText(), "Pink Noise");
    controller().getReferenceCurve(pinkNoise.data());

    // The other instance's learned pink noise: about as flat as the built-in one.
    p.buildReferenceMenu(); // the choice refers to the instances this menu listed
    ASSERT_TRUE(controller().hasPluginInstanceLearnData(other->getInstanceName()));
    SmartActionComponent::menuItemChosen(1000, &p);
    EXPECT_EQ(p.referenceButton.getButtonText(), other->getInstanceName());
    EXPECT_NEAR(referenceSlope(), 0.0, 0.5);

    // An audio file of the tilted noise: analysed, cached, then taken from the cache.
    const juce::File wav = folder.getChildFile("Tilted.wav");
    writeWav(wav, tiltedL, tiltedR);
    services->fileToChoose = wav;
    SmartActionComponent::menuItemChosen(2, &p);
    ASSERT_TRUE(eventually([&] { return controller().hasFileAnalysisEnded(); }));
    p.updateStatus();
    EXPECT_EQ(p.referenceButton.getButtonText(), "Tilted");
    EXPECT_NEAR(referenceSlope(), kTilt, 0.5);
    const juce::File cache = folder.getChildFile("Tilted.tessalymref");
    ASSERT_TRUE(cache.existsAsFile());
    cache.setLastModificationTime(wav.getLastModificationTime() + juce::RelativeTime::seconds(2));
    SmartActionComponent::menuItemChosen(4, &p);
    SmartActionComponent::menuItemChosen(2, &p);
    EXPECT_EQ(controller().getFileAnalysisProgress(), -1); // no new analysis
    EXPECT_EQ(p.referenceButton.getButtonText(), "Tilted");
    EXPECT_NEAR(referenceSlope(), kTilt, 0.5);

    // A reference file round trip: pink noise saved, then loaded back.
    SmartActionComponent::menuItemChosen(4, &p);
    const juce::File saved = folder.getChildFile("Pink.tessalymref");
    services->fileToChoose = saved;
    SmartActionComponent::menuItemChosen(7002, &p);
    ASSERT_TRUE(saved.existsAsFile());
    SmartActionComponent::menuItemChosen(5000, &p); // Match Reference against the loaded file
    services->fileToChoose = saved;
    SmartActionComponent::menuItemChosen(2, &p);
    EXPECT_EQ(p.referenceButton.getButtonText(), "Pink");
    controller().getReferenceCurve(reference.data());
    for (size_t k = 0; k < 50; ++k)
        EXPECT_NEAR(reference[k], pinkNoise[k], 1e-3);

    // Match Reference at full amount: the treble the input has too much of comes down.
    p.setKnobValue(p.amountSlider, p.amountParameter, 100.0, juce::dontSendNotification);
    p.sliderDragEnded(&p.amountSlider);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(controller().getLastOperationMessage(), "");
    const auto preview = parameterValues(*processor);
    ASSERT_NE(preview, opening);
    const std::vector<double> hz{ 100.0, 1000.0, 10000.0 };
    const auto response = measuredResponseDb(*processor, hz);
    const double slope = (response[2] - response[0]) / std::log2(hz[2] / hz[0]);
    EXPECT_LT(slope, -1.0);
    EXPECT_GT(slope, -2.0 * kTilt);
    p.updateStatus();
    EXPECT_TRUE(p.applyButton.isEnabled());

    // APPLY: one undo step back to the opening state (all parameters), redo brings the result.
    p.buttonClicked(&p.applyButton);
    EXPECT_EQ(parameterValues(*processor), preview);
    EXPECT_EQ(params().getHistoryTexts().undoCount, undoBefore + 1);
    ASSERT_TRUE(params().undo());
    EXPECT_EQ(parameterValues(*processor), opening);
    EXPECT_EQ(int(opening.size()), 81);
    ASSERT_TRUE(params().redo());
    EXPECT_EQ(parameterValues(*processor), preview);

    // CANCEL on a new opening: the state at that opening exactly, the history untouched.
    const auto reopened = parameterValues(*processor);
    const auto history = params().getHistoryTexts();
    SmartActionComponent& q = openPanel();
    SmartActionComponent::menuItemChosen(5001, &q); // Deresonate, previewed
    ASSERT_TRUE(waitIdle());
    EXPECT_NE(parameterValues(*processor), reopened);
    q.cancelOperation();
    EXPECT_EQ(parameterValues(*processor), reopened);
    const auto after = params().getHistoryTexts();
    EXPECT_EQ(after.undoCount, history.undoCount);
    EXPECT_EQ(after.redoCount, history.redoCount);
    EXPECT_EQ(after.undoText, history.undoText);
}
