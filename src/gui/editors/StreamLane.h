#pragma once

#include "processor/Stream.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

// True for a non-empty list in which every index is the previous one plus 1.
bool isContiguousRun (const std::vector<int>& indices);

// The song as a row of block cards. The lane never edits the stream: every edit the user makes
// here is reported through the callbacks, which the editor fills.
class StreamLane : public juce::Component,
                   public juce::DragAndDropTarget
{
public:
    static constexpr int kMaxBlocks = velmora::Stream::maxBlocks;
    static constexpr int kGap = 8;            // between cards
    static constexpr int kAddStrip = 56;      // right-hand strip that holds the add box
    static constexpr int kMinCardWidth = 145;
    static constexpr int kDragThreshold = 6;  // pixels before a press becomes a drag
    static constexpr int kWheelPixels = 160;  // per unit of wheel delta
    static constexpr const char* kNewBlockDescription = "newblock";
    static constexpr const char* kCopyBlocksPrefix = "copyblocks:";

    // Everything the lane places, for one size, stream and scroll offset.
    struct Layout
    {
        int count = 0;
        bool scrollMode = false;
        int left = 8;         // left margin: room for the left arrow in scroll mode
        int rightReserve = 0; // room for the right arrow in scroll mode
        int reserve = 64;     // kept free right of the content when scrolled to the end
        int contentWidth = 0; // right edge of the last card before scrolling
        int maxScroll = 0;
        int scroll = 0;       // the requested offset, clamped
        std::array<int, kMaxBlocks> blockX{};     // content coordinates
        std::array<int, kMaxBlocks> blockWidth{};
        std::array<juce::Rectangle<int>, kMaxBlocks> cards{}; // component coordinates
        juce::Rectangle<int> addBox, leftArrow, rightArrow;
    };

    static Layout computeLayout (int width, int height, const velmora::Stream& stream, int scroll);
    static float laneWidthShare (float beats); // a block's extra share of width, 0..3

    // The block indices of a "copyblocks:" description that exist in a stream of blockCount
    // blocks, in description order; empty for any other description.
    static std::vector<int> parseCopyBlocks (const juce::String& description, int blockCount);
    static juce::String copyBlocksDescription (const std::vector<int>& indices);

    // The right-click menu for block i of the stream, acting on the targets.
    static juce::PopupMenu buildBlockMenu (const velmora::Stream& stream, int i, const std::vector<int>& targets);
    static void addTransposeMenu (juce::PopupMenu& menu, const juce::String& title, int root, bool single);
    // Reports a block-menu choice through the callbacks.
    void handleBlockMenuResult (int id, int i, const std::vector<int>& targets);

    // The card painter: one block as a card into the rectangle. Shared by the lane, its copy
    // drag image and the block preview.
    static void drawBlock (juce::Graphics& g, juce::Rectangle<int> r, const velmora::Block& block,
                           bool selected, bool playing, bool lefty);

    // The card's pattern strip: how many steps the block's length takes and where bars fall.
    struct PatternStrip
    {
        int div = 8;          // 8 or 16: any stored value but 16 reads as 8
        double stepBeats = 0.5;
        int steps = 1;        // at least 1, at most 256
        int stepsPerBar = 8;
    };
    static PatternStrip patternStrip (const velmora::Block& block);
    static int patternCell (const velmora::Block& block, const PatternStrip& strip, int step);
    static bool isCompactCard (int height);
    // The chord name's size on a full card: from 15 points down to 11 in half points, to fit 56 pixels.
    static float cardNameSize (const juce::String& name);

    StreamLane();
    ~StreamLane() override;

    void setStream (velmora::Stream* newStream);
    bool hasStream() const { return stream != nullptr; }
    void setSelectedIndex (int i);
    void clearMultiSelection();
    void layoutBlocks();
    const Layout& currentLayout() const { return layout; }

    int blockAt (juce::Point<int> p) const;
    int insertIndexAt (int x, int skip) const;
    float xForBeat (double beat) const;
    void scrollBy (int steps);
    void clampScroll();
    std::vector<int> targetIndicesFor (int i) const;
    static juce::Rectangle<int> xBoxOf (juce::Rectangle<int> card);

    // What a Ctrl drag from block pressed carries: the blocks, their description, where the
    // mouse holds the image, and the image at twice the cards' size.
    struct CopyDrag
    {
        std::vector<int> indices;
        juce::String description;
        juce::Point<int> grab;
        juce::Image image;
    };
    CopyDrag makeCopyDrag (int pressed) const;

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    std::function<void (int)> onSelect;
    std::function<void()> onSelectionChanged;
    std::function<void (int)> onInsertNew;
    std::function<void (int, int)> onMove;
    std::function<void (int)> onDelete;
    std::function<void (int)> onDuplicate;
    std::function<void (const std::vector<int>&, int)> onCopyBlocks;
    std::function<void (int)> onToggleRing;
    std::function<void (const std::vector<int>&)> onGroup;
    std::function<void (int)> onUngroup;
    std::function<void (const std::vector<int>&, int)> onTranspose;

    // Read and written directly by the editor.
    bool lefty = false;
    int primarySelection = -1;
    std::vector<int> multiSelection; // never holds the primary selection
    double playheadBeat = 0.0;
    bool playing = false;
    int scrollOffset = 0;

private:
    void startCopyDrag (int pressed);
    void drawLaneContents (juce::Graphics& g, int playingBlock);
    void drawGroupBrackets (juce::Graphics& g);
    void drawAddBox (juce::Graphics& g);
    void drawScrollArrow (juce::Graphics& g, juce::Rectangle<int> r, bool left, bool enabled, bool hovered);
    int playingBlockIndex() const;

    velmora::Stream* stream = nullptr;
    Layout layout;

    int ctrlPressIndex = -1;
    juce::Point<int> ctrlGrabOffset;
    int pressedIndex = -1;
    int moveSource = -1;
    int dropGap = -1;
    int dragX = 0;
    int moveGrabOffset = 0;
    int hoverIndex = -1;
    bool hoverOnXBox = false;
    int arrowHover = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StreamLane)
};
