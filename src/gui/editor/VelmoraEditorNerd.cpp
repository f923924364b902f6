// The NERD panel: its six sections and their controls, its paint, and its window.
#include "gui/editor/VelmoraEditor.h"

#include "gui/editor/NerdWindow.h"
#include "gui/editor/ScaledHost.h"
#include "gui/look/DxView.h"
#include "gui/look/EnvGraph.h"
#include "gui/look/OscEnvLcd.h"
#include "gui/look/RoutesView.h"
#include "gui/look/SourceTiles.h"
#include "gui/look/XyPad.h"

#include <algorithm>
#include <utility>
#include <vector>

using velmora::scheme::Palette;
using namespace velmora::editor;

namespace nerdlayout
{
using Rect = juce::Rectangle<int>;

// These values index frames, wells and the paint title arrays. Their order differs from the
// top-to-bottom stacking in layoutSynthPanel.
enum Section
{
    oscA,
    filter,
    amp,
    mod,
    routes,
    oscB
};

// The NERD panel's captions in their short form, for columns too narrow for the full text.
juce::String nerdShortCaption (const juce::String& caption)
{
    // Matching is exact. Unlisted captions come back unchanged, and two different captions both
    // shorten to "Smooth".
    static const std::pair<const char*, const char*> shortForms[] = {
        {"Harmonics", "Harm"},   {"Key Track", "Key"},    {"Env Scale", "Env"},       {"LFO Depth", "LFO"},
        {"Feedback", "Fdbk"},    {"B Level", "B Lvl"},    {"Release", "Rel"},         {"Velocity", "Vel"},
        {"Rate Scale", "Rate"},  {"High Pass", "HPF"},    {"Tide Shape", "Shape"},    {"Tide Slope", "Slope"},
        {"Tide Smooth", "Smooth"}, {"Dice Spread", "Spread"}, {"Dice Bias", "Bias"}, {"Dice Smooth", "Smooth"}};
    for (const auto& [full, shortForm] : shortForms)
        if (caption == full)
            return shortForm;
    return caption;
}

void setBoundsOf (juce::Component* component, Rect area)
{
    if (component != nullptr)
        component->setBounds (area);
}

// A caption above its control: an 8-unit gap, an 18-unit caption, the control below.
void placeCaptionAndControl (Rect area, juce::Component* caption, juce::Component* control)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The control always starts 26 units down, whatever the gap. For example, with h = 20 the
    // caption sits at y + 8 with height 12, and the control gets height 0.
    const int gap = std::min (h, 8);
    setBoundsOf (caption, {x, y + gap, w, std::min (h - gap, 18)});
    setBoundsOf (control, {x, y + 8 + 18, w, std::max (h - 8 - 18, 0)});
}

// Title-row controls, right-aligned in the frame's title row from the last to the first; returns
// the left end of the row less its gap.
int placeTitleRow (Rect frame, const std::vector<std::pair<juce::Component*, int>>& controls)
{
    // Null entries are skipped without using space. For example, with right edge 500 and controls
    // {a, 92}, {b, 58}: b spans 434–492, a spans 336–428, and the call returns 330.
    int right = frame.getRight() - 8;
    for (auto item = controls.rbegin(); item != controls.rend(); ++item)
    {
        if (item->first == nullptr)
            continue;
        item->first->setBounds (right - item->second, frame.getY() + 5, item->second, 22);
        right -= item->second + 6;
    }
    return right;
}

void fitCaption (juce::Label* label, int width)
{
    if (label != nullptr)
        fitLabelCaption (*label, width, nerdShortCaption);
}

// A knob column: the caption row below an 8-unit gap, the knob taking the rest.
void placeKnobColumn (Rect area, juce::Label* caption, juce::Component* knob)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const int gap = std::min (h, 8);
    const int captionHeight = std::min (h - gap, 18);
    setBoundsOf (caption, {x, y + gap, w, captionHeight});
    // Unlike placeCaptionAndControl, the knob starts directly under the caption's actual height,
    // and the caption is then shortened to fit the column width.
    setBoundsOf (knob, {x, y + gap + captionHeight, w, h - gap - captionHeight});
    fitCaption (caption, w);
}
} // namespace nerdlayout
using namespace nerdlayout;

//==============================================================================

