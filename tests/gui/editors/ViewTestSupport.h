#pragma once

#include "support/DspTestKit.h"
#include "support/HostRecorder.h"
#include "support/LayoutHost.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test
{
// A synthetic mouse event on a component, as the framework would deliver it.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                 std::optional<juce::Point<float>> downPosition = std::nullopt)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now,
                             downPosition.value_or (position), now, 1, downPosition.has_value());
}

// A parameter state whose host-side calls are recorded.
struct RecordedLayoutHost : LayoutHost
{
    explicit RecordedLayoutHost (Edition edition) : LayoutHost (edition) { addListener (&recorder); }
    ~RecordedLayoutHost() override { removeListener (&recorder); }

    HostRecorder recorder;
};

// Counts a component's repaint requests: the framework hands every repaint of a visible
// component to its cached image first. The counting image paints nothing, so end the count
// (destroy the counter) before painting the component. Declare it after the component.
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& c) : component (c)
    {
        component.setVisible (true);
        component.setCachedComponentImage (new CountingImage (counted, areas, component)); // owned by the component
        reset(); // showing the component asked for one
    }
    ~RepaintCounter() { component.setCachedComponentImage (nullptr); }

    int count() const { return *counted; }
    // The areas asked for since the last reset, in the component's coordinates (a whole-component
    // repaint gives its bounds); a child's repaint reaches its parent's counter too.
    const std::vector<juce::Rectangle<int>>& regions() const { return *areas; }
    void reset()
    {
        *counted = 0;
        areas->clear();
    }

private:
    struct CountingImage : juce::CachedComponentImage
    {
        CountingImage (std::shared_ptr<int> c, std::shared_ptr<std::vector<juce::Rectangle<int>>> a, juce::Component& o)
            : counter (std::move (c)), areas (std::move (a)), owner (o)
        {
        }
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return invalidate (owner.getLocalBounds()); }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            ++*counter;
            areas->push_back (area);
            return false;
        }
        void releaseResources() override {}
        std::shared_ptr<int> counter;
        std::shared_ptr<std::vector<juce::Rectangle<int>>> areas;
        juce::Component& owner;
    };

    juce::Component& component;
    std::shared_ptr<int> counted = std::make_shared<int> (0);
    std::shared_ptr<std::vector<juce::Rectangle<int>>> areas = std::make_shared<std::vector<juce::Rectangle<int>>>();
};

// Paints a component into a fresh image of its size.
inline juce::Image paintToImage (juce::Component& component, float scale = 1.0f)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

// Calls the component's own paint and paintOverChildren on an image of at least 1 x 1, as a
// snapshot of an empty component paints nothing; returns the image.
inline juce::Image paintDirect (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, std::max (component.getWidth(), 1), std::max (component.getHeight(), 1), true);
    juce::Graphics g (image);
    component.paint (g);
    component.paintOverChildren (g);
    return image;
}

// Stacks snapshots of the components vertically on one sheet, 8 pixels apart.
inline juce::Image sheetOf (std::initializer_list<juce::Component*> components)
{
    int width = 0, height = 0;
    for (auto* c : components)
    {
        width = std::max (width, c->getWidth());
        height += c->getHeight() + 8;
    }
    juce::Image sheet (juce::Image::ARGB, width + 16, height + 8, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colours::grey);
    int y = 8;
    for (auto* c : components)
    {
        g.drawImageAt (velmora::test::paintToImage (*c), 8, y);
        y += c->getHeight() + 8;
    }
    return sheet;
}

// Sheets of equal components laid out in a row.
inline juce::Image rowOf (std::initializer_list<juce::Component*> components)
{
    int width = 0, height = 0;
    for (auto* c : components)
    {
        width += c->getWidth() + 8;
        height = std::max (height, c->getHeight());
    }
    juce::Image sheet (juce::Image::ARGB, width + 8, height + 16, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colours::grey);
    int x = 8;
    for (auto* c : components)
    {
        g.drawImageAt (velmora::test::paintToImage (*c), x, 8);
        x += c->getWidth() + 8;
    }
    return sheet;
}

// Whether the picture is more than one colour, inside its 8-pixel margin.
inline bool paintedSomething (const juce::Image& image)
{
    const auto first = image.getPixelAt (8, 8);
    for (int y = 8; y < image.getHeight() - 8; y += 3)
        for (int x = 8; x < image.getWidth() - 8; x += 3)
            if (image.getPixelAt (x, y) != first)
                return true;
    return false;
}

// Writes the image as a PNG into the test-output folder, to be looked at; returns the path.
inline std::string savePng (const std::string& subfolder, const std::string& name, const juce::Image& image)
{
    auto file = juce::File (outputFolder (subfolder)).getChildFile (name);
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file.getFullPathName().toStdString();
}
} // namespace velmora::test
