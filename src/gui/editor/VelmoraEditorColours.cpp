// A new colour scheme: every explicit colour that came from the old palette moves to the same
// slot of the new one, without rebuilding a control.
#include "gui/editor/VelmoraEditor.h"

#include <functional>
#include <vector>

namespace colourswitch
{
using PaletteValues = std::array<int, velmora::scheme::kPaletteSlots>;

// Slots to prefer when one colour value sits in several palette slots.
constexpr int kScreenTextSlot = 22;
constexpr int kHeaderPurpleLightSlot = 26;

// Several slots may hold one value; a stored colour takes the slot its kind of colour prefers.
int slotFor (int colourId, const std::vector<int>& candidates)
{
    // The caller passes a non-empty list in ascending slot order, so the fallback is the lowest
    // matching slot.
    const auto has = [&candidates] (int slot) { return std::find (candidates.begin(), candidates.end(), slot) != candidates.end(); };
    if (colourId == juce::Slider::textBoxTextColourId && has (kScreenTextSlot))
        return kScreenTextSlot;
    if ((colourId == juce::TextButton::buttonColourId || colourId == juce::TextButton::buttonOnColourId)
        && has (kHeaderPurpleLightSlot))
        return kHeaderPurpleLightSlot;
    return candidates.front();
}

void recolourOne (juce::Component& component, const PaletteValues& oldPalette, const PaletteValues& newPalette)
{
    // Colours set with setColour are kept as component properties named with this prefix and the
    // colour id in hex.
    static const juce::String prefix ("jcclr_");
    std::vector<std::pair<int, int>> queue;
    const auto& properties = component.getProperties();
    for (int i = 0; i < properties.size(); ++i)
    {
        const auto name = properties.getName (i).toString();
        if (!name.startsWith (prefix))
            continue;
        // A stored value matching no old slot did not come from the palette and is left alone.
        const int v = (int) properties.getValueAt (i);
        std::vector<int> candidates;
        for (int j = 0; j < velmora::scheme::kPaletteSlots; ++j)
            if (oldPalette[(size_t) j] == v)
                candidates.push_back (j);
        if (candidates.empty())
            continue;
        const int colourId = (int) (juce::uint32) name.substring (prefix.length()).getHexValue32();
        const int slot = slotFor (colourId, candidates);
        // Only colours whose value actually changes are queued.
        if (newPalette[(size_t) slot] != v)
            queue.emplace_back (colourId, newPalette[(size_t) slot]);
    }
    // Setting a colour changes the property set, so it waits until the scan is done.
    for (const auto& [colourId, value] : queue)
        component.setColour (colourId, juce::Colour ((juce::uint32) value));
}
} // namespace colourswitch
using namespace colourswitch;

void VelmoraEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The look-and-feels take the new palette first, so default colours follow it. The old palette
    // is the snapshot from the previous switch.
    lookAndFeel.applyPalette();
    tileLookAndFeel.applyPalette();
    PaletteValues newPalette{};
    velmora::scheme::currentPalette (newPalette);
    const PaletteValues oldPalette = paletteSnapshot;

    // Held in a std::function so the lambda can call itself on each child.
    std::function<void (juce::Component&)> recolourComponentTree = [&] (juce::Component& component)
    {
        recolourOne (component, oldPalette, newPalette);
        for (auto* child : component.getChildren())
            recolourComponentTree (*child);
    };
    if (newPalette != oldPalette)
        for (auto* root : std::initializer_list<juce::Component*>{this, nerdPanel.get(), nerdHost.get(), nerdWindow.get()})
            if (root != nullptr)
                recolourComponentTree (*root);
    // Updated even when nothing changed, so the next switch compares against the palette now in
    // use.
    paletteSnapshot = newPalette;

    if (nerdWindow != nullptr)
    {
        nerdWindow->setColour (juce::ResizableWindow::backgroundColourId, velmora::scheme::Palette::window);
        // The window is opaque only when its background alpha is 0xff.
        nerdWindow->setOpaque (velmora::scheme::Palette::window.getAlpha() == 0xff);
        nerdWindow->repaint();
    }
    sendLookAndFeelChange();
    if (nerdHost != nullptr)
    {
        nerdHost->sendLookAndFeelChange();
        nerdHost->repaint();
    }
    if (nerdPanel != nullptr)
        nerdPanel->repaint();
    repaint();
    content.repaint();
}