void VelmoraEditor::layoutSynthPanel()
{
    if (nerdPanel == nullptr)
        return;
    auto& panel = *nerdPanel;
    const int W = panel.getWidth(), H = panel.getHeight();
    const bool fm = panel.fmTitles;

    // Sections stacked from the top; ROUTES takes what is left.
    {
        int y = std::min (H, 8);
        int left = H - y;
        // Eight units are kept free at the bottom. Sections are then given their heights in turn
        // and shrink once space runs out. For example, with H = 600: OSC A gets 246 and OSC B gets
        // 176, FILTER gets only 146, and AMP, MOD and ROUTES get 0.
        left -= std::min (8, left);
        const int width = std::max (W - 16, 0);
        const std::pair<Section, int> stack[] = {{oscA, 246}, {oscB, 176}, {filter, 170}, {amp, 170}, {mod, 274}};
        for (const auto& [section, height] : stack)
        {
            const int h = std::min (height, left);
            panel.frames[(size_t) section] = {8, y, width, h};
            y += h;
            left -= h;
            const int gap = std::min (8, left);
            y += gap;
            left -= gap;
        }
        panel.frames[routes] = {8, y, width, left};
        for (size_t i = 0; i < panel.frames.size(); ++i)
        {
            const auto f = panel.frames[i];
            // Wells are inset 14 units on the sides, 36 at the top for the title and 10 at the
            // bottom. A frame 36 units tall or less gives a well of zero height.
            panel.wells[i] = f.getWidth() > 0 && f.getHeight() > 0
                                 ? Rect (f.getX() + 14, f.getY() + 36, std::max (f.getWidth() - 28, 0),
                                         f.getHeight() > 36 ? std::max (f.getHeight() - 46, 0) : 0)
                                 : Rect();
        }
    }

    const auto knobOf = [this] (const juce::String& id) -> std::pair<juce::Label*, juce::Component*>
    {
        if (auto* knob = findKnob (id))
            return {knob->caption.get(), knob->slider.get()};
        return {nullptr, nullptr};
    };
    // Columns of a unit each from x, the last control (when asked) taking the rest up to the end.
    const auto columns = [&] (int x, int y, int unit, int height, const juce::StringArray& ids, int end, bool lastTakesRest)
    {
        for (int i = 0; i < ids.size(); ++i)
        {
            const auto [caption, knob] = knobOf (ids[i]);
            if (knob == nullptr)
                continue;
            // Missing knobs use no width. The return value is the x just past the last placed
            // column.
            const int w = lastTakesRest && i == ids.size() - 1 ? std::max (end - x, 0) : unit;
            placeKnobColumn ({x, y, w, height}, caption, knob);
            x += w;
        }
        return x;
    };
    // Captions of controls that sit in title rows are collapsed to empty bounds.
    const auto zeroCaption = [this] (const juce::String& id)
    {
        if (auto* caption = findCaption (id))
            caption->setBounds ({});
    };

    // OSC A / ENGINE.
    {
        const auto frame = panel.frames[oscA];
        auto well = panel.wells[oscA];
        const int bandHeight = std::min (60, well.getHeight());
        const auto band = well.removeFromBottom (bandHeight);

        // With the full 60-unit band, the strings label is 28 tall. A band of 20 units leaves it 0
        // tall.
        const int labelHeight = std::max ((bandHeight - 6) - std::min (26, bandHeight - 6), 0);
        stringsLabel.setBounds (band.getX(), band.getY() + 6, std::min (76, band.getWidth()), labelHeight);
        // Six string columns follow a 76-unit label area, and the last column also takes the
        // division remainder. For example, a band 676 wide gives columns 100 wide.
        const int columnWidth = (band.getWidth() - 76) / 6;
        for (int s = 0; s < 6; ++s)
        {
            const int cx = band.getX() + 76 + s * columnWidth;
            const int cw = s == 5 ? band.getRight() - cx : columnWidth;
            const juce::String number (s + 1);
            if (auto* caption = findCaption ("mi_model_s" + number))
            {
                // Fourteen units leave no room for the label's usual inset around a digit.
                caption->setBorderSize ({});
                caption->setBounds (cx + 3, band.getY() + 6, 14, 22);
            }
            setBoundsOf (findControl ("mi_model_s" + number),
                         fm ? Rect() : Rect (cx + 17, band.getY() + 9, std::max (cw - 20, 0), 22));
            setBoundsOf (findControl ("pan_s" + juce::String (s + 1)), {cx + 17, band.getY() + 36, std::max (cw - 20, 0), 22});
        }
        for (const auto* id : {"mi_model", "dx_patch", "dx_algo", "filter_type", "attack_shape", "osc_b_wave", "osc_b_oct"})
            zeroCaption (id);

        const int right = placeTitleRow (frame, {{findControl ("mi_model"), 170}});
        // dx_algo and dx_mk1 are placed from the same right edge as mi_model. The description
        // stops 8 units short of mi_model's row.
        placeTitleRow (frame, {{findControl ("dx_algo"), 92}, {findControl ("dx_mk1"), 58}});
        modelDescription.setBounds (frame.getX() + 120, frame.getY() + 5, std::max (right - frame.getX() - 128, 0), 22);

        const int x = well.getX(), y = well.getY(), w = well.getWidth(), h = well.getHeight();
        if (fm)
        {
            // In FM mode the well is split into 14 units: the operator picture takes 3, ten knobs
            // take a unit each, and drift fills the rest.
            const int e = w / 14;
            setBoundsOf (operatorPicture.get(), {x + 4, y + 8, std::min (w, 3 * e) - 8, std::max (h - 16, 0)});
            const int cx = columns (x + std::min (w, 3 * e), y, e, h,
                                    {"dx_op1", "dx_op2", "dx_op3", "dx_op4", "dx_op5", "dx_op6", "dx_fb", "dx_lfo_depth",
                                     "dx_env_scale", "dx_bright"},
                                    well.getRight(), false);
            columns (cx, y, e, h, {"drift"}, well.getRight(), true);
        }
        else
        {
            const int e = w / 8;
            setBoundsOf (oscAScreen.get(), {x + 4, y + 8, std::min (w, 3 * e) - 8, std::max (h - 16, 0)});
            int cx = columns (x + std::min (w, 3 * e), y, e, h, {"mi_harm", "mi_timbre", "mi_morph"}, well.getRight(), false);
            // The level knob is narrowed to whatever width is left in the well and uses the fixed
            // caption offsets of placeCaptionAndControl.
            if (const auto [caption, knob] = knobOf ("osc_a_level"); knob != nullptr)
            {
                const int lw = std::min (e, std::max (well.getRight() - cx, 0));
                placeCaptionAndControl ({cx, y, lw, h}, caption, knob);
                fitCaption (caption, lw);
                cx += lw;
            }
            columns (cx, y, e, h, {"drift"}, well.getRight(), true);
        }
    }

    // OSC B / SHAPE.
    {
        const auto frame = panel.frames[oscB];
        const auto well = panel.wells[oscB];
        const int x = well.getX(), y = well.getY(), w = well.getWidth(), h = well.getHeight();
        placeTitleRow (frame, {{findControl ("osc_b_wave"), 100}, {findControl ("osc_b_oct"), 64}});
        if (fm)
        {
            // Here the well is split into 9 units: one for the operator title, one per operator
            // slider, and the envelope graph takes the remainder.
            const int u = w / 9;
            operatorTitle.setBounds (x + 2, y + 20, std::max (std::min (w, u) - 4, 0), std::max (h - 40, 0));
            int cx = x + std::min (w, u);
            for (size_t i = 0; i < operatorSliders.size(); ++i)
            {
                placeKnobColumn ({cx, y, u, h}, &operatorCaptions[i], &operatorSliders[i]);
                cx += u;
            }
            setBoundsOf (operatorEnvGraph.get(), {cx, y, std::max (well.getRight() - cx, 0), h});
        }
        else
        {
            // Both wells share one frame width, so this unit matches OSC A's and the two screens
            // come out equal in width.
            const int e = panel.wells[oscA].getWidth() / 8;
            const int screenWidth = std::min (w, 3 * e);
            setBoundsOf (oscBScreen.get(), {x + 4, y + 8, screenWidth - 8, std::max (h - 16, 0)});
            const int unit = (w - screenWidth) / 4;
            columns (x + screenWidth, y, unit, h, {"osc_b_semi", "osc_b_fine", "osc_b_level", "osc_b_pw"}, well.getRight(),
                     true);
        }
    }

    // FILTER.
    {
        const auto well = panel.wells[filter];
        const int x = well.getX(), y = well.getY(), w = well.getWidth(), h = well.getHeight();
        placeTitleRow (panel.frames[filter], {{findControl ("filter_type"), 110}});
        // The filter well is split into 11 units: the pad takes 2, the envelope graph 3, and knob
        // columns start at 5 units, with hpf taking the rest.
        const int f = w / 11;
        setBoundsOf (filterPad.get(), {x + 4, y + 8, std::min (w, 2 * f) - 8, std::max (h - 16, 0)});
        setBoundsOf (filterEnvGraph.get(), {x + 2 * f + 4, y + 8, std::min (w - 2 * f, 3 * f) - 8, std::max (h - 16, 0)});
        const int cx = columns (x + 5 * f, y, f, h, {"grit", "key_track", "env_amt", "env_vel", "sat"}, well.getRight(), false);
        columns (cx, y, f, h, {"hpf"}, well.getRight(), true);
    }

    // AMP.
    {
        const auto well = panel.wells[amp];
        const int x = well.getX(), y = well.getY(), w = well.getWidth(), h = well.getHeight();
        placeTitleRow (panel.frames[amp], {{findControl ("attack_shape"), 84}});
        // The amp well is split into 10 units: the envelope graph takes 4 and the knobs share the
        // remaining width.
        const int k = w / 10;
        setBoundsOf (ampEnvGraph.get(), {x, y, std::min (w, 4 * k), h});
        const int cx = columns (x + std::min (w, 4 * k), y, k, h, {"curve", "glue", "width", "spread", "chop"},
                                well.getRight(), false);
        columns (cx, y, k, h, {"nerd.level"}, well.getRight(), true);
    }

    // MOD.
    {
        const auto well = panel.wells[mod];
        const int x = well.getX(), y = well.getY(), w = well.getWidth(), h = well.getHeight();
        // The tile band grows at 0.45 per unit of height. For example, h = 228 gives (10260 −
        // 1080) / 100 + 24 = 115, so the tiles are 99 tall and the graphs 97.
        const int p = std::min (h, (h * 45 - 1080) / 100 + 24);
        const int q = w / 4;
        juce::Component* tiles[] = {lfo1Tile.get(), lfo2Tile.get(), tideTile.get(), diceTile.get()};
        for (int i = 0; i < 4; ++i)
        {
            const int tx = x + i * q;
            // The last tile runs to the well's right edge, less 8.
            const int tw = i == 3 ? well.getRight() - tx - 8 : q - 8;
            setBoundsOf (tiles[i], p > 16 ? Rect (tx + 4, y + 8, std::max (tw, 0), p - 16) : Rect());
        }
        // The lower row is split into 12 units: each envelope graph takes 3, and the six knobs
        // start at 6 units, with the last taking the rest.
        const int z = w / 12;
        const int graphHeight = std::max (h - p - 16, 0);
        setBoundsOf (env1Graph.get(), {x + 4, y + p + 8, std::min (w, 3 * z) - 8, graphHeight});
        setBoundsOf (env2Graph.get(), {x + 3 * z + 4, y + p + 8, std::max (3 * z - 8, 0), graphHeight});
        columns (x + 6 * z, y + p, z, std::max (h - p, 0),
                 {"tide_shape", "tide_slope", "tide_smooth", "dice_spread", "dice_bias", "dice_smooth"}, well.getRight(), true);
    }

    setBoundsOf (routesView.get(), panel.wells[routes]);
}

