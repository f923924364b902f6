#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace velmora
{
// A parameter attachment that remembers whether it holds a change gesture open, so that a view
// deleted or re-bound mid-drag closes what it began and the host never sees a gesture without
// its end. It also keeps non-finite values (a division by a vanished size) away from the host.
class GestureAttachment
{
public:
    GestureAttachment (juce::RangedAudioParameter& parameter, std::function<void (float)> onChange,
                       juce::UndoManager* undoManager);
    // Ends a gesture that is still open.
    ~GestureAttachment();

    GestureAttachment (const GestureAttachment&) = delete;
    GestureAttachment& operator= (const GestureAttachment&) = delete;

    // Opens a gesture unless one is open already.
    void beginGesture();
    // Sets a plain value inside the open gesture; ignored when not finite. The range clamps it.
    void setValueAsPartOfGesture (float plainValue);
    // Closes the open gesture, if any.
    void endGesture();
    // Begin, set, end, unless the value is not finite or is the current one.
    void setValueAsCompleteGesture (float plainValue);

    bool gestureOpen() const { return open; }
    juce::RangedAudioParameter& getParameter() const { return parameter; }

private:
    juce::RangedAudioParameter& parameter;
    juce::ParameterAttachment attachment;
    bool open = false;
};
} // namespace velmora
