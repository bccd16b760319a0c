/*
 * Checks the platform layer's guards and its override stack. It tests which URLs may be opened,
 * how a full name is cut out of an account comment string, and how ScopedOverride swaps the object
 * PlatformServices::get returns and restores the previous one when it ends.
 */
#include "ui/frame/LinuxPlatformServices.h"
#include "ui/frame/RecordingPlatformServices.h"

#include <gtest/gtest.h>

namespace
{
using orv::PlatformServices;

TEST(PlatformServices, OnlyWebAndMailAddressesReachTheDesktop)
{
    // Only web and mail schemes pass, in either letter case; file URLs, option-like text, script
    // URLs, anything with a line break and the empty string are refused.
    const std::pair<const char*, bool> cases[] = {
        { "https://example.invalid/product", true },
        { "HTTP://example.invalid/", true },
        { "mailto:someone@example.invalid?subject=Preset", true },
        { "file:///etc/passwd", false },
        { "--help", false },
        { "javascript:alert(1)", false },
        { "https://example.invalid/\nrm", false },
        { "", false },
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(PlatformServices::isOpenableUrl(url), allowed) << url;

    // The real services refuse before any program is started.
    orv::LinuxPlatformServices desktop;
    // The real services apply the same rule and refuse a missing folder as well, returning false.
    EXPECT_FALSE(desktop.openUrl(juce::URL("file:///etc/passwd")));
    EXPECT_FALSE(desktop.revealFolder(juce::File("/no/such/folder/anywhere")));
}

TEST(PlatformServices, FullNameIsTheFirstFieldOfTheAccountComment)
{
    // The name is the text before the first comma, trimmed; an empty first field gives an empty
    // name.
    EXPECT_EQ(orv::LinuxPlatformServices::nameFromGecos("Sam Example,Room 1,,"), "Sam Example");
    EXPECT_EQ(orv::LinuxPlatformServices::nameFromGecos("  Alex Sample  "), "Alex Sample");
    EXPECT_EQ(orv::LinuxPlatformServices::nameFromGecos(",,,"), "");
    EXPECT_FALSE(orv::LinuxPlatformServices().getUserFullName().isEmpty());
}

TEST(PlatformServices, OverrideIsScopedAndNested)
{
    auto& platform = PlatformServices::get();
    orvtest::RecordingPlatformServices outer, inner;
    {
        PlatformServices::ScopedOverride a(outer);
        EXPECT_EQ(&PlatformServices::get(), &outer);
        {
            PlatformServices::ScopedOverride b(inner);
            PlatformServices::get().copyTextToClipboard("state");
            EXPECT_EQ(inner.clipboard, "state");
        }
        EXPECT_EQ(&PlatformServices::get(), &outer);
    }
    // Nested scopes unwind in reverse order, ending on the object get returned before any
    // override.
    EXPECT_EQ(&PlatformServices::get(), &platform);
}
} // namespace
