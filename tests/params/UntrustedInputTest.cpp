// Hostile XML and text from outside the process: host projects, pasted or shared preset text and
// the two settings files. Every case must end in a refusal or a correct result, quickly, and leave
// what was there before as it was.

#include "ParamControllerTestSupport.h"
#include "params/GlobalParamList.h"
#include "params/SafeXml.h"
#include "common/UnwrittenPipe.h"

#include <chrono>
#include <climits>
#include <future>
#include <thread>

using orv::SafeXml;

namespace
{
// Resolves a fixture under the "untrusted" subfolder of the directory given by the
// ORV_TEST_DATA_DIR macro.
juce::File dataFile(const char* name)
{
    return juce::File(ORV_TEST_DATA_DIR).getChildFile("untrusted").getChildFile(name);
}

// Loads a fixture whole. A file that cannot be loaded is recorded as a test failure naming it, but
// the block is still returned so the caller goes on with the next case.
juce::MemoryBlock bytesOf(const char* name)
{
    juce::MemoryBlock block;
    EXPECT_TRUE(dataFile(name).loadFileAsData(block)) << name;
    return block;
}

// Runs the work on a thread of its own and reports whether it ended in time. A reader that
// hangs fails the test instead of freezing the whole run (its thread is left behind).
bool finishesWithin(std::chrono::milliseconds limit, std::function<void()> work)
{
    // The promise is shared with the worker thread, so the thread still owns it after
    // finishesWithin has returned false and dropped its own copy.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    // The work is moved into the lambda so the thread keeps it once this frame is gone. Detaching
    // rather than joining is what lets a reader that never returns be abandoned.
    std::thread([done, work = std::move(work)] {
        work();
        done->set_value();
    }).detach();
    return ended.wait_for(limit) == std::future_status::ready;
}

// Generous bound for a single guarded call; only a hang should ever reach it.
constexpr std::chrono::milliseconds kLimit{ 5000 };

// Wraps depth open "<a>" tags and as many closing tags in the root, so the deepest element is
// depth+1 levels down. For example, nested(2, "r") gives "<r><a><a></a></a></r>".
juce::String nested(int depth, const juce::String& root)
{
    return "<" + root + ">" + juce::String::repeatedString("<a>", depth) + juce::String::repeatedString("</a>", depth)
           + "</" + root + ">";
}
} // namespace

// Every input must come back as nullptr under the file limits. The failure message quotes the
// input so the offending case can be found.
TEST(SafeXml, RefusesWhatTheFrameworkParserCannotTakeSafely)
{
    // Besides broken references and encodings, the list covers structure that must be refused
    // outright: unclosed tags and comments, a second top-level element, text before the root, a
    // lone closing tag, empty input, and a declaration left open before the root.
    const std::string cases[] = {
        "<a><?x?>b</a>",   // processing instruction inside: parser loops
        "<a>&#X",          // character reference cut off by the end
        "<a>&#x41</a>",    // ... or by markup
        "<a b=\"&#12\"/>", // ... inside an attribute
        "<a>&#;</a>",
        "<a>&#x110000;</a>",
        "<a>&#0;</a>",
        "<a>&#xD800;</a>",
        "<a>&unknown;</a>",
        "<a>&amp</a>", // only the five named references, complete
        "<!DOCTYPE a [<!ENTITY x \"y\">]><a b=\"&x;\"/>",
        "<a><![CDATA[x]]></a>",
        "<a><!x></a>",
        "\xf0",
        "<a>\xe4</a>",
        "<a>\xc0\xaf</a>",
        "<a>\xed\xa0\x80</a>",
        "<a>\xf4\x90\x80\x80</a>",
        std::string("<a>x\0y</a>", 10), // a zero byte inside the document
        "<a b=\"x<y\"/>",
        "<a <?x?> b=\"1\"/>", // markup inside a tag
        "<a b=\"1/>",
        "<a",
        "<a><!-- open </a>",
        "<a></a><b/>",
        "x<a/>",
        "</a>",
        "",
        "<?xml version=\"1.0\"<a/>?><a/>",
    };
    // The length is passed explicitly because the zero-byte case has content after the NUL, which
    // a C-string length would cut off.
    for (const std::string& text : cases)
        EXPECT_EQ(SafeXml::parse(text.data(), text.size(), SafeXml::kFileLimits), nullptr)
            << juce::String(juce::CharPointer_UTF8(text.c_str())).quoted();
}

