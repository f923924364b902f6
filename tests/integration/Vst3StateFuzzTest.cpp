#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

// Each plug-in's whole component state (the bytes a host stores with a project: the processor's
// block followed by the framework's private-data trailer) damaged in thousands of ways and handed
// back through a host built on the framework: the plug-in must refuse the bytes or restore what it
// can, never crash or hang, still answer for its state and play finite samples; the intact bytes
// must restore byte for byte. Every case draws its damage from its own number: a failing case
// prints it, and VELMORA_STATE_FUZZ_CASE=<number> runs that case alone on a fresh instance
// (VELMORA_STATE_FUZZ_FIRST=<number> starts the run there, to find the next failing case;
// VELMORA_STATE_FUZZ_CASES=<number> is where it ends).
extern "C" void __asan_set_death_callback (void (*) (void)) __attribute__ ((weak));

namespace Vst3StateFuzzTest
{
using Bytes = std::vector<std::uint8_t>;

struct Bundle
{
    const char* path;
    const char* name;
    bool sounds;
};

const Bundle bundles[] = {
    {VELMORA_VST3_MIDI, "VelmoraMidi", false},
    {VELMORA_VST3_SYNTH, "Velmora", true},
};

void PrintTo (const Bundle& b, std::ostream* os)
{
    *os << b.name;
}

constexpr std::uint32_t kSeed = 20261214;
constexpr int kDefaultCases = 3000;
constexpr int kCaseTimeLimitMs = 30000;
constexpr char kTrailerMagic[] = "JUCEPrivateData";
constexpr std::size_t kMagicBytes = sizeof (kTrailerMagic) - 1;
// The trailer ends with its private data's size (8 bytes) and the magic text.
constexpr std::size_t kTrailerEnd = kMagicBytes + 8;

// The case that runs, for the messages of a crash or a hang, which the test itself cannot print.
std::atomic<int> runningCase{-1};

void writeCaseMessage (const char* what)
{
    char text[128];
    int n = 0;
    for (const char* p = "\nstate fuzz: "; *p != 0;)
        text[n++] = *p++;
    for (const char* p = what; *p != 0 && n < 80;)
        text[n++] = *p++;
    char digits[12];
    int d = 0;
    for (unsigned v = (unsigned)runningCase.load(); d == 0 || v != 0; v /= 10)
        digits[d++] = (char)('0' + v % 10);
    while (d > 0)
        text[n++] = digits[--d];
    text[n++] = '\n';
    [[maybe_unused]] const auto written = ::write (2, text, (std::size_t)n);
}

// Once, from the first of the signal handler and the sanitizer's report that gets here.
void reportCrashedCase()
{
    if (runningCase.load() >= 0)
    {
        writeCaseMessage ("crashed in case ");
        runningCase = -1;
    }
}

struct sigaction previousActions[NSIG];

void onFatalSignal (int sig, siginfo_t* info, void* context)
{
    reportCrashedCase();
    // Hands over to whoever watched before (the sanitizer's report), else dies of the signal.
    const auto& previous = previousActions[sig];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr)
        previous.sa_sigaction (sig, info, context);
    else if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
        previous.sa_handler (sig);
    std::signal (sig, SIG_DFL);
    std::raise (sig);
}

// Names the running case when the process dies of it, and aborts a case that hangs.
class CaseWatch
{
public:
    CaseWatch()
    {
        if (__asan_set_death_callback != nullptr)
            __asan_set_death_callback (reportCrashedCase);
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        {
            struct sigaction action
            {
            };
            action.sa_sigaction = onFatalSignal;
            action.sa_flags = SA_SIGINFO | SA_NODEFER;
            sigemptyset (&action.sa_mask);
            sigaction (sig, &action, &previousActions[sig]);
        }
        watchdog = std::thread ([this] { watch(); });
    }

    ~CaseWatch()
    {
        stopped = true;
        watchdog.join();
        runningCase = -1;
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
            sigaction (sig, &previousActions[sig], nullptr);
    }

