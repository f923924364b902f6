// The product menu behind the logo, the clock start lead submenu and the clock port box.
#include "gui/editor/VelmoraEditor.h"

#include "app/SiteAddress.h"
#include "gui/look/ColourScheme.h"
#include "processor/VelmoraProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Clock lead items use 1100+k so they stay apart from the product items 5 and 6. Port IDs start at
// 1 because a combo box ID of 0 means no selection.
constexpr int kCheckForUpdatesItem = 5;
constexpr int kManualItem = 6;
constexpr int kClockLeadFirstItem = 1100;
constexpr int kNoClockPortItem = 1;
constexpr int kFirstClockPortItem = 2;
} // namespace

juce::PopupMenu VelmoraEditor::buildProductMenu()
{
    juce::PopupMenu menu;
    // Clock lead is offered in every host; the other items only outside the standalone program.
    addClockLeadMenu (menu);
    // The programs offer these in their window's Options menu.
    if (!processor.isStandalone())
    {
        menu.addSeparator();
        menu.addSubMenu ("Colour scheme", velmora::scheme::addSchemeMenuItems());
        menu.addItem (kManualItem, juce::String ("Manual (") + velmora::siteHost + ")");
        menu.addSeparator();
        menu.addItem (kCheckForUpdatesItem, "Check for updates...");
    }
    return menu;
}

void VelmoraEditor::showProductMenu()
{
    // The safe pointer makes the callback do nothing if the editor is gone before the menu closes.
    // Result 0 is a dismissed menu.
    openMenu (buildProductMenu(), [safe = juce::Component::SafePointer<VelmoraEditor> (this)] (int result)
              {
                  if (auto* editor = safe.getComponent(); editor != nullptr && result != 0)
                      editor->onProductMenuChosen (result);
              });
}

void VelmoraEditor::onProductMenuChosen (int itemId)
{
    // Six scheme IDs from kSchemeMenuFirstId map to scheme indexes 0..5.
    if (itemId >= velmora::scheme::kSchemeMenuFirstId && itemId < velmora::scheme::kSchemeMenuFirstId + 6)
        velmora::scheme::saveScheme (itemId - velmora::scheme::kSchemeMenuFirstId);
    else if (itemId == kCheckForUpdatesItem)
    {
        // An unset callback makes the item do nothing.
        if (checkForUpdates)
            checkForUpdates();
    }
    else if (itemId == kManualItem)
    {
        // A browser that cannot be started leaves nothing to tell.
        if (openBrowser)
            openBrowser (velmora::manualAddress());
    }
}

void VelmoraEditor::addClockLeadMenu (juce::PopupMenu& menu)
{
    menu.addSubMenu ("Clock start lead", clockLeadMenu (processor.parameters.getParameter ("clk_lead")));
}

juce::PopupMenu VelmoraEditor::clockLeadMenu (juce::RangedAudioParameter* lead)
{
    // 15 ms is ticked when the parameter is missing. Otherwise the normalised value is mapped into
    // the parameter's range, snapped and rounded to whole ms. A value not among the offered ones
    // ticks nothing.
    int current = 15;
    if (lead != nullptr)
    {
        const auto& range = lead->getNormalisableRange();
        current = (int) std::lround (range.snapToLegalValue (range.convertFrom0to1 (std::clamp (lead->getValue(), 0.0f, 1.0f))));
    }

    juce::PopupMenu leads;
    static constexpr int offered[] = {0, 5, 10, 15, 20, 25, 30};
    for (int k = 0; k < 7; ++k)
    {
        const int v = offered[k];
        juce::PopupMenu::Item item (juce::String (v) + " ms" + (v == 0 ? " (other gear)" : v == 15 ? " (Ombrix)" : ""));
        item.itemID = kClockLeadFirstItem + k;
        item.isTicked = v == current;
        // Each item carries its own action, so the chosen lead needs no ID handling in
        // onProductMenuChosen. The ms value is snapped, normalised and sent with host
        // notification.
        item.action = [lead, v]
        {
            if (lead != nullptr)
            {
                const auto& range = lead->getNormalisableRange();
                lead->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue ((float) v)));
            }
        };
        leads.addItem (std::move (item));
    }
    return leads;
}

void VelmoraEditor::fillOptionsMenu (juce::PopupMenu& menu)
{
    addClockLeadMenu (menu);
}

void VelmoraEditor::refreshClockPortMenu (bool force)
{
    // Only the standalone program has a clock port box. The box is rebuilt only when the device
    // list changed or force is set.
    if (!processor.isStandalone())
        return;
    const auto devices = processor.ccMap.inputDevices().getAvailableDevices();
    juce::StringArray ids;
    for (const auto& device : devices)
        ids.add (device.identifier);
    if (!force && ids == clockPortIds)
        return;
    clockPortIds = ids;

    const auto port = processor.midiClockIn.getPortId();
    // The saved port counts as present only if its ID is non-empty and in the current list.
    const bool present = port.isNotEmpty() && ids.contains (port);
    // The device came back (or never opened): connect it again.
    if (present && (clockPortMissing || !processor.midiClockIn.isPortOpen()))
    {
        processor.midiClockIn.closePort();
        processor.setClockInput (port);
    }
    // Recorded after the reconnect check, so a port that vanishes and returns gets reopened.
    clockPortMissing = port.isNotEmpty() && !present;

    clockPortBox.clear (juce::dontSendNotification);
    clockPortBox.addItem ("no clock port", kNoClockPortItem);
    // Item IDs follow device indexes, so item kFirstClockPortItem + i stands for clockPortIds[i].
    // An unnamed device gets no item but keeps its index.
    for (int i = 0; i < devices.size(); ++i)
        if (devices[i].name.isNotEmpty())
            clockPortBox.addItem (devices[i].name, kFirstClockPortItem + i);
    const int index = port.isEmpty() ? -1 : ids.indexOf (port);
    // A saved port that is not connected selects "no clock port" in the box.
    clockPortBox.setSelectedId (index >= 0 ? kFirstClockPortItem + index : kNoClockPortItem, juce::dontSendNotification);
}

void VelmoraEditor::onClockPortChosen()
{
    const int id = clockPortBox.getSelectedId();
    // ID 0 is no selection. IDs from 2 index into clockPortIds as captured at the last rebuild,
    // matching the box's items.
    if (id <= 0)
        return;
    if (id == kNoClockPortItem)
        processor.setClockInput ({});
    else
        processor.setClockInput (clockPortIds[id - kFirstClockPortItem]);
}
