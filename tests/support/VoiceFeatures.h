#pragma once

#include "support/ProcessorDriver.h"

#include <utility>

namespace velmora::test
{
// Every stage of the string voices in use: unison, sub, noise, Osc B, the string section with its
// body, String FM and Chew, the heaviest filter, grit, saturation, darkening, drift and life.
inline void everyVoiceFeatureOn (VelmoraProcessor& processor)
{
    const std::pair<const char*, float> settings[] = {
        { "spread", 60.0f },     { "sub_on", 1.0f },     { "sub_level", 70.0f },  { "sub_strings", 6.0f },
        { "noise_on", 1.0f },    { "noise_level", 40.0f }, { "osc_b_level", 60.0f }, { "reso_on", 1.0f },
        { "st_strike", 50.0f },  { "st_body", 60.0f },   { "st_fm", 50.0f },      { "st_chew", 90.0f },
        { "filter_type", 0.0f }, { "grit", 60.0f },      { "sat", 60.0f },        { "dark", 60.0f },
        { "drift", 100.0f },     { "dx_mk1", 1.0f },     { "dx_fb", 7.0f },       { "chop", 50.0f },
    };
    for (const auto& [id, value] : settings)
        setParameter (processor, id, value);
}
} // namespace velmora::test
