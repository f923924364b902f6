/*
 * Paints the editor's fixed background in design units. paintEditorBackground fills the window
 * colour, scales the graphics context, then draws the header band, the status display and the
 * section frames and wells in that order; controls are left to paint over it. It returns where the
 * status lamp and text landed, in design units, so a caller can repaint just those. The wordmark
 * layout, version text, version font and title font are exposed so that other code measures
 * exactly what paint draws.
 */
#include "gui/editor/EditorPaint.h"

#include "gui/editor/EditorCanvas.h"
#include "gui/look/ColourScheme.h"
#include "gui/look/Drawing.h"
#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"
#include "processor/Edition.h"

#include "VelmoraImages.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
using velmora::scheme::Palette;

// The header band and its lines span the full design canvas width.
constexpr int kPaintCanvasWidth = velmora::editor::kCanvasWidth;
constexpr int kPaintHeaderHeight = 80;
constexpr float kSectionTitleHeight = 18.0f;

// The titles are indexed like EditorAreas::rackArea, and the array's size is tied to
// EditorAreas::kRackSections, so a change in one count must be matched in the other.
const char* const kRackTitles[EditorAreas::kRackSections] = {"STRING", "MOUTH",  "SWIRL",  "ENSEMBLE", "ECHO",  "GRAINS",
                                                            "SPACE",  "DIRT",   "WOBBLE", "DUCK",     "MASTER"};

// Each of x, y, width and height is rounded on its own, so the right edge can land one unit from a
// rounded right edge.
juce::Rectangle<int> roundedToUnits (juce::Rectangle<float> r)
{
    return {juce::roundToInt (r.getX()), juce::roundToInt (r.getY()), juce::roundToInt (r.getWidth()),
            juce::roundToInt (r.getHeight())};
}

void paintHeader (juce::Graphics& g, const juce::Image& logo)
{
    g.setGradientFill (juce::ColourGradient (Palette::headerPurple, 0.0f, 0.0f, Palette::headerPurpleDark, 0.0f,
                                             (float) kPaintHeaderHeight, false));
    g.fillRect (0, 0, kPaintCanvasWidth, kPaintHeaderHeight);

    g.setColour (Palette::headerPurpleLight.withAlpha ((juce::uint8) 18));
    // Faint one-unit scan lines every 3 units, at y = 5, 8, …, 74: 24 lines inside the 80-unit
    // band.
    for (int y = 5; y < 76; y += 3)
        g.fillRect (0, y, kPaintCanvasWidth, 1);

    g.setColour (Palette::headerPurpleLight.withAlpha ((juce::uint8) 128));
    // A light top edge at y 0 and a lime bottom edge on the band's last row, y 79.
    g.fillRect (0, 0, kPaintCanvasWidth, 1);
    g.setColour (Palette::lime.withAlpha ((juce::uint8) 140));
    g.fillRect (0, kPaintHeaderHeight - 1, kPaintCanvasWidth, 1);

    const auto layout = makeWordmarkLayout();
    quorin::drawEmbossedImage (g, logo, layout.markArea);
    const juce::String name ("Velmora");
    // The wordmark is stacked in four passes: two dark offset shadows, a white highlight up and to
    // the left, then the lime face. The face comes last so that it covers the others.
    quorin::drawWordmarkText (g, layout, name, 2.5f, 3.0f, juce::Colours::black.withAlpha ((juce::uint8) 115));
    quorin::drawWordmarkText (g, layout, name, 1.0f, 1.0f, juce::Colours::black.withAlpha ((juce::uint8) 140));
    quorin::drawWordmarkText (g, layout, name, -1.0f, -1.0f, juce::Colours::white.withAlpha ((juce::uint8) 76));
    quorin::drawWordmarkText (g, layout, name, 0.0f, 0.0f, Palette::lime);

    // The version text follows a light scheme's text colour; the wordmark's highlight stays white.
    const auto versionColour = velmora::scheme::isLight ? Palette::text : juce::Colours::white;
    g.setColour (versionColour.withAlpha ((juce::uint8) 140));
    // The version font scales with the wordmark layout, so the version text keeps its proportion
    // to the wordmark.
    g.setFont (versionFont (layout));
    g.drawText (versionText(), roundedToUnits (layout.tagArea), juce::Justification::centredLeft, false);
}

