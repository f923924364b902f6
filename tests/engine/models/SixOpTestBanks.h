#pragma once

// Small FM banks for the six-op model's tests, built as voice records and packed as the processor
// packs them, and a note played through the voice at 48 kHz.
#include "engine/models/MacroOscillatorVoice.h"
#include "parameters/FmVoiceData.h"
#include "support/VoiceTestKit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace velmora::sixop
{
using test::Signal;
using test::VoiceEvent;
using test::VoiceScript;
using V = FmVoiceData;
using Bank = std::array<std::uint8_t, kPackedFmBankBytes>;

constexpr double kRate = 48000.0;
constexpr double kRateCorrection = 48000.0 / 47872.34;

inline std::uint8_t& opByte (FmVoiceData& voice, int op, int field) { return voice[(std::size_t) (V::operatorOffset (op - 1) + field)]; }

// Algorithm 32 with every operator silent: each test turns on what it listens to. Envelopes jump
// to full level and hold; nothing follows velocity, key position or the LFO.
inline FmVoiceData silentVoice()
{
    FmVoiceData voice;
    makeInitFmVoice (voice);
    for (int op = 1; op <= 6; ++op)
    {
        const std::uint8_t block[V::kOperatorBytes] = { 99, 99, 99, 99, 99, 99, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 7 };
        std::copy (std::begin (block), std::end (block), voice.bytes.begin() + V::operatorOffset (op - 1));
    }
    voice[V::kAlgorithm] = 31;
    voice[V::kFeedback] = 0;
    voice[V::kLfoPitchDepth] = voice[V::kLfoAmpDepth] = 0;
    return voice;
}

inline FmVoiceData loneCarrier (int level = 99)
{
    auto voice = silentVoice();
    opByte (voice, 1, V::kOpOutputLevel) = (std::uint8_t) level;
    return voice;
}

inline Bank bankOf (const std::vector<FmVoiceData>& voices)
{
    Bank bank {};
    packFmBank (voices.data(), (int) voices.size(), bank.data());
    return bank;
}

struct Play
{
    float note = 60.0f;
    int samples = 24000;
    float harmonics = 0.0f;
    float timbre = 0.5f;
    float morph = 0.5f;
    float accent = 0.8f;
    int noteOffAt = -1;
};

inline Signal play (const Bank& bank, const Play& p)
{
    VoiceScript script;
    script.controls = { kSixOpModel, p.harmonics, p.timbre, p.morph, p.note };
    script.samples = p.samples;
    script.fmBank = bank.data();
    script.events = { { 0, VoiceEvent::Type::noteOn, (int) p.note, p.accent } };
    if (p.noteOffAt >= 0)
        script.events.push_back ({ p.noteOffAt, VoiceEvent::Type::noteOff });
    return test::renderVoice (script);
}

inline Signal tail (const Signal& s, int from) { return Signal (s.begin() + from, s.end()); }

inline double noteHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0) * kRateCorrection; }


// Algorithm 1 with operator 2 (ratio 1.41) modulating operator 1 (ratio 1).
inline FmVoiceData modulatedPair (int modulatorLevel)
{
    auto voice = loneCarrier (80);
    voice[V::kAlgorithm] = 0;
    opByte (voice, 2, V::kOpOutputLevel) = (std::uint8_t) modulatorLevel;
    opByte (voice, 2, V::kOpFine) = 41;
    return voice;
}

// The harmonics value in the middle of bank voice i's step.
inline float harmonicsFor (int voice) { return ((float) voice + 0.5f) / 32.64f; }
} // namespace velmora::sixop
