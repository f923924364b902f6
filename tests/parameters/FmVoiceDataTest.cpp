/*
 * Tests the six-operator voice and bank helpers. It checks the INIT voice's byte layout and the
 * header and size checks that decide whether a SysEx message is a bank or a single voice. It
 * checks unpacking of 128-byte packed voices, with per-field bit masks and printable display
 * names, and packing a bank back. It also checks the clamped readers and the base64 text form.
 * Bank messages come from madeUpBankMessage, which builds them from the packed layout alone, so
 * the load-then-pack round trip compares against independent bytes. A final fuzz loop feeds random
 * and truncated data through every reader so that sanitizer builds catch out-of-bounds reads.
 */
#include "parameters/FmVoiceData.h"
#include "parameters/FmBank.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
using velmora::FmVoiceData;
using V = velmora::FmVoiceData;

// Precondition: size must be at least the header length, since std::copy writes into data without
// a bounds check.
std::vector<std::uint8_t> header (std::initializer_list<std::uint8_t> first6, std::size_t size)
{
    std::vector<std::uint8_t> data (size, 0);
    std::copy (first6.begin(), first6.end(), data.begin());
    return data;
}

// Packed bytes with every field inside its bit width and the LFO wave 0..5, built from the
// packed layout alone so that the round trip does not check the packer against itself.
std::vector<std::uint8_t> madeUpBankMessage (unsigned seed)
{
    // A given seed always gives the same bytes, so a failing seed reproduces.
    std::mt19937 rng (seed);
    // Layout: 6 header bytes, then voice v at 6 + v * 128, then the checksum at 4102 and the end
    // byte at 4103, so 6 + 4096 + 2 = 4104 bytes.
    auto data = header ({0xF0, 0x43, 0x00, 0x09, 0x20, 0x00}, velmora::kFmBankSysexBytes);
    for (int v = 0; v < 32; ++v)
    {
        auto* p = data.data() + 6 + v * 128;
        for (int i = 0; i < 128; ++i)
        {
            std::uint8_t mask = 0x7F;
            // The first 102 bytes are six 17-byte operator blocks. Within a block, offsets 11, 13
            // and 15 are 4, 5 and 6 bits wide, and the other bytes are 7 bits.
            if (i < 102)
            {
                const int field = i % 17;
                mask = field == 11 ? 0x0F : field == 13 ? 0x1F : field == 15 ? 0x3F : 0x7F;
            }
            else if (i == 110)
                mask = 0x1F;
            else if (i == 111)
                mask = 0x0F;
            // Every byte stays inside its field's width, so unpacking loses nothing and packing
            // must give back exactly this byte.
            p[i] = static_cast<std::uint8_t> (rng() & mask);
        }
        // Byte 116 keeps bits 0 and 4..6 and gets a wave of 0..5 in bits 1..3. Waves 6 and 7 would
        // unpack as 0 and break the round trip, as the last loop of UnpackKeepsOnlyEachFieldsBits
        // shows.
        p[116] = static_cast<std::uint8_t> ((p[116] & 0x71) | ((rng() % 6) << 1));
    }
    data[4102] = 0x55; // checksum, wrong on purpose
    data[4103] = 0xF7;
    return data;
}

