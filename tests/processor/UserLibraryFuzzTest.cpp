/*
 * Fuzzes the user library loader for each item kind. runFuzz saves an untouched Other item in
 * every kind's folder, then repeatedly writes a mutated copy of a valid item's XML as Fuzz and
 * loads it with loadUserItem. Each test supplies an apply function that feeds the loaded tree to
 * the kind's own reader. It checks that a refused item leaves the target unchanged and that an
 * accepted one holds only finite, in-range values. runFuzz stops at the first failing iteration
 * and prints the damaged text, requires more than one load in twenty to be taken, and finally
 * compares the Other files byte for byte.
 */
#include "processor/UserLibrary.h"

#include "processor/LibraryTestSupport.h"
#include "parameters/ModulationState.h"
#include "parameters/SoundTestSupport.h"
#include "processor/ChordColours.h"
#include "processor/LibraryItems.h"
#include "processor/LibraryTables.h"
#include "processor/StateSections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>

namespace velmora::userLibraryFuzzTest
{
using test::ScopedDataFolder;

// One damaged copy of a valid item's text: flipped bytes, a cut, a number from the edges of
// what text can say, deep nesting, a document type or bytes that are no UTF-8.
std::string mutate (const std::string& text, juce::Random& random)
{
    // Numeric text from the edges: overflowing, underflowing, not a number, infinite, past the
    // 32-bit limits, hexadecimal and negative zero.
    static const char* const numbers[] = {
        "1e308",       "-1e400",     "nan", "inf",        "-inf",   "99999999999999999999",
        "-2147483648", "2147483648", "-0",  "0x7fffffff", "1e-320", ""};
    auto out = text;
    // A position from 0 to size inclusive, which is valid both as an insert point and as a substr
    // start.
    const auto at = [&] { return (std::size_t)random.nextInt ((int)out.size() + 1); };
    // One to three edits are stacked on the same copy.
    const int edits = 1 + random.nextInt (3);
    for (int e = 0; e < edits; ++e)
    {
        switch (random.nextInt (7))
        {
        // Flips one random bit in each of 1 to 8 random bytes; the same byte can be hit twice.
        case 0:
            for (int i = 0, n = 1 + random.nextInt (8); i < n && !out.empty(); ++i)
                out[(std::size_t)random.nextInt ((int)out.size())] ^= (char)(1 << random.nextInt (8));
            break;
        // Cuts at a random point, which may remove everything or nothing.
        case 1:
            out.resize (at());
            break;
        case 2:
        {
            // Replace the value of a random attribute.
            auto quote = out.find ("=\"", at());
            // If no attribute follows the random point, fall back to the first one.
            if (quote == std::string::npos)
                quote = out.find ("=\"");
            if (quote == std::string::npos)
                break;
            const auto end = out.find ('"', quote + 2);
            // The value between the quotes is swapped out; an unclosed quote leaves the text as it
            // was.
            if (end != std::string::npos)
                out.replace (quote + 2, end - quote - 2, numbers[random.nextInt (std::size (numbers))]);
            break;
        }
        case 3:
        {
            // Either 10 or 20000 levels of empty elements, placed after the XML declaration when
            // there is one and at the very start otherwise.
            const int depth = random.nextBool() ? 10 : 20000;
            std::string open, close;
            for (int i = 0; i < depth; ++i)
            {
                open += "<d>";
                close += "</d>";
            }
            const auto inside = out.find ("?>");
            out.insert (inside == std::string::npos ? 0 : inside + 2, open + close);
            break;
        }
        // Prefixes a document type: one names an external system file, the other declares an
        // internal entity.
        case 4:
            out.insert (0,
                        random.nextBool() ? "<!DOCTYPE x SYSTEM \"/dev/zero\">" : "<!DOCTYPE x [<!ENTITY e \"ee\">]>");
            break;
        // Either two bytes that never appear in valid UTF-8, or a lead byte that may be left
        // without its continuation.
        case 5:
            out.insert (at(), random.nextBool() ? "\xff\xfe" : "\xc3");
            break;
        default:
        {
            // Duplicate a slice somewhere else.
            const auto from = at();
            // Up to 63 bytes; substr stops at the end, so a slice taken near it comes out shorter.
            const auto length = (std::size_t)random.nextInt (64);
            out.insert (at(), out.substr (from, length));
            break;
        }
        }
    }
    return out;
}

// Ties a library kind to a valid tree to damage and to a check of what loading the damaged text
// does.
struct FuzzKind
{
    LibraryKind kind;
    juce::ValueTree valid;
    // Applies a loaded item and checks what it reached; true when it was taken.
    std::function<bool (const juce::ValueTree&)> apply;
};

// Writes thousands of damaged copies of a valid item into the library and loads them; an item
// beside it in every kind's folder must stay byte for byte as it was.
void runFuzz (FuzzKind& fuzz, int iterations, int seed)
{
    ScopedDataFolder data;
    // The bytes of each kind's Other file, keyed by folder name and taken right after saving.
    std::map<juce::String, juce::MemoryBlock> others;
    for (int k = 0; k < numLibraryKinds; ++k)
    {
        juce::ValueTree other (libraryRootType ((LibraryKind)k));
        // Each Other item differs by its keep value, so any mix-up between folders would show.
        other.setProperty ("keep", k, nullptr);
        ASSERT_TRUE (saveUserItem ((LibraryKind)k, "Other", other, data.root));
        userItemFile ((LibraryKind)k, "Other", data.root).loadFileAsData (others[libraryFolderName ((LibraryKind)k)]);
    }

    // The valid item as the framework writes its XML; each iteration damages a fresh copy of this
    // text.
    const auto text = fuzz.valid.createXml()->toString().toStdString();
    const auto file = userItemFile (fuzz.kind, "Fuzz", data.root);
    // A fixed seed per test, so a failing iteration repeats.
    juce::Random random (seed);
    int taken = 0;
    for (int i = 0; i < iterations; ++i)
    {
        const auto damaged = mutate (text, random);
        {
            // A new file each time, written without the framework's stream: both a close of that
            // stream and truncating a file with data in it wait for the disk.
            file.deleteFile();
            std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary);
            out.write (damaged.data(), (std::streamsize)damaged.size());
            ASSERT_TRUE (out.good());
        }
        // Whatever loadUserItem returns, refused files included, goes through the kind's reader
        // and checks.
        taken += fuzz.apply (loadUserItem (fuzz.kind, "Fuzz", data.root)) ? 1 : 0;
        // Stops at the first failure so the report names the iteration and its text, cut to 2000
        // characters.
        if (::testing::Test::HasFailure())
        {
            ADD_FAILURE() << "iteration " << i << ":\n" << damaged.substr (0, 2000);
            return;
        }
    }
    // Some damage is survivable: the loads must not all have been refused.
    EXPECT_GT (taken, iterations / 20);

