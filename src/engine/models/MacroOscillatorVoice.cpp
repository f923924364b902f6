#include "engine/models/MacroOscillatorVoice.h"

#include "engine/dsp/Interpolation.h"
#include "engine/models/AdditiveEngine.h"
#include "engine/models/AirEngine.h"
#include "engine/models/AnalogEngine.h"
#include "engine/models/AnalogLpEngine.h"
#include "engine/models/BarEngine.h"
#include "engine/models/ChipEngine.h"
#include "engine/models/FmBankSlots.h"
#include "engine/models/GrainEngine.h"
#include "engine/models/ModelEngine.h"
#include "engine/models/ModelInfo.h"
#include "engine/models/ParticlesEngine.h"
#include "engine/models/PhaseEngine.h"
#include "engine/models/PluckEngine.h"
#include "engine/models/ResonatorPart.h"
#include "engine/models/ShaperEngine.h"
#include "engine/models/SixOpFmEngine.h"
#include "engine/models/StringsEngine.h"
#include "engine/models/SwarmEngine.h"
#include "engine/models/TableEngine.h"
#include "engine/models/TerrainEngine.h"
#include "engine/models/TwoOpFmEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora
{
namespace
{
float finiteOr (float value, float fallback, float low, float high)
{
    return std::isfinite (value) ? std::clamp (value, low, high) : fallback;
}

// A resonator control limited to 0..1; NaN takes the value the resonator has when off.
float resonatorControl (float value, float fallback)
{
    return value != value ? fallback : std::clamp (value, 0.0f, 1.0f);
}

// Far above anything a string plays, and low enough that no loop term of the resonator can grow
// out of range.
constexpr float kResonatorInputLimit = 64.0f;
} // namespace

struct MacroOscillatorVoice::Impl
{
    static constexpr std::size_t kArenaBytesPerModel = ModelEngine::kArenaBytes;
    static constexpr std::size_t kResonatorMemory = 32768;
    static constexpr double kEngineRate = 48000.0;
    static constexpr int kRingSize = 512;
    static constexpr int kRingMask = kRingSize - 1;
    // The cubic reads one sample behind and two ahead of the read index.
    static constexpr int kLookAhead = 4;
    static constexpr int kRingMirror = kLookAhead - 1;
    // The resampler's stretch, and the largest step (engine samples per sample) it is used for.
    static constexpr int kStretch = 64;
    static constexpr float kStretchStepLimit = 4.0f;
    static_assert (kStretch * kStretchStepLimit + 2 * kEngineBlockSize + kLookAhead < kRingSize);
    static constexpr int kInsertLatency = 64;
    static constexpr int kMaxInsertFill = kRingSize - 8;
    static constexpr float kLowestResonatorNote = -47.0f;
    static constexpr float kHighestResonatorNote = 172.0f;

    Impl()
    {
        ModelEngine* builtIn[kVoiceModelCount] = { &analog, &analogLp, &shaper, &phase, &twoOpFm, &grain,
                                                   &additive, &table, &terrain, &strings, &chip, &swarm,
                                                   &air, &particles, &pluck, &bar, &sixOp };
        std::copy (std::begin (builtIn), std::end (builtIn), builtInEngines.begin());
        engines = builtInEngines;
    }

    void prepare (double sampleRate)
    {
        const double rate = std::isfinite (sampleRate) && sampleRate > 1.0 ? sampleRate : kEngineRate;
        step = static_cast<float> (kEngineRate / rate);
        // Zeroed once, by the system: a fresh block's pages stay untouched until an engine carves
        // its memory (a few kilobytes of its 32768), where writing all of it cost a page fault per
        // page, which on a virtual machine made a first prepare take most of a second. A later
        // prepare keeps the contents: every engine value-initialises what it carves again.
        if (arena == nullptr)
            arena.reset (static_cast<std::uint8_t*> (std::calloc (kVoiceModelCount * kArenaBytesPerModel, 1)));
        if (arena == nullptr)
            return;
        resonatorMemory.assign (kResonatorMemory, 0);
        resonatorPart.init (resonatorMemory.data());
        resonatorPart.setVoiceCount (1);
        resonatorPart.markForReconfiguration();
        resonatorPart.setModel (kResonatorModal);

        for (int m = 0; m < kVoiceModelCount; ++m)
        {
            std::uint8_t* block = arena.get() + static_cast<std::size_t> (m) * kArenaBytesPerModel;
            EngineArena record { block, block, kArenaBytesPerModel, kArenaBytesPerModel };
            engines[m]->init (record);
            if (m != kSixOpModel)
                engines[m]->loadUserData (nullptr);
            engines[m]->reset();
        }
        // The flag is taken before the bank is read: a bank landing in between stays pending and
        // reaches the engine at the first render.
        if (fmBank.hasBank())
        {
            fmBank.takePending();
            engines[kSixOpModel]->loadUserData (fmBank.current().data());
        }
        reset();
    }

    void reset()
    {
        ring.fill (0.0f);
        currentModel = -1;
        writeIndex = readIndex = ringFill = 0;
        fraction = 0.0f;
        gate = triggerPending = strum = false;

        insertRing.fill (0.0f);
        previousInput = inputPhase = outputFraction = 0.0f;
        inputFill = 0;
        // The insert starts 64 engine samples behind its input.
        insertWrite = kInsertLatency;
        insertRead = 0;
        insertFill = kInsertLatency;
    }

    void processResonator (float* io, int count)
    {
        if (arena == nullptr || ! resonator.on || count <= 0)
            return;
        resonatorPart.setModel (kResonatorModelMap[static_cast<std::size_t> (std::clamp (resonator.model, 0, kResonatorSettingModels - 1))]);
        const ResonatorPatch patch { resonatorControl (resonator.structure, kResonatorOff.structure),
                                     resonatorControl (resonator.brightness, kResonatorOff.brightness),
                                     resonatorControl (resonator.damping, kResonatorOff.damping),
                                     resonatorControl (resonator.position, kResonatorOff.position) };
        const float mix = resonatorControl (resonator.mix, kResonatorOff.mix);

        // The resampler's state runs in locals: as members, every store to io could have changed
        // them for all the compiler knew, so each sample went through memory. The block render
        // between reads and writes the insert ring's counters, handed over around it.
        float phaseIn = inputPhase, previous = previousInput, fractionOut = outputFraction;
        int fill = inputFill, read = insertRead, available = insertFill;
        for (int i = 0; i < count; ++i)
        {
            const float dry = io[i];
            // Only the wet path is cleaned: the dry share keeps what the caller passed.
            const float x = std::isfinite (dry) ? std::clamp (dry, -kResonatorInputLimit, kResonatorInputLimit) : 0.0f;
            phaseIn += step;
            while (phaseIn >= 1.0f)
            {
                phaseIn -= 1.0f;
                insertInput[static_cast<std::size_t> (fill++)] = previous + (1.0f - phaseIn) * (x - previous);
                if (fill == static_cast<int> (kEngineBlockSize))
                {
                    fill = 0;
                    insertRead = read;
                    insertFill = available;
                    runResonatorBlock (patch);
                    read = insertRead;
                    available = insertFill;
                }
            }
            previous = x;

            float wet = 0.0f;
            if (available >= kLookAhead)
            {
                wet = interpolateHermite (insertRing[static_cast<std::size_t> ((read - 1) & kRingMask)],
                                          insertRing[static_cast<std::size_t> (read)],
                                          insertRing[static_cast<std::size_t> ((read + 1) & kRingMask)],
                                          insertRing[static_cast<std::size_t> ((read + 2) & kRingMask)], fractionOut);
                fractionOut += step;
                while (fractionOut >= 1.0f)
                {
                    fractionOut -= 1.0f;
                    read = (read + 1) & kRingMask;
                    --available;
                }
            }
            io[i] = wet * mix + dry * (1.0f - mix);
        }
        inputPhase = phaseIn;
        previousInput = previous;
        outputFraction = fractionOut;
        inputFill = fill;
        insertRead = read;
        insertFill = available;
    }

    void runResonatorBlock (const ResonatorPatch& patch)
    {
        ResonatorPerformance performance;
        performance.strum = strum;
        strum = false;
        // The part's pitch tables hold notes -47..172; MIDI notes pass unchanged.
        performance.note = std::isfinite (note) ? std::clamp (note, kLowestResonatorNote, kHighestResonatorNote) : 60.0f;
        resonatorPart.process (performance, patch, insertInput.data(), resonatorMain.data(), resonatorAux.data(), kEngineBlockSize);
        for (std::size_t k = 0; k < kEngineBlockSize; ++k)
        {
            const float v = (resonatorMain[k] + resonatorAux[k]) * 0.5f;
            insertRing[static_cast<std::size_t> (insertWrite)] = std::isfinite (v) ? v : 0.0f;
            insertWrite = (insertWrite + 1) & kRingMask;
        }
        insertFill += static_cast<int> (kEngineBlockSize);
        // A reader that fell behind (the caller's rate below 48 kHz drifting) skips ahead rather
        // than read what is being overwritten.
        if (insertFill > kMaxInsertFill)
        {
            insertFill = kMaxInsertFill;
            insertRead = (insertWrite - kMaxInsertFill) & kRingMask;
        }
    }

    void render (float* out, int count, int model, float newHarmonics, float newTimbre, float newMorph, float newNote)
    {
        if (count <= 0)
            return;
        model = std::clamp (model, 0, kVoiceModelCount - 1);
        if (arena == nullptr || (model == kSixOpModel && ! fmBank.hasBank()))
        {
            std::fill_n (out, count, 0.0f);
            return;
        }
        if (const auto* bank = fmBank.takePending())
            engines[kSixOpModel]->loadUserData (bank->data());
        if (model != currentModel)
        {
            currentModel = model;
            engines[model]->reset();
        }
        note = newNote + kModelNoteOffsets[static_cast<std::size_t> (model)];
        harmonics = newHarmonics;
        timbre = newTimbre;
        morph = newMorph;

        // A stretch at a time: its read positions first, sample by sample, rendering engine blocks
        // as the reads reach them; then its cubic reads four to a register. A stretch moves at most
        // kStretch x kStretchStepLimit entries through the ring, far fewer than it holds, so no entry
        // a stretch reads is overwritten before it is read.
        const int stretch = step <= kStretchStepLimit ? kStretch : 1;
        std::array<int, kStretch> at;
        alignas (16) std::array<float, kStretch> phase;
        // The read position in locals: as members, each sample waited on their trip through
        // memory. The engine blocks add to the ring's fill, so it goes back before each.
        float readFraction = fraction;
        int read = readIndex, fill = ringFill;
        for (int done = 0; done < count;)
        {
            const int n = std::min (count - done, stretch);
            for (int i = 0; i < n; ++i)
            {
                if (fill < kLookAhead)
                {
                    ringFill = fill;
                    while (ringFill < kLookAhead)
                        renderBlock();
                    fill = ringFill;
                }
                at[(std::size_t) i] = read;
                phase[(std::size_t) i] = readFraction;
                readFraction += step;
                while (readFraction >= 1.0f)
                {
                    readFraction -= 1.0f;
                    read = (read + 1) & kRingMask;
                    --fill;
                }
            }
            const auto tap = [this, &at] (int i, int offset) {
                return ring[static_cast<std::size_t> ((at[(std::size_t) i] + offset) & kRingMask)];
            };
            // Each sample's four neighbours in one load (the ring's start repeats past its end, so
            // they never wrap), four samples' loads turned over into the four taps' registers.
            const auto taps = [this, &at] (int i) {
                return load4 (ring.data() + ((at[(std::size_t) i] - 1) & kRingMask));
            };
            int i = 0;
            for (; i + 4 <= n; i += 4)
            {
                Float4 xm1 = taps (i), x0 = taps (i + 1), x1 = taps (i + 2), x2 = taps (i + 3);
                transpose4 (xm1, x0, x1, x2);
                store4 (interpolateHermite (xm1, x0, x1, x2, load4 (phase.data() + i)), out + done + i);
            }
            for (; i < n; ++i)
                out[done + i] = interpolateHermite (tap (i, -1), tap (i, 0), tap (i, 1), tap (i, 2), phase[(std::size_t) i]);
            done += n;
        }
        fraction = readFraction;
        readIndex = read;
        ringFill = fill;
    }

    void renderBlock()
    {
        ModelParams params;
        params.note = finiteOr (note, 60.0f, 0.0f, 127.0f);
        params.timbre = finiteOr (timbre, 0.5f, 0.0f, 1.0f);
        params.morph = finiteOr (morph, 0.5f, 0.0f, 1.0f);
        params.harmonics = finiteOr (harmonics, 0.5f, 0.0f, 1.0f);
        params.accent = finiteOr (accent, 0.5f, 0.0f, 1.0f);
        const auto& info = kModelTable[static_cast<std::size_t> (currentModel)];
        if (info.percussive)
            params.trigger = (gate ? kTriggerGateHeld : 0) | (triggerPending ? kTriggerNoteStarted : 0);
        else
            params.trigger = kTriggerUngated;
        triggerPending = false;

        bool enveloped = false;
        engines[currentModel]->render (params, engineOut.data(), engineAux.data(), kEngineBlockSize, &enveloped);

        for (const float sample : engineOut)
        {
            const float v = info.gain * sample;
            ring[static_cast<std::size_t> (writeIndex)] = std::isfinite (v) ? v : 0.0f;
            writeIndex = (writeIndex + 1) & kRingMask;
        }
        std::copy_n (ring.begin(), kRingMirror, ring.begin() + kRingSize);
        ringFill += static_cast<int> (kEngineBlockSize);
    }

    void setEngine (int model, ModelEngine* engine)
    {
        if (model < 0 || model >= kVoiceModelCount)
            return;
        engines[model] = engine != nullptr ? engine : builtInEngines[model];
    }

    // The engines, in model order.
    AnalogEngine analog;
    AnalogLpEngine analogLp;
    ShaperEngine shaper;
    PhaseEngine phase;
    TwoOpFmEngine twoOpFm;
    GrainEngine grain;
    AdditiveEngine additive;
    TableEngine table;
    TerrainEngine terrain;
    StringsEngine strings;
    ChipEngine chip;
    SwarmEngine swarm;
    AirEngine air;
    ParticlesEngine particles;
    PluckEngine pluck;
    BarEngine bar;
    SixOpFmEngine sixOp;

    FmBankSlots fmBank;
    std::array<ModelEngine*, kVoiceModelCount> builtInEngines {};
    std::array<ModelEngine*, kVoiceModelCount> engines {};
    struct Free
    {
        void operator() (std::uint8_t* p) const noexcept { std::free (p); }
    };
    std::unique_ptr<std::uint8_t[], Free> arena;
    std::array<float, kEngineBlockSize> engineOut {};
    std::array<float, kEngineBlockSize> engineAux {};
    std::array<float, kEngineBlockSize> resonatorMain {};
    std::array<float, kEngineBlockSize> resonatorAux {};
    ResonatorPart resonatorPart;
    std::vector<std::int16_t> resonatorMemory;
    ResonatorSettings resonator = kResonatorOff;
    bool strum = false;

    // The ring, its first entries repeated after its end for reads of four neighbours.
    std::array<float, kRingSize + kRingMirror> ring {};
    int writeIndex = 0;
    int readIndex = 0;
    int ringFill = 0;
    int currentModel = -1;
    float fraction = 0.0f;
    float step = 1.0f;

    std::array<float, kEngineBlockSize> insertInput {};
    std::array<float, kRingSize> insertRing {};
    float previousInput = 0.0f;
    float inputPhase = 0.0f;
    float outputFraction = 0.0f;
    int inputFill = 0;
    int insertWrite = kInsertLatency;
    int insertRead = 0;
    int insertFill = kInsertLatency;

    float note = 48.0f;
    float harmonics = 0.5f;
    float timbre = 0.5f;
    float morph = 0.5f;
    float accent = 0.8f;
    bool gate = false;
    bool triggerPending = false;
};

MacroOscillatorVoice::MacroOscillatorVoice() : impl (std::make_unique<Impl>())
{
}

MacroOscillatorVoice::~MacroOscillatorVoice() = default;

void MacroOscillatorVoice::prepare (double sampleRate) { impl->prepare (sampleRate); }

void MacroOscillatorVoice::reset() { impl->reset(); }

void MacroOscillatorVoice::render (float* out, int count, int model, float harmonics, float timbre, float morph, float note)
{
    impl->render (out, count, model, harmonics, timbre, morph, note);
}

void MacroOscillatorVoice::processResonator (float* io, int count) { impl->processResonator (io, count); }

void MacroOscillatorVoice::noteOn (int note, float accent)
{
    impl->note = static_cast<float> (note);
    impl->accent = accent;
    impl->triggerPending = true;
    impl->strum = true;
    impl->gate = true;
}

void MacroOscillatorVoice::noteOff() { impl->gate = false; }

void MacroOscillatorVoice::setResonator (const ResonatorSettings& settings) { impl->resonator = settings; }

void MacroOscillatorVoice::loadFmBank (const std::uint8_t* bank) { impl->fmBank.load (bank); }

const ResonatorPart& MacroOscillatorVoice::resonatorForTesting() const { return impl->resonatorPart; }

void MacroOscillatorVoice::setEngineForTesting (int model, ModelEngine* engine) { impl->setEngine (model, engine); }
} // namespace velmora
