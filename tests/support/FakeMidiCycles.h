#pragma once

#include "platform/MidiBridge.h"

#include <atomic>
#include <cstdint>

namespace velmora::test
{
// A stand-in for the audio server's clock: the test moves the cycle start by hand.
struct FakeMidiCycles : velmora::MidiCycleSource
{
    std::atomic<bool> running{true};
    std::atomic<uint32_t> start{0};
    std::atomic<uint32_t> period{256};
    std::atomic<double> rate{48000.0};

    bool isRunning() const noexcept override { return running.load(); }
    uint32_t cycleStart() const noexcept override { return start.load(); }
    uint32_t periodFrames() const noexcept override { return period.load(); }
    double frameRate() const noexcept override { return rate.load(); }
};
} // namespace velmora::test