TEST(SafeXml, ReadsWhatTheProductWritesAndCommonEditorOutput)
{
    // Everything the framework's writer can produce from awkward values reads back the same.
    juce::XmlElement root("Orvanel");
    auto* presets = root.createNewChildElement("presets");
    auto* preset = presets->createNewChildElement("preset");
    // The name mixes markup characters, both quote kinds, multi-byte characters and control
    // whitespace. The writer has to escape all of these and the reader has to undo them.
    preset->setAttribute("_Name_", juce::String(juce::CharPointer_UTF8(
                                       "<Vocal> & \"Air\" 'x' \xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\t\n\r")));
    preset->setAttribute("bandGain1", "4.0");
    // (Text content keeps plain "\n" line ends: XML folds "\r\n" there into "\n".)
    preset->createNewChildElement("logical")->addTextElement(
        juce::String(juce::CharPointer_UTF8("a < b && c > d\n\xce\xa9")));
    // Round-trips through the product's own text format and the framework default. isEquivalentTo
    // with false also requires the attributes in the same order.
    for (const auto& format : { orv::ConfigFile::getTextFormat(), juce::XmlElement::TextFormat() })
    {
        const juce::String text = root.toString(format);
        auto back = SafeXml::parseText(text, SafeXml::kFileLimits);
        ASSERT_NE(back, nullptr) << text;
        EXPECT_TRUE(back->isEquivalentTo(&root, false)) << back->toString();
    }

    // The first input brings a byte-order mark, a declaration, comments outside and inside the
    // root, and a single-quoted attribute. The second brings decimal and both-case hex character
    // references and named references.
    const char* accepted[] = {
        "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- kept by hand -->\n<a x='1'><!-- c --><b/></a>\n",
        "<a>&#65;&#x42;&#X43;&LT;&amp;</a>",
    };
    for (const char* text : accepted)
        EXPECT_NE(SafeXml::parse(text, std::strlen(text), SafeXml::kFileLimits), nullptr) << text;
    auto refs = SafeXml::parse(accepted[1], std::strlen(accepted[1]), SafeXml::kFileLimits);
    ASSERT_NE(refs, nullptr);
    // The references resolve to A, B, C, "<" and "&" in turn, and nothing else is in the text.
    // This shows that the uppercase "&LT;" is taken as "<".
    EXPECT_EQ(refs->getAllSubText(), "ABC<&");
}

TEST(SafeXml, BoundsSizeDepthAndElementCount)
{
    // Worked against the cases below. nested(3) opens r plus three a's, which is four levels and
    // passes, while nested(4) makes five and fails. r plus nine empty children is ten elements and
    // passes, while eleven fails. A 1000-digit attribute pushes the text past the 1000 bound.
    const orv::XmlLimits limits{ 1000, 4, 10 };
    const juce::String deepEnough = nested(3, "r"), tooDeep = nested(4, "r");
    EXPECT_NE(SafeXml::parseText(deepEnough, limits), nullptr);
    EXPECT_EQ(SafeXml::parseText(tooDeep, limits), nullptr);
    EXPECT_NE(SafeXml::parseText("<r>" + juce::String::repeatedString("<a/>", 9) + "</r>", limits), nullptr);
    EXPECT_EQ(SafeXml::parseText("<r>" + juce::String::repeatedString("<a/>", 10) + "</r>", limits), nullptr);
    EXPECT_EQ(SafeXml::parseText("<r x=\"" + juce::String::repeatedString("9", 1000) + "\"/>", limits), nullptr);

    // Self-closed elements do not count towards the depth.
    EXPECT_NE(SafeXml::parseText("<r><a><b><c/></b></a></r>", limits), nullptr);

    // Deep nesting that would overflow the framework parser's stack, and a file over the size
    // bound that is refused without being read.
    EXPECT_TRUE(finishesWithin(
        kLimit, [] { EXPECT_EQ(SafeXml::parseText(nested(40000, "Orvanel"), SafeXml::kFileLimits), nullptr); }));
    // Writes "<Orvanel>" followed by 17 blocks of 2^20 spaces, about 17 MiB. parseFile is expected
    // to refuse this on size alone.
    const juce::File big = juce::File::createTempFile("xml");
    {
        juce::FileOutputStream out(big);
        ASSERT_TRUE(out.openedOk());
        out << "<Orvanel>";
        const juce::String filler = juce::String::repeatedString(" ", 1 << 20);
        for (int i = 0; i < 17; ++i)
            out << filler;
        out << "</Orvanel>";
    }
    EXPECT_EQ(SafeXml::parseFile(big), nullptr);
    big.deleteFile();
}

