// Times an LV2 instrument playing the comparison strum of Strum.h as MIDI: the same notes,
// velocities and stroke timing that Velmora's scheduler gives that stream, each string's note
// ended where the string is struck again. Every control port stays at its default (the plug-in's
// default patch). Prints the process's CPU seconds per audio second over the measured stretch and
// the output level, in the same form as velmora_vst3_timer. Run it on one core (taskset). With a
// WAV path, the first four seconds of the measured stretch are written there to listen to.
//   velmora_lv2_timer <plug-in URI> <warm-up s> <measured s> [out.wav]

#include "Strum.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

namespace
{
using velmora::bench::blockSize;
using velmora::bench::sampleRate;

// One MIDI message of the strum, placed by its frame counted from the first block played, warm-up
// included.
struct Midi
{
    std::int64_t frame;
    std::uint8_t bytes[3];
};

// Down-strokes every eighth note, low string first, spread over 25 ms; on-beat strokes accented as
// Velmora's scheduler accents them at its default accent (0.5), louder towards the high strings.
std::vector<Midi> strumEvents (std::int64_t frames)
{
    const auto& pitches = velmora::bench::eMajorPitches;
    std::vector<Midi> events;
    // At 120 bpm an eighth note lasts 0.25 s, so each stroke starts 12000 frames after the last
    // one at 48 kHz.
    const auto strokeFrames = velmora::bench::strokeSeconds * sampleRate;
    // Strokes start until the last frame of the run. A late stroke's higher strings may fall past
    // that frame; the main loop never sends them.
    for (int stroke = 0; static_cast<double> (stroke) * strokeFrames < static_cast<double> (frames); ++stroke)
    {
        // On-beat (even) strokes get 1.11 × 0.78 ≈ 0.866 and off-beat strokes 0.89 × 0.78 ≈ 0.694,
        // before the per-string scaling.
        const double base = (stroke % 2 == 0 ? 1.0 + 0.22 * 0.5 : 1.0 - 0.22 * 0.5) * 0.78;
        for (size_t string = 0; string < pitches.size(); ++string)
        {
            // Runs from 0 for the low string to 1 for the high string, in steps of 1/5 for six
            // strings.
            const double position = static_cast<double> (string) / static_cast<double> (pitches.size() - 1);
            // For example, stroke 1 on the high string lands at 12000 + 1 × 0.025 × 48000 = 13200.
            const auto frame = static_cast<std::int64_t> (
                std::llround (static_cast<double> (stroke) * strokeFrames + position * velmora::bench::spreadSeconds * sampleRate));
            const auto pitch = static_cast<std::uint8_t> (pitches[string]);
            // Stroke 0 gives 127 × 0.866 × 0.9 ≈ 99 on the low string and 127 × 0.866 × 1.1 ≈ 121
            // on the high one. The clamp keeps the value in 1..127, so a note-on never carries
            // velocity 0.
            const auto velocity = static_cast<std::uint8_t> (
                std::clamp (std::lround (127.0 * base * (0.9 + 0.2 * position)), 1L, 127L));
            // Each string's previous note ends at the frame where it is struck again. The first
            // stroke has nothing to end. The off is pushed before the on, so at equal frames it
            // stays first.
            if (stroke > 0)
                events.push_back ({frame, {LV2_MIDI_MSG_NOTE_OFF, pitch, 0}});
            events.push_back ({frame, {LV2_MIDI_MSG_NOTE_ON, pitch, velocity}});
        }
    }
    // Stable, so a note-off keeps its place before the note-on of the same pitch at the same
    // frame. Otherwise the new note would be ended at once.
    std::stable_sort (events.begin(), events.end(), [] (const Midi& a, const Midi& b) { return a.frame < b.frame; });
    return events;
}

// URID n stands for uris[n - 1], so 0, which LV2 reserves, is never handed out.
std::vector<std::string> uris;

// Linear search: the same URI always gets the same URID, and a new URI gets the next number. The
// handle is unused because the table is global, which also lets main call this directly.
LV2_URID mapUri (LV2_URID_Map_Handle, const char* uri)
{
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return static_cast<LV2_URID> (i + 1);
    uris.emplace_back (uri);
    return static_cast<LV2_URID> (uris.size());
}

// Runs scheduled work at once on the audio thread's side of the loop and hands the responses back
// after the plug-in's run, as a host without a worker thread does.
struct Worker
{
    const LV2_Worker_Interface* interface = nullptr;
    LV2_Handle handle = nullptr;
    std::vector<std::vector<std::uint8_t>> requests, responses;

