#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// The strum that both synthesizers play when their costs are compared: E major on six strings,
// down-strummed every eighth note at 120 bpm, the strings 25 ms apart from the first to the last
// (Velmora's default spread) with no random timing. Velmora plays it from its own stream; the
// other synthesizer gets the same notes as MIDI.
namespace velmora::bench
{
inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 512;
inline constexpr double tempo = 120.0;
inline constexpr double strokeSeconds = 60.0 / tempo / 2.0;
inline constexpr double spreadSeconds = 0.025;
// What the timing hosts write out to listen to, from the start of the measured stretch.
inline constexpr double recordedSeconds = 4.0;
// E major in the open position, low string first: frets 0 2 2 1 0 0.
inline constexpr std::array<int, 6> eMajorFrets{0, 2, 2, 1, 0, 0};
inline constexpr std::array<int, 6> eMajorPitches{40, 47, 52, 56, 59, 64};

// Writes interleaved stereo 32-bit float samples as a WAV file, for listening to what was timed.
inline bool writeStereoWav (const std::string& path, const std::vector<float>& interleaved)
{
    std::ofstream out (path, std::ios::binary);
    const auto put32 = [&out] (std::uint32_t v) { out.write (reinterpret_cast<const char*> (&v), 4); };
    const auto put16 = [&out] (std::uint16_t v) { out.write (reinterpret_cast<const char*> (&v), 2); };
    const auto bytes = static_cast<std::uint32_t> (interleaved.size() * sizeof (float));
    out.write ("RIFF", 4);
    put32 (36 + bytes);
    out.write ("WAVEfmt ", 8);
    put32 (16);
    put16 (3); // IEEE float
    put16 (2);
    put32 (static_cast<std::uint32_t> (sampleRate));
    put32 (static_cast<std::uint32_t> (sampleRate) * 8);
    put16 (8);
    put16 (32);
    out.write ("data", 4);
    put32 (bytes);
    out.write (reinterpret_cast<const char*> (interleaved.data()), static_cast<std::streamsize> (bytes));
    return static_cast<bool> (out);
}
} // namespace velmora::bench