// A file read whole must be a regular file: a named pipe would hold the reader until a writer
// came, a device reads without end or as empty. Each is refused at once.
TEST(SafeXml, ReadsOnlyRegularFilesAndNeverWaitsForAPipe)
{
    // createTempFile only yields a fresh unused name; createDirectory then makes a folder under
    // it.
    const juce::File folder = juce::File::createTempFile("pipes");
    ASSERT_TRUE(folder.createDirectory());
    orvtest::UnwrittenPipe pipe(folder.getChildFile("global.conf"));
    ASSERT_TRUE(pipe.made());
    // Four targets, none a regular file: the unwritten pipe, two character devices and a
    // directory. Each must be refused by both readFile and parseFile.
    for (const juce::File& file :
         { folder.getChildFile("global.conf"), juce::File("/dev/zero"), juce::File("/dev/null"), folder })
    {
        SCOPED_TRACE(file.getFullPathName());
        juce::MemoryBlock bytes;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(SafeXml::readFile(file, 1000, bytes));
        // readFile runs here on the test's own thread, not under finishesWithin. A read that
        // blocked would hang the test, so the one-second check guards only against slow refusals.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
        EXPECT_EQ(SafeXml::parseFile(file), nullptr);
    }
    EXPECT_FALSE(pipe.wasRescued());

    // Control case: a regular file under the 1000-byte bound is read byte for byte and parses.
    const juce::File plain = folder.getChildFile("plain.xml");
    ASSERT_TRUE(plain.replaceWithText("<a b=\"1\"/>"));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(SafeXml::readFile(plain, 1000, bytes));
    EXPECT_EQ(bytes.toString(), "<a b=\"1\"/>");
    EXPECT_NE(SafeXml::parseFile(plain), nullptr);
    folder.deleteRecursively();
}

// The out-parameter rule: on false the target is untouched. On true it is replaced with the text
// up to the first zero byte, and a null pointer is treated as empty text whatever size comes with
// it.
TEST(SafeXml, TextFromOutsideBytesIsValidatedAndEndsAtAZeroByte)
{
    juce::String out = "before";
    // Both inputs end inside an unfinished UTF-8 multi-byte sequence within the given length.
    EXPECT_FALSE(SafeXml::textFromUtf8("\xf0", 1, out));
    EXPECT_FALSE(SafeXml::textFromUtf8("ab\xe2\x82", 4, out));
    EXPECT_EQ(out, "before") << "a refused text leaves the target alone";
    // Of the 7 bytes, only the five before the zero are taken, so the 0xff after it never reaches
    // validation and the call succeeds.
    ASSERT_TRUE(SafeXml::textFromUtf8("caf\xc3\xa9\0\xff", 7, out));
    EXPECT_EQ(out, juce::String(juce::CharPointer_UTF8("caf\xc3\xa9")));
    ASSERT_TRUE(SafeXml::textFromUtf8(nullptr, 5, out));
    EXPECT_TRUE(out.isEmpty());
}

// Fixture bytes that fail UTF-8 checking are simply skipped. Text that passes must be refused by
// parsePresetText. Either way, the whole path must end within kLimit.
TEST(UntrustedPresetText, FixturesAreRefusedWithinTheTimeBound)
{
    for (const char* name :
         { "preset-invalid-utf8.txt", "preset-processing-instruction.txt", "preset-cut-char-reference.txt" })
    {
        const juce::MemoryBlock bytes = bytesOf(name);
        EXPECT_TRUE(finishesWithin(kLimit, [&bytes, name] {
            juce::String text;
            if (SafeXml::textFromUtf8(bytes.getData(), bytes.getSize(), text))
            {
                EXPECT_EQ(orv::ParamController::parsePresetText(text), nullptr) << name;
            }
        })) << name;
    }
}

