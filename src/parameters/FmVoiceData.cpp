/*
 * Converts six-operator FM voices between the 128-byte packed bank layout, the 155-byte parameter
 * block and the 166-byte FmVoiceData record, recognises the two SysEx message kinds and builds the
 * INIT voice. Unpacking and packing mirror each other field by field, and every function here that
 * fills a record ends in buildDisplayName, so bytes 155..165 match the name. Loaded bytes are
 * stored unclamped; fmVoiceValue and clampedFmVoice apply the ranges, through the per-operator
 * table and globalMax.
 */
#include "parameters/FmVoiceData.h"

#include <algorithm>
#include <cstring>

namespace velmora
{
namespace
{
using V = FmVoiceData;

using P = PackedFmVoice;

// Copies the ten name bytes to the display name, replacing anything outside printable ASCII
// 32..126 with a space, so a stored 7 shows as a blank.
void buildDisplayName (FmVoiceData& voice)
{
    for (int i = 0; i < V::kNameLength; ++i)
    {
        const auto c = voice[V::kName + i];
        voice[V::kDisplayName + i] = (c >= 32 && c <= 126) ? c : ' ';
    }
    // kSize - 1 is kDisplayName + kNameLength, so the display name is zero-terminated.
    voice[V::kSize - 1] = 0;
}

// Largest value each operator byte may take; the published ranges.
constexpr std::array<std::uint8_t, V::kOperatorBytes> kOperatorMax{
    99, 99, 99, 99, // EG rates
    99, 99, 99, 99, // EG levels
    99, 99, 99,     // break point, left and right depth
    3,  3,          // curves
    7,              // rate scaling
    3,              // amplitude modulation sensitivity
    7,              // key velocity sensitivity
    99,             // output level
    1,              // oscillator mode
    31,             // frequency coarse
    99,             // frequency fine
    14,             // detune
};

// Called only for indices 126..144; anything below kAlgorithm there is one of the eight pitch EG
// bytes.
int globalMax (int index)
{
    if (index < V::kAlgorithm)
        return 99; // pitch EG rates and levels
    switch (index)
    {
    case V::kAlgorithm:
        return 31;
    case V::kFeedback:
        return 7;
    case V::kOscillatorKeySync:
    case V::kLfoKeySync:
        return 1;
    case V::kLfoWave:
        return 5;
    case V::kTranspose:
        return 48;
    default:
        return 99; // LFO speed, delay and depths
    }
}
} // namespace

FmVoiceData* makeInitFmVoice (FmVoiceData& voice)
{
    // Zeroing first leaves every field not set below, such as LFO delay, depths and wave, at 0.
    voice.bytes.fill (0);
    // Output level and coarse of OP1..OP6.
    constexpr std::uint8_t outputLevels[] = {92, 68, 92, 68, 92, 68};
    constexpr std::uint8_t coarse[] = {1, 14, 1, 1, 1, 3};
    for (int op = 0; op < V::kOperators; ++op)
    {
        auto* b = voice.bytes.data() + V::operatorOffset (op);
        // Per operator: EG rates 99,75,60,60, levels 99,90,70,0, break point 39, rate scaling 2,
        // key velocity 4 and detune 7, the middle of its 0..14 range; only output level and coarse
        // differ.
        const std::uint8_t block[V::kOperatorBytes] = {
            99, 75, 60, 60, 99, 90, 70, 0, 39, 0, 0, 0, 0, 2, 0, 4, outputLevels[op], 0, coarse[op], 0, 7};
        std::memcpy (b, block, sizeof (block));
    }
    for (int i = 0; i < 4; ++i)
    {
        voice[V::kPitchEgRates + i] = 99;
        voice[V::kPitchEgLevels + i] = 50;
    }
    voice[V::kAlgorithm] = 4;
    voice[V::kFeedback] = 5;
    voice[V::kOscillatorKeySync] = 1;
    voice[V::kLfoSpeed] = 35;
    voice[V::kLfoKeySync] = 1;
    voice[V::kPitchModSensitivity] = 3;
    // 24 is the middle of the 0..48 range that globalMax allows.
    voice[V::kTranspose] = 24;
    std::memcpy (voice.bytes.data() + V::kName, "VL INIT   ", V::kNameLength);
    buildDisplayName (voice);
    return &voice;
}

bool isSixOpBankSysex (const std::uint8_t* data, std::size_t size)
{
    // data[2] is never read, so any value there passes; size is only a minimum.
    return data != nullptr && size >= kFmBankSysexBytes && data[0] == 0xF0 && data[1] == 0x43 && data[3] == 0x09 &&
           data[4] == 0x20 && data[5] == 0x00;
}

bool isSixOpVoiceSysex (const std::uint8_t* data, std::size_t size)
{
    return data != nullptr && size >= kFmVoiceSysexBytes && data[0] == 0xF0 && data[1] == 0x43 && data[3] == 0x00 &&
           data[4] == 0x01 && data[5] == 0x1B;
}

FmVoiceData* unpackSixOpVoice (FmVoiceData& out, const std::uint8_t* packed)
{
    std::fill (out.bytes.begin(), out.bytes.begin() + V::kParameterBytes, std::uint8_t{0});
    for (int op = 0; op < V::kOperators; ++op)
    {
        // Operator blocks are stored operator 6 first in both layouts.
        const auto* p = packed + (V::kOperators - 1 - op) * P::kOperatorBytes;
        auto* b = out.bytes.data() + V::operatorOffset (op);
        for (int i = 0; i < 11; ++i) // EG rates, levels, break point, depths
            b[i] = p[i] & 0x7F;
        b[V::kOpLeftCurve] = p[11] & 0x03;
        b[V::kOpRightCurve] = (p[11] >> 2) & 0x03;
        b[V::kOpRateScaling] = p[12] & 0x07;
        // Packed byte 12 holds rate scaling in bits 0..2 and detune in bits 3..6; e.g. 58 unpacks
        // to rate scaling 2 and detune 7.
        b[V::kOpDetune] = (p[12] >> 3) & 0x0F;
        b[V::kOpAmpModSensitivity] = p[13] & 0x03;
        b[V::kOpKeyVelocity] = (p[13] >> 2) & 0x07;
        b[V::kOpOutputLevel] = p[14] & 0x7F;
        b[V::kOpMode] = p[15] & 0x01;
        b[V::kOpCoarse] = (p[15] >> 1) & 0x1F;
        b[V::kOpFine] = p[16] & 0x7F;
    }
    for (int i = 0; i < 8; ++i)
        out[V::kPitchEgRates + i] = packed[P::kPitchEg + i] & 0x7F;
    out[V::kAlgorithm] = packed[P::kAlgorithm] & 0x1F;
    out[V::kFeedback] = packed[P::kFeedbackSync] & 0x07;
    out[V::kOscillatorKeySync] = (packed[P::kFeedbackSync] >> 3) & 0x01;
    for (int i = 0; i < 4; ++i)
        out[V::kLfoSpeed + i] = packed[P::kLfo + i] & 0x7F;
    const auto syncWavePms = packed[P::kLfoSyncWavePms];
    out[V::kLfoKeySync] = syncWavePms & 0x01;
    const auto wave = (syncWavePms >> 1) & 0x07;
    // A wave of 6 or 7 fits the 3 bits but lies past the last wave 5, so it becomes wave 0.
    out[V::kLfoWave] = wave > 5 ? 0 : wave;
    out[V::kPitchModSensitivity] = (syncWavePms >> 4) & 0x07;
    out[V::kTranspose] = packed[P::kTranspose] & 0x7F;
    for (int i = 0; i < V::kNameLength; ++i)
        out[V::kName + i] = packed[P::kName + i] & 0x7F;
    buildDisplayName (out);
    return &out;
}

void packSixOpVoice (const FmVoiceData& voice, std::uint8_t* packed)
{
    for (int op = 0; op < V::kOperators; ++op)
    {
        // Mirrors unpackSixOpVoice: operator 6's 17-byte block comes first.
        auto* p = packed + (V::kOperators - 1 - op) * P::kOperatorBytes;
        const auto* b = voice.bytes.data() + V::operatorOffset (op);
        for (int i = 0; i < 11; ++i)
            p[i] = b[i] & 0x7F;
        p[11] = (b[V::kOpLeftCurve] & 0x03) | ((b[V::kOpRightCurve] & 0x03) << 2);
        p[12] = (b[V::kOpRateScaling] & 0x07) | ((b[V::kOpDetune] & 0x0F) << 3);
        p[13] = (b[V::kOpAmpModSensitivity] & 0x03) | ((b[V::kOpKeyVelocity] & 0x07) << 2);
        p[14] = b[V::kOpOutputLevel] & 0x7F;
        p[15] = (b[V::kOpMode] & 0x01) | ((b[V::kOpCoarse] & 0x1F) << 1);
        p[16] = b[V::kOpFine] & 0x7F;
    }
    for (int i = 0; i < 8; ++i)
        packed[P::kPitchEg + i] = voice[V::kPitchEgRates + i] & 0x7F;
    packed[P::kAlgorithm] = voice[V::kAlgorithm] & 0x1F;
    packed[P::kFeedbackSync] = (voice[V::kFeedback] & 0x07) | ((voice[V::kOscillatorKeySync] & 0x01) << 3);
    for (int i = 0; i < 4; ++i)
        packed[P::kLfo + i] = voice[V::kLfoSpeed + i] & 0x7F;
    packed[P::kLfoSyncWavePms] = (voice[V::kLfoKeySync] & 0x01) | ((voice[V::kLfoWave] & 0x07) << 1) |
                                    ((voice[V::kPitchModSensitivity] & 0x07) << 4);
    packed[P::kTranspose] = voice[V::kTranspose] & 0x7F;
    for (int i = 0; i < V::kNameLength; ++i)
        packed[P::kName + i] = voice[V::kName + i] & 0x7F;
}

FmVoiceData* voiceFromParameterBlock (FmVoiceData& out, const std::uint8_t* block)
{
    // The block is taken unchanged, out-of-range values included; bytes 155..165 are then rebuilt
    // from the name.
    std::memcpy (out.bytes.data(), block, V::kParameterBytes);
    buildDisplayName (out);
    return &out;
}

FmVoiceData* voiceFromSysex (FmVoiceData& out, const std::uint8_t* sysex)
{
    // Skips the 6-byte header; the 155 bytes after it exist whenever isSixOpVoiceSysex accepted
    // the data, since it demands at least 163.
    return voiceFromParameterBlock (out, sysex + kFmSysexHeaderBytes);
}

void packFmBank (const FmVoiceData* bank, int count, std::uint8_t* packed)
{
    // One INIT voice per call fills entries count..31; a count of 0 or less gives 32 INIT voices.
    FmVoiceData init;
    makeInitFmVoice (init);
    for (int i = 0; i < kFmBankVoices; ++i)
        packSixOpVoice (i < count ? bank[i] : init, packed + i * kPackedFmVoiceBytes);
}

int fmVoiceValue (const FmVoiceData& voice, int index)
{
    // Out-of-range indices read as 0 instead of touching the array.
    if (index < 0 || index >= V::kSize)
        return 0;
    const int raw = voice[static_cast<std::size_t> (index)];
    // Name and display-name bytes, 145..165, have no range and come back raw.
    if (index >= V::kName)
        return raw;
    // Masked, not clamped: a raw 12 reads as 4.
    if (index == V::kPitchModSensitivity)
        return raw & 0x07;
    // Operator blocks start at multiples of 21, so index % 21 is the offset inside the block; e.g.
    // index 39 is offset 18, coarse, and a raw 40 reads as 31.
    const int max = index < V::kPitchEgRates ? kOperatorMax[static_cast<std::size_t> (index % V::kOperatorBytes)]
                                             : globalMax (index);
    return std::min (raw, max);
}

FmVoiceData clampedFmVoice (const FmVoiceData& voice)
{
    FmVoiceData out = voice;
    // Only bytes 0..144 are replaced; from kName on they stay as copied.
    for (int i = 0; i < V::kName; ++i)
        out[static_cast<std::size_t> (i)] = static_cast<std::uint8_t> (fmVoiceValue (voice, i));
    return out;
}
} // namespace velmora