    void start (int caseNumber)
    {
        startedMs = juce::Time::getMillisecondCounter();
        runningCase = caseNumber;
    }

private:
    void watch()
    {
        while (!stopped)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            if (runningCase.load() >= 0 && juce::Time::getMillisecondCounter() - startedMs.load() > kCaseTimeLimitMs)
            {
                writeCaseMessage ("hangs (more than 30 s) in case ");
                runningCase = -1;
                std::abort();
            }
        }
    }

    std::atomic<bool> stopped{false};
    std::atomic<juce::uint32> startedMs{0};
    std::thread watchdog;
};

int environmentNumber (const char* name, int otherwise)
{
    const char* text = std::getenv (name);
    return text != nullptr && *text != 0 ? std::atoi (text) : otherwise;
}

// The component state as the host keeps it: the framework's host stores it, in base64, in the
// "IComponent" element of its own state.
Bytes componentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize());
    if (xml == nullptr)
        return {};
    const auto* component = xml->getChildByName ("IComponent");
    juce::MemoryBlock bytes;
    if (component == nullptr || !bytes.fromBase64Encoding (component->getAllSubText()))
        return {};
    const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
    return Bytes (data, data + bytes.getSize());
}

// Hands the bytes to the plug-in as a host loading its project does (the component's setState,
// then the controller's setComponentState).
void restoreComponentState (juce::AudioPluginInstance& instance, const Bytes& bytes)
{
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")
        ->addTextElement (juce::MemoryBlock (bytes.data(), bytes.size()).toBase64Encoding());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (hostState, block);
    instance.setStateInformation (block.getData(), (int)block.getSize());
}

bool endsWithTrailer (const Bytes& bytes)
{
    return bytes.size() >= kTrailerEnd + 8 &&
           std::memcmp (bytes.data() + bytes.size() - kMagicBytes, kTrailerMagic, kMagicBytes) == 0;
}

// The damage a stored project meets: flipped bits, overwritten, inserted and lost bytes, cut
// files, and size fields (the trailer's, the processor block's, the trailer tree's counts) set to
// numbers far beyond the bytes. Most of it lands on the trailer, whose sizes the host's bytes
// decide, and on the block's header; the rest anywhere.
class ComponentStateDamage
{
public:
    ComponentStateDamage (const Bytes& genuine, int caseNumber)
        : rng (kSeed + 0x9e3779b9u * (std::uint32_t)caseNumber), privateBytes (trailerTreeSize (genuine))
    {
    }

    Bytes apply (Bytes bytes)
    {
        const int steps = pick (5) == 0 ? 2 + pick (3) : 1;
        for (int step = 0; step < steps; ++step)
        {
            switch (pick (7))
            {
            case 0:
                for (int n = 1 + pick (4); --n >= 0 && !bytes.empty();)
                    bytes[where (bytes)] ^= (std::uint8_t) (1u << pick (8));
                break;
            case 1:
                for (int n = 1 + pick (4); --n >= 0 && !bytes.empty();)
                    bytes[where (bytes)] = (std::uint8_t)pick (256);
                break;
            case 2:
                bytes.resize (bytes.empty() ? 0 : where (bytes));
                break;
            case 3:
            {
                Bytes inserted ((std::size_t) (1 + pick (24)));
                for (auto& b : inserted)
                    b = (std::uint8_t)pick (256);
                const auto at = bytes.empty() ? 0 : where (bytes) + (std::size_t)pick (2);
                bytes.insert (bytes.begin() + (std::ptrdiff_t)std::min (at, bytes.size()), inserted.begin(),
                              inserted.end());
                break;
            }
            case 4:
                if (!bytes.empty())
                {
                    const auto at = where (bytes);
                    const auto count = std::min ((std::size_t) (1 + pick (24)), bytes.size() - at);
                    bytes.erase (bytes.begin() + (std::ptrdiff_t)at, bytes.begin() + (std::ptrdiff_t) (at + count));
                }
                break;
            case 5:
                setSizeFieldLarge (bytes);
                break;
            default:
                setCountLarge (bytes);
                break;
            }
        }
        return bytes;
    }

private:
    int pick (int n) { return n <= 0 ? 0 : (int)(rng() % (unsigned)n); }

    static std::size_t trailerTreeSize (const Bytes& genuine)
    {
        std::uint64_t size = 0;
        if (endsWithTrailer (genuine))
            std::memcpy (&size, genuine.data() + genuine.size() - kTrailerEnd, 8);
        return (std::size_t)size;
    }

