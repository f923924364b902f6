#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>

namespace velmora
{
/** Working memory of one model engine: a block of the voice's arena handed out front to back.
    The voice gives every engine a fresh record over its own block at each prepare, so an engine
    carves the same memory again every time it is initialised. */
struct EngineArena
{
    std::uint8_t* next = nullptr; // first free byte
    std::uint8_t* base = nullptr; // start of the block
    std::size_t free = 0;         // bytes left
    std::size_t size = 0;         // size of the block

    /** n bytes starting at the next free byte moved up to the alignment, or null (leaving the
        record as it was) when the block has too little left. Byte requests follow each other with
        no gap. */
    void* allocateBytes (std::size_t n, std::size_t alignment = 1) noexcept
    {
        if (next == nullptr || alignment == 0)
            return nullptr;
        const auto address = reinterpret_cast<std::uintptr_t> (next);
        const std::size_t padding = (alignment - address % alignment) % alignment;
        if (padding > free || n > free - padding)
            return nullptr;
        std::uint8_t* start = next + padding;
        next = start + n;
        free -= padding + n;
        return start;
    }

    /** count value-initialised objects of T, aligned for T, or null. The objects' lifetimes start
        here; they are never destroyed, so T must not need it. */
    template <typename T>
    T* allocate (std::size_t count) noexcept
    {
        static_assert (std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
        if (count > std::numeric_limits<std::size_t>::max() / sizeof (T))
            return nullptr;
        auto* memory = static_cast<std::uint8_t*> (allocateBytes (count * sizeof (T), alignof (T)));
        if (memory == nullptr)
            return nullptr;
        T* first = nullptr;
        for (std::size_t i = 0; i < count; ++i)
        {
            T* object = ::new (static_cast<void*> (memory + i * sizeof (T))) T();
            if (i == 0)
                first = object;
        }
        return count > 0 ? first : reinterpret_cast<T*> (memory);
    }
};

// Trigger word bits, as the voice builds them for each block.
inline constexpr std::int32_t kTriggerNoteStarted = 1; // a note started since the previous block
inline constexpr std::int32_t kTriggerUngated = 2;     // a non-percussive model: it gets no gate
inline constexpr std::int32_t kTriggerGateHeld = 4;    // the gate is held

/** What an engine gets for one block; the voice has clamped every value and removed NaN. */
struct ModelParams
{
    std::int32_t trigger = kTriggerUngated;
    float note = 60.0f;     // MIDI semitones, 0..127, the voice's per-model offset already added
    float timbre = 0.5f;    // 0..1
    float morph = 0.5f;     // 0..1
    float harmonics = 0.5f; // 0..1
    float accent = 0.8f;    // 0..1, strength of the last note-on
};

/** The contract between the macro-oscillator voice and its model engines. Engines are members of
    the voice and destroyed with it, never through this base. The voice calls init at every prepare
    (then loadUserData and reset), reset again whenever it switches to the engine's model, and
    render once per block of kEngineBlockSize samples at 48 kHz while the model is selected. */
class ModelEngine
{
public:
    static constexpr std::size_t kArenaBytes = 32768;

    virtual void init (EngineArena& arena) = 0;
    virtual void reset() = 0;
    virtual void loadUserData (const std::uint8_t* data) = 0;
    // Writes size samples to out; aux is scratch space the voice never reads.
    virtual void render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* alreadyEnveloped) = 0;

    // The shared body of every slot an engine has nothing to do in.
    template <typename... Ignored>
    static void noOp (Ignored&&...) noexcept
    {
    }

protected:
    ModelEngine() = default;
    ~ModelEngine() = default;
    ModelEngine (const ModelEngine&) = default;
    ModelEngine& operator= (const ModelEngine&) = default;
};

inline constexpr std::size_t kEngineBlockSize = 24;
} // namespace velmora
