#pragma once

namespace velmora
{
// 2^((i - 128) / 12): whole semitones from -128 to +127.
extern const float kSemitoneRatioCoarse[256];
// 2^(j / 3072): 256 steps across one semitone.
extern const float kSemitoneRatioFine[256];
// sin(2 pi i / 512): one period of 512 steps and a further quarter, so a cosine is the same read
// 128 entries on.
extern const float kSineTable[641];
} // namespace velmora
