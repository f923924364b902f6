// The FM bank hand-off under load: the message thread loads banks while the audio thread renders
// the six-op model and unpacks whatever arrives.
#include "engine/models/MacroOscillatorVoice.h"
#include "engine/models/SixOpFmEngine.h"
#include "parameters/FmVoiceData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace velmora
{
namespace
{
using V = FmVoiceData;

// The serial number of a load, written into fields of every voice of its bank.
std::array<std::uint8_t, kPackedFmBankBytes> bankWithSerial (int serial)
{
    // Every voice of the bank carries the same serial, so a bank that mixes two loads shows up as
    // voices that disagree when loadUserData checks them.
    std::vector<FmVoiceData> voices (kFmBankVoices);
    for (auto& voice : voices)
    {
        makeInitFmVoice (voice);
        // The serial is split into two fields of 7 bits each, so serials up to 16383 survive
        // packing; the 400 loads here stay well below that.
        voice[V::kName] = (std::uint8_t) (serial & 0x7F);
        voice[V::kName + 1] = (std::uint8_t) ((serial >> 7) & 0x7F);
        // Two more fields far from the name carry serial % 100 and (serial * 7) % 100, so a bank
        // torn between two loads also shows in bytes other than the name.
        voice[V::kLfoSpeed] = (std::uint8_t) (serial % 100);
        voice[(std::size_t) (V::operatorOffset (0) + V::kOpFine)] = (std::uint8_t) ((serial * 7) % 100);
    }
    std::array<std::uint8_t, kPackedFmBankBytes> bank {};
    packFmBank (voices.data(), kFmBankVoices, bank.data());
    return bank;
}

int serialOf (const SixOpPatch& patch)
{
    // Reassembles the two 7-bit halves: serial 300 is stored as 44 and 2, and 44 | (2 << 7) is
    // 300.
    return patch.bytes[FmVoiceData::kName] | (patch.bytes[FmVoiceData::kName + 1] << 7);
}

// The real engine, checking each bank right after it unpacked it.
class CheckingEngine final : public ModelEngine
{
public:
    void init (EngineArena& arena) override { engine.init (arena); }
    void reset() override { engine.reset(); }
    void render (const ModelParams& params, float* out, float* aux, std::size_t size, bool* enveloped) override
    {
        engine.render (params, out, aux, size, enveloped);
    }
    void loadUserData (const std::uint8_t* bank) override
    {
        engine.loadUserData (bank);
        const auto* patches = engine.patchesForTesting();
        // Patch 0's serial is the reference that every other patch of the same unpack must match.
        const int serial = serialOf (patches[0]);
        bool whole = true;
        for (int i = 0; i < kFmBankVoices; ++i)
        {
            const auto& p = patches[i];
            whole = whole && serialOf (p) == serial && p.bytes[FmVoiceData::kLfoSpeed] == serial % 100
                    && p.bytes[5 * FmVoiceData::kOperatorBytes + FmVoiceData::kOpFine] == (serial * 7) % 100;
        }
        if (! whole)
            ++tornBanks;
        // The counters are plain ints; the test thread reads them only after the message thread
        // has been joined and the last render has returned.
        if (serial < lastSerial)
            ++olderBanks;
        lastSerial = serial;
        ++unpacked;
    }

    SixOpFmEngine engine;
    int unpacked = 0;
    int tornBanks = 0;
    int olderBanks = 0;
    int lastSerial = 0;
};

TEST (FmBankSlotsStress, EveryUnpackedBankComesFromOneLoad)
{
    MacroOscillatorVoice voice;
    CheckingEngine checking;
    voice.setEngineForTesting (kSixOpModel, &checking);
    // The first load uses serial 0, which equals lastSerial's starting value, so unpacking it does
    // not count as an older bank.
    voice.loadFmBank (bankWithSerial (0).data());
    voice.prepare (48000.0);

    constexpr int kLoads = 400;
    // All banks are built before the thread starts, so during the race the message thread does
    // nothing but call loadFmBank.
    std::vector<std::array<std::uint8_t, kPackedFmBankBytes>> banks;
    for (int serial = 1; serial <= kLoads; ++serial)
        banks.push_back (bankWithSerial (serial));

    std::atomic<bool> loading { true };
    std::thread messageThread ([&] {
        for (const auto& bank : banks)
            voice.loadFmBank (bank.data());
        loading = false;
    });

    juce::ScopedNoDenormals noDenormals;
    std::array<float, 64> out {};
    int blocks = 0;
    // Rendering goes on until every load has been issued, and for at least 100 blocks, so the
    // audio side keeps taking pending banks while loads arrive.
    while (loading.load() || blocks < 100)
    {
        // A fresh note-on every 8 blocks, cycling over 24 pitches, with HARMONICS stepping through
        // 32 values, keeps the engine rendering new material while banks change under it.
        if (blocks % 8 == 0)
            voice.noteOn (48 + blocks % 24, 0.8f);
        voice.render (out.data(), (int) out.size(), kSixOpModel, (float) (blocks % 32) / 32.0f, 0.5f, 0.5f, 48.0f);
        ++blocks;
    }
    messageThread.join();
    // One render after the join takes whatever the final load left pending, so lastSerial can
    // reach kLoads.
    voice.render (out.data(), (int) out.size(), kSixOpModel, 0.5f, 0.5f, 0.5f, 48.0f);

    EXPECT_EQ (checking.tornBanks, 0);
    EXPECT_EQ (checking.olderBanks, 0) << "a bank taken later is never an older one";
    EXPECT_EQ (checking.lastSerial, kLoads) << "the newest bank wins";
    EXPECT_GT (checking.unpacked, 1);
}
} // namespace
} // namespace velmora
