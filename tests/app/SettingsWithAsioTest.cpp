/*
 * Tests for the standalone settings panel: its channel limits, where the band's logo and note sit
 * at each size, a recommended size that follows the selector without looping layouts, the band's
 * colour under every scheme, a MIDI output selector only in the MIDI edition, and device choices
 * written to disk when the panel closes. The fixture builds a standalone holder over a sandbox's
 * settings, and makePanel hands the panel the holder's own channel limits.
 */
#include "app/SettingsWithAsio.h"
#include "app/StandaloneTestSupport.h"
#include "gui/look/Palette.h"
#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"

#include <gtest/gtest.h>

namespace
{
// The exact colour every sampled band pixel must have, whatever scheme is applied.
constexpr juce::uint32 kFrameworkWindowBackground = 0xff323e44;

// Counts its own layouts, so a layout that sets off another one shows.
class CountingPanel : public velmora::SettingsWithAsio
{
public:
    using SettingsWithAsio::SettingsWithAsio;
    void resized() override
    {
        ++layouts;
        SettingsWithAsio::resized();
    }
    int layouts = 0;
};

class SettingsPanel : public ::testing::Test
{
protected:
    std::unique_ptr<CountingPanel> makePanel()
    {
        const auto [inputs, outputs] = velmora::settingsChannelLimits (holder);
        return std::make_unique<CountingPanel> (holder, holder.deviceManager, inputs, outputs);
    }

    velmora::test::StandaloneSandbox sandbox;
    // Built over the sandbox's settings, so the device choices saved on closing land in the
    // sandbox's file.
    juce::StandalonePluginHolder holder { sandbox.settings.get(), false, {}, nullptr, {}, false };
};

TEST_F (SettingsPanel, OffersNoInputsAndTwoOutputs)
{
    EXPECT_EQ (velmora::settingsChannelLimits (holder), std::make_pair (0, 2));
    EXPECT_FALSE (holder.getProcessorHasPotentialFeedbackLoop());
}

TEST_F (SettingsPanel, BandLayoutForEachSize)
{
    // At 500 x 550 the 76-high band starts at 474, so logo and note sit 10 lower at 484; the note
    // starts at 114, after the 16 margin, the 84 logo and a 14 gap, and is 500 - 114 - 16 = 370
    // wide.
    const struct
    {
        int width, height;
        juce::Rectangle<int> logo, note;
    } cases[] = {
        { 500, 550, { 16, 484, 84, 56 }, { 114, 484, 370, 56 } },
        { 500, 76, { 16, 10, 84, 56 }, { 114, 10, 370, 56 } },
        { 500, 40, { 16, 10, 84, 20 }, { 114, 10, 370, 20 } },  // the band takes it all
        { 500, 10, { 16, 10, 84, 0 }, { 114, 10, 370, 0 } },
        { 100, 300, { 16, 234, 68, 56 }, { 84, 234, 0, 56 } },  // no room left for the note
        { 20, 300, { 16, 234, 0, 56 }, { 16, 234, 0, 56 } },    // narrower than the margins
    };
    auto panel = makePanel();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        panel->setSize (c.width, c.height);
        EXPECT_EQ (panel->logoArea(), c.logo);
        EXPECT_EQ (panel->note().getBounds(), c.note);
        // The selector sets its own height; it always sits at the top, full width.
        EXPECT_EQ (panel->selector().getBounds().withHeight (0), juce::Rectangle<int> (0, 0, c.width, 0));
    }
}

TEST_F (SettingsPanel, RecommendedSizeIsTheSelectorPlusTheBandAndSettles)
{
    auto panel = makePanel();
    panel->setBounds (7, 9, 500, 550);
    // Reset, so only the layouts setToRecommendedSize sets off are counted; at most two means no
    // layout keeps triggering another.
    panel->layouts = 0;
    panel->setToRecommendedSize();

    // Only the height is recommended: the position and width stay as set.
    EXPECT_EQ (panel->getPosition(), juce::Point<int> (7, 9));
    EXPECT_EQ (panel->getWidth(), 500);
    EXPECT_GT (panel->selector().getHeight(), 0);
    EXPECT_EQ (panel->getHeight(), panel->selector().getHeight() + velmora::SettingsWithAsio::kBandHeight);
    EXPECT_LE (panel->layouts, 2);

    // The selector growing (another device type, more options) takes the panel with it.
    panel->layouts = 0;
    // Resizing the selector alone must carry the panel's height along with it.
    panel->selector().setSize (500, panel->selector().getHeight() + 40);
    EXPECT_EQ (panel->getHeight(), panel->selector().getHeight() + velmora::SettingsWithAsio::kBandHeight);
    EXPECT_LE (panel->layouts, 2);
}

TEST_F (SettingsPanel, FrameworkBackgroundUnderEveryColourSchemeAndAnEmptyNote)
{
    auto panel = makePanel();
    panel->setSize (500, 550);
    panel->setToRecommendedSize();
    EXPECT_TRUE (panel->isOpaque());
    EXPECT_TRUE (panel->note().getText().isEmpty());

    for (int scheme = 0; scheme < velmora::scheme::kSchemeCount; ++scheme)
    {
        velmora::scheme::applyScheme (scheme);
        const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
        // The band is sampled every 5 pixels down and every 25 across rather than pixel by pixel.
        const auto band = juce::Rectangle<int> (0, panel->getHeight() - velmora::SettingsWithAsio::kBandHeight, 500, 76);
        for (auto y = band.getY(); y < band.getBottom(); y += 5)
            for (auto x = 0; x < 500; x += 25)
                ASSERT_EQ (image.getPixelAt (x, y).getARGB(), kFrameworkWindowBackground) << scheme << " at " << x << "," << y;
    }
    // Scheme 0 is put back so the tests that follow do not see the last scheme applied.
    velmora::scheme::applyScheme (0);
}

TEST_F (SettingsPanel, MidiOutputSelectorOnlyWhereTheProcessorSendsMidi)
{
    auto panel = makePanel();
    panel->setSize (500, 550);
    bool hasMidiOutput = false, hasMidiInputs = false;
    // Each descendant label is checked for the two captions.
    velmora::test::forEachDescendant (*panel, [&] (juce::Component& c) {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
        {
            hasMidiOutput = hasMidiOutput || label->getText() == "MIDI Output:";
            hasMidiInputs = hasMidiInputs || label->getText() == "Active MIDI inputs:";
        }
    });
    EXPECT_EQ (hasMidiOutput, velmora::isMidiEdition);
    EXPECT_TRUE (hasMidiInputs);
}

TEST_F (SettingsPanel, ClosingTheDialogWritesTheDeviceChoicesToTheFile)
{
    auto panel = makePanel();
    // Removed and saved first, so a reread can only find what closing the panel writes.
    sandbox.settings->removeValue ("audioSetup");
    sandbox.settings->saveIfNeeded();
    holder.deviceManager.setCurrentAudioDeviceType ("ALSA", true);
    // Destroying the panel stands for closing the dialog.
    panel = nullptr;

    // On disk, not only in memory.
    juce::PropertiesFile reread (sandbox.settings->getFile(), {});
    // A fresh properties file reads the value back from disk rather than from memory.
    const auto xml = reread.getXmlValue ("audioSetup");
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("deviceType"), "ALSA");
}
} // namespace
