/*
 * Voices a block's chord by fitting its colour to one of five movable forms. The form is either
 * given, or for the automatic shape it is the one whose reference pitch lies the fewest frets
 * below the root. voiceBlock lists allowed frets per string around that position, tries every
 * combination, scores each by distance from the form and by optional tones, and writes the
 * cheapest into the chord. An out-of-range colour, or no fitting combination, leaves the chord
 * untouched.
 */
#include "processor/ChordVoicing.h"

#include "processor/ChordColours.h"

#include <cstdlib>

namespace velmora
{
namespace
{
int positiveModulo (int value, int divisor)
{
    return ((value % divisor) + divisor) % divisor;
}

int referencePitch (const VoicingForm& form)
{
    return openStringPitch[static_cast<std::size_t> (form.rootString)] + form.rootFret;
}

int chooseForm (int shape, int root)
{
    if (shape < 0)
        return 0;
    if (shape < numVoicingForms)
        return shape;
    if (shape > automaticVoicing)
        return numVoicingForms - 1;

    // The automatic choice takes the form that needs the lowest position for this root.
    int best = 0;
    int bestDistance = 12;
    for (int f = 0; f < numVoicingForms; ++f)
    {
        // The distance is how far the form moves up the neck: for root C the forms give 8, 3, 0, 5
        // and 10, so the C-form wins at the nut, and for F the E-form wins at 1.
        const int distance = positiveModulo (root - referencePitch (voicingForms[static_cast<std::size_t> (f)]), 12);
        if (distance < bestDistance)
        {
            best = f;
            bestDistance = distance;
        }
    }
    return best;
}

struct Candidates
{
    std::array<int, 7> frets{};
    int count = 0;
};
} // namespace

const std::array<VoicingForm, numVoicingForms> voicingForms{{
    {"E-form (6)", {0, 2, 2, 1, 0, 0}, 0, 0},
    {"A-form (5)", {-1, 0, 2, 2, 2, 0}, 1, 0},
    {"C-form (5)", {-1, 3, 2, 0, 1, 0}, 1, 3},
    {"G-form (6)", {3, 2, 0, 0, 0, 3}, 0, 3},
    {"D-form (4)", {-1, -1, 0, 2, 3, 2}, 2, 0},
}};

const char* voicingFormName (int shape)
{
    if (shape == automaticVoicing)
        return "Open (auto)";
    return voicingForms[static_cast<std::size_t> (chooseForm (shape, 0))].name;
}

bool voiceBlock (Block& block)
{
    auto& chord = block.chord;
    if (chord.colour < 0 || chord.colour >= numChordColours)
        return false;

    const auto& colour = chordColours[static_cast<std::size_t> (chord.colour)];
    const unsigned allowed = colour.required | colour.optional;
    const int root = positiveModulo (chord.root, 12);
    const auto& form = voicingForms[static_cast<std::size_t> (chooseForm (chord.shape, root))];
    const int rootString = form.rootString;
    // nut is the fret the form's open position moves to, the same distance chooseForm minimises;
    // the root string's note sits rootFret above it.
    const int nut = positiveModulo (root - openStringPitch[static_cast<std::size_t> (rootString)] - form.rootFret, 12);

    const auto toneOf = [&] (int s, int fret)
    { return positiveModulo (openStringPitch[static_cast<std::size_t> (s)] + fret - root, 12); };

    // Frets whose tone the colour cannot use are left out up front: any combination holding
    // one would be rejected, and the order of the remaining combinations is unchanged.
    std::array<Candidates, numStrings> candidates;
    for (int s = 0; s < numStrings; ++s)
    {
        auto& list = candidates[static_cast<std::size_t> (s)];
        const auto offer = [&] (int fret)
        {
            if (fret < 0 || ((allowed >> toneOf (s, fret)) & 1u) != 0)
                list.frets[static_cast<std::size_t> (list.count++)] = fret;
        };

        // Muted is each string's first candidate. Strings below the root string get nothing else,
        // the root string only its root note, and higher strings a five-fret window from nut, plus
        // the open string when the window starts at fret 1: at most seven, the size of Candidates.
        offer (-1);
        if (s == rootString)
            offer (nut + form.rootFret);
        else if (s > rootString)
        {
            for (int fret = nut; fret <= nut + 4 && fret <= maxFret; ++fret)
                offer (fret);
            if (nut == 1)
                offer (0);
        }
    }

    const auto cost = [&] (const std::array<int, numStrings>& frets)
    {
        int total = 0;
        for (int s = 0; s < numStrings; ++s)
        {
            const int formFret = form.frets[static_cast<std::size_t> (s)];
            const int fret = frets[static_cast<std::size_t> (s)];
            // A string at or above the root string that the form plays but that is left muted
            // costs 6; a fret costs its distance from the form's fret moved up by nut, or its
            // distance from nut plus 4 where the form mutes that string.
            if (fret < 0)
                total += formFret >= 0 && s >= rootString ? 6 : 0;
            else
                total += formFret >= 0 ? std::abs (fret - nut - formFret) : std::abs (fret - nut) + 4;
        }
        return total;
    };

    int bestCost = 1 << 30;
    std::array<int, numStrings> best{};
    std::array<int, numStrings> index{};
    std::array<int, numStrings> frets{};

    // String 0 varies fastest, string 5 slowest; ties keep the combination found first.
    for (;;)
    {
        unsigned present = 0;
        int sounding = 0;
        for (int s = 0; s < numStrings; ++s)
        {
            const auto su = static_cast<std::size_t> (s);
            frets[su] = candidates[su].frets[static_cast<std::size_t> (index[su])];
            if (frets[su] >= 0)
            {
                present |= 1u << toneOf (s, frets[su]);
                ++sounding;
            }
        }

        // At least two strings must sound and every required tone must appear; each optional tone
        // then lowers the score by 2 when played and raises it by 1 when not.
        if (sounding >= 2 && (present & colour.required) == colour.required)
        {
            int total = cost (frets);
            for (int tone = 0; tone < 12; ++tone)
                if (((colour.optional >> tone) & 1u) != 0)
                    total += ((present >> tone) & 1u) != 0 ? -2 : 1;

            // Example: C major on the C-form (nut 0) reaches cost 0 at {-1,3,2,0,1,0}, the form
            // itself.
            if (total < bestCost)
            {
                bestCost = total;
                best = frets;
            }
        }

        // Odometer step: a string whose index runs past its last candidate returns to 0 and
        // carries into the next string; once string 5 rolls over, every combination has been seen.
        int s = 0;
        while (s < numStrings &&
               ++index[static_cast<std::size_t> (s)] == candidates[static_cast<std::size_t> (s)].count)
            index[static_cast<std::size_t> (s++)] = 0;
        if (s == numStrings)
            break;
    }

    if (bestCost == 1 << 30)
        return false;

    for (int s = 0; s < numStrings; ++s)
        chord.frets[static_cast<std::size_t> (s)] = static_cast<std::int8_t> (best[static_cast<std::size_t> (s)]);
    // The frets now follow the colour, so the name comes from the colour again and the diagram
    // window is derived from the frets.
    chord.custom = 0;
    chord.pos = 0;
    return true;
}
} // namespace velmora
