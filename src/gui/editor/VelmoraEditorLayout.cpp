// Every control's place on the design canvas. Runs at construction and when the
// hosted-instrument mode changes, never on a window resize.
#include "gui/editor/VelmoraEditor.h"

#include "gui/look/Fonts.h"
#include "gui/look/MidiMonitor.h"
#include "processor/VelmoraProcessor.h"

#include <algorithm>
#include <cmath>
#include <set>

using namespace velmora::editor;

namespace
{
// A part of a budget: n units, or what is left when that is less; the budget shrinks by it.
int layoutBudget (int& left, int n)
{
    // Clamps n into the range 0..left and takes that much from the budget. For example, left 30
    // and n 52 gives 30 and leaves 0. A negative n or a negative budget gives 0 and leaves left as
    // it was.
    const int taken = std::max (0, std::min (n, left));
    left -= taken;
    return taken;
}

} // namespace

// Keeps the component's position but gives it zero size. A null component is ignored, so callers
// can pass a lookup result directly.
void VelmoraEditor::hide (juce::Component* component)
{
    if (component != nullptr)
        component->setBounds (component->getX(), component->getY(), 0, 0);
}

// Caption and control are looked up by name on their own, so a name with only one of the two still
// places that one.
void VelmoraEditor::placeKnob (const juce::String& controlName, juce::Rectangle<int> captionArea, juce::Rectangle<int> knobArea)
{
    if (auto* caption = findCaption (controlName))
        caption->setBounds (captionArea);
    if (auto* control = findControl (controlName))
        control->setBounds (knobArea);
}

// The header is laid out first. The noise area is cut from the full-width sound row before that
// row is narrowed: x 8+1108=1116, width 1374-1108=266, then the sound area becomes 1100 wide,
// leaving an 8 px gap. layoutSound needs soundArea set and calls layoutSub itself. The MIDI
// edition runs last because it moves controls that are already placed and clears areas set above.
void VelmoraEditor::layoutControls()
{
    layoutHeader();
    areas.soundArea = {8, 591, 1374, 310};
    areas.noiseArea = {areas.soundArea.getX() + 1108, areas.soundArea.getY(), std::max (areas.soundArea.getWidth() - 1108, 0),
                       areas.soundArea.getHeight()};
    areas.soundArea.setWidth (1100);
    areas.streamArea = {8, 383, 1374, 200};
    areas.scruggsArea = {1116, 88, 266, 287};
    areas.cutterArea = {8, 88, 1100, 287};
    areas.rollWell = {};
    layoutCutter();
    layoutScruggs();
    layoutStream();
    layoutSound();
    layoutNoise();
    layoutRackRows();
    if constexpr (velmora::isMidiEdition)
        layoutMidiEdition();
}

void VelmoraEditor::layoutHeader()
{
    const auto wordmark = velmora::makeWordmarkLayout();
    areas.versionBox = velmora::versionBoxFor (wordmark);

    // The master knob is 84..96 wide and centred between the version box and the undo button at
    // 516. For example, a right edge of 400 gives 108, clamped to 96, at x = 400 + (516-400-96)/2
    // = 410.
    const int a = areas.versionBox.getRight();
    const int masterWidth = std::clamp (508 - a, 84, 96);
    masterKnob.setBounds (a + (516 - a - masterWidth) / 2, 24, masterWidth, 32);
    undoButton.setBounds (516, 24, 30, 32);
    redoButton.setBounds (550, 24, 30, 32);
    playButton.setBounds (828, 24, 32, 32);
    stopButton.setBounds (862, 24, 32, 32);
    bpmKnob.setBounds (904, 24, 84, 32);

    // The right side of the header shares 382 px starting at 998. Each sync button takes up to 52,
    // then gap 10, offset knob 88, gap 10, and the port box gets the rest. With three sync
    // buttons: 382-156-10-88-10 = 118 px for the port box.
    int x = 998, left = 382;
    for (auto& button : syncButtons)
    {
        const int width = layoutBudget (left, 52);
        button.setBounds (x, 24, width, 32);
        x += width;
    }
    x += layoutBudget (left, 10);
    const int offsetWidth = layoutBudget (left, 88);
    clockOffsetKnob.setBounds (x, 24, offsetWidth, 32);
    x += offsetWidth;
    x += layoutBudget (left, 10);
    // Whatever is left of the budget, possibly zero, goes to the port box.
    clockPortBox.setBounds (x, 25, left, 30);
}