namespace
{
class UntrustedGlobalConf : public ::testing::Test
{
protected:
    // Installs a retry wait that returns at once and starts every test from an empty settings
    // folder.
    void SetUp() override
    {
        orv::ConfigFile::setRetryWait([](const juce::File&) {});
        orvtest::settingsFolder().deleteRecursively();
        orvtest::settingsFolder().createDirectory();
    }
    void TearDown() override
    {
        // Hands ConfigFile an empty function and removes the folder, so no settings carry over
        // into the next test.
        orv::ConfigFile::setRetryWait({});
        orvtest::settingsFolder().deleteRecursively();
    }
    static juce::File file() { return orvtest::settingsFolder().getChildFile("global.conf"); }
};
} // namespace

// Each hostile file is written raw, then a GlobalParamList is built within the time bound.
// sliderMode must keep its default "velocity", and the file bytes must be unchanged afterwards.
TEST_F(UntrustedGlobalConf, HostileFilesLoadNothingAndStayAsTheyWere)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    const juce::String deep = nested(40000, "Orvanel");
    std::vector<Case> cases = {
        { "global-conf-processing-instruction.conf", bytesOf("global-conf-processing-instruction.conf") },
        { "global-conf-cut-char-reference.conf", bytesOf("global-conf-cut-char-reference.conf") },
        { "deep nesting", juce::MemoryBlock(deep.toRawUTF8(), deep.getNumBytesAsUTF8()) },
        { "invalid UTF-8", juce::MemoryBlock("<Orvanel><sliderMode>linear\xff</sliderMode></Orvanel>", 47) }
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(file().replaceWithData(c.bytes.getData(), c.bytes.getSize()));
        std::unique_ptr<orv::GlobalParamList> list;
        // If construction times out, list stays null, and the ASSERT stops the test before it is
        // dereferenced below.
        ASSERT_TRUE(finishesWithin(kLimit, [&list] { list = std::make_unique<orv::GlobalParamList>(); })) << c.name;
        EXPECT_EQ(list->getParameter(orv::GlobalParamList::sliderMode).getText(), "velocity") << c.name;
        juce::MemoryBlock after;
        ASSERT_TRUE(file().loadFileAsData(after));
        // Starting an instance must not write even a repaired version over a file it refused.
        EXPECT_EQ(after, c.bytes) << c.name << ": an instance start writes nothing";
    }
}

// The fixture's sliderMode element holds its value together with nested markup. Reading, saving
// and reading again must keep "velocity". The child element "a" must also survive the save,
// checked here with the framework parser.
TEST_F(UntrustedGlobalConf, NestedElementTextReadsTheSameAfterASave)
{
    ASSERT_TRUE(dataFile("global-conf-nested-text.conf").copyFileTo(file()));
    {
        orv::GlobalParamList list;
        EXPECT_EQ(list.getParameter(orv::GlobalParamList::sliderMode).getText(), "velocity");
        // The save happens inside a scope, so this list is gone before the next instance reads the
        // file.
        ASSERT_TRUE(list.save());
    }
    orv::GlobalParamList again;
    EXPECT_EQ(again.getParameter(orv::GlobalParamList::sliderMode).getText(), "velocity");
    const auto xml = juce::parseXML(file());
    ASSERT_NE(xml, nullptr);
    const auto* mode = xml->getChildByName("sliderMode");
    ASSERT_NE(mode, nullptr);
    EXPECT_NE(mode->getChildByName("a"), nullptr) << "another writer's child element stays";

    // And a non-default value the same way, through two saves.
    ASSERT_TRUE(file().replaceWithText("<Orvanel><sliderMode>linear<a>0</a></sliderMode></Orvanel>"));
    for (int round = 0; round < 2; ++round)
    {
        orv::GlobalParamList list;
        EXPECT_EQ(list.getParameter(orv::GlobalParamList::sliderMode).getText(), "linear") << round;
        ASSERT_TRUE(list.save());
    }
}

namespace
{
// Reuses ControllerTest's controller, manager(), confFile(), kConf and makeController().
class UntrustedProductSettings : public orvtest::ControllerTest
{
};
} // namespace