void paintSections (juce::Graphics& g, const EditorAreas& areas)
{
    // These three frames and the roll well are drawn in both editions. An empty area, such as
    // rollWell, draws nothing.
    drawSectionFrame (g, areas.cutterArea, "CUTTER", {});
    drawSectionFrame (g, areas.streamArea, "STREAM", {});
    drawSectionFrame (g, areas.scruggsArea, "SCRUGGS", {});
    drawWell (g, areas.rollWell);

    // The edition is chosen at compile time: the MIDI edition draws only its MIDI OUT frame and
    // wells, and the other draws the sound sections and the rack.
    if constexpr (isMidiEdition)
    {
        drawSectionFrame (g, areas.midiOutArea, "MIDI OUT", {});
        drawWell (g, areas.midiOutWell);
        drawWell (g, areas.hostedPanelArea);
    }
    else
    {
        drawSectionFrame (g, areas.soundArea, "SOUND", {});
        // SUB is skipped when its area is empty; drawSectionFrame would also draw nothing for an
        // area with no size.
        if (!areas.subArea.isEmpty())
            drawSectionFrame (g, areas.subArea, "SUB", {});
        drawSectionFrame (g, areas.noiseArea, "NOISE", {});
        for (int i = 0; i < EditorAreas::kRackSections; ++i)
            drawSectionFrame (g, areas.rackArea[(size_t) i], kRackTitles[i], {});
        for (const auto& well : areas.rackWell)
            drawWell (g, well);
    }
}
} // namespace

StatusRects paintEditorBackground (juce::Graphics& g, float scale, const EditorAreas& areas, const juce::Image& logo,
                                   const juce::String& statusText, juce::Colour statusColour)
{
    g.fillAll (Palette::window);
    // With a scale that is not finite or not positive, only the window colour is painted and empty
    // rects are returned, so no later small repaint targets a bogus area.
    if (!std::isfinite (scale) || scale <= 0.0f)
        return {};
    // Everything after the transform is in design units, and so are the returned status rects;
    // callers must scale them to pixels.
    g.addTransform (juce::AffineTransform::scale (scale));

    paintHeader (g, logo);
    const auto status = drawStatusDisplay (g, areas.statusArea, statusText, statusColour);
    paintSections (g, areas);
    return status;
}

StatusRects drawStatusDisplay (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour lampColour)
{
    const auto r = area.toFloat();
    quorin::drawScreen (g, r);

    const auto font = quorin::monoFont (10.0f, juce::Font::bold);
    // An over-long text is cut to the area less the lamp and margins; lamp and text stay centred as one group.
    const int textWidth = std::min ((int) std::ceil (font.getStringWidthFloat (text)) + 2, area.getWidth() - 36);
    // The lamp-and-text group, textWidth + 18 wide, is centred horizontally. For example, area x
    // 590 and width 230 with textWidth 100 give lampX = 590 + 115 − 59 = 646.
    const int lampX = juce::roundToInt ((float) area.getX() + (float) area.getWidth() / 2.0f - (float) (textWidth + 18) / 2.0f);
    // The 12-unit lamp is centred vertically: the area's middle minus 6.
    const int lampY = juce::roundToInt ((float) area.getY() + (float) area.getHeight() / 2.0f - 6.0f);

    StatusRects rects;
    rects.lamp = {lampX, lampY, 12, 12};
    g.setColour (lampColour);
    g.fillEllipse (rects.lamp.toFloat());

    // The text starts 18 units after the lamp's left edge (12 lamp plus a 6 gap) and takes the
    // full area height, so centredLeft centres it vertically.
    rects.textBox = {lampX + 18, area.getY(), textWidth, area.getHeight()};
    g.setFont (font);
    g.setColour (Palette::screenText);
    g.drawText (text, rects.textBox, juce::Justification::centredLeft, false);

    // The scan lines are inset by one unit so they stay inside the screen's border, and the inset
    // size is kept non-negative for tiny areas.
    quorin::drawScanlines (g, {r.getX() + 1.0f, r.getY() + 1.0f, std::max (r.getWidth() - 2.0f, 0.0f),
                               std::max (r.getHeight() - 2.0f, 0.0f)});
    return rects;
}

