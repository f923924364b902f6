#pragma once

#include <cstdint>
#include <memory>

namespace velmora
{
// The per-string voice of the "SUPER" engine. Its state lives in an implementation record; the
// FM bank reaches it from the message thread through two bank slots.
class MacroOscillatorVoice
{
public:
    MacroOscillatorVoice();
    ~MacroOscillatorVoice();
    MacroOscillatorVoice (const MacroOscillatorVoice&) = delete;
    MacroOscillatorVoice& operator= (const MacroOscillatorVoice&) = delete;

    // Sizes the voice for the caller's rate (48000 when 1 or less); allocates its work memory.
    void prepare (double sampleRate);
    // Audio thread: lowers the gate.
    void noteOff();
    // Message thread: takes a copy of a packed 4096-byte bank of 32 voices; the audio side picks
    // it up without a lock.
    void loadFmBank (const std::uint8_t* bank);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace velmora
