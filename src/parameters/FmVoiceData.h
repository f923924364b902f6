#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora
{
// One six-operator FM voice: bytes 0..154 are the published single-voice parameter block as it
// came (operator 6 first, 21 bytes per operator), 155..164 a printable copy of the ten name
// characters and 165 a terminating zero. The bytes are kept exactly as loaded so that saving
// round-trips; anything that uses a byte as a value or table index reads it through
// fmVoiceValue.
struct FmVoiceData
{
    static constexpr int kSize = 166;
    static constexpr int kParameterBytes = 155;
    static constexpr int kOperatorBytes = 21;
    static constexpr int kOperators = 6;

    // Offsets of the global fields.
    static constexpr int kPitchEgRates = 126;
    static constexpr int kPitchEgLevels = 130;
    static constexpr int kAlgorithm = 134;
    static constexpr int kFeedback = 135;
    static constexpr int kOscillatorKeySync = 136;
    static constexpr int kLfoSpeed = 137;
    static constexpr int kLfoDelay = 138;
    static constexpr int kLfoPitchDepth = 139;
    static constexpr int kLfoAmpDepth = 140;
    static constexpr int kLfoKeySync = 141;
    static constexpr int kLfoWave = 142;
    static constexpr int kPitchModSensitivity = 143;
    static constexpr int kTranspose = 144;
    static constexpr int kName = 145;
    static constexpr int kDisplayName = 155;
    static constexpr int kNameLength = 10;

    // Offsets inside one operator block.
    static constexpr int kOpEgRates = 0;
    static constexpr int kOpEgLevels = 4;
    static constexpr int kOpBreakPoint = 8;
    static constexpr int kOpLeftDepth = 9;
    static constexpr int kOpRightDepth = 10;
    static constexpr int kOpLeftCurve = 11;
    static constexpr int kOpRightCurve = 12;
    static constexpr int kOpRateScaling = 13;
    static constexpr int kOpAmpModSensitivity = 14;
    static constexpr int kOpKeyVelocity = 15;
    static constexpr int kOpOutputLevel = 16;
    static constexpr int kOpMode = 17;
    static constexpr int kOpCoarse = 18;
    static constexpr int kOpFine = 19;
    static constexpr int kOpDetune = 20;

    // Byte offset of operator block n, 0 = OP1 (stored last).
    static constexpr int operatorOffset (int op) { return (kOperators - 1 - op) * kOperatorBytes; }

    std::uint8_t& operator[] (std::size_t i) { return bytes[i]; }
    std::uint8_t operator[] (std::size_t i) const { return bytes[i]; }
    bool operator== (const FmVoiceData&) const = default;

    std::array<std::uint8_t, kSize> bytes{};
};

// Offsets in one 128-byte packed bank voice: 17 bytes per operator, operator 6 first, then the
// voice-wide fields.
struct PackedFmVoice
{
    static constexpr int kOperatorBytes = 17;
    static constexpr int kPitchEg = 102;
    static constexpr int kAlgorithm = 110;
    static constexpr int kFeedbackSync = 111;
    static constexpr int kLfo = 112;
    static constexpr int kLfoSyncWavePms = 116;
    static constexpr int kTranspose = 117;
    static constexpr int kName = 118;
};

// Sizes of the SysEx data and of the packed bank the synthesizer takes.
static constexpr int kFmBankVoices = 32;
static constexpr int kPackedFmVoiceBytes = 128;
static constexpr int kPackedFmBankBytes = kFmBankVoices * kPackedFmVoiceBytes;
static constexpr std::size_t kFmBankSysexBytes = 4104;
static constexpr std::size_t kFmVoiceSysexBytes = 163;
static constexpr int kFmSysexHeaderBytes = 6;

// Fills voice with the INIT voice and returns it.
FmVoiceData* makeInitFmVoice (FmVoiceData& voice);

// Only the size and the six header bytes are examined: real files often carry a wrong checksum,
// another channel or trailing bytes.
bool isSixOpBankSysex (const std::uint8_t* data, std::size_t size);
bool isSixOpVoiceSysex (const std::uint8_t* data, std::size_t size);

// One 128-byte packed bank voice to a voice record; every field keeps only its own bits.
FmVoiceData* unpackSixOpVoice (FmVoiceData& out, const std::uint8_t* packed);
// The inverse: each field masked to its bit width and shifted into place.
void packSixOpVoice (const FmVoiceData& voice, std::uint8_t* packed);

// A 155-byte parameter block, copied unchanged, with the display name and terminator built.
FmVoiceData* voiceFromParameterBlock (FmVoiceData& out, const std::uint8_t* block);
// A single-voice message (checked by isSixOpVoiceSysex) from its first byte.
FmVoiceData* voiceFromSysex (FmVoiceData& out, const std::uint8_t* sysex);

// Packs voices 0..count-1 of bank, then INIT voices up to 32, into a 4096-byte packed bank.
void packFmBank (const FmVoiceData* bank, int count, std::uint8_t* packed);

// The value of byte index (0..154) as the engine and the editor must use it: clamped to the
// field's range (pitch-modulation sensitivity masked to 3 bits), so a hand-made or damaged voice
// can never index past a table. Name bytes are returned as they are.
int fmVoiceValue (const FmVoiceData& voice, int index);
// A copy with every parameter byte replaced by fmVoiceValue; the name bytes stay.
FmVoiceData clampedFmVoice (const FmVoiceData& voice);
} // namespace velmora
