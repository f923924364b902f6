#include "gui/editor/EditorCanvas.h"
#include "gui/editor/EditorTestSupport.h"
#include "processor/ProcessorStateSupport.h"
#include "processor/VelmoraProcessor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using namespace velmora::test;

// A host saves and restores the state on a thread of its own while the user drags the editor's
// corner: every resize writes the size into the same state tree, so under ThreadSanitizer nothing
// may race, and whatever either side reads is a whole size.
TEST (EditorResizeStress, HostThreadSavesAndRestoresWhileTheEditorResizes)
{
    const auto heightFor = [] (int width)
    { return juce::roundToInt (width * (double) velmora::editor::kCanvasHeight / velmora::editor::kCanvasWidth); };

    juce::MemoryBlock states[2];
    for (int i = 0; i < 2; ++i)
    {
        auto source = makeProcessor();
        source->storeEditorSize (700 + 400 * i, heightFor (700 + 400 * i));
        states[i] = saveState (*source);
    }

    OpenEditor open;
    auto& processor = open.processor;
    auto& editor = open.editor;
    ASSERT_NE (editor, nullptr);
    std::atomic<bool> hostDone{false};
    std::atomic<int> brokenReads{0};

    std::thread host (
        [&]
        {
            for (int i = 0; i < 30; ++i)
            {
                restoreState (*processor, states[i % 2]);
                juce::MemoryBlock saved;
                processor->getStateInformation (saved);
                const auto size = processor->savedEditorSize();
                if (!size.width || !size.height || *size.width != std::floor (*size.width) || *size.width < 600)
                    ++brokenReads;
            }
            hostDone = true;
        });

    int resizes = 0;
    while (!hostDone)
    {
        const int width = 625 + (resizes * 37) % 1500;
        editor->setSize (width, heightFor (width));
        dispatchPendingMessages();
        ++resizes;
    }
    host.join();
    dispatchPendingMessages();
    EXPECT_GT (resizes, 0);
    EXPECT_EQ (brokenReads.load(), 0);

    // The editor's last word is the size the next save keeps.
    editor->setSize (1112, heightFor (1112));
    const auto stored = processor->savedEditorSize();
    EXPECT_EQ (stored.width, 1112.0);
    EXPECT_EQ (stored.height, (double) heightFor (1112));
}
} // namespace
