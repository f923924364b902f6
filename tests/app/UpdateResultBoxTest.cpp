/*
 * Checks the update-result message boxes in two ways: as plain `juce::MessageBoxOptions` built by
 * `describeResult`, and as real alert windows raised by `showUpdateResult` on an X display. Three
 * fixed results (a failure, a newer version, the current version) feed both kinds of test. A
 * `FakeBrowser` stands in for the system browser, so every download-page test can see exactly
 * which addresses `openDownloadPage` and the "Open download page" button passed on. The address
 * test pins which download addresses are opened and which are refused.
 */
#include "app/SiteAddress.h"
#include "app/UpdateResultBox.h"
#include "support/DspTestKit.h"
#include "support/MessageLoop.h"
#include "support/XDisplay.h"

#include <gtest/gtest.h>

namespace updateResultBoxTest
{

using quorin::UpdateCheck;

namespace
{
// Every expected address and message is built from this host, so the tests follow whatever
// `siteHost` holds.
const juce::String site (velmora::siteHost);

UpdateCheck::Result failed()
{
    UpdateCheck::Result r;
    // Only `error` is set; `ok` stays at its default, which the warning box below expects to mean
    // a failed check.
    r.error = "Couldn't reach " + site + ". Check the connection and try again.";
    return r;
}

UpdateCheck::Result newer (const juce::String& version, const juce::String& download)
{
    UpdateCheck::Result r;
    // Both flags are needed for the "Update available" box; `ok` alone gives the up-to-date box.
    r.ok = r.updateAvailable = true;
    r.latestVersion = version;
    r.downloadUrl = download;
    return r;
}

UpdateCheck::Result current()
{
    UpdateCheck::Result r;
    r.ok = true;
    // Matches the running version the expected messages show, so this result reads as "up to
    // date".
    r.latestVersion = "0.77.4";
    return r;
}

// Collects the button captions in order so a test can compare them with one `StringArray`.
juce::StringArray buttonsOf (const juce::MessageBoxOptions& box)
{
    juce::StringArray texts;
    for (int i = 0; i < box.getNumButtons(); ++i)
        texts.add (box.getButtonText (i));
    return texts;
}

// A browser that only notes what it was asked to open.
struct FakeBrowser
{
    velmora::platform::BrowserLauncher launcher()
    {
        // The lambda captures `this`, so the `FakeBrowser` must outlive every launcher it hands
        // out. Returning true reports each open as a success.
        return [this] (const juce::String& address) {
            opened.add (address);
            return true;
        };
    }
    juce::StringArray opened;
};
} // namespace

TEST (UpdateResultBox, ThreeBoxesWithTheirIconsTitlesTextsAndButtons)
{
    const auto warning = velmora::describeResult (failed());
    EXPECT_EQ (warning.getIconType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (warning.getTitle(), "Check for updates");
    // The failure box appends the running version after a blank line.
    EXPECT_EQ (warning.getMessage(), "Couldn't reach " + site + ". Check the connection and try again.\n\nYou are running v0.77.4.");
    EXPECT_EQ (buttonsOf (warning), juce::StringArray ("OK"));

    const auto update = velmora::describeResult (newer ("v0.78.0", "https://" + site + "/dl"));
    EXPECT_EQ (update.getIconType(), juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (update.getTitle(), "Update available");
    // The box puts its own "v" before the version exactly as the result gives it, so "v0.78.0"
    // shows as "vv0.78.0".
    EXPECT_EQ (update.getMessage(), "vv0.78.0 is out. You are running v0.77.4.");
    EXPECT_EQ (buttonsOf (update), juce::StringArray ({ "Open download page", "Later" }));

    const auto upToDate = velmora::describeResult (current());
    EXPECT_EQ (upToDate.getIconType(), juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (upToDate.getTitle(), "Check for updates");
    EXPECT_EQ (upToDate.getMessage(), "You're up to date. v0.77.4 is the newest version.");
    EXPECT_EQ (buttonsOf (upToDate), juce::StringArray ("OK"));
}

TEST (UpdateResultBox, VersionIsCleanedAndCutForTheBox)
{
    EXPECT_EQ (velmora::versionForDisplay ("0.78.0"), "0.78.0");
    // Line breaks, the escape byte, the escaped multibyte sequence and the trailing control byte
    // are all dropped. Printable text stays, including the "[31m" left behind once the escape byte
    // is gone.
    EXPECT_EQ (velmora::versionForDisplay (juce::String::fromUTF8 ("0.7\r\n8\x1b[31m\xe2\x80\xae.0\x7f")), "0.78[31m.0");
    const auto sixtyFive = juce::String::repeatedString ("1", 65);
    // Anything over 64 characters is cut to the first 64, followed by the single character 0x2026.
    EXPECT_EQ (velmora::versionForDisplay (sixtyFive), sixtyFive.substring (0, 64) + juce::String::charToString (0x2026));
    // Exactly 64 characters pass unchanged, so the cut starts at 65.
    EXPECT_EQ (velmora::versionForDisplay (sixtyFive.substring (0, 64)), sixtyFive.substring (0, 64));
}

TEST (UpdateResultBox, DownloadPageOpensOnlyOnTheMakersSite)
{
    // Accepted: https on the site itself or a subdomain, including a port, query and fragment.
    const juce::String opens[] = { "https://" + site + "/dl", "https://dl." + site + "/x", "https://" + site + ":8443/a?b=c#d" };
    // Refused: other schemes and bare paths, plain http, other hosts and hosts that only look like
    // the site, user info, shell and quote characters, whitespace and control characters, a
    // 2048-character path, the empty string, a leading dash and an upper-case scheme.
    const juce::String refused[] = {
        "file:///etc/passwd", "/usr/bin/xterm", "javascript:x", "http://" + site + "/", "https://other.example/",
        "https://" + site + "/$(touch f)", "https://" + site + "/a b", "https://" + site + "/a\nb",
        "https://" + site + "/`id`", "https://" + site + "/a\"b", "https://" + site + "/a'b", "https://" + site + "/a\\b",
        "https://user:pw@" + site + "/", "https://" + site + "@other.example/", "https://" + site + ".other.example/",
        "https://x" + site + "/", "https://" + site + "/" + juce::String::repeatedString ("a", 2048), "",
        "-https://" + site + "/", "https://" + site + "/\ta", "HTTPS://" + site + "/",
    };
    for (const auto& address : opens)
    {
        // A fresh browser for each address, so each expectation sees only that one call.
        FakeBrowser browser;
        velmora::openDownloadPage (address, browser.launcher());
        EXPECT_EQ (browser.opened, juce::StringArray (address)) << address;
    }
    for (const auto& address : refused)
    {
        FakeBrowser browser;
        velmora::openDownloadPage (address, browser.launcher());
        EXPECT_TRUE (browser.opened.isEmpty()) << address;
    }
}

// The boxes as the framework shows them, on a display (the test runs under Xvfb).
class UpdateResultBoxWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        // Without a display the window tests are skipped rather than failed.
        if (! velmora::test::hasDisplay())
            GTEST_SKIP() << "needs a display";
        velmora::test::ignoreXErrors();
    }

    static juce::AlertWindow* shownBox() { return velmora::test::shownAlertWindow(); }

    static void saveScreenshot (juce::AlertWindow& box, const juce::String& name)
    {
        // The predicate never becomes true, so messages are pumped for the full 300 ms before the
        // snapshot is taken.
        velmora::test::dispatchMessagesUntil ([] { return false; }, 300); // let it paint
        const juce::File file (velmora::test::outputFolder ("update-check") + "/" + name.toStdString());
        // `juce::FileOutputStream` appends to a file that already exists, so the old screenshot is
        // deleted first to let the new one replace it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (box.createComponentSnapshot (box.getLocalBounds()), out);
    }

    static juce::TextButton* button (juce::AlertWindow& box, const juce::String& text)
    {
        return velmora::test::alertButton (box, text);
    }

    static bool closes (juce::AlertWindow& box, const juce::String& buttonText)
    {
        return velmora::test::closesWith (box, buttonText);
    }
};

TEST_F (UpdateResultBoxWindow, EachBoxShowsAndItsButtonsAct)
{
    FakeBrowser browser;

    velmora::showUpdateResult (failed(), browser.launcher());
    auto* warning = shownBox();
    ASSERT_NE (warning, nullptr);
    EXPECT_EQ (warning->getName(), "Check for updates");
    saveScreenshot (*warning, "warning.png");
    EXPECT_TRUE (closes (*warning, "OK"));

    velmora::showUpdateResult (current(), browser.launcher());
    auto* upToDate = shownBox();
    ASSERT_NE (upToDate, nullptr);
    saveScreenshot (*upToDate, "up-to-date.png");
    EXPECT_TRUE (closes (*upToDate, "OK"));

    velmora::showUpdateResult (newer ("0.78.0", "https://" + site + "/dl"), browser.launcher());
    auto* later = shownBox();
    ASSERT_NE (later, nullptr);
    EXPECT_EQ (later->getName(), "Update available");
    saveScreenshot (*later, "update-available.png");
    EXPECT_TRUE (closes (*later, "Later"));
    // "Later" closes the box without calling the launcher.
    EXPECT_TRUE (browser.opened.isEmpty());

    velmora::showUpdateResult (newer ("0.78.0", "https://" + site + "/dl"), browser.launcher());
    auto* open = shownBox();
    ASSERT_NE (open, nullptr);
    EXPECT_TRUE (closes (*open, "Open download page"));
    EXPECT_EQ (browser.opened, juce::StringArray ("https://" + site + "/dl"));

    // With no usable address the button still closes the box and opens nothing.
    velmora::showUpdateResult (newer ("0.78.0", {}), browser.launcher());
    auto* empty = shownBox();
    ASSERT_NE (empty, nullptr);
    EXPECT_TRUE (closes (*empty, "Open download page"));
    // The count stays at the one address opened above, so an empty download address reaches no
    // browser.
    EXPECT_EQ (browser.opened.size(), 1);
}
} // namespace updateResultBoxTest
