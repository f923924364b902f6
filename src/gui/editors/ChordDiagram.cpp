/*
 * Edits a chord it does not own through a fret grid and a context menu. A left press picks the
 * string nearest the pointer and keeps it in pressedString until release, so dragging only moves
 * the fret on that one string. A right press opens a menu whose choice comes back later to
 * handleMenuResult. The geometry is recomputed from the current size and the lefty flag on every
 * press. Fret edits call onChange, root changes call onRootChange, and a reset is left to onReset.
 */
#include "gui/editors/ChordDiagram.h"

#include "processor/ChordColours.h"

#include <algorithm>
#include <cmath>

// Left-handed order mirrors the grid, putting string 0 at its right edge.
float ChordDiagram::Geometry::stringX (int s) const
{
    return lefty ? kGridLeft + gridWidth - (float)s * stringGap : kGridLeft + (float)s * stringGap;
}

ChordDiagram::Geometry ChordDiagram::computeGeometry (int width, int height, bool lefty)
{
    Geometry g;
    g.lefty = lefty;
    // At width 200 the grid is 188 - 44 = 144 wide, so the strings are 28.8 apart.
    g.gridWidth = (float)(std::max (width - 12, 0) - 44);
    g.stringGap = g.gridWidth / 5.0f;
    // At height 200 the grid is 190 - 14 - 46 = 130 high with 26 per fret row, and the node radius
    // is min(28.8, 26) * 0.3 = 7.8.
    g.gridHeight = (float)(std::max (std::max (height - 10, 0) - 14, 0) - 46);
    g.fretHeight = g.gridHeight / 5.0f;
    g.nodeRadius = std::min (g.stringGap, g.fretHeight) * 0.3f;
    return g;
}

int ChordDiagram::stringAtX (const Geometry& geometry, float x)
{
    // The strict comparison keeps the lower string on a tie, in either handedness.
    int best = 0;
    float bestDistance = std::abs (x - geometry.stringX (0));
    for (int s = 1; s < velmora::numStrings; ++s)
    {
        const float distance = std::abs (x - geometry.stringX (s));
        if (distance < bestDistance)
        {
            best = s;
            bestDistance = distance;
        }
    }
    return best;
}

int ChordDiagram::fretForY (const Geometry& geometry, float y, int baseFret)
{
    // Above the open row a press mutes the string (-1), and between the open row and the nut it
    // opens it (0).
    if (y < kOpenRowY)
        return -1;
    if (y < kNutY)
        return 0;
    // A diagram too short for fret rows has no row height to divide by: every press below the
    // nut is the first row.
    int row = 0;
    // With rows 26 high, a press 60 below the nut lands in row 2, giving baseFret + 2; presses
    // below the grid stay in row 4.
    if (geometry.fretHeight > 0.0f)
        row = (int)std::clamp (std::floor ((y - kNutY) / geometry.fretHeight), 0.0f, 4.0f);
    return baseFret + row;
}

juce::PopupMenu ChordDiagram::buildMenu (const velmora::Chord& chord, int s)
{
    s = std::clamp (s, 0, velmora::numStrings - 1);
    const int fret = chord.frets[(size_t)s];
    const int baseFret = chord.baseFret();
    const bool sounds = fret >= 0;
    // The pitch class is the open pitch plus the fret, modulo 12, and -1 for a muted string.
    const int pitchClass = sounds ? (velmora::openStringPitch[(size_t)s] + fret) % 12 : -1;

    juce::PopupMenu menu;
    menu.addItem (muteId, "Mute string", true, fret < 0);
    menu.addItem (openId, "Open string", true, fret == 0);
    // The item is enabled only for a sounding string, and ticked when that string already plays
    // the root.
    menu.addItem (rootId, sounds ? juce::String ("Root: ") + velmora::noteName (pitchClass) : juce::String ("Root"),
                  sounds, sounds && pitchClass == chord.root);
    menu.addSeparator();
    juce::PopupMenu frets;
    // The item ids are fretOpenId + fret number, which handleMenuResult maps back to a shape move.
    frets.addItem (fretOpenId, "Open", true, baseFret == 1);
    for (int f = 5; f <= 11; ++f)
        frets.addItem (fretOpenId + f, juce::String (f) + "fr", true, baseFret == f);
    menu.addSubMenu ("Fret", frets, true, nullptr, baseFret >= 5 && baseFret <= 11);
    menu.addSeparator();
    menu.addItem (resetId, "Reset to shape");
    return menu;
}

