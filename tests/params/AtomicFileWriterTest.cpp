/*
 * Checks that AtomicFileWriter::writeText replaces a file's whole contents, including non-ASCII
 * UTF-8 text, keeps the permission bits the file had before the rewrite, and leaves no other file
 * in the folder. It also checks that writeText returns false when the target's parent folder is
 * missing or the target is itself a folder, and that the folder stays in place.
 */
#include <gtest/gtest.h>

#include "common/TestEnvironment.h"
#include "params/AtomicFileWriter.h"

#include <sys/stat.h>

using orv::AtomicFileWriter;

TEST(AtomicFileWriter, ReplacesWholeFilesAndKeepsTheirPermissions)
{
    const juce::File folder = orvtest::temporaryConfigRoot().getChildFile("atomic-writer");
    folder.deleteRecursively();
    ASSERT_TRUE(folder.createDirectory());
    const juce::File target = folder.getChildFile("user.conf");

    ASSERT_TRUE(AtomicFileWriter::writeText(target, "first"));
    // The 0600 mode set between the two writes is what the later stat checks for, so it must have
    // survived the replacement.
    ASSERT_EQ(::chmod(target.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE(AtomicFileWriter::writeText(target, juce::String::fromUTF8("zweite Fassung \xc3\xa4")));
    EXPECT_EQ(target.loadFileAsString(), juce::String::fromUTF8("zweite Fassung \xc3\xa4"));

    struct stat info
    {
    };
    ASSERT_EQ(::stat(target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    juce::Array<juce::File> files;
    folder.findChildFiles(files, juce::File::findFilesAndDirectories, false, "*");
    EXPECT_EQ(files.size(), 1) << "no temporary file is left behind";

    EXPECT_FALSE(AtomicFileWriter::writeText(folder.getChildFile("missing/inner.conf"), "x"));
    EXPECT_FALSE(AtomicFileWriter::writeText(folder, "a folder is not replaced"));
    EXPECT_TRUE(folder.isDirectory());
    folder.deleteRecursively();
}
