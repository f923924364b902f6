/*
 * Feeds the six-operator sysex import 3000 randomly damaged bank and voice messages from a
 * fixed-seed generator, so every run sees the same sequence. Each import must either be refused
 * and leave the FM snapshot as it was, or be accepted with the exact bytes stored and every FM
 * parameter finite and inside its range. Some accepted imports also go through a save and restore
 * that must bring back the same bank, name and current voice. The test stops at its first failing
 * case and finally needs more than 300 of each outcome.
 */
#include "SixOpSysexSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace sixOpImportFuzz
{
using namespace velmora::test;

// A bank or voice message changed at random: flipped bits, overwritten runs, a cut or a longer
// tail, a damaged header. Most stay small; a few grow to 1.5 MiB.
std::vector<std::uint8_t> mutated (std::mt19937& random)
{
    auto bytes = random() % 2 == 0 ? fmBankMessage() : fmSingleVoiceMessage();
    // pick(n) gives an index below n, and 0 when n is 0, so an emptied message never takes a
    // modulo by zero.
    const auto pick = [&] (std::size_t n) { return n == 0 ? std::size_t (0) : (std::size_t)random() % n; };
    switch (random() % 6)
    {
    case 0: // a cut
        // Keeps anywhere from 0 to all of the bytes, so an empty message can come out.
        bytes.resize (pick (bytes.size() + 1));
        break;
    case 1: // a tail
        // One tail in 40 sets the length to between 1 and 3 << 19 = 1,572,864 bytes (1.5 MiB); the
        // others add up to 4999 bytes. All new bytes take one random value.
        bytes.resize (random() % 40 == 0 ? pick (3u << 19) + 1 : bytes.size() + pick (5000), (std::uint8_t)random());
        break;
    case 2: // a header byte
        bytes[pick (6)] = (std::uint8_t)random();
        break;
    // Cases 3 to 5 leave the message as built, so about half the messages are damaged only by the
    // flips below.
    default:
        break;
    }
    // Up to 39 changes. One in three sets a byte to 0xFF or 0x00, and the rest flip one bit. The
    // loop ends early once the message is empty.
    const int flips = (int)(random() % 40);
    for (int i = 0; i < flips && !bytes.empty(); ++i)
    {
        auto& byte = bytes[pick (bytes.size())];
        byte = random() % 3 == 0 ? (std::uint8_t)(random() % 2 == 0 ? 0xFF : 0x00) : (std::uint8_t)(byte ^ (1u << (random() % 8)));
    }
    return bytes;
}

void expectFmParametersInRange (VelmoraProcessor& processor)
{
    for (const juce::String id : {"dx_algo", "dx_fb", "dx_op1", "dx_op2", "dx_op3", "dx_op4", "dx_op5", "dx_op6", "dx_patch"})
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        const auto range = parameter->getNormalisableRange();
        const float value = plainValue (processor, id);
        // The check runs in the parameter's plain units; NaN fails isfinite before the bounds are
        // compared.
        EXPECT_TRUE (std::isfinite (value) && value >= range.start && value <= range.end) << id << " " << value;
    }
}

TEST (SixOpSysexImportFuzz, MutatedFilesAreImportedWholeOrChangeNothing)
{
    std::mt19937 random (3003);
    auto processor = makeProcessor();
    int accepted = 0, refused = 0;
    for (int n = 0; n < 3000; ++n)
    {
        const auto bytes = mutated (random);
        // Taken before each import, so a refusal is checked against the state just before it and
        // not against the start.
        const FmSnapshot before (*processor);
        const auto result = velmora::importSixOpSysex (*processor, blockOf (bytes), "fuzz " + juce::String (n) + ".syx");
        if (result == velmora::SysexImport::refused)
        {
            ++refused;
            before.expectUnchanged (*processor, "case " + std::to_string (n));
            continue;
        }
        ++accepted;
        // An accepted file is kept byte for byte, damage included.
        ASSERT_EQ (processor->fmBank.sysex, blockOf (bytes)) << n;
        expectFmParametersInRange (*processor);
        // Every few accepted files, the state must make the round trip.
        if (accepted % 16 == 0 || bytes.size() > 100000)
        {
            // Files over 100000 bytes are always round-tripped, so the long tails are also checked
            // through save and restore.
            auto restored = makeProcessor();
            restoreState (*restored, saveState (*processor));
            EXPECT_EQ (restored->fmBank.sysex, processor->fmBank.sysex) << n;
            // The name is the file name without ".syx", so "fuzz 12.syx" gives "fuzz 12".
            EXPECT_EQ (restored->fmBank.name, "fuzz " + juce::String (n)) << n;
            EXPECT_EQ (restored->fmVoice.current().bytes, processor->fmVoice.current().bytes) << n;
        }
        if (testing::Test::HasFailure())
            return;
    }
    // Both kinds of outcome were exercised.
    EXPECT_GT (accepted, 300);
    EXPECT_GT (refused, 300);
}
} // namespace sixOpImportFuzz