void VelmoraEditor::layoutCutter()
{
    chordDiagram.setBounds (22, 134, 230, 201);
    leftyButton.setBounds (22, 339, 230, 22);
    blockCaptions[0].setBounds (266, 134, 54, 26);
    rootBox.setBounds (320, 134, 72, 26);
    blockCaptions[1].setBounds (404, 134, 50, 26);
    shapeBox.setBounds (454, 134, 218, 26);
    blockCaptions[2].setBounds (266, 168, 54, 26);
    colourBox.setBounds (320, 168, 352, 26);
    chordReadout.setBounds (266, 202, 406, 26);
    blockCaptions[3].setBounds (266, 236, 54, 26);
    {
        // Strum buttons share 352 px at up to 70 each. Five buttons use 350; any later ones get
        // only what remains.
        int x = 320, left = 352;
        for (auto& button : strumButtons)
        {
            const int width = layoutBudget (left, 70);
            button.setBounds (x, 236, width, 26);
            x += width;
        }
    }
    strumView.setBounds (266, 272, 142, 87);
    // Four knob columns 64 wide from x 416. Each knob is inset 2 px on both sides, so it is 60
    // wide, and sits under a 14 px caption.
    for (int k = 0; k < 4; ++k)
    {
        blockKnobCaptions[(size_t) k].setBounds (416 + 64 * k, 270, 64, 14);
        blockKnobs[(size_t) k].setBounds (418 + 64 * k, 284, 60, 77);
    }
    blockCaptions[5].setBounds (686, 134, 62, 26);
    patternBox.setBounds (748, 134, 346, 26);
    eighthButton.setBounds (1050, 168, 44, 26);
    {
        // Each cell takes 20 px plus a 2 px gap from 358, so 16 cells use 352. The run ends at
        // 1044, short of the eighth button at 1050.
        int x = 686, left = 358;
        for (auto& cell : cellButtons)
        {
            const int width = layoutBudget (left, 20);
            cell.setBounds (x, 168, width, 26);
            x += width + layoutBudget (left, 2);
        }
    }
    blockCaptions[4].setBounds (686, 202, 62, 26);
    beatsBox.setBounds (748, 202, 76, 26);
    ringButton.setBounds (838, 202, 84, 26);
    blockPreview.setBounds (686, 241, 286, 118);
    addButton.setBounds (984, 241, 110, 118);
}