    // Half the places in the trailer and just before it, a tenth in the block's header.
    std::size_t where (const Bytes& bytes)
    {
        const auto size = bytes.size();
        const auto tail = std::min (size, kTrailerEnd + 8 + privateBytes + 16);
        switch (pick (10))
        {
        case 0:
            return (std::size_t)pick ((int)std::min<std::size_t> (size, 12));
        case 1:
        case 2:
        case 3:
        case 4:
            return size - tail + (std::size_t)pick ((int)tail);
        default:
            return (std::size_t)pick ((int)size);
        }
    }

    std::uint64_t largeNumber (std::size_t size)
    {
        const std::uint64_t choices[] = {0x7fffffffu,
                                         0x80000000u,
                                         0xffffffffu,
                                         0x7fffffffffffffffull,
                                         0x8000000000000000ull,
                                         ~0ull,
                                         size,
                                         size + 1,
                                         size - kTrailerEnd,
                                         size - kTrailerEnd - 7,
                                         size - kTrailerEnd - 8,
                                         size - kTrailerEnd - 9,
                                         ((std::uint64_t)rng() << 32) | rng()};
        return choices[pick ((int)std::size (choices))];
    }

    // The trailer's own size, the zero word before its tree, or the processor block's length.
    void setSizeFieldLarge (Bytes& bytes)
    {
        const auto size = bytes.size();
        const auto value = largeNumber (size);
        std::size_t at = 0, width = 8;
        switch (pick (3))
        {
        case 0:
            at = size - std::min (size, kTrailerEnd);
            break;
        case 1:
            at = size - std::min (size, kTrailerEnd + privateBytes + 8);
            break;
        default:
            at = 4;
            width = 4;
            break;
        }
        for (std::size_t i = 0; i < width && at + i < size; ++i)
            bytes[at + i] = (std::uint8_t) (value >> (8 * i));
    }

    // A count or length of the trailer's tree (a compressed integer: a byte count, then the bytes),
    // written over the tree or into it.
    void setCountLarge (Bytes& bytes)
    {
        static const Bytes counts[] = {{0x04, 0xff, 0xff, 0xff, 0x7f},
                                       {0x84, 0xff, 0xff, 0xff, 0x7f},
                                       {0x04, 0x00, 0x00, 0x00, 0x80},
                                       {0x03, 0xff, 0xff, 0xff},
                                       {0x02, 0xff, 0xff},
                                       {0x01, 0xff},
                                       {0x05, 0xff, 0xff, 0xff, 0xff},
                                       {0x04, 0x00, 0x00, 0x01, 0x00}};
        const auto& count = counts[pick ((int)std::size (counts))];
        const auto size = bytes.size();
        const auto tree = std::min (size, kTrailerEnd + privateBytes);
        const auto at = size - tree + (std::size_t)pick ((int)(tree - std::min (tree, kTrailerEnd)) + 1);
        if (pick (2) == 0)
            bytes.insert (bytes.begin() + (std::ptrdiff_t)at, count.begin(), count.end());
        else
            for (std::size_t i = 0; i < count.size() && at + i < size; ++i)
                bytes[at + i] = count[i];
    }

    std::mt19937 rng;
    std::size_t privateBytes;
};

class Vst3StateFuzz : public testing::TestWithParam<Bundle>
{
protected:
    void SetUp() override
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, juce::File (GetParam().path).getFullPathName());
        ASSERT_EQ (types.size(), 1) << GetParam().path;
        juce::String error;
        instance = format.createInstanceFromDescription (*types[0], 48000.0, kBlock, error);
        ASSERT_NE (instance, nullptr) << error;
        instance->setRateAndBufferSizeDetails (48000.0, kBlock);
        instance->prepareToPlay (48000.0, kBlock);
        for (auto* parameter : instance->getParameters())
            if (parameter->getName (32) == "Play")
                play = parameter;
        ASSERT_NE (play, nullptr);
    }

    void TearDown() override
    {
        if (instance != nullptr)
            instance->releaseResources();
        instance.reset();
        velmora::test::dispatchPendingMessages();
    }

    // Starts the transport and renders: the peak of the blocks, or NaN when a sample is not finite.
    float render (int blocks)
    {
        play->setValueNotifyingHost (1.0f);
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        float peak = 0.0f;
        for (int block = 0; block < blocks; ++block)
        {
            buffer.clear();
            midi.clear();
            instance->processBlock (buffer, midi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < kBlock; ++i)
                {
                    const auto sample = buffer.getSample (ch, i);
                    if (!std::isfinite (sample))
                        return std::nanf ("");
                    peak = std::max (peak, std::abs (sample));
                }
        }
        play->setValueNotifyingHost (0.0f);
        return peak;
    }

    static constexpr int kBlock = 512;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::AudioProcessorParameter* play = nullptr;
};

