/*
 * Runs one host audio block and sends its results out. processBlock takes the host's MIDI and
 * shows it to an optional MIDI bridge, the CC map and the MIDI clock input, then discards it. It
 * asks the transport for the block's beat span. While the transport runs, the event scheduler
 * turns the stream into note events. The MIDI edition turns those events into outgoing MIDI for
 * hosted instruments, and the instrument edition renders them itself; master gain comes after
 * either. Parameters are read from cached atomics with fallbacks, and values for display are
 * published through relaxed atomic stores.
 */
#include "processor/VelmoraProcessor.h"

#include "processor/Edition.h"

#include <algorithm>
#include <cmath>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace
{
// Values of the cached sync parameter: syncHost makes transportInputs read the play head, and
// syncClock affects whether publishPlayState shows a loop position while stopped.
constexpr int syncHost = 2;
constexpr int syncClock = 1;

// "1/8", "1/16", "1/8T", "1/16T"
constexpr float rollStepBeats[] = {0.5f, 0.25f, 1.0f / 3.0f, 1.0f / 6.0f};

#if defined(__GLIBC__)
// Chooses the test in makeRoomForMidi: the allocation size where glibc can report it, else the
// storage address.
constexpr bool midiRoomKnown = true;
#else
constexpr bool midiRoomKnown = false;
#endif

// How many bytes a MIDI buffer holds without growing, where the C library can tell; else 0.
size_t midiRoom (const juce::MidiBuffer& midi)
{
    // malloc_usable_size takes a non-const pointer; the storage is only measured, never written.
    auto* storage = const_cast<juce::uint8*> (midi.data.begin());
#if defined(__GLIBC__)
    return storage != nullptr ? malloc_usable_size (storage) : 0;
#else
    juce::ignoreUnused (storage);
    return 0;
#endif
}

// A null pointer means the parameter is not bound, so the fallback stands in. The load is relaxed
// because only the value is needed.
float valueOf (const std::atomic<float>* raw, float fallback)
{
    return raw != nullptr ? raw->load (std::memory_order_relaxed) : fallback;
}

// Returns a default HostPosition, with answered false, when there is no play head or it gives no
// position. Tempo and beat are flagged only when the host reports them.
velmora::HostPosition readPlayHead (juce::AudioPlayHead* head)
{
    velmora::HostPosition host;
    if (head == nullptr)
        return host;
    const auto position = head->getPosition();
    if (!position.hasValue())
        return host;
    host.answered = true;
    if (const auto bpm = position->getBpm())
    {
        host.hasTempo = true;
        host.tempo = *bpm;
    }
    host.playing = position->getIsPlaying();
    if (const auto ppq = position->getPpqPosition())
    {
        host.hasBeat = true;
        host.beat = *ppq;
    }
    return host;
}
} // namespace

void VelmoraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int n = buffer.getNumSamples();
    if (n < 1)
        return;

    const juce::ScopedNoDenormals noDenormals;
    // Waking the workers takes longer than the work before the hosted render: start it first.
    beginHostedBlock();
    // Every render path adds into a cleared buffer, so the input audio is dropped.
    buffer.clear();

    // Must run before anything adds events to midi, so later additions fit in the reserved room.
    makeRoomForMidi (midi);
    // busy is raised before the pointer is loaded, and that one loaded pointer serves both
    // takeInput and giveOutput, so setMidiBridge's wait covers every use of a bridge in this
    // block.
    midiBridgeBusy.store (true);
    auto* const bridge = midiBridge.load();
    if (bridge != nullptr)
        bridge->takeInput (midi, n, sampleRate);

    takePendingStream();

    // The CC map and the clock receiver have to read the input before it is cleared below.
    ccMap.handleBlockMidi (midi);

    const double now = clock();
    transport.receiveClock (midiClockIn, midi, now, sampleRate, valueOf (cache.clkLead, 15.0f));

    // Nothing of the input is passed on.
    midi.clear();

    // transportInputs consumes any pending locate request, so each request reaches exactly one
    // block.
    const auto block = transport.beginBlock (transportInputs (now, n));
    if (block.stopPressed)
        stopPressed.store (true, std::memory_order_relaxed);

    // Reset every block, so a stopped transport leaves no events for the note tracker or the
    // voices.
    events.count = 0;
    if (block.running)
    {
        const auto roll = rollSettings();
        velmora::EventScheduler::schedule (audioStream, block.start, block.end, block.samplesPerBeat, sampleRate, n,
                                           events, valueOf (cache.swing, 0.0f) * 0.01f, &roll, block.restartBeat,
                                           block.playedUntil, block.earlierSamplesPerBeat);
        // Voices are reset only on the first running block after a stop, not on every block.
        if (!wasRunning)
            for (auto& voice : voices.strings)
                voice.reset();
    }
    else if (wasRunning)
    {
        // Releases the voices once, on the running-to-stopped edge.
        voices.releaseAll();
    }
    // True only for the first stopped block; the note tracker and the modulation release use it.
    const bool justStopped = wasRunning && !block.running;
    wasRunning = block.running;
    transport.endBlock (block);

    // Picked at compile time. In the MIDI edition the tracker writes notes into the now-empty
    // midi, and the hosted instruments render from that MIDI.
    if constexpr (velmora::isMidiEdition)
    {
        noteTracker.processBlock (events, n, block.samplesPerBeat, justStopped, midiOutputSettings(), midi);
        publishNotes();
        renderHostedInstruments (buffer, midi);
        applyMasterGain (buffer);
    }
    else
    {
        renderInstrument (buffer, block, justStopped);
        applyMasterGain (buffer);
    }

    // In the instrument edition nothing has been added to midi since it was cleared, so the bridge
    // receives an empty buffer.
    if (bridge != nullptr)
        bridge->giveOutput (midi);
    midiBridgeBusy.store (false);

    // Advanced last, because publishNotes and the renderers read the counter as this block's first
    // sample.
    sampleCounter.fetch_add (n, std::memory_order_relaxed);
    publishPlayState (block);
}