// The 0xAA fill exposes any checked byte the INIT voice leaves unwritten. The call returns its
// argument.
TEST (FmVoiceData, InitVoiceBytes)
{
    FmVoiceData voice;
    voice.bytes.fill (0xAA);
    ASSERT_EQ (velmora::makeInitFmVoice (voice), &voice);

    // OP1..OP6 output level and coarse; the rest of every operator block is the same.
    const int levels[] = {92, 68, 92, 68, 92, 68};
    const int coarse[] = {1, 14, 1, 1, 1, 3};
    for (int op = 0; op < 6; ++op)
    {
        // An operator's 21 unpacked bytes. Only offset 16 (output level) and offset 18 (coarse)
        // differ between operators.
        const std::uint8_t expected[21] = {99,
                                           75,
                                           60,
                                           60,
                                           99,
                                           90,
                                           70,
                                           0,
                                           39,
                                           0,
                                           0,
                                           0,
                                           0,
                                           2,
                                           0,
                                           4,
                                           static_cast<std::uint8_t> (levels[op]),
                                           0,
                                           static_cast<std::uint8_t> (coarse[op]),
                                           0,
                                           7};
        for (int i = 0; i < 21; ++i)
            EXPECT_EQ (voice[static_cast<std::size_t> (V::operatorOffset (op) + i)], expected[i])
                << "op " << op + 1 << " byte " << i;
    }
    // OP1's block starts at 105 = 5 * 21.
    EXPECT_EQ (V::operatorOffset (0), 105);
    // The 19 voice-wide bytes at 126..144 follow the six 21-byte operator blocks (6 * 21 = 126).
    const std::uint8_t globals[] = {99, 99, 99, 99, 50, 50, 50, 50, 4, 5, 1, 35, 0, 0, 0, 1, 0, 3, 24};
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ (voice[static_cast<std::size_t> (126 + i)], globals[i]) << "byte " << 126 + i;
    // The 10-byte name at 145 and its display copy at 155 both hold the padded INIT name, and byte
    // 165 after the display copy is 0.
    const std::string name ("VL INIT   ");
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (&voice[145]), 10), name);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (&voice[155]), 10), name);
    EXPECT_EQ (voice[165], 0);
}

// Only the header bytes and the size decide. The checksum and closing byte are ignored, byte 2 may
// vary, trailing bytes are allowed, and a voice header in a longer message still counts as a
// voice.
TEST (FmVoiceData, SysexChecksLookAtSizeAndHeaderOnly)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> data;
        bool bank, voice;
    };
    // Byte 2 differs from the other cases and both trailing bytes are wrong, yet the bank check
    // still accepts it.
    auto bankWithChannel5 = header ({0xF0, 0x43, 0x05, 0x09, 0x20, 0x00}, 4104);
    bankWithChannel5[4102] = 0x12; // wrong checksum
    bankWithChannel5[4103] = 0x00; // no closing F7
    // Each case states what the bank check and the voice check return. No case here is accepted by
    // both, and the size acts as a minimum, so one byte short is refused.
    const Case cases[] = {
        {"bank, channel 5, wrong checksum", bankWithChannel5, true, false},
        {"bank one byte short", header ({0xF0, 0x43, 0x00, 0x09, 0x20, 0x00}, 4103), false, false},
        {"bank with trailing bytes", header ({0xF0, 0x43, 0x00, 0x09, 0x20, 0x00}, 4200), true, false},
        {"bank, wrong maker", header ({0xF0, 0x44, 0x00, 0x09, 0x20, 0x00}, 4104), false, false},
        {"bank, wrong format", header ({0xF0, 0x43, 0x00, 0x09, 0x20, 0x01}, 4104), false, false},
        {"no F0", header ({0x00, 0x43, 0x00, 0x09, 0x20, 0x00}, 4104), false, false},
        {"voice", header ({0xF0, 0x43, 0x0F, 0x00, 0x01, 0x1B}, 163), false, true},
        {"voice one byte short", header ({0xF0, 0x43, 0x00, 0x00, 0x01, 0x1B}, 162), false, false},
        {"voice, wrong size bytes", header ({0xF0, 0x43, 0x00, 0x00, 0x01, 0x1C}, 163), false, false},
        {"voice header in a bank-sized message", header ({0xF0, 0x43, 0x00, 0x00, 0x01, 0x1B}, 4104), false, true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (velmora::isSixOpBankSysex (c.data.data(), c.data.size()), c.bank) << c.what;
        EXPECT_EQ (velmora::isSixOpVoiceSysex (c.data.data(), c.data.size()), c.voice) << c.what;
    }
    // A null pointer is refused even with a valid size.
    EXPECT_FALSE (velmora::isSixOpBankSysex (nullptr, 4104));
    EXPECT_FALSE (velmora::isSixOpVoiceSysex (nullptr, 163));
}

// Three seeded banks must load, keep the whole message in sysex, and pack back to the bytes that
// follow the 6-byte header.
TEST (FmVoiceData, BankMessageUnpacksAndPacksBackToTheSameBytes)
{
    for (unsigned seed : {1u, 2u, 3u})
    {
        const auto message = madeUpBankMessage (seed);
        velmora::FmBank bank;
        // Accepted although the checksum is wrong.
        ASSERT_TRUE (bank.loadSysex (message.data(), message.size()));
        EXPECT_EQ (bank.count, 32);
        EXPECT_EQ (bank.sysex.getSize(), message.size());
        const auto packed = bank.pack();
        EXPECT_TRUE (std::equal (packed.begin(), packed.end(), message.begin() + 6)) << "seed " << seed;
    }
}

