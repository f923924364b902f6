#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <vector>

namespace velmora::test
{
// One line of a menu as the user sees it: a separator, an item, or a submenu with its items.
struct MenuLine
{
    int id = 0;
    juce::String text;
    bool separator = false;
    bool ticked = false;
    std::vector<MenuLine> submenu;
};

inline std::vector<MenuLine> linesOf (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        MenuLine line { item.itemID, item.text, item.isSeparator, item.isTicked, {} };
        EXPECT_TRUE (item.isEnabled) << item.text;
        if (item.subMenu != nullptr)
            line.submenu = linesOf (*item.subMenu);
        lines.push_back (std::move (line));
    }
    return lines;
}
} // namespace velmora::test
