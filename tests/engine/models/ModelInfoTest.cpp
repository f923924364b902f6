/*
 * Pins kModelTable to eighteen entries in a fixed order. Each entry is checked for its name, gain
 * and percussive flag, and must have a non-empty description. Two descriptions are compared word
 * for word.
 */
#include "engine/models/ModelInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora
{
namespace
{
TEST (ModelInfo, HoldsTheEighteenModelsInTheirFixedOrder)
{
    struct Expected
    {
        const char* name;
        float gain;
        bool percussive;
    };
    // Listed in table order. Only Pluck, Bar and 6-op are marked percussive.
    const Expected expected[]{
        {"Analog", 0.57f, false}, {"Analog LP", 1.27f, false}, {"Shaper", 0.64f, false},   {"Phase", 0.5f, false},
        {"2-op FM", 0.5f, false}, {"Grain", 0.52f, false},     {"Additive", 0.54f, false}, {"Table", 0.5f, false},
        {"Terrain", 0.5f, false}, {"Strings", 1.0f, false},    {"Chip", 0.5f, false},      {"Swarm", 1.3f, false},
        {"Air", 0.1f, false},     {"Particles", 1.35f, false}, {"Pluck", 2.2f, true},      {"Bar", 0.19f, true},
        {"6-op", 1.0f, true},     {"Classic", 1.0f, false},
    };
    // The sizes are checked first, so the loop below cannot read past either array.
    ASSERT_EQ (std::size (expected), kModelTable.size());

    for (std::size_t model = 0; model < kModelTable.size(); ++model)
    {
        EXPECT_STREQ (kModelTable[model].name, expected[model].name) << model;
        EXPECT_FLOAT_EQ (kModelTable[model].gain, expected[model].gain) << model;
        EXPECT_EQ (kModelTable[model].percussive, expected[model].percussive) << model;
        EXPECT_FALSE (std::string (kModelTable[model].description).empty()) << model;
    }
    // Index 7 is Table and index 16 is 6-op in the order above.
    EXPECT_STREQ (kModelTable[7].description, "wavetables, four banks");
    EXPECT_STREQ (kModelTable[16].description, "six-operator FM over the loaded bank: HARMONICS picks the voice, "
                                               "TIMBRE = brightness, MORPH = envelope");
}
} // namespace
} // namespace velmora