TEST_P (Vst3StateFuzz, DamagedComponentStatesAreRefusedOrRestoredNeverCrash)
{
    const auto genuine = componentState (*instance);
    ASSERT_TRUE (endsWithTrailer (genuine)) << "the plug-in's state has no private-data trailer";

    const int onlyCase = environmentNumber ("VELMORA_STATE_FUZZ_CASE", -1);
    const int first = onlyCase >= 0 ? onlyCase : environmentNumber ("VELMORA_STATE_FUZZ_FIRST", 0);
    const int end = onlyCase >= 0 ? onlyCase + 1 : environmentNumber ("VELMORA_STATE_FUZZ_CASES", kDefaultCases);
    {
        CaseWatch watch;
        for (int caseNumber = first; caseNumber < end; ++caseNumber)
        {
            watch.start (caseNumber);
            restoreComponentState (*instance, ComponentStateDamage (genuine, caseNumber).apply (genuine));

            const auto answer = componentState (*instance);
            ASSERT_TRUE (endsWithTrailer (answer)) << "case " << caseNumber;
            const auto xml = juce::AudioProcessor::getXmlFromBinary (answer.data(), (int)answer.size());
            ASSERT_NE (xml, nullptr) << "case " << caseNumber;
            ASSERT_EQ (xml->getTagName(), "PARAMETERS") << "case " << caseNumber;
            ASSERT_FALSE (std::isnan (render (2))) << "case " << caseNumber;
            if (caseNumber % 64 == 0)
                velmora::test::dispatchPendingMessages();
        }
    }
    velmora::test::dispatchPendingMessages();

    // The intact bytes afterwards restore as on a fresh instance, and the synthesizer plays them.
    restoreComponentState (*instance, genuine);
    velmora::test::dispatchPendingMessages();
    EXPECT_TRUE (componentState (*instance) == genuine);
    if (GetParam().sounds)
    {
        EXPECT_GT (render (96), 0.01f);
    }
}

// Intact bytes restore byte for byte, the trailer's bypass setting included.
TEST_P (Vst3StateFuzz, IntactComponentStateRestoresByteForByte)
{
    const auto genuine = componentState (*instance);
    ASSERT_TRUE (endsWithTrailer (genuine));
    restoreComponentState (*instance, genuine);
    velmora::test::dispatchPendingMessages();
    EXPECT_TRUE (componentState (*instance) == genuine);

    // The trailer's tree holds "Bypass" as a value of one byte (its length a compressed integer,
    // one byte long): the marker of false (3), here turned into that of true (2).
    const std::uint8_t bypassFalse[] = {'B', 'y', 'p', 'a', 's', 's', 0, 1, 1, 3};
    const auto at = std::search (genuine.begin(), genuine.end(), std::begin (bypassFalse), std::end (bypassFalse));
    ASSERT_NE (at, genuine.end());
    auto bypassed = genuine;
    bypassed[(std::size_t) (at - genuine.begin()) + sizeof (bypassFalse) - 1] = 2;
    restoreComponentState (*instance, bypassed);
    EXPECT_TRUE (componentState (*instance) == bypassed);
    restoreComponentState (*instance, genuine);
    EXPECT_TRUE (componentState (*instance) == genuine);
}

// One suite per plug-in, so that CTest runs the two at once.
INSTANTIATE_TEST_SUITE_P (VelmoraMidi, Vst3StateFuzz, testing::Values (bundles[0]),
                          [] (const auto& info) { return std::string (info.param.name); });
INSTANTIATE_TEST_SUITE_P (Velmora, Vst3StateFuzz, testing::Values (bundles[1]),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace Vst3StateFuzzTest
