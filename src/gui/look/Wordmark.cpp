#include "gui/look/Wordmark.h"

#include "gui/look/Drawing.h"
#include "gui/look/Fonts.h"

#include <cmath>

namespace quorin
{
namespace
{
constexpr float kDesignHeight = 72.0f;
} // namespace

WordmarkLayout::WordmarkLayout() : font (14.0f) {}

void layoutWordmark (WordmarkLayout& layout, juce::Rectangle<float> area, const juce::String& text)
{
    if (!isFinite (area))
    {
        layout = WordmarkLayout();
        return;
    }
    const float s = area.getHeight() / kDesignHeight;
    const float cy = area.getY() + area.getHeight() * 0.5f;
    layout.scale = s;
    layout.markArea = {area.getX() + 12.0f * s, cy - 23.0f * s, 46.0f * s, 46.0f * s};
    layout.font = displayFont (46.0f * s).withExtraKerningFactor (0.06f);
    layout.textX = layout.markArea.getRight() + 12.0f * s;
    // Centres the capital height on the rectangle's middle.
    layout.baselineY = cy - measureText (layout.font, "H").getY() * 0.5f;
    layout.textArea = measureText (layout.font, text).translated (layout.textX, layout.baselineY);
    layout.tagArea = {layout.textArea.getRight() + 10.0f * s, cy - 7.5f * s, 140.0f * s, 15.0f * s};
}

void drawWordmarkText (juce::Graphics& g, const WordmarkLayout& layout, const juce::String& text, float dx, float dy,
                       juce::Colour colour)
{
    const float x = layout.textX + dx * layout.scale;
    const float y = layout.baselineY + dy * layout.scale;
    if (!std::isfinite (x) || !std::isfinite (y))
        return;
    // Placed through glyphs rather than the integer text origin, so the stamp's sub-pixel offsets count.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (layout.font, text, x, y);
    g.setColour (colour);
    glyphs.draw (g);
}

void drawEmbossedImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    if (!image.isValid() || !isFinite (area))
        return;
    const float u = area.getHeight() / 40.0f;
    const auto placement = juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize;
    const auto stamp = [&] (float dx, float dy, juce::Colour colour)
    {
        // Filling through the image's alpha masks the whole clip region; kept to the stamp, the
        // mask costs the stamp's pixels instead of the window's.
        const juce::Graphics::ScopedSaveState kept (g);
        g.reduceClipRegion (area.translated (dx, dy).getSmallestIntegerContainer().expanded (2));
        g.setColour (colour);
        g.drawImage (image, area.translated (dx, dy), placement, true);
    };
    stamp (2.0f * u, 2.5f * u, juce::Colour (0x73000000));
    stamp (u, u, juce::Colour (0x8c000000));
    stamp (-u, -u, juce::Colour (0x4cffffff));
    g.setOpacity (1.0f);
    g.drawImage (image, area, placement, false);
}
} // namespace quorin