void VelmoraEditor::layoutScruggs()
{
    const auto s = areas.scruggsArea;
    velmora::editor::placeTitleRowToggle (findControl ("scr_on"), s);
    // w is the inner width inside 14 px side margins. h is the height below the 40 px title row,
    // less 6 more at the bottom. r is the rolls row, capped at 22. For a 266x287 area: w 238, h
    // 241, r 22.
    const int w = std::max (s.getWidth() - 28, 0);
    const int h = s.getHeight() > 40 ? std::max (s.getHeight() - 46, 0) : 0;
    const int r = std::min (22, h);
    const int rateWidth = std::min (66, w);
    if (auto* rate = findControl ("scr_rate"))
        rate->setBounds (s.getX() + 14 + w - rateWidth, s.getY() + 40, rateWidth, r);
    hide (findCaption ("scr_rate"));
    // The rate control is right-aligned at 66 wide. The rolls box takes the rest less a 6 px gap,
    // 238-66-6 = 166.
    rollsBox.setBounds (s.getX() + 14, s.getY() + 40, std::max (w - 66 - std::min (6, w - 66), 0), r);

    // The roll view gets what is left after a 6 px gap, a 94 px knob row and another 6 px gap.
    // With h 241: 219-6-94-6 = 113 px tall, knob row at 88+40+22+6+113+6 = 275.
    int left = h - r;
    const int top = s.getY() + 40 + r + layoutBudget (left, 6);
    const int k = layoutBudget (left, 94);
    const int gap = layoutBudget (left, 6);
    rollViewArea = {s.getX() + 14, top, w, left};
    scruggsView.setBounds (rollViewArea);
    const int rowY = top + left + gap;

    const char* rollKnobs[] = {"scr_accent", "scr_human", "scr_swing"};
    int x = s.getX() + 14;
    for (int c = 0; c < 3; ++c)
    {
        // Thirds of w, with the last column taking the remainder: 238 gives 79, 79, 80.
        const int width = c == 2 ? w - 2 * (w / 3) : w / 3;
        placeKnob (rollKnobs[c], {x, rowY, width, std::min (14, k)}, {x + 2, rowY + 14, width - 4, std::max (k - 14, 0)});
        x += width;
    }
}

void VelmoraEditor::layoutStream()
{
    const auto t = areas.streamArea;
    // Progressions box sits 14 px in from the right. The swing slider sits 12 px to its left on
    // the same row, so its caption is hidden.
    progressionsBox.setBounds (t.getRight() - 164, t.getY() + 5, 150, 22);
    swingSlider.setBounds (progressionsBox.getX() - 232, t.getY() + 5, 220, 22);
    hide (&swingCaption);
    // The lane starts 46 px down and loses 60 px of height. The 200 px stream area gives a 140 px
    // lane.
    streamLane.setBounds (t.getX() + 14, t.getY() + 46, std::max (t.getWidth() - 28, 0),
                          t.getHeight() <= 28 ? 0 : std::max (t.getHeight() - 60, 0));
}

void VelmoraEditor::layoutSound()
{
    const auto d = areas.soundArea;
    const int rowY = d.getY() + 5;
    // The title row is built right to left, each control placed from the left edge of the one to
    // its right. With right edge 1108: sounds 944, nerd 862, load 762, patch 564, engines 462 and
    // 372.
    soundsBox.setBounds (d.getRight() - 164, rowY, 150, 22);
    nerdButton.setBounds (soundsBox.getX() - 82, rowY, 72, 22);
    loadSyxButton.setBounds (nerdButton.getX() - 100, rowY, 90, 22);
    const int patchX = loadSyxButton.getX() - 198;
    if (auto* patch = findControl ("dx_patch"))
        patch->setBounds (patchX, rowY, 190, 22);
    hide (findCaption ("dx_patch"));
    engineButtons[0].setBounds (patchX - 102, rowY, 90, 22);
    engineButtons[1].setBounds (patchX - 192, rowY, 90, 22);

    const int x0 = d.getX() + 14, y0 = d.getY() + 38;
    // Fixed at 1100 less two 14 px margins; not derived from d.
    const int innerWidth = 1072;
    // A 310 px area gives 254. The knob row takes 96 of it, leaving 158 for the budget below.
    int height = d.getHeight() <= 38 ? 0 : std::max (d.getHeight() - 56, 0);
    const int rowHeight = layoutBudget (height, 96);

    // Eight knob columns of 92 plus gaps of 6 and 10 use 752 px. The engine screen gets the
    // remaining 320.
    int x = x0, left = innerWidth;
    const auto knobColumn = [&] (const juce::String& id)
    {
        const int width = layoutBudget (left, 92);
        placeKnob (id, {x, y0, width, std::min (16, rowHeight)}, {x + 2, y0 + 16, width - 4, std::max (rowHeight - 16, 0)});
        x += width;
    };
    knobColumn ("level");
    knobColumn ("transpose");
    x += layoutBudget (left, 6);
    for (int m = 1; m <= 5; ++m)
        knobColumn ("macro" + juce::String (m));
    knobColumn ("dark");
    x += layoutBudget (left, 10);
    if (engineScreen != nullptr)
        findControl ("engineScreen")->setBounds (x, y0, left, rowHeight);

    // The screens start 8 px below the knob row and use the remaining 150 px of height.
    const int screenY = y0 + rowHeight + layoutBudget (height, 8);
    // unit = (1072-266)/3 = 268. Each placed screen takes 268, with 10 px between placed screens.
    // A screen whose control is absent is skipped along with its gap.
    const int unit = (innerWidth - 266) / 3;
    x = x0;
    left = innerWidth;
    for (const char* screen : {"filterScreen", "envelopeScreen", "motionScreen"})
    {
        auto* component = findControl (screen);
        if (component == nullptr)
            continue;
        if (x != x0)
            x += layoutBudget (left, 10);
        const int width = layoutBudget (left, unit);
        component->setBounds (x, screenY, width, height);
        x += width;
    }
    x += layoutBudget (left, 10);
    // The sub panel gets the width left after a last 10 px gap: 1072-824-10 = 238 with all three
    // screens. It must be set before layoutSub reads it.
    areas.subArea = {x, screenY, left, height};
    layoutSub();
}

