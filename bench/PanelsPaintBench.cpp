/*
 * Measures how long the routes list, the algorithm view, the MIDI monitor and three
 * modulation-source tiles take to paint. Each benchmark sizes a view, fills it with fixed data and
 * hands it to paintRepeatedly, which draws it into an off-screen image once per iteration.
 */
#include <benchmark/benchmark.h>

#include "../tests/support/LayoutHost.h"

#include "gui/look/DxView.h"
#include "gui/look/MidiMonitor.h"
#include "gui/look/RoutesView.h"
#include "gui/look/SourceTiles.h"
#include "parameters/ModRoute.h"
#include "parameters/SyncDivisions.h"

namespace
{
// The views paint on the message thread with a message manager about.
void ensurePanelsGui()
{
    // Static, so GUI setup runs on the first call only and lasts for the rest of the process.
    static juce::ScopedJuceInitialiser_GUI gui;
}

// Paints the component's own layers into an image of its size, as a repaint would.
void paintRepeatedly (benchmark::State& state, juce::Component& component)
{
    // Made once, cleared, at the component's size; only paint and paintOverChildren run, so child
    // components are never drawn.
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        component.paint (g);
        component.paintOverChildren (g);
        // Reading a pixel keeps the drawing from being optimised away; every view here is larger
        // than 11 by 11 pixels.
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}

void routesPaint (benchmark::State& state)
{
    ensurePanelsGui();
    RoutesView view;
    view.setSize (1390, 130);
    // Fills every route slot with source i % 9 and amount (i % 11 - 5) * 0.17, which runs from
    // -0.85 at i = 0 to 0.85 at i = 10 and then repeats.
    for (int i = 0; i < velmora::kMaxModRoutes; ++i)
        view.rows.push_back ({"p", "Parameter " + juce::String (i), i % 9, (float) (i % 11 - 5) * 0.17f});
    paintRepeatedly (state, view);
}
BENCHMARK (routesPaint)->Unit (benchmark::kMicrosecond);

void algorithmPaint (benchmark::State& state)
{
    ensurePanelsGui();
    DxView view;
    view.setSize (220, 130);
    view.algorithm = (int) state.range (0);
    paintRepeatedly (state, view);
}
BENCHMARK (algorithmPaint)->Arg (0)->Arg (31)->Unit (benchmark::kMicrosecond);

void monitorPaint (benchmark::State& state)
{
    ensurePanelsGui();
    MidiMonitor monitor;
    monitor.setSize (260, 140);
    monitor.noteOf = [] (int s) { return 40 + 5 * s; };
    monitor.velocityOf = [] (int s) { return 60 + 10 * s; };
    monitor.channelOf = [] (int s) { return s + 1; };
    monitor.ageOf = [] (int s) { return 0.15f * (float) s; };
    paintRepeatedly (state, monitor);
}
BENCHMARK (monitorPaint)->Unit (benchmark::kMicrosecond);

void tilesPaint (benchmark::State& state)
{
    ensurePanelsGui();
    velmora::test::LayoutHost host {velmora::Edition::instrument};
    const auto* texts = velmora::kSyncDivisionNames.data();
    const int count = velmora::kSyncDivisionCount;
    std::unique_ptr<juce::Component> tile;
    // Argument 0 builds an LFO tile, 1 a tide tile and any other value a dice tile.
    switch (state.range (0))
    {
        case 0: tile = std::make_unique<LfoTile> (host.state, "lfo1_rate", "lfo1_shape", "lfo1_sync", texts, count); break;
        case 1:
            tile = std::make_unique<TideTile> (host.state, "tide_rate", "tide_sync", "tide_shape", "tide_slope", "tide_smooth", texts, count);
            break;
        default:
            tile = std::make_unique<DiceTile> (host.state, "dice_rate", "dice_sync", "dice_spread", "dice_bias", "dice_smooth", texts, count);
            break;
    }
    tile->setSize (230, 130);
    paintRepeatedly (state, *tile);
}
BENCHMARK (tilesPaint)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
} // namespace
