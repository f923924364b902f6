#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorin
{
// The header's logo and product text laid out for one rectangle.
struct WordmarkLayout
{
    WordmarkLayout();

    juce::Rectangle<float> markArea; // square for the logo image
    juce::Rectangle<float> tagArea;  // box right of the text, for the version label
    juce::Rectangle<float> textArea; // ink box of the product text as drawn
    juce::Font font;
    float textX = 0.0f;
    float baselineY = 0.0f;
    float scale = 1.0f; // rectangle height / 72
};

void layoutWordmark (WordmarkLayout& layout, juce::Rectangle<float> area, const juce::String& text);

// Draws the text in the layout's font, offset by (dx, dy) in units of the layout's scale.
void drawWordmarkText (juce::Graphics& g, const WordmarkLayout& layout, const juce::String& text, float dx, float dy,
                       juce::Colour colour);

// Stamps the image into the rectangle with a drop shadow and a highlight, as if pressed into the panel.
void drawEmbossedImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area);
} // namespace quorin