void VelmoraEditor::layoutSub()
{
    const auto u = areas.subArea;
    // The wave box sits 6 px left of where the title-row toggle was placed.
    const int toggleX = velmora::editor::placeTitleRowToggle (findControl ("sub_on"), u);
    if (auto* wave = findControl ("sub_wave"))
        wave->setBounds (toggleX - 84, u.getY() + 5, 78, 22);

    // Ten px margins and a 34 px title row. A 238x150 area gives w 218, h 108, quarters of 54 with
    // the last 56.
    const int w = std::max (u.getWidth() - 20, 0);
    const int h = u.getHeight() > 34 ? std::max (u.getHeight() - 42, 0) : 0;
    const int q = w / 4;
    const char* columns[] = {"sub_level", "sub_pitch", "sub_drive", "sub_strings"};
    int start = u.getX();
    for (int c = 0; c < 4; ++c)
    {
        const int width = c == 3 ? w - 3 * q : q;
        placeKnob (columns[c], {start + 10, u.getY() + 34, width, std::min (14, h)},
                   {start + 12, u.getY() + 48, width - 4, std::max (h - 14, 0)});
        // Pitch sliders get their mode-change callback after their new bounds are set.
        if (auto* pitch = dynamic_cast<PitchSlider*> (findControl (columns[c])); pitch != nullptr && pitch->onModeChange)
            pitch->onModeChange();
        start += width;
    }
}

void VelmoraEditor::layoutNoise()
{
    const auto n = areas.noiseArea;
    // The noise colour box sits 6 px left of the toggle and its caption is hidden. The screen
    // below uses the same margins as the stream lane.
    const int toggleX = velmora::editor::placeTitleRowToggle (findControl ("noise_on"), n);
    if (auto* colour = findControl ("noise_type"))
        colour->setBounds (toggleX - 88, n.getY() + 5, 82, 22);
    hide (findCaption ("noise_type"));
    if (noiseScreen != nullptr)
        findControl ("noiseScreen")
            ->setBounds (n.getX() + 14, n.getY() + 38, std::max (n.getWidth() - 28, 0),
                         n.getHeight() <= 38 ? 0 : std::max (n.getHeight() - 56, 0));
}

