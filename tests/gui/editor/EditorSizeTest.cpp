/*
 * Checks the size the editor opens at and how that size is kept in the processor state.
 * firstEditorSize turns an optional saved width and height and an optional display value into a
 * window size at the canvas's aspect, within fixed limits. finiteStateNumber decides which stored
 * values count as numbers. storeEditorSize, savedEditorSize and a state save and restore carry the
 * size from one instance to another. The listener counts writes to properties whose names start
 * with "ui", which shows whether a store really changed the tree.
 */
#include "gui/editor/EditorSize.h"
#include "processor/ProcessorStateFormat.h"
#include "processor/ProcessorStateSupport.h"
#include "processor/VelmoraProcessor.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <optional>

namespace
{
using velmora::firstEditorSize;
// Canvas heights of the two editions; a width follows from height × 1390 / canvas, e.g. 724 × 1390
// / 835 = 1205.2, which rounds to 1205.
constexpr int kMidiCanvas = 835, kSynthCanvas = 1551;
constexpr auto none = std::nullopt;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// One table row: the saved width and height are doubles, as the state holds them, and either may
// be absent; the display value may be absent too.
struct FirstSizeCase
{
    const char* what;
    int canvas;
    std::optional<double> width, height;
    std::optional<int> display;
    int expectedWidth, expectedHeight;
};

TEST (EditorFirstSize, FollowsTheSavedSizeAndTheDisplay)
{
    // Across these rows the widths stay between 625 and 2224, which on the MIDI canvas means
    // heights 375 to 1336. A saved height is used before a saved width. A display value can cap a
    // saved size below the largest, as 1080 turns a saved 2000 into 1725 × 1036.
    const FirstSizeCase cases[] = {
        {"MIDI, nothing saved, 1080 display", kMidiCanvas, none, none, 1080, 1390, 835},
        {"MIDI, nothing saved, 768 display", kMidiCanvas, none, none, 768, 1205, 724},
        {"MIDI, nothing saved, 400 display", kMidiCanvas, none, none, 400, 625, 375},
        {"MIDI, nothing saved, 800 display", kMidiCanvas, none, none, 800, 1258, 756},
        {"MIDI, nothing saved, no display", kMidiCanvas, none, none, none, 1390, 835},
        {"MIDI, uiH 100", kMidiCanvas, none, 100.0, none, 625, 375},
        {"MIDI, uiH 100, 1080 display", kMidiCanvas, none, 100.0, 1080, 625, 375},
        {"MIDI, uiH 2000, 1400 display", kMidiCanvas, none, 2000.0, 1400, 2224, 1336},
        {"MIDI, uiW 2000, 1400 display", kMidiCanvas, 2000.0, none, 1400, 2224, 1336},
        {"MIDI, uiW 2000, no display", kMidiCanvas, 2000.0, none, none, 2224, 1336},
        {"MIDI, uiH 2000, 1080 display", kMidiCanvas, none, 2000.0, 1080, 1725, 1036},
        {"MIDI, uiW 2000, 1080 display", kMidiCanvas, 2000.0, none, 1080, 1725, 1036},
        {"MIDI, uiH wins over uiW", kMidiCanvas, 2000.0, 724.0, none, 1205, 724},
        // 973 x 835 / 1390 = 584.5 exactly: the half goes to the even neighbour.
        {"MIDI, a half rounds to even", kMidiCanvas, none, 584.5, none, 973, 584},
        {"synth, nothing saved, 1440 display", kSynthCanvas, none, none, 1440, 1251, 1396},
        {"synth, nothing saved, 1080 display", kSynthCanvas, none, none, 1080, 928, 1035},
        {"synth, nothing saved, 400 display", kSynthCanvas, none, none, 400, 625, 697},
        {"synth, nothing saved, no display", kSynthCanvas, none, none, none, 1390, 1551},
    };
    for (const auto& c : cases)
    {
        const auto size = firstEditorSize (c.canvas, c.width, c.height, c.display);
        EXPECT_EQ (size, juce::Point<int> (c.expectedWidth, c.expectedHeight)) << c.what;
    }
}

// Whatever a state or a display reports, the window opens within the limits at the canvas's
// aspect, and values that are no finite number count as absent.
TEST (EditorFirstSize, HostileValuesFallBackOrClamp)
{
    // Non-finite values are dropped one field at a time, so a NaN height still lets a saved width
    // decide. Finite values that are huge or negative clamp instead. On the synth canvas the
    // largest width gives 2224 × 1551 / 1390 = 2481.6, which rounds to 2482.
    const FirstSizeCase cases[] = {
        {"NaN height counts as absent", kMidiCanvas, none, nan, none, 1390, 835},
        {"infinite height counts as absent", kMidiCanvas, none, inf, none, 1390, 835},
        {"NaN height, uiW used instead", kMidiCanvas, 2000.0, nan, none, 2224, 1336},
        {"NaN width counts as absent", kMidiCanvas, nan, none, none, 1390, 835},
        {"minus infinite width counts as absent", kMidiCanvas, -inf, none, none, 1390, 835},
        {"huge height clamps", kMidiCanvas, none, 1e300, none, 2224, 1336},
        {"huge negative height clamps", kMidiCanvas, none, -1e300, none, 625, 375},
        {"huge width clamps", kSynthCanvas, 1e300, none, none, 2224, 2482},
        {"largest double clamps", kSynthCanvas, std::numeric_limits<double>::max(), none, none, 2224, 2482},
        {"zero height", kSynthCanvas, none, 0.0, none, 625, 697},
        {"most negative display", kMidiCanvas, none, none, INT_MIN, 625, 375},
        {"largest display", kMidiCanvas, none, 2000.0, INT_MAX, 2224, 1336},
    };
    for (const auto& c : cases)
    {
        const auto size = firstEditorSize (c.canvas, c.width, c.height, c.display);
        EXPECT_EQ (size, juce::Point<int> (c.expectedWidth, c.expectedHeight)) << c.what;
    }
}

TEST (EditorSizeProperty, ReadsNumbersAndNumericTextOnly)
{
    using velmora::finiteStateNumber;
    // Integers of either width and doubles come back unchanged. Text is parsed only when all of it
    // is a finite number, and surrounding spaces are allowed.
    EXPECT_EQ (finiteStateNumber (1390), 1390.0);
    EXPECT_EQ (finiteStateNumber ((juce::int64) 724), 724.0);
    EXPECT_EQ (finiteStateNumber (584.5), 584.5);
    EXPECT_EQ (finiteStateNumber ("1390"), 1390.0);
    EXPECT_EQ (finiteStateNumber (" -20 "), -20.0);
    EXPECT_EQ (finiteStateNumber ("1e300"), 1e300);
    // Rejected here: the void var, empty text or text with a unit, text for NaN or infinity, text
    // that overflows a double, non-finite doubles, booleans and arrays.
    for (const juce::var& hostile : {juce::var(), juce::var (""), juce::var ("wide"), juce::var ("12px"), juce::var ("nan"),
                                      juce::var ("inf"), juce::var ("-Infinity"), juce::var ("1e999"), juce::var (nan),
                                      juce::var (-inf), juce::var (true), juce::var (juce::Array<juce::var>{1, 2})})
        EXPECT_EQ (finiteStateNumber (hostile), std::nullopt) << hostile.toString();
}

// Counts only properties whose names start with "ui", so parameter writes to the same tree leave
// the counts alone.
struct CountingListener : juce::ValueTree::Listener
{
    int changes = 0;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        if (property.toString().startsWith ("ui"))
            ++changes;
    }
};

