/*
 * Renders every event the scheduler produces for the starting song into a text table, once without
 * and once with a forward roll, and compares it byte for byte with a stored file. The song is
 * scheduled in consecutive 512-sample blocks, the way a host feeds audio, so block offsets and
 * splits are part of the expected output. On a mismatch the new table is written to the test temp
 * folder for comparison.
 */
#include "processor/EventScheduler.h"

#include "SchedulerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace velmora
{
namespace eventSchedulerGoldenTest
{
namespace
{
// 120 bpm is 2 beats per second, and 48000 / 2 = 24000 samples per beat.
constexpr double samplesPerBeat = 24000.0; // 120 bpm at 48 kHz
constexpr double sampleRate = 48000.0;
constexpr int audioBlock = 512;
// 32 beats of 24000 samples is 768000 samples, exactly 1500 blocks of 512.
constexpr int songSamples = 32 * 24000;

// Unknown types print as "?", so a new event type shows up in the table diff.
const char* typeName (std::uint8_t type)
{
    switch (type)
    {
    case NoteEvent::pluck:
        return "pluck";
    case NoteEvent::chokeAll:
        return "chokeAll";
    case NoteEvent::pickNoise:
        return "pickNoise";
    case NoteEvent::chordChange:
        return "chordChange";
    default:
        return "?";
    }
}

void writeEvents (std::ostringstream& out, const Stream& stream, const RollSettings* roll)
{
    out << "  sample  block offset  type         string  note  velocity  life\n";
    NoteEventList list;
    for (int block = 0; block * audioBlock < songSamples; ++block)
    {
        // The block's sample range, from block * 512 up to the next block's start, is converted to
        // beats for schedule.
        const double start = block * audioBlock / samplesPerBeat;
        const double end = (block + 1) * audioBlock / samplesPerBeat;
        EventScheduler::schedule (stream, start, end, samplesPerBeat, sampleRate, audioBlock, list, 0.0f, roll);
        for (const auto& e : list)
        {
            char line[128];
            // Fixed column widths and precisions keep the text stable; any change to this format
            // changes every line and fails the comparison.
            std::snprintf (line, sizeof (line), "%8d %6d %6d  %-12s %6d %5d  %8.6f  %4.2f\n",
                           block * audioBlock + e.offset, block, e.offset, typeName (e.type), e.string, e.note,
                           static_cast<double> (e.velocity), static_cast<double> (e.life));
            out << line;
        }
    }
}

std::string startingSongTable()
{
    std::ostringstream out;
    out << "# Events of the starting song: C, Am, F, G, automatically voiced default blocks, looping.\n"
           "# 120 bpm at 48000 Hz (24000 samples per beat), beats 0 to 32, scheduled in audio blocks\n"
           "# of 512 samples. sample = block * 512 + offset.\n"
           "\n[roll off, swing 0]\n";
    const auto song = test::startingSong();
    writeEvents (out, song, nullptr);

    out << "\n[roll on: Forward Roll, 1/16 steps, accent 0.5, human 4 ms, swing 0]\n";
    const auto roll = test::forwardRoll();
    writeEvents (out, song, &roll);
    return out.str();
}
} // namespace

TEST (EventSchedulerGolden, StartingSongEventsStayTheSame)
{
    const std::string path = VELMORA_TEST_DATA_DIR "/processor/starting-song-events.txt";
    std::ifstream file (path);
    ASSERT_TRUE (file.good()) << "missing " << path;
    std::stringstream expected;
    expected << file.rdbuf();

    const auto actual = startingSongTable();
    if (actual != expected.str())
    {
        const auto written = ::testing::TempDir() + "starting-song-events.txt";
        std::ofstream (written) << actual;
        FAIL() << "the events differ from " << path << "; the new table is in " << written;
    }
}
} // namespace eventSchedulerGoldenTest
} // namespace velmora
