#pragma once

#include "processor/Block.h"

#include <array>

namespace velmora
{
// One of the five open-position shapes that are moved up the neck.
struct VoicingForm
{
    const char* name;
    std::array<int, numStrings> frets; // -1: the form does not play the string
    int rootString;                    // the string that carries the form's lowest root
    int rootFret;                      // that root's fret in the open form
};

inline constexpr int numVoicingForms = 5;
inline constexpr int automaticVoicing = 5;
extern const std::array<VoicingForm, numVoicingForms> voicingForms;

// The form's name, "Open (auto)" for 5; values outside 0..5 name the nearest end form.
const char* voicingFormName (int shape);

// Voices the block's chord from its root, colour and shape. False, with the block unchanged,
// when no fingering of that colour fits the form.
bool voiceBlock (Block& block);
} // namespace velmora