TEST (EditorSizeProperty, StoresOnlyChangesAndTravelsWithTheState)
{
    auto processor = velmora::test::makeProcessor();
    EXPECT_EQ (processor->savedEditorSize().width, std::nullopt);
    EXPECT_EQ (processor->savedEditorSize().height, std::nullopt);

    CountingListener listener;
    processor->parameters.state.addListener (&listener);
    // The first store writes both uiW and uiH. Storing the same pair again writes nothing, and
    // changing only the height writes one property.
    processor->storeEditorSize (1112, 1241);
    EXPECT_EQ (listener.changes, 2);
    processor->storeEditorSize (1112, 1241);
    EXPECT_EQ (listener.changes, 2);
    processor->storeEditorSize (1112, 1300);
    EXPECT_EQ (listener.changes, 3);
    processor->parameters.state.removeListener (&listener);

    // The saved state keeps the names and whole-number values, and another instance reads them
    // back (as text, the way the saved XML brings them) without taking the same size for a change.
    const auto state = velmora::test::saveState (*processor);
    // The state is XML in binary form; the size appears as attributes of its root element.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("uiW"), "1112");
    EXPECT_EQ (xml->getStringAttribute ("uiH"), "1300");

    auto restored = velmora::test::makeProcessor();
    velmora::test::restoreState (*restored, state);
    EXPECT_EQ (restored->savedEditorSize().width, 1112.0);
    EXPECT_EQ (restored->savedEditorSize().height, 1300.0);
    CountingListener afterRestore;
    restored->parameters.state.addListener (&afterRestore);
    // The restore brought the values in as text and this store passes numbers, so zero changes
    // shows that values are compared as numbers.
    restored->storeEditorSize (1112, 1300);
    EXPECT_EQ (afterRestore.changes, 0);
    restored->parameters.state.removeListener (&afterRestore);
}

TEST (EditorSizeProperty, HostileStoredSizesReadAsAbsent)
{
    auto source = velmora::test::makeProcessor();
    auto xml = source->parameters.copyState().createXml();
    ASSERT_NE (xml, nullptr);
    // Values that finiteStateNumber rejects are written straight into the saved XML, bypassing
    // storeEditorSize.
    xml->setAttribute ("uiW", "NaN");
    xml->setAttribute ("uiH", "wide");
    auto processor = velmora::test::makeProcessor();
    velmora::test::restoreState (*processor, velmora::test::binaryStateOf (*xml));
    EXPECT_EQ (processor->savedEditorSize().width, std::nullopt);
    EXPECT_EQ (processor->savedEditorSize().height, std::nullopt);

    // A later resize replaces them with numbers.
    processor->storeEditorSize (700, 420);
    EXPECT_EQ (processor->savedEditorSize().width, 700.0);
    EXPECT_EQ (processor->savedEditorSize().height, 420.0);
}
} // namespace