void VelmoraEditor::layoutRackRows()
{
    // A rack of any other size leaves every rack area as it was.
    if ((int) rack.size() != kRackSections)
        return;
    struct Row
    {
        juce::Rectangle<int> bounds;
        int first, count;
    };
    static constexpr int rowWidth = 1374;
    // Three rows 206 high, spaced 214 apart (206 + 8). They hold sections 0-3, 4-6 and 7-10.
    const Row rows[] = {{{8, 909, rowWidth, 206}, 0, 4}, {{8, 1123, rowWidth, 206}, 4, 3}, {{8, 1337, rowWidth, 206}, 7, 4}};
    for (const auto& row : rows)
    {
        std::vector<const RackSection*> sections;
        for (int i = row.first; i < row.first + row.count; ++i)
            sections.push_back (&rack[(size_t) i]);
        // rackRowWidths splits the row width among the row's sections. Each next section starts 8
        // px after the previous one ends.
        const auto widths = rackRowWidths (sections, row.bounds.getWidth());
        int x = row.bounds.getX();
        for (int i = 0; i < row.count; ++i)
        {
            areas.rackArea[(size_t) (row.first + i)] = {x, row.bounds.getY(), widths[(size_t) i], row.bounds.getHeight()};
            x += widths[(size_t) i] + 8;
        }
    }
    for (int i = 0; i < kRackSections; ++i)
        layoutRackSection (i, true);
}