    // No load of a damaged Fuzz file may have touched any neighbouring item.
    for (const auto& [folder, bytes] : others)
    {
        juce::MemoryBlock now;
        data.root.getChildFile (folder).getChildFile ("Other.xml").loadFileAsData (now);
        EXPECT_EQ (now, bytes) << folder;
    }
}

TEST (UserLibraryFuzz, DamagedSoundsLeaveEveryParameterFiniteAndInRange)
{
    // Source sound: every sound parameter is set to a random normalised value from seed 3, with
    // one route on cutoff at depth 0.5 and an initial FM voice.
    test::SoundTargetStub source;
    juce::Random random (3);
    for (const char* id : soundParameterIds)
        source.host.state.getParameter (id)->setValueNotifyingHost (random.nextFloat());
    source.modulation.setRoute ("cutoff", 1, 0.5f);
    FmVoiceData voice;
    makeInitFmVoice (voice);

    // A separate target whose state the loads change, compared before and after each refused
    // apply.
    test::SoundTargetStub target;
    FuzzKind fuzz{LibraryKind::sound, soundItemTree (source.host.state, voice, source.modulation),
                  [&] (const auto& item)
                  {
                      const auto before = target.snapshot();
                      const auto routesBefore = target.modulation.writeMods();
                      if (!applySoundItem (target, item, "Fuzz"))
                      {
                          // A refused item must change neither the parameters nor the routes.
                          EXPECT_EQ (target.snapshot(), before);
                          EXPECT_TRUE (target.modulation.writeMods().isEquivalentTo (routesBefore));
                          return false;
                      }
                      // Accepted: each parameter is finite and within its own range, and each
                      // route depth is finite and at most 1 either way.
                      for (const auto& [id, value] : target.snapshot())
                      {
                          const auto& range = target.host.parameter (id).getNormalisableRange();
                          EXPECT_TRUE (std::isfinite (value) && value >= range.start && value <= range.end)
                              << id << " " << value;
                      }
                      for (const auto& route : target.modulation.writeMods())
                      {
                          const double depth = route.getProperty ("amt");
                          EXPECT_TRUE (std::isfinite (depth) && std::abs (depth) <= 1.0);
                      }
                      return true;
                  }};
    // 1500 iterations from seed 101.
    runFuzz (fuzz, 1500, 101);
}

