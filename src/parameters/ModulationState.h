#pragma once

#include "engine/modules/TideGenerator.h"
#include "parameters/ModRoute.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace velmora
{
// The processor's modulation matrix: the route list the message thread edits, the copy it
// publishes for the audio side, the audio side's working table and the per-source state it
// keeps between blocks, and the live values the GUI reads.
//
// Threads: the editing operations, publishRoutes, writeMods and readMods belong to the message
// thread. takePublishedRoutes, applyRouteAmounts and the source state belong to the audio
// thread. modulatedValue may be called from either.
class ModulationState
{
public:
    struct Lfo
    {
        float phase = 0.0f;
        float heldValue = 0.0f;
        std::uint32_t randomState = 0xbeef1234u;
    };

    struct Envelope
    {
        float level = 0.0f;
        bool attacking = false;
        bool active = false;
    };

    struct AmpEnvelopeFollower
    {
        std::int32_t stage = 0; // 0 off, 1 attack, 2 decay, 3 sustain, 4 release
        float level = 0.0f;
    };

    static constexpr int kTraceRows = 256;
    static constexpr int kTraceStep = 64;

    ModulationState();
    ~ModulationState();
    ModulationState (const ModulationState&) = delete;
    ModulationState& operator= (const ModulationState&) = delete;

    // Message thread --------------------------------------------------------------------------

    // Creates, changes or removes (|depth| < 1e-4) the route of source onto the parameter.
    // Publishes when something changed. A non-finite depth is ignored.
    void setRoute (const juce::String& parameterId, int source, float depth);
    float routeDepth (const juce::String& parameterId, int source) const;
    // liveTotal of the first route on the parameter, -1 when it has none.
    float liveModulation (const juce::String& parameterId) const;
    // Frees every route's slot, zeroes its live values and empties the list (does not publish).
    void clearRoutes();
    void publishRoutes();
    juce::ValueTree writeMods() const;
    void readMods (const juce::ValueTree& tree);

    // Resets the per-source state for a new device rate (48000 when 1 or less).
    void prepare (double newSampleRate);

    // Audio thread ----------------------------------------------------------------------------

    // Takes a newly published route table with a single try of routeLock; keeps the old table
    // when the lock is busy. Returns true when a new table was taken.
    bool takePublishedRoutes() noexcept;
    // From sourceValues: every audio route's amount, and the live values of its slot.
    void applyRouteAmounts() noexcept;

    // Any thread ------------------------------------------------------------------------------

    // The parameter's plain value with the current route amounts applied; the plain value when
    // no route on the audio side targets it. No allocation, no lock.
    float modulatedValue (const std::atomic<float>* rawValue) const noexcept;
    // Audio thread: the same for a plain value the caller has already read and made safe,
    // summed straight from the audio table the audio thread owns.
    float modulatedFrom (const std::atomic<float>* rawValue, float plain) const noexcept;

    // ----------------------------------------------------------------------------------------

    float sourceTrace[kTraceRows][kModulationSourceCount]{};
    std::int32_t traceRows = 0;
    juce::AudioProcessorValueTreeState* parameters = nullptr;
    std::vector<ModRoute> routes;
    bool slotInUse[kMaxModRoutes]{};
    std::int32_t routeVersion = 0;
    ModRoute publishedRoutes[kMaxModRoutes]{};
    std::int32_t publishedCount = 0;
    ModRoute audioRoutes[kMaxModRoutes]{};
    std::int32_t audioCount = 0;
    juce::SpinLock routeLock;
    // Read by the audio side before it tries the lock, so it is atomic.
    std::atomic<bool> routesChanged{false};
    std::atomic<float> liveOwn[kMaxModRoutes]{};
    std::atomic<float> liveTotal[kMaxModRoutes]{};
    Lfo lfo1, lfo2;
    Envelope env1, env2;
    AmpEnvelopeFollower oscAEnv, oscBEnv;
    std::unique_ptr<TideGenerator> tide;
    double tideLastStep = -1.0;
    float diceValue = 0.0f;
    float diceTarget = 0.0f;
    float dicePhase = 0.0f;
    double diceLastStep = -1.0;
    std::uint32_t diceRandom = 0xd1ce0001u;
    float sourceValues[kModulationSourceCount]{};
    // What the editor shows of the sources: copies written once per sub-block.
    std::atomic<float> editorValues[kModulationSourceCount]{};
    std::atomic<float> editorLfoPhase[2]{};
    float sampleRate = 48000.0f;

private:
    // The audio table as other threads see it. The audio thread writes it under a sequence
    // counter after every change, and modulatedValue reads a consistent copy from any thread.
    struct SharedRoute
    {
        std::atomic<const std::atomic<float>*> rawValue{nullptr};
        std::atomic<const juce::RangedAudioParameter*> target{nullptr};
        std::atomic<float> amount{0.0f};
    };

    ModRoute* findRoute (const juce::String& parameterId, int source);
    void appendRoute (juce::RangedAudioParameter& target, std::atomic<float>& rawValue, int source, float depth);
    void freeSlot (std::int32_t slot);
    void shareAudioRoutes() noexcept;

    SharedRoute sharedRoutes[kMaxModRoutes];
    std::atomic<std::int32_t> sharedCount{0};
    std::atomic<std::uint32_t> sharedSequence{0};
};
} // namespace velmora