void VelmoraEditor::layoutMidiEdition()
{
    // The synth's controls go far below the canvas; MIDI OUT and the hosted panel take their place.
    std::set<juce::Component*> kept{findControl ("midi_mode"), findControl ("midi_channel"), midiMonitor.get(), &learnBanner,
                                    hostedTitle.get(), hostedName.get(), hostedStatus.get(), hostedLoad.get(),
                                    hostedOpen.get(), hostedRemove.get()};
    for (const char* id : {"midi_octave", "midi_vel_curve", "midi_ring", "midi_bend_range", "midi_life"})
    {
        kept.insert (findControl (id));
        kept.insert (findCaption (id));
    }
    // Every child at y 590 or below that is not a MIDI OUT or hosted control is moved 4000 px
    // down, off the canvas. Null lookups in the kept set match no child.
    for (auto* child : content.getChildren())
        if (child->getY() >= 590 && kept.count (child) == 0)
            child->setTopLeftPosition (child->getX(), child->getY() + 4000);

    const juce::Rectangle<int> m{8, 591, 1374, 236};
    areas.midiOutArea = m;
    // Synth areas are cleared so nothing else draws or hit-tests them in this edition.
    areas.noiseArea = areas.soundArea = {};
    areas.rackArea.fill ({});
    areas.rackWell.fill ({});

    if (auto* mode = findControl ("midi_mode"))
        mode->setBounds (m.getRight() - 118, m.getY() + 5, 110, 22);
    hide (findCaption ("midi_mode"));
    if (midiChannelBox != nullptr)
        midiChannelBox->setBounds (m.getRight() - 118 - 72, m.getY() + 5, 66, 22);

    const int ix = m.getX() + 14, iy = m.getY() + 36;
    const int iw = std::max (m.getWidth() - 28, 0);
    const int ih = m.getHeight() <= 36 ? 0 : std::max (m.getHeight() - 46, 0);
    // The knob well is at most 330 wide. With a 236 px area: ih 190, giving an 8 px top gap, an 18
    // px caption and 164 px of knob.
    areas.midiOutWell = {ix, iy, std::min (330, iw), ih};
    {
        const auto well = areas.midiOutWell;
        int left = ih;
        const int captionY = iy + layoutBudget (left, 8);
        const int captionHeight = layoutBudget (left, 18);
        const int column = well.getWidth() / 5;
        int x = well.getX();
        int c = 0;
        for (const char* id : {"midi_octave", "midi_vel_curve", "midi_ring", "midi_bend_range", "midi_life"})
        {
            // Fifths of the well, with the last column running to the well's right edge.
            const int width = c == 4 ? well.getRight() - x : column;
            placeKnob (id, {x, captionY, width, captionHeight}, {x, captionY + captionHeight, width, left});
            x += width;
            ++c;
        }
    }

    // What is left of the inner width after the well: 1346-330 = 1016, then 998 after an 18 px
    // gap.
    int left = iw - areas.midiOutWell.getWidth();
    const int start = areas.midiOutWell.getRight() + layoutBudget (left, 18);
    const bool perString = processor.hostMode() >= 1;
    const int titleWidth = (int) std::ceil (quorin::displayFontKerned (18.0f).getStringWidthFloat ("INSTRUMENT INSIDE"));
    // The panel needs room for the title plus 162 px, at least 470 per string or 250 otherwise,
    // and never more than what is left. It is right-aligned. The MIDI monitor fills the space
    // before it, less an 18 px gap.
    const int pw = std::min (std::max (perString ? 470 : 250, titleWidth + 162), left);
    areas.hostedPanelArea = {start + (left - pw), iy, pw, ih};
    if (midiMonitor != nullptr)
        midiMonitor->setBounds (start, iy, std::max ((left - pw) - std::min (18, left - pw), 0), ih);

    const auto p = areas.hostedPanelArea;
    const int pw2 = std::max (p.getWidth() - 24, 0);
    // Inside the panel: 12 px margins, 10 px top. With ih 190: 170 rows, a 22 px top row, a 6 px
    // gap, then 142 for the body.
    int rows = std::max (p.getHeight() - 20, 0);
    const int topHeight = layoutBudget (rows, 22);
    const int boxWidth = std::min (110, pw2);
    const int px = p.getX() + 12;
    if (auto* mode = findControl ("host_mode"))
        mode->setBounds (px + pw2 - boxWidth, p.getY() + 10, boxWidth, topHeight);
    hostedTitle->setBounds (px, p.getY() + 10, pw2 - boxWidth, topHeight);
    const int rowsTop = p.getY() + 10 + topHeight + layoutBudget (rows, 6);

    // Single-instrument layout: the name sits at the top, and the load row and open/remove row sit
    // at the bottom. Status fills between them, 4 px above the load row.
    if (!perString)
    {
        hostedName->setBounds (px, rowsTop, pw2, 24);
        const int bottom = rowsTop + rows;
        const int openWidth = std::min ((p.getWidth() - 30) / 2, pw2);
        hostedOpen->setBounds (px, bottom - 26, openWidth, 26);
        hostedRemove->setBounds (px + openWidth + 6, bottom - 26, std::max (pw2 - openWidth - 6, 0), 26);
        hostedLoad->setBounds (px, bottom - 26 - 6 - 26, pw2, 26);
        const int infoTop = rowsTop + 24 + 6;
        hostedStatus->setBounds (px, infoTop, pw2, std::max (bottom - 26 - 6 - 26 - 4 - infoTop, 0));
    }
    else
    {
        // Six equal rows, the last taking the remainder: 142 gives 23 each and 27 for the last.
        // Each row is drawn 4 px shorter for spacing.
        const int rowHeight = rows / 6;
        for (int i = 0; i < 6; ++i)
        {
            auto& row = (*hostedRows)[(size_t) i];
            const int y = rowsTop + rowHeight * i;
            const int height = i == 5 ? rows - 5 * rowHeight : rowHeight;
            const int h = std::max (height - 4, 0);
            const int numberWidth = std::min (18, pw2);
            row.number.setBounds (px, y, numberWidth, h);
            // Remove, open and load are laid right to left with 4 px gaps. The name fills from
            // after the number to 4 px before load.
            const int removeX = px + pw2 - 26;
            row.remove.setBounds (removeX, y, 26, h);
            row.open.setBounds (removeX - 4 - 54, y, 54, h);
            row.load.setBounds (removeX - 4 - 54 - 4 - 54, y, 54, h);
            const int nameX = px + numberWidth + std::min (6, pw2 - numberWidth);
            row.name.setBounds (nameX, y, std::max (row.load.getX() - 4 - nameX, 0), h);
        }
    }
}