TEST_F(UntrustedProductSettings, HostileFilesAreRefusedAtInstanceStartAndNeverOverwritten)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };
    const juce::String deep = nested(40000, "Orvanel");
    // A well-formed user preset numbered 1000 except for a processing instruction inside it, which
    // must sink the whole file.
    const juce::String presetInside =
        "<Orvanel><presets><preset _No_=\"1000\" _Name_=\"Mine\" bandGain1=\"4.0\"><?x?></preset></presets></Orvanel>";
    std::vector<Case> cases = {
        { "product-settings-processing-instruction.xml", bytesOf("product-settings-processing-instruction.xml") },
        { "product-settings-cut-char-reference.xml", bytesOf("product-settings-cut-char-reference.xml") },
        { "deep nesting", juce::MemoryBlock(deep.toRawUTF8(), deep.getNumBytesAsUTF8()) },
        { "hostile user preset", juce::MemoryBlock(presetInside.toRawUTF8(), presetInside.getNumBytesAsUTF8()) },
    };
    for (const Case& c : cases)
    {
        // The old controller and cached settings are dropped before the hostile bytes are written,
        // so the next controller meets the new file rather than earlier state.
        controller.reset();
        orv::ProductSettingsCache::get().release();
        orvtest::settingsFolder().createDirectory();
        ASSERT_TRUE(confFile().replaceWithData(c.bytes.getData(), c.bytes.getSize()));

        ASSERT_TRUE(finishesWithin(kLimit, [this] { controller = makeController(); })) << c.name;
        EXPECT_FALSE(manager().isSelectable(11)) << c.name << ": no user preset comes from a refused file";

        juce::File settingsFile = confFile();
        juce::String out = "fallback";
        // With the file refused, reading a setting, writing one and saving a user preset all
        // report failure. Any of these writes would otherwise replace the hostile bytes.
        EXPECT_FALSE(orv::ProductSettingsCache::get().getSetting(kConf, settingsFile, "ui_scale", "scale", {}, out));
        EXPECT_FALSE(orv::ProductSettingsCache::get().setSetting(kConf, settingsFile, "ui_scale", "scale", "1.25"));
        EXPECT_FALSE(controller->saveAsUserPreset(manager().factoryPresetCount, "Mine")) << c.name;

        juce::MemoryBlock after;
        ASSERT_TRUE(confFile().loadFileAsData(after));
        EXPECT_EQ(after, c.bytes) << c.name << ": the file is never overwritten";
    }
}

// Slot numbers come from project states and the settings file: the lowest ints and anything that
// saturates to them name no slot, the highest no valid one, and reading them is defined.
TEST_F(UntrustedProductSettings, SlotNumbersAtTheIntLimitsNameNoSlot)
{
    // Zero, the negatives and both lowest ints must all map to a negative slot. INT_MIN is
    // included so the mapping itself has to stay defined there.
    for (const int number : { 0, -1, -2, INT_MIN + 1, INT_MIN })
        EXPECT_LT(orv::ParamManager::slotForNumber(number), 0) << number;
    EXPECT_FALSE(manager().isValidSlot(orv::ParamManager::slotForNumber(INT_MAX)));

    // _No_ values at INT_MIN, below the int range, and at INT_MAX. None of them may place a
    // preset.
    const juce::String file = "<Orvanel><presets>"
                              "<preset _No_=\"-2147483648\" _Name_=\"Lowest\" bandGain1=\"4.0\"/>"
                              "<preset _No_=\"-99999999999\" _Name_=\"Below\" bandGain1=\"4.0\"/>"
                              "<preset _No_=\"2147483647\" _Name_=\"Highest\" bandGain1=\"4.0\"/>"
                              "</presets></Orvanel>";
    controller.reset();
    orv::ProductSettingsCache::get().release();
    orvtest::settingsFolder().createDirectory();
    ASSERT_TRUE(confFile().replaceWithText(file));
    controller = makeController();
    // Every slot keeps its initial name, so none of the three presets landed anywhere.
    for (int slot = 0; slot < (int) manager().presetSlots.size(); ++slot)
        EXPECT_EQ(manager().presetSlots[(size_t) slot].name, manager().initialPresetSlots[(size_t) slot].name) << slot;
    EXPECT_FALSE(manager().isSelectable(11));
}
