#include "gui/editor/EditorCanvas.h"
#include "gui/editor/EditorTestSupport.h"
#include "gui/editor/VelmoraEditor.h"
#include "gui/look/ColourScheme.h"
#include "gui/look/Palette.h"
#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"
#include "support/XDisplay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace editorBench
{
// The editor's costs on the message thread: building the whole editor (every control, view and
// attachment), painting all of it (background and every child) at the design width and at the
// largest, and laying out every control with the effects rack.
namespace
{
// The editor needs the framework's message manager and desktop; made once for the process.
void ensureGui()
{
    static juce::ScopedJuceInitialiser_GUI gui;
}

int heightFor (int width)
{
    return juce::roundToInt (width * (double) velmora::editor::kCanvasHeight / velmora::editor::kCanvasWidth);
}

void buildEditor (benchmark::State& state)
{
    ensureGui();
    VelmoraProcessor processor;
    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        benchmark::DoNotOptimize (editor.get());
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
    state.SetLabel (velmora::editionName);
}

// The whole editor with its children, or only its own background (header, status display, frames
// and wells), painted at the given width.
void paintAtWidth (benchmark::State& state, bool withChildren)
{
    ensureGui();
    velmora::test::OpenEditor open;
    const int width = (int) state.range (0);
    open.editor->setSize (width, heightFor (width));
    juce::Image image (juce::Image::RGB, width, heightFor (width), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        if (withChildren)
            open.editor->paintEntireComponent (g, true);
        else
            open.editor->paint (g);
        benchmark::ClobberMemory();
    }
    state.SetLabel ((juce::String (velmora::editionName) + " " + juce::String (width) + " x " + juce::String (heightFor (width))).toStdString());
}

void paintEditor (benchmark::State& state) { paintAtWidth (state, true); }
void paintBackground (benchmark::State& state) { paintAtWidth (state, false); }

void layoutEditor (benchmark::State& state)
{
    ensureGui();
    velmora::test::OpenEditor open;
    for (auto _ : state)
        open.editor->layoutControls();
    state.SetLabel (velmora::editionName);
}

// The editor with the modulation matrix full: 48 routes over as many slider parameters.
void routeEveryFreeSlot (VelmoraEditor& editor)
{
    auto& processor = editor.getProcessor();
    int made = 0;
    for (const auto& [component, id] : editor.controlRegistry)
        if (made < velmora::kMaxModRoutes && dynamic_cast<MidiSlider*> (component) != nullptr
            && dynamic_cast<juce::AudioParameterFloat*> (processor.parameters.getParameter (id)) != nullptr
            && processor.modulation.routeDepth (id, made % velmora::kModulationSourceCount) == 0.0f)
        {
            processor.modulation.setRoute (id, made % velmora::kModulationSourceCount, 0.5f);
            ++made;
        }
}

// What every route change made in the editor costs after the change itself: every registered
// slider's badges and the routes list rebuilt.
void refreshRouteBadges (benchmark::State& state)
{
    ensureGui();
    velmora::test::OpenEditor open;
    routeEveryFreeSlot (*open.editor);
    for (auto _ : state)
        open.editor->refreshRouteBadges();
    state.SetLabel ((juce::String (velmora::editionName) + " " + juce::String ((int) open.processor->modulation.routes.size())
                     + " routes")
                        .toStdString());
}

// The timer's share on a tick without a route change: the badges' live values.
void followRouteBadges (benchmark::State& state)
{
    ensureGui();
    velmora::test::OpenEditor open;
    routeEveryFreeSlot (*open.editor);
    open.editor->refreshRouteBadges();
    for (auto _ : state)
        open.editor->followRouteBadges();
    state.SetLabel (velmora::editionName);
}

// One idle tick of the editor's 30 Hz timer (nothing moved, no route): every comparison it makes.
// Reports the median and the 99th percentile of single ticks besides the mean.
void idleTimerTick (benchmark::State& state)
{
    ensureGui();
    velmora::test::OpenEditor open;
    for (int i = 0; i < 3; ++i)
        open.editor->timerCallback();
    std::vector<double> ticks;
    ticks.reserve (1 << 20);
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        open.editor->timerCallback();
        ticks.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - start).count());
    }
    std::sort (ticks.begin(), ticks.end());
    if (!ticks.empty())
    {
        state.counters["median_us"] = ticks[ticks.size() / 2];
        state.counters["p99_us"] = ticks[std::min (ticks.size() - 1, ticks.size() * 99 / 100)];
    }
    state.SetLabel ((juce::String (velmora::editionName) + " "
                     + juce::String ((int) open.processor->modulation.routes.size()) + " routes")
                        .toStdString());
}

// A colour-scheme change with the editor open: the look-and-feels, the recolouring walk over the
// editor, the NERD panel, its host and (where a display lets it open) the NERD window, and the
// repaint requests. Alternates between a dark and a light scheme, so every step walks the trees.
void switchScheme (benchmark::State& state)
{
    ensureGui();
    velmora::scheme::applyScheme (0);
    velmora::test::OpenEditor open;
    const bool withWindow = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    if (withWindow)
    {
        velmora::test::ignoreXErrors();
        open.editor->openNerdWindow();
    }
    int scheme = 0;
    for (auto _ : state)
    {
        scheme = scheme == 0 ? 4 : 0;
        velmora::scheme::saveScheme (scheme, juce::File());
    }
    velmora::scheme::applyScheme (0);
    state.SetLabel ((juce::String (velmora::editionName) + (withWindow ? ", four roots" : ", three roots (no display)")).toStdString());
}

// The whole NERD panel with its controls at its design size.
void paintNerdPanel (benchmark::State& state)
{
    ensureGui();
    velmora::test::OpenEditor open;
    auto& panel = *open.editor->nerdPanel;
    juce::Image image (juce::Image::RGB, panel.getWidth(), panel.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
    state.SetLabel ((juce::String (velmora::editionName) + " " + juce::String (panel.getWidth()) + " x "
                     + juce::String (panel.getHeight()))
                        .toStdString());
}
} // namespace

BENCHMARK (idleTimerTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (switchScheme)->Unit (benchmark::kMillisecond);
BENCHMARK (paintNerdPanel)->Unit (benchmark::kMillisecond);
BENCHMARK (refreshRouteBadges)->Unit (benchmark::kMicrosecond);
BENCHMARK (followRouteBadges)->Unit (benchmark::kMicrosecond);
BENCHMARK (buildEditor)->Unit (benchmark::kMillisecond);
BENCHMARK (paintEditor)->Arg (1390)->Arg (2224)->Unit (benchmark::kMillisecond);
BENCHMARK (paintBackground)->Arg (1390)->Arg (2224)->Unit (benchmark::kMillisecond);
BENCHMARK (layoutEditor)->Unit (benchmark::kMicrosecond);
} // namespace editorBench
