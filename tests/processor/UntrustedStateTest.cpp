// Host project blocks built from hostile text: a fresh instance must come up at its default
// state, quickly, whatever the block holds.

#include <gtest/gtest.h>

#include "processor/TestProcessor.h"

#include <chrono>

using orvtest::TestProcessor;

namespace
{
// Reads a fixture from the untrusted folder of the test data directory; if loading fails, the
// expectation records the file name and the case still runs with an empty block.
juce::MemoryBlock chunkFile(const char* name)
{
    juce::MemoryBlock block;
    EXPECT_TRUE(juce::File(ORV_TEST_DATA_DIR).getChildFile("untrusted").getChildFile(name).loadFileAsData(block))
        << name;
    return block;
}

// The block's header before the given bytes, taken as they are.
juce::MemoryBlock chunkOfBytes(const std::string& bytes)
{
    // The header value and the byte count are written ahead of the text, so the bytes are handed
    // over unchanged and nothing checks or repairs them.
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt((int) bytes.size());
    out.write(bytes.data(), bytes.size());
    return block;
}
} // namespace

TEST(UntrustedStateChunk, HostileBlocksRestoreDefaultWithinTheTimeBound)
{
    // A well-formed document 40000 levels deep: 40000 opening tags of 3 characters plus 40000
    // closing tags of 4 make 280000 characters inside the root element.
    std::string deep = "<ORVTessalyM outGainParam=\"1.0\">";
    for (int i = 0; i < 40000; ++i)
        deep += "<a>";
    for (int i = 0; i < 40000; ++i)
        deep += "</a>";
    deep += "</ORVTessalyM>";
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };
    const std::vector<Case> cases = {
        { "invalid UTF-8", chunkFile("state-invalid-utf8.bin") },
        { "processing instruction", chunkFile("state-processing-instruction.bin") },
        { "cut character reference", chunkFile("state-cut-char-reference.bin") },
        { "deep nesting", chunkOfBytes(deep) },
        { "invalid UTF-8 in a value", chunkOfBytes("<ORVTessalyM outGainParam=\"1.0\xff\"/>") },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh processor for each case, so no case starts from a state an earlier one left
        // behind.
        TestProcessor p;
        // The host-facing value is read before the restore so the test can check that the refused
        // block left the host's view unchanged too.
        const float before = p.getHostAdapters()[0]->getValue();
        // A hang here is ended by the test runner's time-out; a slow refusal fails the bound.
        const auto start = std::chrono::steady_clock::now();
        p.setStateInformation(c.block.getData(), (int) c.block.getSize());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        auto& m = p.getParamManager();
        // A default state means preset 0 and every parameter equal to the value stored in slot 0.
        EXPECT_EQ(m.currentPreset, 0);
        for (int i = 0; i < m.getNumParameters(); ++i)
            EXPECT_DOUBLE_EQ(m.getParameter(i).getValue(), m.presetSlots[0].valueAt(i)) << i;
        EXPECT_EQ(p.getHostAdapters()[0]->getValue(), before);
    }
}

TEST(UntrustedStateChunk, AValidBlockStillRestores)
{
    juce::MemoryBlock chunk;
    float saved = 0.0f;
    {
        TestProcessor p;
        p.setParameterFromEditor(orv::EqParam::outGainParam, 0.8f);
        saved = p.getHostAdapters()[(size_t) orv::EqParam::outGainParam]->getValue();
        // The processor that saved the chunk is gone before the restore, so only the chunk carries
        // the value across.
        p.getStateInformation(chunk);
    }
    TestProcessor restored;
    restored.setStateInformation(chunk.getData(), (int) chunk.getSize());
    EXPECT_FLOAT_EQ(restored.getHostAdapters()[(size_t) orv::EqParam::outGainParam]->getValue(), saved);
}
