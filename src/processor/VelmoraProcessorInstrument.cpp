/*
 * Renders the built-in instrument for one host block. The block is cut into segments no longer
 * than the prepared maximum, and each segment goes through a 2x oversampler. Each segment is
 * walked in 64-sample sub-blocks; each one picks out its note events, steps the modulation sources
 * and renders the voices at the doubled rate. Stereo outputs then get master pan and effects,
 * which also step in 64-sample sub-blocks. Modulation history is cleared per block and gets one
 * row per sub-block, at its host-rate offset.
 */
#include "processor/VelmoraProcessor.h"

#include "engine/FxParameters.h"
#include "engine/ModulationSources.h"
#include "engine/SynthParameterSnapshot.h"
#include "engine/dsp/Nearest.h"
#include "engine/dsp/Sanitize.h"

#include <algorithm>
#include <cmath>

namespace
{
// The grain for events, modulation, effects parameters and pan smoothing.
constexpr int subBlock = 64;
} // namespace

void VelmoraProcessor::renderInstrument (juce::AudioBuffer<float>& buffer, const velmora::TransportBlock& block,
                                         bool justStopped)
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    auto settings = velmora::readModSourceSettings (cache, block.tempo);
    // The transpose is rounded to whole semitones and held within one octave either way.
    const int transpose = std::clamp (velmora::nearest (cache.transpose.plain()), -12, 12);
    velmora::ModulationSources::clearHistory (modulation);

    // The voices always run at twice the rate: a block longer than the oversampler takes is cut
    // into whole sub-blocks, and a mono or channel-less output is rendered beside the host buffer.
    const int segmentMax = std::max (subBlock, maximumBlock / subBlock * subBlock);
    // For example, a maximumBlock of 1000 gives 960 and a maximumBlock of 30 gives 64. Being a
    // multiple of 64 keeps every sub-block starting at a multiple of 64 from the host block's
    // start, in line with the effects sub-blocks.
    const bool hostStereo = channels >= 2;
    for (int start = 0; start < n; start += segmentMax)
    {
        const int length = std::min (segmentMax, n - start);
        if (oversampler == nullptr)
        {
            // Never prepared: the voices have no buffers yet, so only the sources follow the song.
            renderInstrumentSegment (nullptr, nullptr, start, length, false, block, justStopped, transpose, settings);
            continue;
        }
        float* io[2];
        if (hostStereo)
        {
            io[0] = buffer.getWritePointer (0, start);
            io[1] = buffer.getWritePointer (1, start);
        }
        else
        {
            // Cleared because it is the oversampler's input: a mono or channel-less output renders
            // the voices on top of silence.
            instrumentScratch.clear (0, length);
            io[0] = instrumentScratch.getWritePointer (0);
            io[1] = instrumentScratch.getWritePointer (1);
        }
        juce::dsp::AudioBlock<float> host (io, 2, (size_t) length);
        auto up = oversampler->processSamplesUp (host);
        renderInstrumentSegment (up.getChannelPointer (0), up.getChannelPointer (1), start, length, true, block,
                                 justStopped, transpose, settings);
        // Downsampling writes the result back into io, either the host buffer or the scratch.
        oversampler->processSamplesDown (host);
        // A mono output takes the average of the two channels; with no channels the scratch result
        // is dropped.
        if (channels == 1)
        {
            auto* out = buffer.getWritePointer (0, start);
            for (int i = 0; i < length; ++i)
                out[i] = 0.5f * (io[0][i] + io[1][i]);
        }
    }

    // Pan and effects run only on a stereo host buffer.
    if (hostStereo)
    {
        applyMasterPan (buffer, n);
        applyEffects (buffer, block, transpose);
    }
}

