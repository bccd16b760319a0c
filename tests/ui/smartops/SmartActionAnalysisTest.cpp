// Audio files as references through the panel: only a complete analysis names the reference
// and writes its cache beside the audio file; a cache newer than the audio is used instead of a
// new analysis; a file that is no cache is never written over; a stopped analysis is released.

#include "SmartPanelFixture.h"

using namespace smartpaneltest;

namespace
{
juce::File writeNoise(const juce::File& file, double seconds, unsigned seed)
{
    file.deleteFile();
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(file.createOutputStream().release(), 44100.0, 2, 16, {}, 0));
    juce::AudioBuffer<float> buffer(2, 44100);
    juce::Random random{ juce::int64(seed) };
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(ch, i, 0.2f * (random.nextFloat() - 0.5f));
    for (int s = 0; s < int(seconds); ++s)
        writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    return file;
}

juce::String historyOf(ParamController& params)
{
    juce::String history;
    params.getSetting("reference_history", "files", {}, history);
    return history;
}
} // namespace

TEST_F(SmartPanelTest, CompletedAnalysisNamesTheReferenceAndIsCached)
{
    SmartActionComponent& p = openPanel();
    // The preference through the save menu: ticked, and written to the preferences file.
    EXPECT_FALSE(findItem(itemsOf(p.buildSaveMenu()), "Automatically cache analyzed audio files")->ticked);
    SmartActionComponent::menuItemChosen(7003, &p);
    EXPECT_TRUE(findItem(itemsOf(p.buildSaveMenu()), "Automatically cache analyzed audio files")->ticked);
    EXPECT_TRUE(juce::File(processor->getGlobalParams().getFilePath()).loadFileAsString().contains("yes"));

    const juce::File sub = folder.getChildFile("take.2");
    sub.createDirectory();
    const juce::File wav = writeNoise(sub.getChildFile("Noise.wav"), 2, 1);
    const juce::File cache = sub.getChildFile("Noise.tessalymref");

    ASSERT_TRUE(p.loadReferenceOrAudioFile(wav));
    p.updateStatus();
    EXPECT_EQ(p.statusLabel.getText(), "ANALYZING FILE");
    EXPECT_EQ(p.learnButton.getButtonText(), "STOP");
    EXPECT_TRUE(p.detailLabel.getText().startsWith("Progress "));
    ASSERT_TRUE(eventually([&] { return controller().hasFileAnalysisEnded(); }));
    p.updateStatus();
    EXPECT_EQ(p.referenceButton.getButtonText(), "Noise");
    EXPECT_EQ(controller().getOperationSettings()["reference_name"], "Noise");
    ASSERT_TRUE(cache.existsAsFile());
    EXPECT_EQ(historyOf(params()), cache.getFullPathName());
    EXPECT_EQ(controller().getFileAnalysisProgress(), -1);
    EXPECT_NE(p.statusLabel.getText(), "ANALYZING FILE");

    // The second time the newer cache stands for the file: no analysis.
    controller().clearReference();
    cache.setLastModificationTime(wav.getLastModificationTime() + juce::RelativeTime::seconds(5));
    ASSERT_TRUE(p.loadReferenceOrAudioFile(wav));
    EXPECT_EQ(controller().getFileAnalysisProgress(), -1);
    EXPECT_TRUE(controller().hasReference());
    EXPECT_TRUE(historyOf(params()).startsWith(wav.getFullPathName()));

    // A cache exactly as old as the audio is not newer: analysed again.
    cache.setLastModificationTime(wav.getLastModificationTime());
    ASSERT_TRUE(p.loadReferenceOrAudioFile(wav));
    EXPECT_NE(controller().getFileAnalysisProgress(), -1);
    ASSERT_TRUE(eventually([&] { return controller().hasFileAnalysisEnded(); }));
    p.updateStatus();
}

TEST_F(SmartPanelTest, AFileThatIsNoCacheIsNeverOverwritten)
{
    processor->getGlobalParams().getParameter(orv::GlobalParamList::cacheAnalyzedAudioFiles).setValue(1.0, true);
    SmartActionComponent& p = openPanel();
    const juce::File wav = writeNoise(folder.getChildFile("Song.wav"), 1, 2);
    const juce::File notes = folder.getChildFile("Song.tessalymref");
    notes.replaceWithText("my notes, not a curve");
    notes.setLastModificationTime(wav.getLastModificationTime() + juce::RelativeTime::seconds(5));

    ASSERT_TRUE(p.loadReferenceOrAudioFile(wav));
    ASSERT_NE(controller().getFileAnalysisProgress(), -1); // the unreadable "cache" was not used
    ASSERT_TRUE(eventually([&] { return controller().hasFileAnalysisEnded(); }));
    p.updateStatus();
    EXPECT_EQ(p.referenceButton.getButtonText(), "Song");
    EXPECT_EQ(notes.loadFileAsString(), "my notes, not a curve");
}

TEST_F(SmartPanelTest, StoppedAnalysisIsReleasedWithoutNameOrCache)
{
    processor->getGlobalParams().getParameter(orv::GlobalParamList::cacheAnalyzedAudioFiles).setValue(1.0, true);
    SmartActionComponent& p = openPanel();
    SmartActionComponent::menuItemChosen(4, &p); // pink noise first
    const juce::File wav = writeNoise(folder.getChildFile("Long.wav"), 120, 3);

    ASSERT_TRUE(p.loadReferenceOrAudioFile(wav));
    p.updateStatus();
    ASSERT_EQ(p.statusLabel.getText(), "ANALYZING FILE");
    // LEARN stops the analysis and neither starts nor stops learning.
    p.learnButton.internalClickCallback(juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE(controller().isLearning());
    ASSERT_TRUE(eventually([&] { return controller().hasFileAnalysisEnded(); }));
    p.updateStatus();

    EXPECT_EQ(controller().getFileAnalysisProgress(), -1);
    EXPECT_EQ(p.statusLabel.getText(), "READY TO LEARN");
    EXPECT_EQ(p.referenceButton.getButtonText(), "Pink Noise");
    EXPECT_FALSE(folder.getChildFile("Long.tessalymref").exists());
    std::vector<double> pink(50);
    controller().getReferenceCurve(pink.data());
    EXPECT_EQ(p.referenceCurve, pink); // the preview gave way to the reference again
}

TEST_F(SmartPanelTest, UnreadableAudioFileWarns)
{
    SmartActionComponent& p = openPanel();
    const juce::File bogus = folder.getChildFile("Mix.TESSALYMREF"); // not a curve file by its extension
    bogus.replaceWithText("<Reference/>");
    EXPECT_FALSE(p.loadReferenceOrAudioFile(bogus));
    ASSERT_EQ(services->messageBoxes.size(), 1);
    EXPECT_EQ(services->messageBoxes[0], "ORV Tessaly M: \nMix.TESSALYMREF");
    EXPECT_EQ(p.referenceButton.getButtonText(), "None");
}