// Each packed field is written with stray bits above its width, and the unpacked bytes must keep
// only the field's own bits.
TEST (FmVoiceData, UnpackKeepsOnlyEachFieldsBits)
{
    std::uint8_t packed[128] = {};
    auto* op1 = packed + 5 * 17; // OP1's block comes last
    op1[0] = 127;                // an EG rate inside its 7 bits stays as it is
    op1[11] = 0xFE;              // left curve 2, right curve 3, stray high bits
    op1[12] = (9 << 3) | 5;      // detune 9, rate scaling 5
    // Key velocity 6 sits in bits 2..4 and amp mod sensitivity 3 in bits 0..1, with a stray bit 7.
    op1[13] = 0x80 | (6 << 2) | 3;
    op1[14] = 0xE3;          // output level, bit 7 dropped
    op1[15] = (17 << 1) | 1; // coarse 17, fixed mode
    // Only the low 5 bits are kept, so the algorithm reads 31.
    packed[110] = 0xFF;
    packed[111] = 0xFE; // feedback 6, key sync 1
    // LFO key sync is in bit 0, wave 4 in bits 1..3, and pitch mod sensitivity 5 from bit 4 up.
    packed[116] = 1 | (4 << 1) | (5 << 4);
    packed[118] = 0xC1; // bank names lose bit 7: 'A'
    // A byte outside printable ASCII stays as it is in the name but shows as a space in the
    // display copy. Byte 120 stays 0 and shows as a space too.
    packed[119] = 0x7F;

    FmVoiceData voice;
    // The 0xEE fill keeps bytes the unpacker must write, such as 165, from passing by chance.
    voice.bytes.fill (0xEE);
    ASSERT_EQ (velmora::unpackSixOpVoice (voice, packed), &voice);
    const auto* b = &voice[static_cast<std::size_t> (V::operatorOffset (0))];
    EXPECT_EQ (b[V::kOpEgRates], 127);
    EXPECT_EQ (b[V::kOpLeftCurve], 2);
    EXPECT_EQ (b[V::kOpRightCurve], 3);
    EXPECT_EQ (b[V::kOpRateScaling], 5);
    EXPECT_EQ (b[V::kOpDetune], 9);
    EXPECT_EQ (b[V::kOpAmpModSensitivity], 3);
    EXPECT_EQ (b[V::kOpKeyVelocity], 6);
    EXPECT_EQ (b[V::kOpOutputLevel], 0x63);
    EXPECT_EQ (b[V::kOpMode], 1);
    EXPECT_EQ (b[V::kOpCoarse], 17);
    EXPECT_EQ (voice[V::kAlgorithm], 31);
    EXPECT_EQ (voice[V::kFeedback], 6);
    EXPECT_EQ (voice[V::kOscillatorKeySync], 1);
    EXPECT_EQ (voice[V::kLfoKeySync], 1);
    EXPECT_EQ (voice[V::kLfoWave], 4);
    EXPECT_EQ (voice[V::kPitchModSensitivity], 5);
    EXPECT_EQ (voice[V::kName], 0x41);
    EXPECT_EQ (voice[V::kDisplayName], 'A');
    EXPECT_EQ (voice[V::kName + 1], 0x7F);
    EXPECT_EQ (voice[V::kDisplayName + 1], ' ');
    EXPECT_EQ (voice[V::kName + 2], 0);
    EXPECT_EQ (voice[V::kDisplayName + 2], ' ');
    EXPECT_EQ (voice[165], 0);

    // LFO wave bits 6 and 7 are not waves; 1..5 are kept.
    for (int wave = 0; wave < 8; ++wave)
    {
        // Only the wave bits are set, so each pass tests one wave value on its own.
        packed[116] = static_cast<std::uint8_t> (wave << 1);
        velmora::unpackSixOpVoice (voice, packed);
        EXPECT_EQ (voice[V::kLfoWave], wave > 5 ? 0 : wave) << "wave bits " << wave;
    }
}

