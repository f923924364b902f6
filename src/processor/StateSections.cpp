/*
 * Converts the song and the current roll to and from ValueTree sections. Writing stores each field
 * as a property, with frets and steps as comma-joined numbers and cells as a digit string. Reading
 * treats every property as untrusted: it clamps numbers into playable ranges, uses defaults for
 * missing or non-finite values, and re-derives what cannot be read, frets through voiceBlock and
 * finger letters from the step masks.
 */
#include "processor/StateSections.h"

#include "processor/ChordVoicing.h"
#include "processor/ParseLeadingInt.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace velmora
{
namespace
{
// Type names checked by hasType when reading, so changing one makes saved sections unreadable.
const juce::Identifier streamType ("STREAM");
const juce::Identifier blockType ("BLOCK");
const juce::Identifier rollType ("SCRUGGS");

namespace id
{
const juce::Identifier loop ("loop"), root ("root"), colour ("colour"), shape ("shape"), frets ("frets"),
    custom ("custom"), pos ("pos"), stype ("stype"), spread ("spread"), human ("human"), accent ("accent"),
    life ("life"), div ("div"), cells ("cells"), beats ("beats"), choke ("choke"), group ("group"), steps ("steps"),
    fingers ("fingers"), len ("len"), name ("name"), user ("user");
}

// Written in place of ' '; rollFromTree does not keep '.', so a blank step's letter is derived
// from its mask again.
constexpr char blankFinger = '.';

// The framework's int conversion, except that a number held as a double (a tree built in memory)
// must not overflow the cast.
int readInt (const juce::ValueTree& tree, const juce::Identifier& name, int fallback)
{
    const auto* value = tree.getPropertyPointer (name);
    if (value == nullptr)
        return fallback;
    if (value->isDouble())
    {
        const double d = *value;
        // Clamped as a double before the cast, so 1e12 gives INT_MAX instead of an out-of-range
        // conversion; NaN and infinity give the fallback.
        return std::isfinite (d) ? (int)std::clamp (d, (double)INT_MIN, (double)INT_MAX) : fallback;
    }
    return (int)*value;
}

int readClampedInt (const juce::ValueTree& tree, const juce::Identifier& name, int fallback, int lo, int hi)
{
    // The fallback passes through the same clamp as a stored value.
    return std::clamp (readInt (tree, name, fallback), lo, hi);
}

// Non-finite text or values take the field's default before the range applies.
float readClampedFloat (const juce::ValueTree& tree, const juce::Identifier& name, float fallback, float lo, float hi)
{
    const double value = tree.getProperty (name, (double)fallback);
    // A non-finite value returns the fallback unclamped, so each caller's fallback already lies
    // within lo..hi.
    return std::isfinite (value) ? (float)std::clamp (value, (double)lo, (double)hi) : fallback;
}

bool readBool (const juce::ValueTree& tree, const juce::Identifier& name, bool fallback)
{
    return tree.getProperty (name, fallback);
}

juce::String joinInts (const int* values, int count)
{
    juce::StringArray pieces;
    for (int i = 0; i < count; ++i)
        pieces.add (juce::String (values[i]));
    return pieces.joinIntoString (",");
}

// Splits at every comma; empty pieces count, so "1,,2" has three.
juce::StringArray splitAtCommas (const juce::String& text)
{
    juce::StringArray pieces;
    int start = 0;
    // "1,,2" gives "1", "" and then the tail "2"; empty text gives one empty piece, so a missing
    // list never has the length the readers need.
    for (int comma = text.indexOfChar (','); comma >= 0; comma = text.indexOfChar (start, ','))
    {
        pieces.add (text.substring (start, comma));
        start = comma + 1;
    }
    pieces.add (text.substring (start));
    return pieces;
}

juce::ValueTree blockToTree (const Block& block)
{
    const auto& chord = block.chord;
    int frets[numStrings];
    std::copy (chord.frets.begin(), chord.frets.end(), frets);
    juce::String cells;
    for (auto cell : block.cells)
        cells << juce::String ((int)cell);

    juce::ValueTree tree (blockType);
    tree.setProperty (id::root, (int)chord.root, nullptr);
    tree.setProperty (id::colour, (int)chord.colour, nullptr);
    tree.setProperty (id::shape, (int)chord.shape, nullptr);
    tree.setProperty (id::frets, joinInts (frets, numStrings), nullptr);
    tree.setProperty (id::custom, chord.custom != 0, nullptr);
    tree.setProperty (id::pos, (int)chord.pos, nullptr);
    tree.setProperty (id::stype, (int)block.stype, nullptr);
    tree.setProperty (id::spread, (double)block.spread, nullptr);
    tree.setProperty (id::human, (double)block.human, nullptr);
    tree.setProperty (id::accent, (double)block.accent, nullptr);
    tree.setProperty (id::life, (double)block.life, nullptr);
    tree.setProperty (id::div, (int)block.div, nullptr);
    tree.setProperty (id::cells, cells, nullptr);
    tree.setProperty (id::beats, (double)block.beats, nullptr);
    tree.setProperty (id::choke, block.choke != 0, nullptr);
    // Written only when nonzero; blockFromTree reads a missing group as 0, so both give the same
    // block.
    if (block.group != 0)
        tree.setProperty (id::group, (int)block.group, nullptr);
    return tree;
}

Block blockFromTree (const juce::ValueTree& tree)
{
    Block block;
    auto& chord = block.chord;
    // Out-of-range numbers are clamped rather than refused: a root of 14 reads as 11 and -3 as 0.
    chord.root = (std::int8_t)readClampedInt (tree, id::root, 0, 0, 11);
    chord.colour = (std::int8_t)readClampedInt (tree, id::colour, 0, 0, 34);
    chord.shape = (std::int8_t)readClampedInt (tree, id::shape, 0, 0, 5);
    chord.custom = readBool (tree, id::custom, false) ? 1 : 0;
    chord.pos = (std::int8_t)readClampedInt (tree, id::pos, 0, 0, maxFret);
    block.stype = (std::uint8_t)readClampedInt (tree, id::stype, Block::down, 0, 4);
    block.spread = readClampedFloat (tree, id::spread, 25.0f, 0.0f, 500.0f);
    block.human = readClampedFloat (tree, id::human, 4.0f, 0.0f, 30.0f);
    block.accent = readClampedFloat (tree, id::accent, 0.5f, 0.0f, 1.0f);
    block.life = readClampedFloat (tree, id::life, 0.4f, 0.0f, 1.0f);
    // Only 16 survives; any other value, a missing one included, gives 8.
    block.div = readInt (tree, id::div, 8) == 16 ? 16 : 8;

    const juce::String cells = tree.getProperty (id::cells).toString();
    // Cells are read only when the text has exactly numCells characters, else the defaults stay;
    // each character counts as a digit clamped to 0..3, so '7' gives 3 and '-' gives 0.
    if (cells.length() == numCells)
        for (int i = 0; i < numCells; ++i)
            block.cells[(size_t)i] = (std::uint8_t)std::clamp ((int)cells[i] - '0', 0, 3);

    block.beats = readClampedFloat (tree, id::beats, 4.0f, 0.5f, 16.0f);
    block.choke = readBool (tree, id::choke, false) ? 1 : 0;
    block.group = (std::uint8_t)readClampedInt (tree, id::group, 0, 0, 255);

    // Voiced after custom and pos are read, so a successful voicing clears them as it should.
    const auto frets = splitAtCommas (tree.getProperty (id::frets).toString());
    // Anything but exactly numStrings pieces, a missing property (one empty piece) included,
    // re-voices the block from its chord instead.
    if (frets.size() == numStrings)
    {
        // Each piece is a leading integer clamped to -1..maxFret: "x" and "" give 0, "-5" gives
        // -1.
        for (int s = 0; s < numStrings; ++s)
            chord.frets[(size_t)s] = (std::int8_t)std::clamp (parseLeadingInt (frets[s]), -1, maxFret);
    }
    else
    {
        voiceBlock (block);
    }
    return block;
}
} // namespace

juce::ValueTree streamToTree (const Stream& stream)
{
    juce::ValueTree tree (streamType);
    tree.setProperty (id::loop, stream.loop != 0, nullptr);
    // count is clamped so a stray count neither reads past the array nor goes negative.
    for (int i = 0; i < std::clamp (stream.count, 0, Stream::maxBlocks); ++i)
        tree.appendChild (blockToTree (stream.blocks[(size_t)i]), nullptr);
    return tree;
}

bool streamFromTree (const juce::ValueTree& tree, Stream& target, EmptyStream empty)
{
    if (!tree.isValid() || !tree.hasType (streamType))
        return false;

    // Read into a fresh Stream and assigned at the end, so the target changes all at once or not
    // at all.
    Stream read;
    // A missing loop flag means looping.
    read.loop = readBool (tree, id::loop, true) ? 1 : 0;
    for (const auto& child : tree)
    {
        if (read.count >= Stream::maxBlocks)
            break;
        if (child.hasType (blockType))
            read.blocks[(size_t)read.count++] = blockFromTree (child);
    }
    // With accept, a STREAM holding no BLOCK children still replaces the target with an empty
    // song.
    if (read.count == 0 && empty == EmptyStream::refuse)
        return false;
    target = read;
    return true;
}

juce::ValueTree rollToTree (const NamedRoll& named)
{
    int steps[maxRollSteps];
    std::copy (named.roll.steps.begin(), named.roll.steps.end(), steps);
    juce::String fingers;
    for (char letter : named.roll.fingers)
        fingers << juce::String::charToString (letter == ' ' ? blankFinger : letter);

    juce::ValueTree tree (rollType);
    tree.setProperty (id::steps, joinInts (steps, maxRollSteps), nullptr);
    tree.setProperty (id::fingers, fingers, nullptr);
    tree.setProperty (id::len, (int)named.roll.len, nullptr);
    tree.setProperty (id::name, named.name, nullptr);
    tree.setProperty (id::user, named.user, nullptr);
    return tree;
}

std::optional<NamedRoll> rollFromTree (const juce::ValueTree& tree)
{
    if (!tree.isValid())
        return std::nullopt;
    // A missing steps property splits into one empty piece, so the section is refused.
    const auto steps = splitAtCommas (tree.getProperty (id::steps).toString());
    if (steps.size() != maxRollSteps)
        return std::nullopt;

    NamedRoll named;
    auto& roll = named.roll;
    const juce::String fingers = tree.getProperty (id::fingers).toString();
    for (int i = 0; i < maxRollSteps; ++i)
    {
        // Masks are limited to the five finger bits: "40" becomes 31, "-2" becomes 0.
        const auto mask = (std::uint8_t)std::clamp (parseLeadingInt (steps[i]), 0, 31);
        roll.steps[(size_t)i] = mask;
        const juce::juce_wchar letter = i < fingers.length() ? fingers[i] : 0;
        const bool known = letter == 'I' || letter == 'M' || letter == 'P' || letter == 'T';
        // Only I, M, P and T are kept as stored; anything else, including the '.' written for
        // blanks and letters missing from short text, is derived from the mask, so a rest comes
        // back as ' '.
        roll.fingers[(size_t)i] = known ? (char)letter : rollCellLetter (mask);
    }
    roll.len = readInt (tree, id::len, 8) == 6 ? 6 : 8;
    named.name = tree.getProperty (id::name, "Roll").toString();
    named.user = readBool (tree, id::user, false);
    return named;
}
void replaceSection (juce::ValueTree& tree, const juce::ValueTree& section)
{
    // Only the first child of the section's type is removed, and the new section goes at the end,
    // so its place among siblings is not kept.
    tree.removeChild (tree.getChildWithName (section.getType()), nullptr);
    tree.appendChild (section, nullptr);
}
} // namespace velmora