    // Copies the bytes, since the plug-in's buffer need not outlive the call.
    static LV2_Worker_Status schedule (LV2_Worker_Schedule_Handle self, uint32_t size, const void* data)
    {
        auto& worker = *static_cast<Worker*> (self);
        const auto* bytes = static_cast<const std::uint8_t*> (data);
        worker.requests.emplace_back (bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    // Called from inside work; the response is queued and delivered only after every queued
    // request has run.
    static LV2_Worker_Status respond (LV2_Worker_Respond_Handle self, uint32_t size, const void* data)
    {
        auto& worker = *static_cast<Worker*> (self);
        const auto* bytes = static_cast<const std::uint8_t*> (data);
        worker.responses.emplace_back (bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    // Order: all requests are worked, then all responses are handed back, then end_run. Work
    // scheduled from work_response lands in the already cleared requests and waits for the next
    // block.
    void afterRun()
    {
        if (interface == nullptr)
            return;
        for (auto& request : requests)
            interface->work (handle, respond, this, static_cast<uint32_t> (request.size()), request.data());
        requests.clear();
        for (auto& response : responses)
            interface->work_response (handle, static_cast<uint32_t> (response.size()), response.data());
        responses.clear();
        if (interface->end_run != nullptr)
            interface->end_run (handle);
    }
};

// Counts the CPU time of every thread in the process, so the plug-in's own helper threads are
// included in the figure.
double processCpuSeconds()
{
    timespec now{};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1.0e-9;
}

struct AtomBuffer
{
    // The size is rounded down to whole 8-byte words; 1 << 16 bytes gives 8192 words.
    explicit AtomBuffer (size_t bytes) : words (bytes / sizeof (std::uint64_t)) {}
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (words.data()); }
    uint32_t capacity() const { return static_cast<uint32_t> (words.size() * sizeof (std::uint64_t)); }
    std::vector<std::uint64_t> words; // 64-bit words keep the atoms aligned
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4 && argc != 5)
    {
        std::cerr << "usage: velmora_lv2_timer <plug-in URI> <warm-up s> <measured s> [out.wav]\n";
        return 2;
    }
    // Plug-ins built on a GUI toolkit may open it on loading; there is no display to open.
    setenv ("QT_QPA_PLATFORM", "offscreen", 0);
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uri = lilv_new_uri (world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (plugin == nullptr)
    {
        std::cerr << "no LV2 plug-in " << argv[1] << "\n";
        return 1;
    }

    // The handle stays null because mapUri keeps its table in the global uris.
    LV2_URID_Map map{nullptr, mapUri};
    Worker worker;
    LV2_Worker_Schedule schedule{&worker, Worker::schedule};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature scheduleFeature{LV2_WORKER__schedule, &schedule};
    // LV2 feature lists end with a null pointer. A plug-in that requires any other feature fails
    // to instantiate below.
    const LV2_Feature* features[] = {&mapFeature, &scheduleFeature, nullptr};
    // The outer queues keep their capacity across clear(), so up to 64 messages per block don't
    // grow them.
    worker.requests.reserve (64);
    worker.responses.reserve (64);

    LilvInstance* instance = lilv_plugin_instantiate (plugin, sampleRate, features);
    if (instance == nullptr)
    {
        std::cerr << "cannot instantiate " << argv[1] << "\n";
        return 1;
    }
    worker.handle = lilv_instance_get_handle (instance);
    // Null when the plug-in has no worker interface; afterRun then returns at once.
    worker.interface = static_cast<const LV2_Worker_Interface*> (lilv_instance_get_extension_data (instance, LV2_WORKER__interface));

    LilvNode* audioPort = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* controlPort = lilv_new_uri (world, LV2_CORE__ControlPort);
    LilvNode* atomPort = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* inputPort = lilv_new_uri (world, LV2_CORE__InputPort);

    const uint32_t ports = lilv_plugin_get_num_ports (plugin);
    // One slot per port index, sized once, so the addresses passed to connect_port stay put.
    std::vector<float> controls (ports, 0.0f);
    std::vector<std::vector<float>> audio;
    std::vector<size_t> outputs;
    AtomBuffer midiIn (1 << 16), notify (1 << 16);
    LV2_Atom_Sequence* notifySequence = nullptr;
    audio.reserve (ports);
    for (uint32_t index = 0; index < ports; ++index)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, index);
        const bool input = lilv_port_is_a (plugin, port, inputPort);
        if (lilv_port_is_a (plugin, port, audioPort))
        {
            // Input audio ports are fed these zeros for the whole run.
            audio.emplace_back (static_cast<size_t> (blockSize), 0.0f);
            if (!input)
                outputs.push_back (audio.size() - 1);
            lilv_instance_connect_port (instance, index, audio.back().data());
        }
        else if (lilv_port_is_a (plugin, port, controlPort))
        {
            LilvNode* defaultValue = nullptr;
            // Only the default is read. A control port without one stays at 0.
            lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
            if (defaultValue != nullptr)
                controls[index] = lilv_node_as_float (defaultValue);
            lilv_node_free (defaultValue);
            lilv_instance_connect_port (instance, index, &controls[index]);
        }
        else if (lilv_port_is_a (plugin, port, atomPort))
        {
            // Every input atom port shares midiIn and every output atom port shares notify.
            auto& buffer = input ? midiIn : notify;
            if (!input)
                notifySequence = buffer.sequence();
            lilv_instance_connect_port (instance, index, buffer.sequence());
        }
        else
        {
            // Ports of any other class are left unconnected.
            lilv_instance_connect_port (instance, index, nullptr);
        }
    }

    const auto blocksFor = [] (const char* seconds)
    { return static_cast<int> (std::ceil (std::atof (seconds) * sampleRate / blockSize)); };
    const int warmUpBlocks = blocksFor (argv[2]);
    // At least one measured block keeps audioSeconds above zero.
    const int measuredBlocks = std::max (1, blocksFor (argv[3]));
    const auto events = strumEvents (static_cast<std::int64_t> (warmUpBlocks + measuredBlocks) * blockSize);
    // Mapped after instantiation, these return the same URIDs the plug-in got for the same URIs.
    const LV2_URID sequenceType = mapUri (nullptr, LV2_ATOM__Sequence);
    const LV2_URID chunkType = mapUri (nullptr, LV2_ATOM__Chunk);
    const LV2_URID midiType = mapUri (nullptr, LV2_MIDI__MidiEvent);

    lilv_instance_activate (instance);
    std::vector<float> recorded;
    recorded.reserve (static_cast<size_t> (velmora::bench::recordedSeconds * sampleRate * 2 + blockSize * 2));
    size_t next = 0;
    double squares = 0.0;
    double start = 0.0;
    for (int block = 0; block < warmUpBlocks + measuredBlocks; ++block)
    {
        // The clock starts at the first measured block, so warm-up cost is left out.
        if (block == warmUpBlocks)
            start = processCpuSeconds();
        const std::int64_t first = static_cast<std::int64_t> (block) * blockSize;
        auto* sequence = midiIn.sequence();
        sequence->atom.type = sequenceType;
        // Resets the input to an empty sequence, body header only, before this block's events are
        // appended.
        sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
        sequence->body.unit = 0;
        sequence->body.pad = 0;
        // Sends every event before this block's end, timed from the block's start. The note at
        // 13200 goes out in block 25 (first frame 12800) at time 400.
        for (; next < events.size() && events[next].frame < first + blockSize; ++next)
        {
            // An event header followed by room for the three MIDI bytes padded to 8; append copies
            // the header plus body.size bytes.
            struct
            {
                LV2_Atom_Event event;
                std::uint8_t bytes[8];
            } midiEvent{};
            midiEvent.event.time.frames = events[next].frame - first;
            midiEvent.event.body.type = midiType;
            midiEvent.event.body.size = 3;
            std::memcpy (midiEvent.bytes, events[next].bytes, 3);
            lv2_atom_sequence_append_event (sequence, midiIn.capacity(), &midiEvent.event);
        }
        if (notifySequence != nullptr)
        {
            // Before each run an output atom port is handed as a Chunk whose size is the space the
            // plug-in may fill.
            notifySequence->atom.type = chunkType;
            notifySequence->atom.size = notify.capacity() - sizeof (LV2_Atom);
        }
        lilv_instance_run (instance, static_cast<uint32_t> (blockSize));
        worker.afterRun();
        // Nothing is measured during warm-up, or when the plug-in has no audio output.
        if (block < warmUpBlocks || outputs.empty())
            continue;
        for (auto output : outputs)
            for (float sample : audio[output])
                squares += static_cast<double> (sample) * sample;
        // Recording stops once another block would exceed the reserved capacity: 385024 floats
        // hold 376 stereo blocks, about 4.01 s, with no reallocation.
        if (recorded.size() + blockSize * 2 <= recorded.capacity())
            for (size_t i = 0; i < static_cast<size_t> (blockSize); ++i)
                for (size_t c = 0; c < 2; ++c)
                    recorded.push_back (audio[outputs[std::min (c, outputs.size() - 1)]][i]);
    }
    const double spent = processCpuSeconds() - start;
    lilv_instance_deactivate (instance);

    const double audioSeconds = static_cast<double> (measuredBlocks) * blockSize / sampleRate;
    // The mean square is taken per sample over every output; max(1, …) guards the division when
    // there are none.
    const double meanSquare =
        squares / (static_cast<double> (measuredBlocks) * blockSize * static_cast<double> (std::max<size_t> (1, outputs.size())));
    std::cout << "cpu_s_per_audio_s " << spent / audioSeconds << "\n";
    // The small offset keeps the log finite on silence, giving -300 dB.
    std::cout << "rms_dbfs " << 10.0 * std::log10 (meanSquare + 1.0e-30) << "\n";
    // A failed WAV write is reported, but the exit code stays 0.
    if (argc == 5 && !velmora::bench::writeStereoWav (argv[4], recorded))
        std::cerr << "cannot write " << argv[4] << "\n";

    lilv_instance_free (instance);
    for (auto* node : {audioPort, controlPort, atomPort, inputPort, uri})
        lilv_node_free (node);
    lilv_world_free (world);
    return 0;
}