// Both atomics are sequentially consistent. Once the loop sees busy false, any block that loaded
// the earlier pointer has finished with it, and any later block loads the new one.
void VelmoraProcessor::setMidiBridge (velmora::MidiBridge* bridge)
{
    midiBridge.store (bridge);
    while (midiBridgeBusy.load())
        std::this_thread::yield();
}

// Silences the output and has the tracker send note-offs at offset 0, so notes held by hosted
// instruments end while bypassed.
void VelmoraProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    makeRoomForMidi (midi);
    noteTracker.allNotesOff (0, midi);
    resetHostedInstruments();
}

void VelmoraProcessor::makeRoomForMidi (juce::MidiBuffer& midi)
{
    // A host keeps handing over the same buffer (and so the storage it took), so a swap happens at
    // most once per buffer; the input it holds comes along. The storage is looked at only as an
    // address and, where the C library tells it, the size of its allocation. Where it does, the
    // size alone decides: a host may free its buffer and get a smaller one at the same address.
    if (midiRoomKnown ? midiRoom (midi) >= reservedMidiBytes
                      : midi.data.begin() != nullptr && midi.data.begin() == givenMidiStorage)
        return;
    // The spare, reserved earlier, takes a copy of the input and then swaps storage with the
    // host's buffer, so the host's buffer now holds the large storage.
    if (spareMidiReserved)
    {
        spareMidi.clear();
        // A numSamples of -1 copies every event from sample 0, with no time shift.
        spareMidi.addEvents (midi, 0, -1, 0);
        midi.swapWith (spareMidi);
        // After the swap the spare holds the host's smaller storage, so this is normally false.
        // Without glibc, midiRoom gives 0 and it is always false, so a later small buffer falls
        // through to ensureSize.
        spareMidiReserved = midiRoom (spareMidi) >= reservedMidiBytes;
        // Remembered for the address test used where the size cannot be read.
        givenMidiStorage = midi.data.begin();
        return;
    }
    // Another small buffer before the next prepare: grown here, the only way to keep every note.
    midi.ensureSize (reservedMidiBytes);
}

velmora::TransportInputs VelmoraProcessor::transportInputs (double nowMs, int numSamples)
{
    velmora::TransportInputs in;
    in.nowMs = nowMs;
    in.numSamples = numSamples;
    in.sampleRate = sampleRate;
    in.bpm = valueOf (cache.bpm, 120.0f);
    in.play = valueOf (cache.play, 0.0f);
    in.stop = valueOf (cache.stop, 0.0f);
    in.sync = valueOf (cache.sync, 0.0f);
    in.clockOffsetMs = valueOf (cache.clkOffset, 0.0f);
    in.clockPortOpen = midiClockIn.isPortOpen();
    // -1 marks no request; the exchange clears it so a locate is applied once.
    in.locate = locateRequest.exchange (-1.0, std::memory_order_relaxed);
    // Device output latency counts only in the standalone app; inside a host it is 0.
    in.outputLatencyMs = isStandalone() ? deviceOutputLatencyMs.load (std::memory_order_relaxed) : 0.0;
    if ((int)in.sync == syncHost)
        in.host = readPlayHead (getPlayHead());
    return in;
}

velmora::RollSettings VelmoraProcessor::rollSettings() const
{
    velmora::RollSettings roll;
    // The roll is off at or below 0.5, and the default settings are returned.
    if (valueOf (cache.scrOn, 0.0f) <= 0.5f)
        return roll;
    roll.on = true;
    for (size_t i = 0; i < roll.steps.size(); ++i)
        roll.steps[i] = audioRollSteps[i].load (std::memory_order_relaxed);
    roll.len = audioRollLength.load (std::memory_order_relaxed);
    // scrRate is rounded and clamped to an index 0..3; for example, 2.4 becomes 2, a step of 1/3
    // beat.
    roll.step = rollStepBeats[std::clamp ((int)std::lroundf (valueOf (cache.scrRate, 1.0f)), 0, 3)];
    // Accent and swing are percentages scaled to 0..1, while human is passed through as it is.
    roll.accent = modulation.modulatedValue (cache.scrAccent) * 0.01f;
    roll.human = modulation.modulatedValue (cache.scrHuman);
    roll.swing = modulation.modulatedValue (cache.scrSwing) * 0.01f;
    return roll;
}

