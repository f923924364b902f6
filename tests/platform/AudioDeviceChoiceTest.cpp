/*
 * Tests how the audio device is picked from three facts: whether the settings keep a device,
 * whether a JACK server runs and whether ALSA devices exist. It also checks that only the JACK
 * choice yields a preferred device name, and that the real probe sees a JACK server only while a
 * test server runs.
 */
#include "platform/AudioDeviceChoice.h"
#include "support/JackServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace audioDeviceChoiceTest
{
using velmora::platform::AudioDeviceChoice;

// All eight combinations. A saved device always wins; otherwise a running JACK beats ALSA, and
// with neither the choice is none.
TEST (AudioDeviceChoice, RunningJackWinsOverAlsaUnlessTheSettingsKeepADevice)
{
    const struct
    {
        bool saved, jack, alsa;
        AudioDeviceChoice choice;
    } cases[] = {
        { false, true, true, AudioDeviceChoice::jack },  // JACK holds the card: ALSA would fail
        { false, true, false, AudioDeviceChoice::jack },
        { false, false, true, AudioDeviceChoice::alsa },
        { false, false, false, AudioDeviceChoice::none },
        { true, true, true, AudioDeviceChoice::saved },  // the user's own choice stands
        { true, true, false, AudioDeviceChoice::saved },
        { true, false, true, AudioDeviceChoice::saved },
        { true, false, false, AudioDeviceChoice::saved },
    };
    for (const auto& c : cases)
        EXPECT_EQ (velmora::platform::chooseAudioDevice (c.saved, c.jack, c.alsa), c.choice)
            << "saved " << c.saved << ", JACK " << c.jack << ", ALSA " << c.alsa;
}

// Every system is marked present, so an empty name for saved, ALSA and none comes from the choice
// alone, not from missing systems.
TEST (AudioDeviceChoice, OnlyTheJackChoiceNamesAPreferredDevice)
{
    velmora::platform::AudioSystems systems;
    systems.jackRunning = true;
    systems.jackDevice = "system";
    systems.alsaDevicesPresent = true;
    EXPECT_EQ (velmora::platform::preferredDeviceName (AudioDeviceChoice::jack, systems), "system");
    for (auto other : { AudioDeviceChoice::saved, AudioDeviceChoice::alsa, AudioDeviceChoice::none })
        EXPECT_TRUE (velmora::platform::preferredDeviceName (other, systems).isEmpty());
}

TEST (AudioDeviceChoice, ProbeSeesAJackServerOnlyWhileOneRuns)
{
    if (! velmora::test::JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    // Points the JACK client library at a server name nothing runs under, so the first probe
    // cannot find a server; the 1 overwrites any existing value.
    setenv ("JACK_DEFAULT_SERVER", "velmora-test-no-server-here", 1);
    const auto without = velmora::platform::probeAudioSystems();
    EXPECT_FALSE (without.jackRunning);
    EXPECT_TRUE (without.jackDevice.isEmpty());

    velmora::test::JackServer server;
    ASSERT_TRUE (server.isRunning());
    const auto with = velmora::platform::probeAudioSystems();
    EXPECT_TRUE (with.jackRunning);
    // The dummy driver's ports belong to the client "system".
    EXPECT_EQ (with.jackDevice, "system");
}
} // namespace audioDeviceChoiceTest