void ChordDiagram::setChord (velmora::Chord* newChord)
{
    chord = newChord;
    repaint();
}

void ChordDiagram::computeGeometry()
{
    geometry = computeGeometry (getWidth(), getHeight(), lefty);
}

int ChordDiagram::stringAtX (float x) const
{
    return stringAtX (geometry, x);
}

void ChordDiagram::mouseDown (const juce::MouseEvent& e)
{
    if (chord == nullptr)
        return;
    // lefty can be changed directly without a resize, so the stored geometry may be stale.
    computeGeometry();
    pressedString = stringAtX (e.position.x);
    if (! e.mods.isRightButtonDown())
    {
        setFretAt (e);
        return;
    }
    const int s = pressedString;
    // The menu answers asynchronously, so the diagram may be gone by then, and the string is
    // captured at press time.
    juce::Component::SafePointer<ChordDiagram> safe (this);
    buildMenu (*chord, s).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                         [safe, s] (int id)
                                         {
                                             if (safe != nullptr)
                                                 safe->handleMenuResult (id, s);
                                         });
}

void ChordDiagram::mouseDrag (const juce::MouseEvent& e)
{
    if (chord != nullptr && ! e.mods.isRightButtonDown())
        setFretAt (e);
}

void ChordDiagram::mouseUp (const juce::MouseEvent&)
{
    pressedString = -1;
    repaint();
}

void ChordDiagram::setFretAt (const juce::MouseEvent& e)
{
    if (chord == nullptr)
        return;
    computeGeometry();
    // Without a recorded press, the nearest string is used.
    const int s = pressedString >= 0 ? pressedString : stringAtX (e.position.x);
    setStringFret (s, fretForY (geometry, e.position.y, chord->baseFret()));
}

void ChordDiagram::setStringFret (int s, int fret)
{
    if (chord == nullptr || s < 0 || s >= velmora::numStrings)
        return;
    // An unchanged fret returns before onChange, so a drag inside one row notifies only once.
    fret = std::clamp (fret, -1, velmora::maxFret);
    if (chord->frets[(size_t)s] == fret)
        return;
    chord->frets[(size_t)s] = (std::int8_t)fret;
    chord->custom = 1;
    repaint();
    if (onChange)
        onChange();
}

void ChordDiagram::moveShape (int baseFret)
{
    if (chord == nullptr)
        return;
    chord->moveToFret (baseFret);
    repaint();
    if (onChange)
        onChange();
}

void ChordDiagram::handleMenuResult (int id, int s)
{
    // Id 0 means the menu was dismissed.
    if (id == 0 || chord == nullptr)
        return;
    switch (id)
    {
        case resetId:
            if (onReset)
                onReset();
            repaint();
            return;
        case rootId:
        {
            if (s < 0 || s >= velmora::numStrings)
                return;
            const int fret = chord->frets[(size_t)s];
            const int pitch = velmora::openStringPitch[(size_t)s] + fret;
            if (fret < 0 || pitch < 0)
                return;
            const int pitchClass = pitch % 12;
            // Re-choosing the current root does nothing only once the chord is already custom;
            // otherwise it still marks the chord as custom and notifies.
            if (pitchClass == chord->root && chord->custom != 0)
                return;
            chord->root = (std::int8_t)pitchClass;
            chord->custom = 1;
            repaint();
            if (onRootChange)
                onRootChange();
            return;
        }
        case muteId:
            setStringFret (s, -1);
            return;
        case openId:
            setStringFret (s, 0);
            return;
        default:
            break;
    }
    // For example, fretOpenId + 7 moves the shape to fret 7.
    if (id == fretOpenId)
        moveShape (0);
    else if (id >= fretOpenId + 5 && id <= fretOpenId + 11)
        moveShape (id - fretOpenId);
}
