/*
 * Loads each of the two VST3 bundles two ways. One test opens the shared object directly and
 * checks the factory's vendor, its two classes and their categories and versions. The other goes
 * through the framework's VST3 host: it checks the plug-in description, creates an instance at 48
 * kHz with 512-sample blocks, and renders eight blocks that must stay finite. The Deliverable
 * table drives both tests.
 */
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/base/ipluginbase.h>

namespace
{
// One plug-in to check: the bundle's path, the name and sub-category string the factory and the
// description must report, and whether the instance produces MIDI.
struct Deliverable
{
    const char* bundle;
    const char* name;
    const char* category;
    bool midiOut;
};

const Deliverable deliverables[] = {
    { VELMORA_VST3_MIDI, "Velmora MIDI", "Instrument|Generator", true },
    { VELMORA_VST3_SYNTH, "Velmora", "Instrument|Synth", false },
};

// Lets gtest print a parameter by its name instead of as raw bytes.
void PrintTo (const Deliverable& d, std::ostream* os) { *os << d.name; }

// The bundle's shared object for Linux x86-64, named after the bundle: X.vst3 gives
// X.vst3/Contents/x86_64-linux/X.so.
juce::File moduleIn (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

class Vst3Load : public testing::TestWithParam<Deliverable>
{
};

// JUCE's description keeps only the first sub-category; the factory itself must carry both.
TEST_P (Vst3Load, FactoryRegistersComponentAndController)
{
    const auto& d = GetParam();
    juce::DynamicLibrary module;
    ASSERT_TRUE (module.open (moduleIn (juce::File (d.bundle)).getFullPathName()));
    using InitFn = bool (*) (void*);
    using FactoryFn = Steinberg::IPluginFactory* (*)();
    // ModuleEntry must run, given the library handle, before the factory is fetched; ModuleExit at
    // the end is its pair.
    auto init = reinterpret_cast<InitFn> (module.getFunction ("ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFn> (module.getFunction ("GetPluginFactory"));
    ASSERT_NE (init, nullptr);
    ASSERT_NE (getFactory, nullptr);
    ASSERT_TRUE (init (module.getNativeHandle()));

    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);
    Steinberg::PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Brenwick");

    Steinberg::IPluginFactory2* factory2 = nullptr;
    // queryInterface hands back its own reference, so factory2 is released apart from factory.
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)), Steinberg::kResultOk);
    ASSERT_EQ (factory2->countClasses(), 2);
    Steinberg::PClassInfo2 component, controller;
    // Index 0 must be the processing component and index 1 its controller.
    ASSERT_EQ (factory2->getClassInfo2 (0, &component), Steinberg::kResultOk);
    ASSERT_EQ (factory2->getClassInfo2 (1, &controller), Steinberg::kResultOk);
    EXPECT_STREQ (component.category, "Audio Module Class");
    EXPECT_STREQ (component.subCategories, d.category);
    EXPECT_STREQ (component.name, d.name);
    EXPECT_STREQ (component.version, "0.77.4");
    EXPECT_EQ (component.classFlags, 2u);
    EXPECT_STREQ (controller.category, "Component Controller Class");
    EXPECT_STREQ (controller.version, "0.77.4");
    factory2->release();
    factory->release();

    // ModuleExit is called only when the module exports it.
    if (auto exitFn = reinterpret_cast<bool (*)()> (module.getFunction ("ModuleExit")))
        exitFn();
}

TEST_P (Vst3Load, DescribesInstantiatesAndProcesses)
{
    const auto& d = GetParam();
    const auto bundle = juce::File (d.bundle);
    ASSERT_TRUE (bundle.isDirectory()) << d.bundle;

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    // Each bundle must yield exactly one description.
    ASSERT_EQ (types.size(), 1);

    const auto& desc = *types[0];
    EXPECT_EQ (desc.name, d.name);
    EXPECT_EQ (desc.manufacturerName, "Brenwick");
    EXPECT_EQ (desc.category, d.category);
    EXPECT_EQ (desc.version, "0.77.4");
    EXPECT_TRUE (desc.isInstrument);
    EXPECT_EQ (desc.numInputChannels, 0);
    EXPECT_EQ (desc.numOutputChannels, 2);

    juce::String error;
    auto instance = format.createInstanceFromDescription (desc, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (instance->getName(), d.name);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_EQ (instance->producesMidi(), d.midiOut);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);

    // Rate and block size are set before prepareToPlay, matching the 512-sample buffer below.
    instance->setRateAndBufferSizeDetails (48000.0, 512);
    instance->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Cleared audio and empty MIDI go in each time; only finiteness is asserted, not sound.
    for (int block = 0; block < 8; ++block)
    {
        buffer.clear();
        midi.clear();
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
    instance->releaseResources();
}

// Test names come from midiOut, which differs between the two entries.
INSTANTIATE_TEST_SUITE_P (Deliverables, Vst3Load, testing::ValuesIn (deliverables),
                          [] (const auto& info) { return info.param.midiOut ? std::string ("VelmoraMidi") : std::string ("Velmora"); });
} // namespace
