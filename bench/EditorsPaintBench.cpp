/*
 * Times one full paint of each of four editor views into an off-screen ARGB image of the view's
 * own size. Each benchmark starts the GUI once, then builds and sets up its view outside the timed
 * loop. Each iteration makes a new Graphics on the same image and paints into it. Reading one
 * pixel afterwards keeps the paint from being optimised away. The image is cleared only when it is
 * created, so each frame is drawn over the one before.
 */
#include <benchmark/benchmark.h>

#include "gui/editors/ChordDiagram.h"
#include "gui/editors/ScruggsView.h"
#include "gui/editors/StreamLane.h"
#include "gui/editors/StrumView.h"

namespace editorsPaintBench
{
namespace
{
// The views paint on the message thread with a message manager about.
void ensureGui()
{
    // As a function-local static, the initialiser is built on the first call and lives until exit,
    // so every later benchmark reuses it.
    static juce::ScopedJuceInitialiser_GUI gui;
}

// Varies each block by index: beats cycle 2, 4, 6, 8, and div alternates 8 and 16. Group comes in
// runs of three: blocks 0–2 get 0, 3–5 get 1, 6–8 get 0 and 9–11 get 2 (for i = 9, 9 / 3 = 3 is
// odd, so 1 + 9 / 6 = 2).
velmora::Stream streamOf (int count)
{
    velmora::Stream stream;
    // One Block is reused for every insert, so fields not set in the loop keep their default
    // values.
    velmora::Block block;
    for (int i = 0; i < count; ++i)
    {
        block.beats = (float)(1 + i % 4) * 2.0f;
        block.div = i % 2 == 0 ? 8 : 16;
        block.chord.root = (std::int8_t)(i % 12);
        block.group = (std::uint8_t)(i / 3 % 2 == 0 ? 0 : 1 + i / 6);
        stream.insertBlock (i, block);
    }
    return stream;
}

// The whole editor-width lane, painted from scratch as a repaint of the lane would.
void lanePaint (benchmark::State& state)
{
    ensureGui();
    auto stream = streamOf ((int)state.range (0));
    StreamLane lane;
    lane.setSize (1390, 120);
    // The lane is given a pointer. The stream is declared first, so it outlives the lane.
    lane.setStream (&stream);
    // Selection, play state and playhead are set so the paint also draws those parts.
    lane.primarySelection = 1;
    lane.playing = true;
    lane.playheadBeat = 3.0;
    juce::Image image (juce::Image::ARGB, 1390, 120, true);
    for (auto _ : state)
    {
        // A new Graphics each iteration starts from a default state, so no transform or clip
        // carries over between frames.
        juce::Graphics g (image);
        lane.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (lanePaint)->Arg (8)->Arg (64)->Unit (benchmark::kMillisecond);

// The roll view at its editor size, eight steps with a pinch and the playing step lit.
void rollViewPaint (benchmark::State& state)
{
    ensureGui();
    ScruggsView view;
    view.setSize (238, 113);
    view.rollOn = true;
    view.playingStep = 3;
    view.roll.steps[1] = 8 | 1;
    view.roll.fingers[1] = 'P';
    juce::Image image (juce::Image::ARGB, 238, 113, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (rollViewPaint)->Unit (benchmark::kMicrosecond);

void diagramPaint (benchmark::State& state)
{
    ensureGui();
    velmora::Chord chord;
    ChordDiagram diagram;
    diagram.setSize (200, 200);
    diagram.setChord (&chord);
    juce::Image image (juce::Image::ARGB, 200, 200, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        diagram.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (diagramPaint)->Unit (benchmark::kMicrosecond);

void strumPaint (benchmark::State& state)
{
    ensureGui();
    velmora::Block block;
    StrumView view;
    view.setSize (240, 150);
    view.block = &block;
    view.stringAges = {0.05f, 0.1f, 0.2f, 0.3f, 0.4f, -1.0f};
    juce::Image image (juce::Image::ARGB, 240, 150, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (strumPaint)->Unit (benchmark::kMicrosecond);
} // namespace
} // namespace editorsPaintBench
