/*
 * Shared setup for editor tests. OpenEditor builds a VelmoraProcessor as a given plugin wrapper
 * would, lets a callback prepare it, opens its editor and tears both down in the order a host
 * uses. Its helpers reach parameters by ID in plain units and editor controls by name, and they
 * throw std::runtime_error when a control is missing or of another type.
 */
#pragma once

#include "gui/editor/VelmoraEditor.h"
#include "processor/VelmoraProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace velmora::test
{
// A processor as the given wrapper makes it, with its editor open; closing follows the host's
// order (the processor is told first, then the editor goes).
struct OpenEditor
{
    explicit OpenEditor (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_VST3,
                         const std::function<void (VelmoraProcessor&)>& beforeOpening = {})
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        processor = std::make_unique<VelmoraProcessor>();
        // Reset to undefined so that processors made later in the same test are not tagged with
        // this wrapper.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        // Runs before the editor exists, so whatever it sets is what the editor first reads.
        if (beforeOpening)
            beforeOpening (*processor);
        // Stays null when the created editor is not a VelmoraEditor; the destructor checks for
        // that case.
        editor.reset (dynamic_cast<VelmoraEditor*> (processor->createEditorIfNeeded()));
    }
    ~OpenEditor()
    {
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
    }
    OpenEditor (const OpenEditor&) = delete;
    OpenEditor& operator= (const OpenEditor&) = delete;

    juce::RangedAudioParameter& parameter (const juce::String& id) const { return *processor->parameters.getParameter (id); }
    float plain (const juce::String& id) const { return processor->parameters.getRawParameterValue (id)->load(); }
    // A host (automation, a state load) moves the parameter.
    void hostSets (const juce::String& id, float plainValue) const
    {
        auto& p = parameter (id);
        // convertTo0to1 maps the plain value into the normalised 0..1 range the host works in.
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }
    juce::Component& control (const juce::String& name) const
    {
        auto* found = editor->findControl (name);
        if (found == nullptr)
            throw std::runtime_error (("no control " + name).toStdString());
        return *found;
    }
    template <typename T>
    T& control (const juce::String& name) const
    {
        auto* found = dynamic_cast<T*> (&control (name));
        if (found == nullptr)
            throw std::runtime_error (("control of another kind: " + name).toStdString());
        return *found;
    }

    // Declared before editor, so the editor is destroyed first even without the destructor's
    // reset.
    std::unique_ptr<VelmoraProcessor> processor;
    std::unique_ptr<VelmoraEditor> editor;
};
} // namespace velmora::test
