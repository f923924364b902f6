#include "support/MessageLoop.h"
#include "support/XDisplay.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>

#include <memory>

// Each edition's plug-in editor opened and closed in a real window of a host built on the
// framework, under a private X server: nothing may stay behind (windows, file descriptors, and in
// a sanitizer build, memory), and the window's size travels with the saved state.
namespace
{
struct EditorBundle
{
    const char* bundle;
    const char* name;
    int canvasHeight;
};

const EditorBundle editorBundles[] = {
    {VELMORA_VST3_MIDI, "Velmora MIDI", 835},
    {VELMORA_VST3_SYNTH, "Velmora", 1551},
};

void PrintTo (const EditorBundle& b, std::ostream* os) { *os << b.name; }

// The X server's top-level windows, counted on a connection of our own (opened once, before any
// count of file descriptors, so that it is part of every count).
class RootWindows
{
public:
    RootWindows()
    {
        x11 = dlopen ("libX11.so.6", RTLD_LAZY);
        if (x11 == nullptr)
            return;
        openDisplay = reinterpret_cast<void* (*) (const char*)> (dlsym (x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<int (*) (void*)> (dlsym (x11, "XCloseDisplay"));
        rootOf = reinterpret_cast<unsigned long (*) (void*)> (dlsym (x11, "XDefaultRootWindow"));
        queryTree = reinterpret_cast<int (*) (void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*)> (
            dlsym (x11, "XQueryTree"));
        freeData = reinterpret_cast<int (*) (void*)> (dlsym (x11, "XFree"));
        if (openDisplay != nullptr && closeDisplay && rootOf && queryTree && freeData)
            display = openDisplay (nullptr);
    }
    ~RootWindows()
    {
        if (display != nullptr)
            closeDisplay (display);
        if (x11 != nullptr)
            dlclose (x11);
    }
    bool isOpen() const { return display != nullptr; }

    int count() const
    {
        unsigned long root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (queryTree (display, rootOf (display), &root, &parent, &children, &n) == 0)
            return -1;
        if (children != nullptr)
            freeData (children);
        return (int) n;
    }

private:
    void* x11 = nullptr;
    void* display = nullptr;
    void* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    unsigned long (*rootOf) (void*) = nullptr;
    int (*queryTree) (void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*) = nullptr;
    int (*freeData) (void*) = nullptr;
};

int openFileDescriptors()
{
    return juce::File ("/proc/self/fd").getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*");
}

// Lets the message loop run for the time given, or until the condition holds.
bool pumpFor (int milliseconds, const std::function<bool()>& done = [] { return false; })
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
    {
        velmora::test::dispatchPendingMessages();
        if (done())
            return true;
        juce::Thread::sleep (2);
    }
    return done();
}

std::unique_ptr<juce::AudioPluginInstance> instantiate (const EditorBundle& b)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::File (b.bundle).getFullPathName());
    if (types.size() != 1)
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
    if (instance != nullptr)
        instance->prepareToPlay (48000.0, 512);
    return instance;
}

// A host's editor window: the instance's editor inside a desktop window, shown and painted.
struct EditorWindow
{
    explicit EditorWindow (juce::AudioPluginInstance& instance)
        : editor (instance.createEditorIfNeeded()), window ("Velmora test host", juce::Colours::black, 0, true)
    {
        if (editor == nullptr)
            return;
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (editor.get(), true);
        window.setTopLeftPosition (20, 20);
        window.setVisible (true);
    }
    ~EditorWindow() { window.clearContentComponent(); }

    bool showing() { return pumpFor (10000, [this] { return window.isShowing() && editor->getWidth() > 0; }); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::DocumentWindow window;
};

class Vst3Editor : public testing::TestWithParam<EditorBundle>
{
protected:
    void SetUp() override
    {
        if (!velmora::test::hasDisplay())
            GTEST_SKIP() << "no display";
        velmora::test::ignoreXErrors();
    }
};

TEST_P (Vst3Editor, OpensAndClosesAHundredTimesWithoutLeftovers)
{
    const auto& b = GetParam();
    RootWindows roots;
    ASSERT_TRUE (roots.isOpen());
    auto instance = instantiate (b);
    ASSERT_NE (instance, nullptr);

    // One cycle first: what the framework and the plug-in make once per process (fonts, caches,
    // their message windows) is there before the counts start.
    {
        EditorWindow first (*instance);
        ASSERT_NE (first.editor, nullptr);
        ASSERT_TRUE (first.showing());
    }
    pumpFor (200);
    const int windowsAtStart = roots.count();
    const int descriptorsAtStart = openFileDescriptors();

    for (int cycle = 0; cycle < 100; ++cycle)
    {
        EditorWindow host (*instance);
        ASSERT_NE (host.editor, nullptr) << "cycle " << cycle;
        ASSERT_TRUE (host.showing()) << "cycle " << cycle;
        pumpFor (20);
    }
    // Windows the X server closes and descriptors the framework hands back arrive a little later.
    EXPECT_TRUE (pumpFor (5000, [&] { return roots.count() == windowsAtStart && openFileDescriptors() == descriptorsAtStart; }));
    EXPECT_EQ (roots.count(), windowsAtStart);
    EXPECT_EQ (openFileDescriptors(), descriptorsAtStart);
    instance->releaseResources();
}

TEST_P (Vst3Editor, ReopensAtTheSizeTheSavedStateKeeps)
{
    const auto& b = GetParam();
    auto instance = instantiate (b);
    ASSERT_NE (instance, nullptr);
    const juce::Point<int> wanted (1112, juce::roundToInt (1112.0 * b.canvasHeight / 1390.0));

    juce::MemoryBlock state;
    {
        EditorWindow host (*instance);
        ASSERT_NE (host.editor, nullptr);
        ASSERT_TRUE (host.showing());
        ASSERT_NE (host.editor->getWidth(), wanted.x);
        host.editor->setSize (wanted.x, wanted.y);
        EXPECT_TRUE (pumpFor (5000, [&] { return host.editor->getWidth() == wanted.x; }));
        instance->getStateInformation (state);
    }
    // The host keeps the plug-in's own state block as its component's chunk.
    const auto hostXml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (hostXml, nullptr);
    juce::MemoryBlock component;
    ASSERT_TRUE (component.fromBase64Encoding (hostXml->getChildElementAllSubText ("IComponent", {})));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("uiW"), wanted.x);
    EXPECT_EQ (xml->getIntAttribute ("uiH"), wanted.y);

    auto restored = instantiate (b);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int) state.getSize());
    pumpFor (100);
    EditorWindow reopened (*restored);
    ASSERT_NE (reopened.editor, nullptr);
    ASSERT_TRUE (reopened.showing());
    EXPECT_EQ (reopened.editor->getWidth(), wanted.x);
    EXPECT_EQ (reopened.editor->getHeight(), wanted.y);
}

INSTANTIATE_TEST_SUITE_P (Deliverables, Vst3Editor, testing::ValuesIn (editorBundles),
                          [] (const auto& info) { return info.param.canvasHeight == 835 ? std::string ("VelmoraMidi") : std::string ("Velmora"); });
} // namespace
