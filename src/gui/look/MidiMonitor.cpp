/*
 * Paints the MIDI output monitor inside an LCD frame: six rows, each with a string label, the note
 * name, the channel and a velocity bar. Per-string data comes only through the noteOf, velocityOf,
 * channelOf and ageOf callbacks, and any of them may be empty. A row's background and bar brighten
 * while flashOf of its note's age is above 0. A row with no note shows only its label.
 */
#include "gui/look/MidiMonitor.h"

#include "gui/look/Drawing.h"
#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"

#include <algorithm>
#include <cmath>

using velmora::scheme::Palette;

namespace
{
// The light schemes keep these texts readable on the dark screen.
constexpr juce::uint32 kMonitorLightLabel = 0xffd6dae0;
constexpr juce::uint32 kMonitorLightDim = 0xff9aa0aa;
} // namespace

juce::String MidiMonitor::noteName (int note)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (note < 0 || note > 127)
        return {};
    // The octave is note / 12 - 1, so 61 gives C#4 and 127 gives G9.
    return juce::String (names[note % 12]) + juce::String (note / 12 - 1);
}

float MidiMonitor::flashOf (float age)
{
    // A linear fade: an age of 0.25 s gives 0.75.
    return age >= 0.0f && age < 1.0f ? 1.0f - age : 0.0f;
}

void MidiMonitor::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto content = quorin::drawLcdFrame (g, {0.0f, 0.0f, w, h}, juce::String::fromUTF8 ("MIDI OUT  \xc2\xb7  the notes going out"), {}, false);
    const float cx = content.getX(), cy = content.getY(), cw = content.getWidth(), ch = content.getHeight();

    // The rows split the content height evenly. Each bar leaves a 3 px gap, and the label column
    // is at most 22 px wide.
    const float rowH = ch / (float) kStrings;
    const float barH = std::max (rowH - 3.0f, 0.0f);
    const float labelW = std::min (std::max (cw, 0.0f), 22.0f);
    const float rest = std::max (cw - labelW, 0.0f);
    const bool light = velmora::scheme::isLight;
    const auto dim = light ? juce::Colour (kMonitorLightDim) : Palette::textDim;
    const auto labelFont = quorin::monoFont (12.0f, juce::Font::bold);
    const auto channelFont = quorin::monoFont (10.0f, juce::Font::plain);
    static const char* const labels[] = {"e", "B", "G", "D", "A", "E"};

    for (int i = 0; i < kStrings; ++i)
    {
        // Row 0 at the top shows the last string index, so the labels run from e at the top down
        // to E.
        const int s = kStrings - 1 - i;
        const float y = cy + (float) i * rowH + 1.5f;
        const float flash = ageOf ? flashOf (ageOf (s)) : 0.0f;

        // Row background alpha goes from about 15 of 255 at rest to about 71 when a note has just
        // started.
        g.setColour (Palette::lime.withAlpha ((juce::uint8) juce::roundToInt (255.0f * (0.06f + 0.22f * flash))));
        g.fillRoundedRectangle ({cx, y, std::max (cw, 0.0f), barH}, 2.0f);

        g.setColour ((light ? juce::Colour (kMonitorLightLabel) : Palette::text).withAlpha ((juce::uint8) 0xb2));
        g.setFont (labelFont);
        g.drawText (labels[i], juce::Rectangle<float> (cx, y, labelW, barH).toNearestInt(), juce::Justification::centred, false);

        const int note = noteOf ? noteOf (s) : -1;
        if (note < 0)
            continue;

        const float noteW = std::min (rest, 44.0f);
        g.setColour (flash > 0.0f ? Palette::screenText : dim);
        g.drawText (noteName (note), juce::Rectangle<float> (cx + labelW, y, noteW, barH).toNearestInt(), juce::Justification::centredLeft, false);

        const float channelX = cx + labelW + noteW;
        const float channelW = std::min (std::max (rest - noteW, 0.0f), 42.0f);
        g.setColour (dim);
        g.setFont (channelFont);
        g.drawText ("ch " + juce::String (channelOf ? channelOf (s) : 0), juce::Rectangle<float> (channelX, y, channelW, barH).toNearestInt(),
                    juce::Justification::centredLeft, false);

        // The note and channel columns cap at 44 and 42 px, and the velocity track takes what is
        // left. The track starts 2 px after the channel column, is 4 px shorter than the space
        // left, and fills the middle 44 % of the bar's height.
        const float remaining = std::max (rest - noteW - channelW, 0.0f);
        const float trackX = channelX + channelW + 2.0f;
        const float trackW = std::max (remaining - 4.0f, 0.0f);
        const juce::Rectangle<float> track (trackX, y + 0.28f * barH, trackW, std::max (0.44f * barH, 0.0f));
        g.setColour (Palette::screen.interpolatedWith (Palette::lime, 0.25f));
        g.fillRect (track);
        const int velocity = std::clamp (velocityOf ? velocityOf (s) : 0, 0, 127);
        g.setColour (Palette::lime.withAlpha ((juce::uint8) juce::roundToInt (255.0f * (0.45f + 0.55f * flash))));
        // Bar width is proportional to the clamped velocity: 64 fills about half the track and 127
        // fills all of it.
        g.fillRoundedRectangle (track.withWidth (std::max ((float) velocity * trackW / 127.0f, 0.0f)), 2.0f);
    }

    quorin::drawScanlines (g, {1.0f, 1.0f, std::max (w - 2.0f, 0.0f), std::max (h - 2.0f, 0.0f)});
}
