// The roll view's handlers: the editor changes the processor's roll, never the view's copy.
#include "gui/editor/VelmoraEditor.h"

#include "processor/VelmoraProcessor.h"

namespace editorRoll
{
// Popup menus report 0 when dismissed, so item ids start at 1; meterChosen ignores 0.
constexpr int kEightStepsItem = 1;
constexpr int kSixStepsItem = 2;
} // namespace editorRoll

using editorRoll::kEightStepsItem;
using editorRoll::kSixStepsItem;

void VelmoraEditor::installRollView()
{
    addToContent (scruggsView);
    name (scruggsView, "scruggsView");
    scruggsView.onToggleCell = [this] (int step, int bit) { toggleRollCell (step, bit); };
    scruggsView.chordSource = [this] { return rollChord(); };
    // The menu is asynchronous. A SafePointer drops the result if the editor is deleted before the
    // choice arrives.
    scruggsView.onMenu = [this] (const juce::MouseEvent&)
    {
        buildMeterMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&scruggsView).withMousePosition(),
                                        [editor = juce::Component::SafePointer<VelmoraEditor> (this)] (int result)
                                        {
                                            if (editor != nullptr)
                                                editor->meterChosen (result);
                                        });
    };
}

// Only step is bounds-checked; bit is XORed into the mask as given. The edit goes through a copy
// of the processor's roll that is written back with setRoll.
void VelmoraEditor::toggleRollCell (int step, int bit)
{
    if (step < 0 || step >= velmora::maxRollSteps)
        return;
    auto current = processor.currentRoll();
    auto& mask = current.roll.steps[(size_t)step];
    // XOR flips the bits set in bit. Example: mask 0b0101 with bit 0b0100 gives 0b0001.
    mask = (std::uint8_t)(mask ^ bit);
    current.roll.fingers[(size_t)step] = velmora::rollCellLetter (mask);
    // The "*" tells an edited roll from the library's item of that name.
    if (!current.name.endsWith ("*"))
        current.name << "*";
    processor.setRoll (current.roll, current.name, current.user ? 1 : 0);
    refreshRollCaption();
}

juce::PopupMenu VelmoraEditor::buildMeterMenu() const
{
    // The tick marks the current meter: length 6 ticks the six-step item, and any other length
    // ticks the eight-step one.
    const bool six = processor.currentRoll().roll.len == 6;
    juce::PopupMenu menu;
    menu.addSectionHeader ("METER");
    menu.addItem (kEightStepsItem, "4/4  -  eight steps", true, !six);
    menu.addItem (kSixStepsItem, "3/4 and 6/8  -  six steps", true, six);
    return menu;
}

void VelmoraEditor::meterChosen (int result)
{
    if (result != 0 && library != nullptr)
        library->setRollMeter (result == kSixStepsItem ? 6 : 8);
}

// While the transport runs, walks the blocks, subtracting each block's beats from the loop beat
// until one is longer than what is left. Example: blocks of 4 and 4 beats at loop beat 5.5 leave
// 1.5 after the first block, so the second chord is returned. When stopped, or past the last
// block, the working block's chord is shown.
velmora::Chord VelmoraEditor::rollChord() const
{
    const auto& stream = processor.editorStream;
    if (processor.shownRunning.load() && stream.count > 0)
    {
        double left = processor.shownLoopBeat.load();
        for (int i = 0; i < std::min ((int)stream.count, velmora::Stream::maxBlocks); ++i)
        {
            const auto& block = stream.blocks[(size_t)i];
            if ((double)block.beats > left)
                return block.chord;
            left -= (double)block.beats;
        }
    }
    return workingBlock.chord;
}