// A single-voice message is taken as 155 unpacked bytes from offset 6 with no masking. The name
// keeps 0xC1 while the display copy turns it into a space.
TEST (FmVoiceData, SingleVoiceMessageIsCopiedUnchanged)
{
    // 6 header bytes + 155 voice bytes + 2 trailing bytes = 163.
    auto message = header ({0xF0, 0x43, 0x00, 0x00, 0x01, 0x1B}, 163);
    for (int i = 0; i < 155; ++i)
        message[static_cast<std::size_t> (6 + i)] = static_cast<std::uint8_t> (i * 7 + 3);
    message[6 + 145] = 0xC1;
    message[6 + 146] = 'x';
    FmVoiceData voice;
    ASSERT_EQ (velmora::voiceFromSysex (voice, message.data()), &voice);
    EXPECT_TRUE (std::equal (voice.bytes.begin(), voice.bytes.begin() + 155, message.begin() + 6));
    EXPECT_EQ (voice[145], 0xC1);
    EXPECT_EQ (voice[155], ' ');
    EXPECT_EQ (voice[156], 'x');
    EXPECT_EQ (voice[165], 0);

    // Loading the same message into a bank gives one voice equal to what voiceFromSysex produced.
    velmora::FmBank bank;
    ASSERT_TRUE (bank.loadSysex (message.data(), message.size()));
    EXPECT_EQ (bank.count, 1);
    EXPECT_EQ (bank.voices[0], voice);
}

// pack writes the first count entries from their own bytes and fills the rest of the 32 with the
// packed INIT voice, whatever those entries hold.
TEST (FmVoiceData, PackedBankIsPaddedWithInitVoices)
{
    FmVoiceData init;
    velmora::makeInitFmVoice (init);
    std::uint8_t packedInit[128];
    velmora::packSixOpVoice (init, packedInit);
    // Spot checks of the packed INIT voice against the layout.
    EXPECT_EQ (packedInit[12], 2 | (7 << 3));
    EXPECT_EQ (packedInit[13], 4 << 2);
    EXPECT_EQ (packedInit[14], 68);
    EXPECT_EQ (packedInit[15], 3 << 1);
    EXPECT_EQ (packedInit[5 * 17 + 14], 92);
    EXPECT_EQ (packedInit[110], 4);
    // Feedback 5 in bits 0..2 and oscillator key sync 1 in bit 3, the same layout that
    // UnpackKeepsOnlyEachFieldsBits reads.
    EXPECT_EQ (packedInit[111], 5 | (1 << 3));
    // LFO key sync 1, wave 0 and pitch mod sensitivity 3.
    EXPECT_EQ (packedInit[116], 1 | (3 << 4));
    EXPECT_EQ (packedInit[117], 24);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (packedInit + 118), 10), "VL INIT   ");

    velmora::FmBank bank; // INIT in entry 0, count 1
    bank.voices[0][V::kAlgorithm] = 20;
    bank.voices[1][V::kAlgorithm] = 21; // beyond the count: not packed
    const auto packed = bank.pack();
    std::uint8_t first[128];
    velmora::packSixOpVoice (bank.voices[0], first);
    // Entry 0 is packed from its own bytes, algorithm 20 included.
    EXPECT_TRUE (std::equal (first, first + 128, packed.begin()));
    for (int i = 1; i < 32; ++i)
        EXPECT_TRUE (std::equal (packedInit, packedInit + 128, packed.begin() + i * 128)) << "voice " << i;

    // With count 0 every entry packs as INIT.
    bank.count = 0;
    const auto allInit = bank.pack();
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE (std::equal (packedInit, packedInit + 128, allInit.begin() + i * 128)) << "voice " << i;
}

// A refused message must leave everything as a fresh bank has it: voices, count 1, the name init
// and an empty sysex.
TEST (FmVoiceData, RefusedDataLeavesTheBankAsItWas)
{
    velmora::FmBank bank;
    const auto before = bank.voices;
    auto shortBank = madeUpBankMessage (7);
    // One byte short of 4104.
    shortBank.resize (4103);
    auto wrongHeader = madeUpBankMessage (7);
    // Only the header byte at index 3 differs from the bank header.
    wrongHeader[3] = 0x08;
    for (const auto* data : {&shortBank, &wrongHeader})
    {
        EXPECT_FALSE (bank.loadSysex (data->data(), data->size()));
        EXPECT_EQ (bank.voices, before);
        EXPECT_EQ (bank.count, 1);
        EXPECT_EQ (bank.name, "init");
        EXPECT_EQ (bank.sysex.getSize(), 0u);
    }
}

