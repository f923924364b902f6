#pragma once

#include "support/DspTestKit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <string>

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

// Counts a component's repaint requests: the framework hands every repaint of a visible
// component to its cached image first. The counting image paints nothing, so end the count
// (destroy the counter) before painting the component. Declare it after the component.
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& c) : component (c)
    {
        component.setVisible (true);
        component.setCachedComponentImage (new CountingImage (counted)); // owned by the component
        *counted = 0; // showing the component asked for one
    }
    ~RepaintCounter() { component.setCachedComponentImage (nullptr); }

    int count() const { return *counted; }

private:
    struct CountingImage : juce::CachedComponentImage
    {
        explicit CountingImage (std::shared_ptr<int> c) : counter (std::move (c)) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return ++*counter, false; }
        bool invalidate (const juce::Rectangle<int>&) override { return ++*counter, false; }
        void releaseResources() override {}
        std::shared_ptr<int> counter;
    };

    juce::Component& component;
    std::shared_ptr<int> counted = std::make_shared<int> (0);
};

// Paints a component into a fresh image of its size.
inline juce::Image paintToImage (juce::Component& component, float scale = 1.0f)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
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