TEST (UserLibraryFuzz, DamagedPatternsStayInRange)
{
    // A valid block with spread 123.5 and div 16, inside the ranges checked below.
    Block block;
    block.spread = 123.5f;
    block.div = 16;
    Block working;
    FuzzKind fuzz{LibraryKind::pattern, patternItemTree (block),
                  [&] (const auto& item)
                  {
                      const auto before = working;
                      // A refused pattern must leave the working block as it was.
                      if (!applyPatternItem (item, working))
                      {
                          EXPECT_EQ (working, before);
                          return false;
                      }
                      // Accepted: stype at most 4, spread finite and within 0 to 500, div 8 or 16,
                      // and every cell at most 3.
                      EXPECT_LE (working.stype, 4);
                      EXPECT_TRUE (std::isfinite (working.spread) && working.spread >= 0.0f &&
                                   working.spread <= 500.0f);
                      EXPECT_TRUE (working.div == 8 || working.div == 16);
                      for (auto cell : working.cells)
                          EXPECT_LE (cell, 3);
                      return true;
                  }};
    runFuzz (fuzz, 2000, 202);
}

TEST (UserLibraryFuzz, DamagedRollsStayInRange)
{
    // The eighth factory roll, packed and turned into an item tree.
    FuzzKind fuzz{LibraryKind::roll, rollItemTree (packRoll (factoryRolls[7])),
                  [] (const auto& item)
                  {
                      // Reads into a fresh roll, so there is no earlier state to compare; an empty
                      // result means the item was refused.
                      const auto roll = rollFromItem (item);
                      if (!roll)
                          return false;
                      // Accepted: length 6 or 8, and for each of the maxRollSteps entries a step
                      // of at most 31 and a finger among space, I, M, P and T.
                      EXPECT_TRUE (roll->len == 6 || roll->len == 8);
                      for (int i = 0; i < maxRollSteps; ++i)
                      {
                          EXPECT_LE (roll->steps[(std::size_t)i], 31);
                          EXPECT_NE (std::string (" IMPT").find (roll->fingers[(std::size_t)i]), std::string::npos);
                      }
                      return true;
                  }};
    runFuzz (fuzz, 2000, 303);
}

TEST (UserLibraryFuzz, DamagedProgressionsGiveAPlayableSongOrNone)
{
    // Factory progression 19 serves both as the valid item and as the stream a refusal must leave
    // unchanged.
    Stream working = makeFactoryProgression (factoryProgressions[19]);
    FuzzKind fuzz{LibraryKind::progression, streamToTree (working),
                  [&] (const auto& item)
                  {
                      const auto before = working;
                      // streamFromTree writes into working; on refusal, working must still equal
                      // before.
                      if (!streamFromTree (item, working))
                      {
                          EXPECT_EQ (working, before);
                          return false;
                      }
                      // Accepted: between 1 and maxBlocks blocks, each with a root of 0 to 11, a
                      // known chord colour, beats finite within 0.5 to 16, spread finite within 0
                      // to 500, stype at most 4, and frets from -1 to maxFret.
                      EXPECT_GE (working.count, 1);
                      EXPECT_LE (working.count, Stream::maxBlocks);
                      for (int i = 0; i < working.count; ++i)
                      {
                          const auto& b = working.blocks[(std::size_t)i];
                          EXPECT_TRUE (b.chord.root >= 0 && b.chord.root < 12);
                          EXPECT_TRUE (b.chord.colour >= 0 && b.chord.colour < numChordColours);
                          EXPECT_TRUE (std::isfinite (b.beats) && b.beats >= 0.5f && b.beats <= 16.0f);
                          EXPECT_TRUE (std::isfinite (b.spread) && b.spread >= 0.0f && b.spread <= 500.0f);
                          EXPECT_LE (b.stype, 4);
                          for (auto fret : b.chord.frets)
                              EXPECT_TRUE (fret >= -1 && fret <= maxFret);
                      }
                      return true;
                  }};
    runFuzz (fuzz, 2000, 404);
}
} // namespace velmora::userLibraryFuzzTest