// fmVoiceValue reads one byte clamped to its field's range, and clampedFmVoice returns a clamped
// copy. Neither writes back to the voice it reads.
TEST (FmVoiceData, ReadersClampEveryFieldToItsRange)
{
    FmVoiceData voice;
    velmora::makeInitFmVoice (voice);
    EXPECT_EQ (velmora::clampedFmVoice (voice), voice) << "an in-range voice reads unchanged";

    const int op1 = V::operatorOffset (0);
    struct Case
    {
        int index, stored, read;
    };
    // Each case gives the stored byte and the expected read. Pitch mod sensitivity is read as the
    // stored value & 7 rather than clamped, so 0x09 reads 1, not 7. Name bytes have no range and
    // read as stored.
    const Case cases[] = {
        {V::kAlgorithm, 200, 31},
        {V::kFeedback, 9, 7},
        {V::kLfoWave, 6, 5},
        {op1 + V::kOpLeftCurve, 4, 3},
        {op1 + V::kOpRightCurve, 127, 3},
        {op1 + V::kOpCoarse, 40, 31},
        {op1 + V::kOpDetune, 15, 14},
        {op1 + V::kOpKeyVelocity, 8, 7},
        {op1 + V::kOpEgRates, 127, 99},
        {op1 + V::kOpEgLevels + 3, 100, 99},
        {op1 + V::kOpOutputLevel, 120, 99},
        {op1 + V::kOpRateScaling, 9, 7},
        {op1 + V::kOpAmpModSensitivity, 4, 3},
        {op1 + V::kOpMode, 2, 1},
        {V::kPitchEgRates + 2, 127, 99},
        {V::kTranspose, 60, 48},
        {V::kPitchModSensitivity, 0x0F, 7},
        {V::kPitchModSensitivity, 0x09, 1}, // masked, not clamped
        {V::kName, 0xC1, 0xC1},             // names are not values
    };
    for (const auto& c : cases)
    {
        // Each case works on its own copy, so one stored byte cannot leak into the next case.
        FmVoiceData v = voice;
        v[static_cast<std::size_t> (c.index)] = static_cast<std::uint8_t> (c.stored);
        EXPECT_EQ (velmora::fmVoiceValue (v, c.index), c.read) << "byte " << c.index;
        EXPECT_EQ (velmora::clampedFmVoice (v)[static_cast<std::size_t> (c.index)], c.read) << "byte " << c.index;
        EXPECT_EQ (v[static_cast<std::size_t> (c.index)], c.stored) << "the stored byte stays";
    }
    // An index below 0 or at kSize reads as 0.
    EXPECT_EQ (velmora::fmVoiceValue (voice, -1), 0);
    EXPECT_EQ (velmora::fmVoiceValue (voice, V::kSize), 0);
}

// The text covers only the first 155 bytes: 155 bytes make 52 three-byte groups, and 52 * 4 = 208
// characters with the last group padded. Decoding rebuilds the display name from the name, so the
// tab and 200 both come back as spaces.
TEST (FmVoiceData, VoiceStateTextIsBase64OfExactly155Bytes)
{
    FmVoiceData voice;
    velmora::makeInitFmVoice (voice);
    voice[145] = '\t';
    voice[146] = 200;
    const auto text = velmora::fmVoiceToBase64 (voice);
    EXPECT_EQ (text.length(), 208); // 155 bytes, "=" padded
    FmVoiceData back;
    ASSERT_TRUE (velmora::fmVoiceFromBase64 (text, back));
    EXPECT_TRUE (std::equal (back.bytes.begin(), back.bytes.begin() + 155, voice.bytes.begin()));
    EXPECT_EQ (back[155], ' ');
    EXPECT_EQ (back[156], ' ');
    EXPECT_EQ (back[165], 0);

    FmVoiceData untouched;
    velmora::makeInitFmVoice (untouched);
    const auto reference = untouched;
    // A decoded length other than 155, non-base64 text or empty text is refused, and a refusal
    // leaves the target unchanged.
    EXPECT_FALSE (velmora::fmVoiceFromBase64 (juce::Base64::toBase64 (voice.bytes.data(), 154), untouched));
    EXPECT_FALSE (velmora::fmVoiceFromBase64 (juce::Base64::toBase64 (voice.bytes.data(), 156), untouched));
    EXPECT_FALSE (velmora::fmVoiceFromBase64 ("not base64 at all!", untouched));
    EXPECT_FALSE (velmora::fmVoiceFromBase64 ({}, untouched));
    EXPECT_EQ (untouched, reference);
}