void VelmoraProcessor::renderInstrumentSegment (float* left, float* right, int start, int n, bool oversampled,
                                                const velmora::TransportBlock& block, bool justStopped, int transpose,
                                                const velmora::ModSourceSettings& blockSettings)
{
    auto settings = blockSettings;
    const auto blockStart = sampleCounter.load (std::memory_order_relaxed);
    // Falls back to the tempo when the transport gives no rate; for example, 48000 * 60 / 120 =
    // 24000 samples per beat.
    const double samplesPerBeat = block.samplesPerBeat > 0.0 ? block.samplesPerBeat : sampleRate * 60.0 / block.tempo;
    for (int j = 0; j < n; j += subBlock)
    {
        const int m = std::min (subBlock, n - j);
        const int at = start + j; // from the host block's start
        velmora::extractSubBlockEvents (events.events.data(), events.count, at, m, transpose, oversampled,
                                        subBlockEvents);
        const auto& found = subBlockEvents;
        for (int s = 0; s < velmora::SubBlockEvents::numStrings; ++s)
            if (found.noteStart[(size_t) s] >= 0)
                lastNoteSample[(size_t) s].store (blockStart + found.noteStart[(size_t) s], std::memory_order_relaxed);

        // The beat at the start of the sub-block; for example, start beat 8 with at 12000 and
        // 24000 samples per beat gives 8.5.
        settings.beat = block.start + at / samplesPerBeat;
        settings.playing = block.running;
        // A negative value means no note in this sub-block, so the velocity from an earlier
        // sub-block is kept.
        if (found.highestVelocity >= 0.0f)
            lastVelocity.store (found.highestVelocity, std::memory_order_relaxed);
        settings.velocity = lastVelocity.load (std::memory_order_relaxed);
        velmora::ModulationSources::process (modulation, m, found.noteOn, settings,
                                              found.release || (justStopped && at == 0));
        velmora::ModulationSources::writeHistoryRow (modulation, at);

        // Null means the voices were never prepared, but modulation has already advanced.
        if (left == nullptr)
            continue;
        velmora::SoundPatch patch;
        velmora::readSynthParams (cache, modulation, fmVoice, workingFmVoice, patch, block.tempo);
        // An oversampled sub-block holds twice the samples, so both the pointer offset and the
        // count double.
        const int factor = oversampled ? 2 : 1;
        voices.renderBlock (left + factor * j, right + factor * j, factor * m, found.events.data(), found.count, patch);
    }
}

void VelmoraProcessor::applyEffects (juce::AudioBuffer<float>& buffer, const velmora::TransportBlock& block,
                                     int transpose)
{
    const int n = buffer.getNumSamples();
    velmora::FxPatch fx;
    int echoSync = 0;
    velmora::readFxSwitches (cache, modulation, fx, echoSync);
    fx.playing = block.running;
    fx.bpm = block.tempo;
    velmora::chordTonesAt (audioStream, block.start, transpose, fx.chordTones);
    const auto blockStart = sampleCounter.load (std::memory_order_relaxed);
    // Onsets closer together than 25 ms are merged, which is 1200 samples at 48 kHz.
    // lastOnsetSample carries the spacing across blocks.
    velmora::pickOnsets (events.events.data(), events.count, blockStart, (std::int64_t)(sampleRate * 0.025),
                         lastOnsetSample, blockOnsets);

    const double samplesPerBeat = block.samplesPerBeat > 0.0 ? block.samplesPerBeat : sampleRate * 60.0 / block.tempo;
    double bpm = block.tempo;
    // Holds pointers, so readFxParams can update fx, echoSync and bpm for each sub-block k.
    const velmora::FxReadContext context{cache, modulation, &fx, &echoSync, &bpm};
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    for (int k = 0, start = 0; start < n; ++k, start += subBlock)
    {
        const int length = std::min (subBlock, n - start);
        velmora::readFxParams (context, k);
        fx.ppq = block.start + start / samplesPerBeat;
        fx.onsetCount = 0;
        // Onsets are converted to offsets within this sub-block.
        for (int o = 0; o < blockOnsets.count; ++o)
        {
            const int at = blockOnsets.offsets[(size_t)o];
            if (at >= start && at < start + length)
                fx.onsets[(size_t)fx.onsetCount++] = at - start;
        }
        effects.process (left + start, right + start, length, fx);
    }
}

void VelmoraProcessor::applyMasterPan (juce::AudioBuffer<float>& buffer, int n)
{
    const float x = velmora::clampFinite (modulation.modulatedValue (cache.pan) * 0.01f, -1.0f, 1.0f);
    // Equal power, scaled by sqrt 2 so the centre gives unity. x = 0 gives an angle of pi/4 and
    // gains of 1 and 1, while hard left, x = -1, gives 1.414 and 0.
    const float angle = (0.5f + 0.5f * x) * juce::MathConstants<float>::halfPi;
    const float gains[2] = { juce::MathConstants<float>::sqrt2 * std::cos (angle),
                             juce::MathConstants<float>::sqrt2 * std::sin (angle) };
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    for (int start = 0; start < n; start += subBlock)
    {
        const int m = std::min (subBlock, n - start);
        // Each sub-block moves a quarter of the way to the target gains.
        panGains[0] += 0.25f * (gains[0] - panGains[0]);
        panGains[1] += 0.25f * (gains[1] - panGains[1]);
        // Multiplication is skipped while both gains are within 0.001 of unity.
        if (std::abs (panGains[0] - 1.0f) <= 0.001f && std::abs (panGains[1] - 1.0f) <= 0.001f)
            continue;
        juce::FloatVectorOperations::multiply (left + start, panGains[0], m);
        juce::FloatVectorOperations::multiply (right + start, panGains[1], m);
    }
}