void VelmoraEditor::NerdPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::window);
    static const char* const superTitles[] = {"OSC A", "FILTER", "AMP", "MOD", "ROUTES", "OSC B"};
    static const char* const fmTitlesText[] = {"ENGINE", "FILTER", "AMP", "MOD", "ROUTES", "SHAPE"};
    for (size_t i = 0; i < frames.size(); ++i)
    {
        // Titles are indexed in Section order, and fmTitles switches all six captions at once.
        velmora::drawSectionFrame (g, frames[i], (fmTitles ? fmTitlesText : superTitles)[i], {});
        velmora::drawWell (g, wells[i]);
    }
}

//==============================================================================

void VelmoraEditor::openNerdWindow()
{
    // This acts as a toggle: an open window is closed, and a new one is only created when nerdHost
    // exists.
    if (nerdWindow != nullptr)
        nerdWindow.reset();
    else if (nerdHost != nullptr)
    {
        auto window = std::make_unique<NerdWindow> (*this, *nerdHost);
        window->centreAroundComponent (this, window->getWidth(), window->getHeight());
        window->setVisible (true);
        // Without a saved placement, the window is sized and placed from the editor's screen
        // bounds; otherwise the saved position and size are restored.
        if (nerdPlacement.width < 1 || nerdPlacement.height < 1)
        {
            const auto place = firstNerdPlacement (getScreenBounds());
            window->setContentComponentSize (place.getWidth(), place.getHeight());
            window->setTopLeftPosition (place.getX(), place.getY());
        }
        else
        {
            window->setTopLeftPosition (nerdPlacement.x, nerdPlacement.y);
            window->setContentComponentSize (nerdPlacement.width, nerdPlacement.height);
        }
        window->tracking = true;
        window->rememberBounds();
        nerdWindow = std::move (window);
        applyEngineCaptions (lastEngine);
    }
    // The button state follows whether a window now exists, and is set without notification so its
    // click handler is not triggered again.
    nerdButton.setToggleState (nerdWindow != nullptr, juce::dontSendNotification);
}

void VelmoraEditor::closeNerdWindow()
{
    // The button is cleared before the window is destroyed.
    nerdButton.setToggleState (false, juce::dontSendNotification);
    nerdWindow.reset();
}