void drawSectionFrame (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, const juce::String& subtitle)
{
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    quorin::drawPanel (g, area.toFloat(), Palette::panel, Palette::outline);

    // t is the title band's height: min(h, 30) − 6, never negative. Any frame 30 or more tall gets
    // a 24-unit band.
    const int t = std::max (std::min (h, 30) - 6, 0);
    g.setColour (Palette::purple);
    // A 3-unit purple accent bar at the left, two units shorter than the title band.
    g.fillRect (x + 14, y + 7, 3, std::max (t - 2, 0));

    // The title box runs from x + 25 to 14 units short of the right edge: w − 39 wide, never
    // negative.
    const int titleWidth = std::max (w - 39, 0);
    quorin::drawDisplayText (g, title, {x + 25, y + 6, titleWidth, t}, juce::Justification::centredLeft, Palette::olive,
                             kSectionTitleHeight);

    if (subtitle.isNotEmpty())
    {
        // The subtitle starts 16 units after the title's measured end (x + 25 + tw + 16). Its
        // width is whatever remains of the title box, or zero when the title fills it.
        const int tw = (int) std::ceil (sectionTitleFont().getStringWidthFloat (title));
        const int subX = x + 41 + tw;
        g.setFont (quorin::monoFont (13.0f, juce::Font::bold));
        g.setColour (Palette::screenText);
        g.drawText (subtitle, juce::Rectangle<int> (subX, y + 6, std::max ((x + 25) - subX + titleWidth, 0), t),
                    juce::Justification::centredLeft, false);
    }

    g.setColour (Palette::outline);
    // A one-unit rule under the title at y + 32, inset 14 units on each side.
    g.fillRect (x + 14, y + 32, std::max (w - 28, 0), 1);
}

void drawWell (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (area.getWidth() < 1 || area.getHeight() < 1)
        return;
    // The well reaches 6 units beyond the area on the left and right and 2 beyond it on the top
    // and bottom, so content sits inside the recess.
    const juce::Rectangle<float> well ((float) area.getX() - 6.0f, (float) area.getY() - 2.0f,
                                       (float) std::max (area.getWidth() + 12, 0), (float) std::max (area.getHeight() + 4, 0));

    // The fill is 55% of the way from the panel colour to the window colour, giving a darker
    // recess.
    g.setColour (Palette::panel.interpolatedWith (Palette::window, 0.55f));
    g.fillRoundedRectangle (well, 4.0f);

    // Inner shadows: a 16-unit fade down from the top edge and a 10-unit fade in from the left
    // edge, so the well reads as lit from the top left.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 107), 0.0f, well.getY(),
                                             juce::Colours::transparentBlack, 0.0f, well.getY() + 16.0f, false));
    g.fillRect (well.withHeight (16.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 76), well.getX(), 0.0f,
                                             juce::Colours::transparentBlack, well.getX() + 10.0f, 0.0f, false));
    g.fillRect (well.withWidth (10.0f));

    quorin::drawBevel (g, well, false, 1.0f);
    quorin::drawBevel (g, well.reduced (1.0f), false, 0.6f);

    // Light lines just outside the bottom and right edges; each is one unit longer so the two meet
    // at the corner.
    g.setColour (Palette::bevelLight.withAlpha ((juce::uint8) 140));
    g.fillRect (well.getX(), well.getBottom(), well.getWidth() + 1.0f, 1.0f);
    g.fillRect (well.getRight(), well.getY(), 1.0f, well.getHeight() + 1.0f);
}

quorin::WordmarkLayout makeWordmarkLayout()
{
    quorin::WordmarkLayout layout;
    // The wordmark is laid out across the whole header band, 80 units tall and the canvas width
    // wide.
    quorin::layoutWordmark (layout, {0.0f, 0.0f, (float) kPaintCanvasWidth, (float) kPaintHeaderHeight}, "Velmora");
    return layout;
}

juce::Font sectionTitleFont()
{
    return quorin::displayFontKerned (kSectionTitleHeight);
}

juce::String versionText()
{
    return juce::String (isMidiEdition ? "MIDI v" : "v") + VELMORA_VERSION;
}

juce::Font versionFont (const quorin::WordmarkLayout& layout)
{
    return quorin::sansFont (12.0f * layout.scale, juce::Font::plain);
}

juce::Rectangle<int> versionBoxFor (const quorin::WordmarkLayout& layout)
{
    const auto width = versionFont (layout).getStringWidthFloat (versionText());
    // The box keeps the rounded tag area's origin and height, and its width is the version text's
    // measured width plus 4, rounded.
    return roundedToUnits (layout.tagArea).withWidth (juce::roundToInt (width + 4.0f));
}

juce::Image loadLogo()
{
    // JUCE's ImageCache keys the decoded image by the data, so repeated calls reuse it instead of
    // decoding the PNG again.
    return juce::ImageCache::getFromMemory (VelmoraImages::brenwick_logo_small_png, VelmoraImages::brenwick_logo_small_pngSize);
}
} // namespace velmora