// Random and truncated data through every reader; the sanitizer builds catch any read outside
// the exactly-sized buffers.
TEST (FmVoiceData, FuzzedSysexReadersStayInsideTheirBuffers)
{
    // A fixed seed keeps the fuzz reproducible.
    std::mt19937 rng (20261213);
    const std::uint8_t bankHeader[] = {0xF0, 0x43, 0x00, 0x09, 0x20, 0x00};
    const std::uint8_t voiceHeader[] = {0xF0, 0x43, 0x00, 0x00, 0x01, 0x1B};
    int accepted = 0;
    for (int round = 0; round < 3000; ++round)
    {
        // Sizes cluster at the edges: tiny messages, around the 163-byte voice, around the
        // 4104-byte bank, and anything up to 5000 bytes.
        const std::size_t sizes[] = {rng() % 8u, 160u + rng() % 8u, 4096u + rng() % 16u, rng() % 5000u};
        std::vector<std::uint8_t> data (sizes[rng() % 4]);
        for (auto& b : data)
            b = static_cast<std::uint8_t> (rng());
        // kind 0 keeps random bytes. Kinds 1 and 2 overwrite the start with a bank or voice
        // header, cut short for tiny messages, so the size checks decide the outcome.
        const auto kind = rng() % 3;
        if (kind > 0)
            std::copy_n (kind == 1 ? bankHeader : voiceHeader, std::min<std::size_t> (6, data.size()), data.begin());

        const bool isBank = velmora::isSixOpBankSysex (data.data(), data.size());
        const bool isVoice = velmora::isSixOpVoiceSysex (data.data(), data.size());
        // Acceptance implies the whole message size is present.
        EXPECT_TRUE (!isBank || data.size() >= 4104);
        EXPECT_TRUE (!isVoice || data.size() >= 163);

        velmora::FmBank bank;
        const bool loaded = bank.loadSysex (data.data(), data.size());
        // loadSysex accepts exactly what one of the two checks accepts.
        EXPECT_EQ (loaded, isBank || isVoice);
        if (!loaded)
            continue;
        ++accepted;
        for (int v = 0; v < bank.count; ++v)
        {
            const auto& voice = bank.voices[static_cast<std::size_t> (v)];
            for (int i = 0; i < 155; ++i)
            {
                const int value = velmora::fmVoiceValue (voice, i);
                EXPECT_GE (value, 0);
                // Value bytes must read 0..99 through the clamped reader. Name bytes from kName up
                // may read anything up to 255.
                EXPECT_LE (value, i >= V::kName ? 255 : 99);
            }
            // Display names hold only printable ASCII, and the byte after them is 0.
            for (int i = 0; i < 10; ++i)
                EXPECT_TRUE (voice[static_cast<std::size_t> (155 + i)] >= 32 &&
                             voice[static_cast<std::size_t> (155 + i)] <= 126);
            EXPECT_EQ (voice[165], 0);
        }
        (void)bank.pack();

        FmVoiceData fromText;
        // Base64 of up to 160 random bytes, cut at a random length below 220 characters, drives
        // the decoder through broken and wrong-length text. Only staying inside the buffers is
        // checked.
        const auto text = juce::Base64::toBase64 (data.data(), std::min<std::size_t> (data.size(), 160));
        velmora::fmVoiceFromBase64 (text.substring (0, static_cast<int> (rng() % 220)), fromText);
    }
    EXPECT_GT (accepted, 100) << "the fuzz must reach the unpacking paths";
}
} // namespace