velmora::MidiOutputSettings VelmoraProcessor::midiOutputSettings() const
{
    velmora::MidiOutputSettings out;
    // Plain values are copied without conversion; the fallbacks are channel 1, a bend range of 48
    // and a life of 100.
    out.mode = valueOf (cache.midiMode, 0.0f);
    out.channel = valueOf (cache.midiChannel, 1.0f);
    out.hostMode = hostMode();
    out.octave = valueOf (cache.midiOctave, 0.0f);
    out.transpose = valueOf (cache.transpose, 0.0f);
    out.velocityCurve = valueOf (cache.midiVelCurve, 0.0f);
    out.ring = valueOf (cache.midiRing, 0.0f);
    out.bendRange = valueOf (cache.midiBendRange, 48.0f);
    out.life = valueOf (cache.midiLife, 100.0f);
    return out;
}

void VelmoraProcessor::publishNotes()
{
    // The counter has not yet been advanced, so block start plus event offset gives the absolute
    // sample of each pluck.
    const auto blockStart = sampleCounter.load (std::memory_order_relaxed);
    for (const auto& e : events)
    {
        if (e.type != velmora::NoteEvent::pluck || e.string >= velmora::MidiNoteTracker::numStrings)
            continue;
        lastNoteSample[e.string].store (blockStart + e.offset, std::memory_order_relaxed);
        // Velocity 0..1 is mapped to 1..127; for example, 0.5 gives 63.5, which rounds to 64.
        monitorVelocity[e.string].store (std::clamp ((int)std::lroundf (127.0f * e.velocity), 1, 127),
                                         std::memory_order_relaxed);
    }
    for (int s = 0; s < velmora::MidiNoteTracker::numStrings; ++s)
    {
        // Only sounding strings are updated, so the monitor keeps the last note and channel after
        // a note ends.
        if (!noteTracker.isSounding (s))
            continue;
        monitorNote[(size_t)s].store (noteTracker.note[s], std::memory_order_relaxed);
        monitorChannel[(size_t)s].store (noteTracker.channel[s], std::memory_order_relaxed);
    }
}

void VelmoraProcessor::applyMasterGain (juce::AudioBuffer<float>& buffer)
{
    // The master parameter is in dB and is converted to linear gain; for example, -6 dB gives
    // about 0.501.
    const float target = std::pow (10.0f, cache.master.plain() * 0.05f);
    // Skips the work only when both the gain and its target sit at unity; any other steady gain is
    // still applied sample by sample.
    if (std::abs (target - masterGain) < 0.00001f && std::abs (target - 1.0f) < 0.00001f)
        return;
    const double rate = sampleRate > 1.0 ? sampleRate : 48000.0;
    // A one-pole smoother with a 10 ms time constant. Its steps fall below the float's resolution
    // 1e-5 or more short of the target, where it would stay, never settled at unity: once they do,
    // or it is that close, it is taken the rest of the way.
    const float k = (float)(1.0 - std::exp (-1.0 / (rate * 0.01)));
    const int channels = buffer.getNumChannels();
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float next = masterGain + (target - masterGain) * k;
        masterGain = next == masterGain || std::abs (target - next) < 0.00001f ? target : next;
        for (int ch = 0; ch < channels; ++ch)
            buffer.getWritePointer (ch)[i] *= masterGain;
    }
}

void VelmoraProcessor::publishPlayState (const velmora::TransportBlock& block)
{
    shownBeat.store (block.start, std::memory_order_relaxed);
    shownBpm.store (block.shownBpm, std::memory_order_relaxed);
    shownRunning.store (block.running, std::memory_order_relaxed);
    shownClockStatus.store (block.clockStatus, std::memory_order_relaxed);
    shownSource.store (block.source, std::memory_order_relaxed);
    shownLostTicks.store (block.lostTicks, std::memory_order_relaxed);

    const double length = audioStream.totalBeats();
    // The position is hidden while stopped under MIDI clock sync or while a stop is latched.
    const bool showsPosition = block.running || (block.syncMode != syncClock && !transport.stopLatched);
    // Wraps the beat into the stream's length; for example, start 10.5 with length 4 gives 10.5 -
    // 4*2 = 2.5, and start -1 gives 3. An empty stream shows 0.
    shownLoopBeat.store (length > 0.0 && showsPosition ? block.start - length * std::floor (block.start / length) : 0.0,
                         std::memory_order_relaxed);
}
