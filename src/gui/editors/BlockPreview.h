#pragma once

#include "processor/Block.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's working block as a card beside a grip. Dragging it onto the stream lane inserts
// the working block there.
class BlockPreview : public juce::Component
{
public:
    static constexpr int kDragThreshold = 5;

    BlockPreview() = default;

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

    // Written directly by the editor.
    const velmora::Block* block = nullptr;
    bool lefty = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlockPreview)
};
