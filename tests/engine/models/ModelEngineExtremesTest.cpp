// The chord, phase, filter and terrain models driven at their extremes, alone at their engine
// rate: the note jumps between 0 and 127 every block while the controls sit at the corners of
// their ranges, which is where a table read or a phase would leave its range if anything can.
#include "engine/models/AnalogLpEngine.h"
#include "engine/models/ChipEngine.h"
#include "engine/models/PhaseEngine.h"
#include "engine/models/StringsEngine.h"
#include "engine/models/TerrainEngine.h"
#include "support/VoiceTestKit.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
template <typename Engine>
void jumpThroughTheCorners (const char* name)
{
    for (int corner = 0; corner < 8; ++corner)
    {
        Engine engine;
        test::EngineRig rig (engine);
        ModelParams params;
        params.harmonics = (corner & 1) != 0 ? 1.0f : 0.0f;
        params.timbre = (corner & 2) != 0 ? 1.0f : 0.0f;
        params.morph = (corner & 4) != 0 ? 1.0f : 0.0f;
        for (int block = 0; block < 400; ++block)
        {
            params.note = block % 2 == 0 ? 0.0f : 127.0f;
            const auto out = rig.render (params, (int) kEngineBlockSize);
            ASSERT_TRUE (test::allFinite (out.out)) << name << " corner " << corner << " block " << block;
            ASSERT_TRUE (test::allFinite (out.aux)) << name << " corner " << corner << " block " << block;
            ASSERT_LT (test::peak (out.out), 16.0) << name << " corner " << corner << " block " << block;
        }
    }
}

TEST (ModelEngineExtremes, PitchJumpsAtEveryCornerOfTheControlsStayFiniteAndInsideTheirTables)
{
    jumpThroughTheCorners<AnalogLpEngine> ("Analog LP");
    jumpThroughTheCorners<PhaseEngine> ("Phase");
    jumpThroughTheCorners<TerrainEngine> ("Terrain");
    jumpThroughTheCorners<StringsEngine> ("Strings");
    jumpThroughTheCorners<ChipEngine> ("Chip");
}
} // namespace
} // namespace velmora
