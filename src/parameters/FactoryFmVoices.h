#pragma once

#include "parameters/FmVoiceData.h"

namespace velmora
{
// The FM voices of the three factory keys sounds, built on demand into the caller's buffer from
// the INIT voice. Each carries its own name in both the name field and the display name, so the
// voice keeps its name when a state stores it and loads it back.
FmVoiceData* makeStageFmVoice (FmVoiceData& voice);  // "VL STAGE  "
FmVoiceData* makePianoFmVoice (FmVoiceData& voice);  // "VL PIANO  "
FmVoiceData* makeVelvetFmVoice (FmVoiceData& voice); // "VL VELVET "
} // namespace velmora
