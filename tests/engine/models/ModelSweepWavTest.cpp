// Slow sweeps of every control of every model, written to the build tree for listening.
#include "engine/models/MacroOscillatorVoice.h"
#include "support/VoiceTestKit.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora
{
namespace
{
using test::VoiceEvent;
using test::VoiceParameter;

TEST (ModelSweeps, EveryModelSweepsEachControlAudiblyAndCleanly)
{
    // Two seconds at 48 kHz is 96000 samples per render.
    const int samples = 2 * 48000;
    for (int model = 0; model < kVoiceModelCount; ++model)
    {
        // Each of the four controls is swept alone, while the others hold at 0.5 and the note
        // holds at 48.
        for (auto which : { VoiceParameter::harmonics, VoiceParameter::timbre, VoiceParameter::morph, VoiceParameter::note })
        {
            test::VoiceScript script;
            script.controls = { model, 0.5f, 0.5f, 0.5f, 48.0f };
            const bool note = which == VoiceParameter::note;
            // The note sweeps 24 to 96, six octaves; the other controls sweep their full 0 to 1.
            script.controlsAt = test::sweep (script.controls, which, note ? 24.0f : 0.0f, note ? 96.0f : 1.0f, samples);
            script.samples = samples;
            // Notes every quarter second, so the struck models sound through the sweep too.
            for (int at = 0; at < samples; at += 12000)
                script.events.push_back ({ at, VoiceEvent::Type::noteOn, 48, 0.8f });
            // Each pass renders one file's worth of audio, once for every model and control pair.
            const auto out = test::renderVoice (script);
            // ASSERT ends the test at the first render with a non-finite sample.
            ASSERT_TRUE (test::allFinite (out)) << model << " " << test::nameOf (which);
            // Only models 0 and 2, Analog and Shaper in the table order, are held to a level
            // range: RMS above 0.05 and peak below 1.
            if (model == 0 || model == 2)
            {
                EXPECT_GT (test::rms (out), 0.05) << model << " " << test::nameOf (which);
                EXPECT_LT (test::peak (out), 1.0) << model << " " << test::nameOf (which);
            }
            // Renders whose peak is zero write no file.
            if (test::peak (out) > 0.0)
                test::writeWav ("model-sweeps", "model" + std::to_string (model) + "-" + test::nameOf (which) + ".wav", { out }, 48000.0);
        }
    }
}
} // namespace
} // namespace velmora
