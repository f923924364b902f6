#pragma once

#include "engine/dsp/Filters.h"
#include "engine/models/ModelEngine.h"
#include "engine/models/PluckString.h"

#include <array>
#include <cstdint>

namespace velmora
{
/** One string with its exciter: a burst of low-passed noise one period long. */
class PluckVoice
{
public:
    void init (EngineArena& arena) noexcept;
    // Silences the string and any burst still running.
    void reset() noexcept;
    /** Adds the string to out; excitation is scratch space of size samples. */
    void render (bool trigger, float accent, float f0, float structure, float brightness, float damping, float* excitation,
                 float* out, std::size_t size) noexcept;

private:
    Svf exciter;
    PluckString string;
    std::uint64_t burstRemaining = 0;
};

/** Model "Pluck": three strings played in turn, so a new note starts on a fresh string while the
    previous two ring on at their own pitch. HARMONICS goes from a string against a curved bridge
    (0) through a plain string (about 0.25) to a stiff, dispersive one (1); TIMBRE brightens the
    pluck, MORPH lengthens the decay up to a string that sustains. */
class PluckEngine final : public ModelEngine
{
public:
    static constexpr int kVoices = 3;
    static constexpr int kHistory = 16;

    void init (EngineArena& arena) override;
    void reset() override;
    void loadUserData (const std::uint8_t* data) override { noOp (data); }
    void render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped) override;

private:
    float* scratch = nullptr; // kEngineBlockSize, from the arena
    std::array<PluckVoice, kVoices> voices;
    std::array<float, kVoices> frequencies { 0.01f, 0.01f, 0.01f };
    float* history = nullptr; // kHistory note frequencies, one per block, from the arena
    int historyIndex = 0;
    int active = 2;
    bool ready = false;
};
} // namespace velmora
