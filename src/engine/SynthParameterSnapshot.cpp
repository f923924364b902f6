/*
 * Turns the cached parameters into one SoundPatch per sub-block. A Reader bound to the sub-block's
 * modulation state performs every read, so all values see the same route amounts; each is then
 * converted to engine units and clamped. readSynthParams walks the patch section by section, hands
 * the two LFOs to readLfoSettings and the FM voice to readFmVoice, which copies the shared voice
 * into workingVoice before overriding it. out.fmVoice is left pointing at workingVoice, so that
 * buffer must stay alive as long as the patch is used.
 */
#include "engine/SynthParameterSnapshot.h"

#include "engine/ModulationSources.h"
#include "engine/dsp/Nearest.h"

#include <algorithm>

namespace velmora
{
namespace
{
using Parameter = ParameterCache::Parameter;

// Reads of one sub-block: every read sees the same route amounts.
struct Reader
{
    // Held by reference, so the state must outlive the Reader; here the Reader is a local of one
    // readSynthParams call.
    const ModulationState& modulation;

    float plain (const Parameter& p) const noexcept { return p.plain(); }
    // Rounds the plain value to an integer before the caller clamps it into the choice's range.
    int choice (const Parameter& p) const noexcept { return nearest (p.plain()); }
    // A switch reads as on only strictly above 0.5, so exactly 0.5 is off.
    bool on (const Parameter& p) const noexcept { return p.plain() > 0.5f; }
    float modulated (const Parameter& p) const noexcept
    {
        // A parameter with no raw handle reads as 0, not as its plain value; otherwise the
        // modulation state applies its routes to the plain value.
        return p.raw != nullptr ? modulation.modulatedFrom (p.raw, p.plain()) : 0.0f;
    }
    // Percent to fraction: a modulated 75 becomes 0.75.
    float fraction (const Parameter& p) const noexcept { return modulated (p) * 0.01f; }
};

void readLfoSettings (const Reader& r, const Parameter& sync, const Parameter& rate, const Parameter& shape, double bpm,
              float& outRate, std::uint8_t& outShape) noexcept
{
    // A negative sync choice is treated as 0 before syncedRate combines it with the rate and bpm.
    outRate = syncedRate (std::max (0, r.choice (sync)), r.plain (rate), bpm);
    outShape = static_cast<std::uint8_t> (std::clamp (r.choice (shape), 0, 4));
}

void readFmVoice (const Reader& r, const ParameterCache& c, const FmVoiceSlots& slots, FmVoiceData& voice) noexcept
{
    // A failed copy leaves the previous working voice, which is whole; the overrides below are
    // absolute, so applying them again is harmless.
    slots.copyCurrent (voice);
    // The choice counts algorithms from 1 and the voice byte from 0: choice 1 gives 0, and choice
    // 32 gives 31.
    voice[FmVoiceData::kAlgorithm] = static_cast<std::uint8_t> (std::clamp (r.choice (c.dxAlgo) - 1, 0, 31));
    voice[FmVoiceData::kFeedback] = static_cast<std::uint8_t> (std::clamp (nearest (r.modulated (c.dxFb)), 0, 7));
    const Parameter* levels[FmVoiceData::kOperators] = {&c.dxOp1, &c.dxOp2, &c.dxOp3, &c.dxOp4, &c.dxOp5, &c.dxOp6};
    for (int op = 0; op < FmVoiceData::kOperators; ++op)
    {
        // Each level is modulated, rounded and held in 0..99 before it goes into that operator's
        // output-level byte.
        const int level = std::clamp (nearest (r.modulated (*levels[op])), 0, 99);
        voice[(size_t) (FmVoiceData::operatorOffset (op) + FmVoiceData::kOpOutputLevel)] = static_cast<std::uint8_t> (level);
    }
}
} // namespace

void readSynthParams (const ParameterCache& c, const ModulationState& modulation, const FmVoiceSlots& fmSlots,
                      FmVoiceData& workingVoice, SoundPatch& out, double bpm) noexcept
{
    const Reader r{modulation};

    out.engine = static_cast<std::uint8_t> (std::clamp (r.choice (c.engine), 0, 1));
    out.model = std::clamp (r.choice (c.miModel), 0, 17);
    for (size_t s = 0; s < 6; ++s)
        out.stringModel[s] = std::clamp (r.choice (c.strings[s].miModel) - 1, -1, 17);

    for (size_t s = 0; s < 6; ++s)
    {
        const auto& p = c.strings[s];
        out.stringHarmonics[s] = r.fraction (p.miHarm);
        out.stringTimbre[s] = r.fraction (p.miTimbre);
        out.stringMorph[s] = r.fraction (p.miMorph);
        out.stringLevel[s] = r.fraction (p.oscALevel);
        out.stringPan[s] = r.fraction (p.pan);
        out.stringAttack[s] = r.modulated (p.oscAAttack);
        out.stringDecay[s] = r.modulated (p.oscADecay);
        out.stringSustain[s] = r.fraction (p.oscASustain);
        out.stringRelease[s] = r.modulated (p.oscARelease);
    }

    out.harmonics = r.fraction (c.miHarm);
    out.timbre = r.fraction (c.miTimbre);
    out.morph = r.fraction (c.miMorph);
    out.oscALevel = r.fraction (c.oscALevel);
    out.oscAAttack = r.modulated (c.oscAAttack);
    out.oscADecay = r.modulated (c.oscADecay);
    out.oscASustain = r.fraction (c.oscASustain);
    out.oscARelease = r.modulated (c.oscARelease);
    out.oscBAttack = r.modulated (c.oscBAttack);
    out.oscBDecay = r.modulated (c.oscBDecay);
    out.oscBSustain = r.fraction (c.oscBSustain);
    out.oscBRelease = r.modulated (c.oscBRelease);
    out.noiseType = std::clamp (r.choice (c.noiseType), 0, 5);
    // With the noise switch off, the level reads 0 whatever the knob says; the other noise fields
    // are still filled.
    out.noiseLevel = r.on (c.noiseOn) ? r.fraction (c.noiseLevel) : 0.0f;
    out.noiseTone = r.modulated (c.noiseTone);
    out.noiseFocus = r.fraction (c.noiseFocus);
    out.noiseDecay = r.modulated (c.noiseDecay);
    out.subOn = r.on (c.subOn);
    out.subWave = std::clamp (r.choice (c.subWave), 0, 2);
    out.subLevel = r.fraction (c.subLevel);
    out.subPitch = r.modulated (c.subPitch);
    out.subDrive = r.fraction (c.subDrive);
    // The choice is shifted up by one and kept in 1..6, so choice 0 means one string.
    out.subStrings = std::clamp (r.choice (c.subStrings) + 1, 1, 6);

    out.oscBWave = std::clamp (r.choice (c.oscBWave), 0, 5);
    // The choice is centred on 2: choice 0 gives -2 octaves, 2 gives 0, and 4 gives +2.
    out.oscBOctave = std::clamp (r.choice (c.oscBOct) - 2, -2, 2);
    out.oscBSemi = nearest (r.modulated (c.oscBSemi));
    out.oscBFine = r.modulated (c.oscBFine);
    out.oscBLevel = r.fraction (c.oscBLevel);
    out.oscBWidth = r.fraction (c.oscBPw);

    const bool stringSection = r.on (c.resoOn);
    const float body = std::clamp (r.fraction (c.stBody), 0.0f, 1.0f);
    const float fm = std::clamp (r.fraction (c.stFm), 0.0f, 1.0f);
    out.resonatorOn = stringSection;
    // The 0.002 threshold keeps the body off when its amount is effectively zero, even with the
    // section on.
    out.bodyOn = stringSection && body > 0.002f;
    out.bodyModel = std::clamp (r.choice (c.resoModel), 0, 4);
    // The body amount drives three fields linearly: body 0.4 gives structure 0.4, brightness 0.54
    // and damping 0.5.
    out.bodyStructure = 0.2f + 0.5f * body;
    out.bodyBrightness = 0.3f + 0.6f * body;
    out.bodyDamping = 0.7f - 0.5f * body;
    out.bodyPosition = 0.3f;
    out.bodyAmount = body;

    // Only tune and the fm amount come from parameters. Algorithm, shape and ratio are fixed, and
    // drive follows the amount, e.g. fm 0.6 gives drive 0.6.
    out.stringFm.on = stringSection && fm > 0.002f;
    out.stringFm.algorithm = 2;
    out.stringFm.shape = 0;
    out.stringFm.ratio = 1;
    out.stringFm.tune = r.modulated (c.fxWpTune);
    out.stringFm.amount = fm;
    out.stringFm.drive = 0.3f + 0.5f * fm;
    out.stringFm.mix = fm;
    // Strike and chew read 0 whenever the string section is off, even if their knobs are up.
    out.strike = stringSection ? std::clamp (r.fraction (c.stStrike), 0.0f, 1.0f) : 0.0f;
    out.chew = stringSection ? std::clamp (r.fraction (c.stChew), 0.0f, 1.0f) : 0.0f;

    // Fills the caller's buffer, and the patch keeps only a pointer to it, so it must not be
    // reused before the patch is consumed.
    readFmVoice (r, c, fmSlots, workingVoice);
    out.fmVoice = &workingVoice;

    out.dxBright = r.fraction (c.dxBright);
    out.dxLfoDepth = r.fraction (c.dxLfoDepth);
    out.dxEnvScale = r.modulated (c.dxEnvScale);
    out.dxMk1 = r.on (c.dxMk1);

    readLfoSettings (r, c.lfo1Sync, c.lfo1Rate, c.lfo1Shape, bpm, out.lfo1Rate, out.lfo1Shape);
    readLfoSettings (r, c.lfo2Sync, c.lfo2Rate, c.lfo2Shape, bpm, out.lfo2Rate, out.lfo2Shape);
    // The mod envelope times are read unmodulated, unlike the other envelopes.
    out.modEnvAttack = r.plain (c.menvA);
    out.modEnvDecay = r.plain (c.menvD);

    out.grit = r.fraction (c.grit);
    out.filterType = static_cast<std::uint8_t> (std::clamp (r.choice (c.filterType), 0, 3));
    out.highPass = r.fraction (c.hpf);
    out.keyTrack = r.fraction (c.keyTrack);
    out.envVelocity = r.fraction (c.envVel);
    out.filterAttack = r.modulated (c.fAttack);
    out.filterDecay = r.modulated (c.fDecay);
    out.filterSustain = r.fraction (c.fSustain);
    out.filterRelease = r.modulated (c.fRelease);
    out.curve = r.fraction (c.curve);
    out.saturation = r.fraction (c.sat);
    out.glue = r.fraction (c.glue);
    out.dark = r.fraction (c.dark);
    out.spread = r.fraction (c.spread);
    // Passed on as the rounded choice, with no clamp applied here.
    out.attackShape = r.choice (c.attackShape);
    out.cutoff = r.modulated (c.cutoff);
    out.resonance = r.fraction (c.res);
    out.envAmount = r.fraction (c.envAmt);
    out.attack = r.modulated (c.attack);
    out.decay = r.modulated (c.decay);
    out.sustain = r.fraction (c.sustain);
    out.release = r.modulated (c.release);
    out.width = r.fraction (c.width);
    out.level = r.modulated (c.level);
    out.chop = r.fraction (c.chop);
    out.pitch = r.modulated (c.pitch);
    out.drift = r.fraction (c.drift);
}
} // namespace velmora
