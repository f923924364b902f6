#pragma once

#include "gui/editor/EditorCanvas.h"
#include "gui/editor/EditorPaint.h"
#include "gui/editor/LibraryMenus.h"
#include "gui/editor/RackSection.h"
#include "gui/editors/BlockPreview.h"
#include "gui/editors/ChordDiagram.h"
#include "gui/editors/MidiSlider.h"
#include "gui/editors/ParameterControls.h"
#include "gui/editors/ScruggsView.h"
#include "gui/editors/StreamLane.h"
#include "gui/editors/StrumView.h"
#include "gui/look/ColourScheme.h"
#include "gui/look/LookAndFeel.h"
#include "gui/look/Palette.h"
#include "platform/BrowserLauncher.h"
#include "processor/Block.h"
#include "processor/StateSections.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

class VelmoraProcessor;
class XyPad;
class EnvGraph;
class DxView;
class LfoTile;
class TideTile;
class DiceTile;
class RoutesView;
class MidiMonitor;
namespace velmora::lcd
{
class EngineLcd;
class FilterLcd;
class EnvLcd;
class MotionLcd;
class NoiseLcd;
class OscEnvLcd;
} // namespace velmora::lcd

namespace velmora::editor
{
struct ControlRow;

// A captioned slider: a knob, a fader, a pitch knob or a value-list slider. The attachment is
// declared last so that it goes first.
struct KnobControl
{
    std::unique_ptr<MidiSlider> slider;
    std::unique_ptr<juce::Label> caption;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    bool fader = false; // restyled as a vertical fader once everything is built
};

struct ComboControl
{
    juce::ComboBox box;
    juce::Label caption;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
};

struct ToggleControl
{
    MidiToggle toggle;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
};

// A pattern cell: a right click empties it, so the click says which button made it.
class CellButton : public juce::TextButton
{
public:
    std::function<void (bool rightButton)> onCellClick;

private:
    void clicked (const juce::ModifierKeys& modifiers) override
    {
        if (onCellClick)
            onCellClick (modifiers.isRightButtonDown());
    }
};

// One string row of the hosted-instrument panel.
struct HostedStringRow
{
    juce::Label number, name;
    juce::TextButton load{"LOAD"}, open{"OPEN"}, remove{"X"};
};

// What the hosted-instrument panel asks of the system, each replaceable (tests script them).
struct HostedServices
{
    // The folders the LOAD menu searches for VST3 plug-ins.
    std::function<juce::StringArray()> searchLocations;
    // Shows the browse dialog starting in the folder; calls back with the chosen file, later, on
    // the message thread, and not at all when nothing was chosen.
    std::function<void (const juce::File& startFolder, std::function<void (const juce::File&)> chosen)> chooseFile;
    // Creates an instance of the description synchronously; null with the error text on failure.
    std::function<std::unique_ptr<juce::AudioPluginInstance> (const juce::PluginDescription&, double sampleRate,
                                                              int blockSize, juce::String& error)>
        createInstance;
    // The warning boxes of a refused or failed load; null means the editor's own dialogs.
    velmora::LibraryDialogs* dialogs = nullptr;
};
} // namespace velmora::editor

// The editor of both editions: builds every control once, lays it out on a design canvas that
// scales with the window, and follows the processor.
class VelmoraEditor : public juce::AudioProcessorEditor,
                      public juce::DragAndDropContainer,
                      private juce::Timer,
                      private juce::ChangeListener
{
public:
    explicit VelmoraEditor (VelmoraProcessor&);
    ~VelmoraEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    // The 30 Hz follow of the processor; public so that tests can tick it by hand.
    void timerCallback() override;

    // The design-size canvas every main-window control sits on.
    class Content : public juce::Component
    {
    public:
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;

        std::function<void (const juce::MouseEvent&)> onDoubleClick;
        std::function<void (const juce::MouseEvent&)> onPopupClick;
        std::function<void (const juce::MouseEvent&)> onClick;
    };

    // The engine, string, operator, shaping and modulation controls, shown in their own window.
    class NerdPanel : public juce::Component
    {
    public:
        explicit NerdPanel (VelmoraEditor& owner);
        void resized() override;
        void paint (juce::Graphics&) override;

        VelmoraEditor& editor;
        bool fmTitles = false;
        std::array<juce::Rectangle<int>, 6> frames{}, wells{};
    };

    //==============================================================================
    // Layout (design units). Runs at construction and when the hosted-instrument mode changes.
    void layoutControls();
    // The effects rack: the section table, one section's placement and every section's.
    void buildEffectsRack();
    void layoutRackSection (int index, bool force);
    void layoutRack();
    void layoutSynthPanel();

    // Operations of the views and panels that their own code completes.
    void refreshChordReadout();

    // The chord-block section (VelmoraEditorChordBlock.cpp): the working block, the selection
    // and the chord-quality menu.
    void applyChordEdit();
    void selectBlock (int index);
    void clearBlockSelection();
    void insertBlock (int index);
    void normaliseWorkingChord();
    juce::PopupMenu showChordQualityMenu();
    // What a chord-quality menu item does; 0 and unknown ids do nothing.
    void chordQualityChosen (int id);
    int nextFreeGroupId();

    // The stream lane's edits (VelmoraEditorSong.cpp), one per lane callback.
    void selectFromLane (int index);
    void moveBlock (int from, int to);
    void deleteBlock (int index);
    void duplicateBlock (int index);
    void copyBlocks (const std::vector<int>& indices, int gap);
    void toggleRing (int index);
    void groupBlocks (const std::vector<int>& indices);
    void ungroupBlock (int index);
    void transposeBlocks (const std::vector<int>& indices, int semitones);
    void refreshClockPortMenu (bool force);
    void showEngineGroups (bool force);
    void refreshPatchList();
    void refreshOperatorPanel();
    void refreshRollCaption();
    // The same from a copy of the roll the caller already holds (the timer takes no lock for it).
    void refreshRollCaption (const velmora::NamedRoll&);
    void refreshHostedPanel();
    void bindOscAPanel (int string);
    // The macro captions and tooltips, and the NERD window's title, of engine 0 (FM) or 1 (SUPER).
    void applyEngineCaptions (int engine);
    // The NERD button: opens the NERD window, or closes it when it is open.
    void openNerdWindow();
    void closeNerdWindow();
    void bindPitchSlider (velmora::editor::KnobControl& control, const juce::String& id);
    void registerControl (juce::Component& control, const juce::String& parameterId);

    //==============================================================================
    // Parameter menus, modulation routes and MIDI learn (VelmoraEditorModulation.cpp).
    static constexpr int kModulateBase = 1000;
    static constexpr int kPadYModulateBase = 5000; // above every X item of the pad menu
    static constexpr int kFilterTypeItems = 9000;

    // Attaches the slider to the parameter, gives it its default and trim, and registers it.
    void bindSlider (MidiSlider& slider, std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& slot,
                     const juce::String& id);
    void showParameterMenu (const juce::String& id);
    void showFilterPadMenu (const juce::String& xId, const juce::String& yId);
    void showLfoSyncShapeMenu();
    void showEffectsSectionMenu (int section);
    void showProductMenu();
    // The menus as they are shown; nothing (no items) where the show would open none.
    juce::PopupMenu buildParameterMenu (const juce::String& id);
    juce::PopupMenu buildFilterPadMenu (const juce::String& xId, const juce::String& yId);
    juce::PopupMenu buildLfoSyncShapeMenu();
    juce::PopupMenu buildEffectsSectionMenu (int section);
    void addModulateMenu (juce::PopupMenu& menu, const juce::String& id, int base);
    // What a chosen item does; 0 (dismissed) does nothing.
    void parameterMenuChosen (const juce::String& id, int result);
    void filterPadMenuChosen (const juce::String& xId, const juce::String& yId, int result);
    void lfoSyncShapeMenuChosen (int result);
    void effectsSectionMenuChosen (int section, int result);
    // Each an undo step of its own, followed by a badge refresh.
    void setRoute (const juce::String& id, int source, float depth);
    void trimRoute (const juce::String& id, int source, float delta);
    void removeRoute (const juce::String& id, int source);
    // The float parameters of the visible sliders whose centre lies in the rack section.
    std::vector<juce::String> effectsSectionParameters (int section) const;
    void randomizeEffectModulation (const std::vector<juce::String>& ids, bool randomize);
    void refreshRouteBadges();
    // The timer's part: refresh on a new routes version, then move the badges' live values.
    void followRouteBadges();
    juce::String routesSummary() const;
    // A right click on the content itself: a rack section's title or the header's wordmark.
    void contentPopupClick (juce::Point<int> position);
    // The rack section whose title holds the point, -1 for none.
    int effectsSectionTitleAt (juce::Point<int> position) const;

    struct BadgedSlider
    {
        MidiSlider* slider = nullptr;
        juce::String id;
    };
    std::vector<BadgedSlider> badgedSliders;
    int routesGenerationSeen = -1;
    // The generator randomize draws from; null: one per thread, seeded at its first use.
    juce::Random* modulationRandom = nullptr;
    // Shows a menu at the mouse and hands its result on; tests replace it to read and choose.
    std::function<void (const juce::PopupMenu&, std::function<void (int)>)> presentMenu;

    //==============================================================================
    // The hosted-instrument panel and windows (MIDI edition). Slot -1 is the main slot, 0..5 the
    // string slots; any other index means the main slot.
    void showHostedInstrumentMenu (int slot);
    // The LOAD menu's plug-ins: found under the search locations, without this product's own,
    // sorted by stem.
    juce::StringArray hostedMenuPaths() const;
    juce::PopupMenu hostedInstrumentMenu (int slot, const juce::StringArray& paths) const;
    void hostedMenuChosen (int result, const juce::StringArray& paths, int slot);
    void browseForHostedInstrument (int slot);
    void startHostedLoad (const juce::String& path, int slot);
    void finishHostedLoad (const juce::String& path, int slot);
    void openHostedWindow (int slot);
    void closeAllHostedWindows();
    void onHostModeChanged (int index);
    // The slot's open window, or null.
    juce::DocumentWindow* hostedWindow (int slot) const;

    velmora::editor::HostedServices hostedServices;

    // Controls by their component ID (a parameter id or a stable name); null when absent.
    juce::Component* findControl (const juce::String& name) const;
    juce::Label* findCaption (const juce::String& name) const;
    velmora::editor::KnobControl* findKnob (const juce::String& name) const;
    const std::map<juce::String, juce::Component*>& namedControls() const { return controlsByName; }

    // The product menu's clock start lead submenu (also in the standalone window's Options menu)
    // and what the product menu's items do.
    void addClockLeadMenu (juce::PopupMenu& menu);
    // The submenu's items for the "clk_lead" parameter (null: none, 15 ms shown and nothing set).
    static juce::PopupMenu clockLeadMenu (juce::RangedAudioParameter* lead);
    void onProductMenuChosen (int itemId);
    // The product menu as showProductMenu builds it.
    juce::PopupMenu buildProductMenu();
    void onClockPortChosen();
    // The header's click handlers.
    void stopClicked();
    void syncClicked (int index);
    void contentClicked (const juce::MouseEvent&);
    void contentDoubleClicked (const juce::MouseEvent&);

    // The manual's browser and the update check; tests put fakes in.
    velmora::platform::BrowserLauncher openBrowser;
    std::function<void()> checkForUpdates;

    VelmoraProcessor& getProcessor() const { return processor; }
    juce::AudioProcessorValueTreeState& parameterState() const;

    //==============================================================================
    // What the paint, the timer and the panels read.
    velmora::EditorAreas areas;
    juce::Rectangle<int> rollViewArea; // where the roll view goes
    float scale = 1.0f;
    juce::String statusText;
    juce::Colour statusColour;
    velmora::StatusRects statusRects; // written by every paint
    std::vector<velmora::editor::RackSection> rack;

    //==============================================================================
    // Members in the order the constructor builds them (attachments follow their control).
    quorin::LookAndFeel lookAndFeel;
    quorin::TileLnf tileLookAndFeel;

private:
    VelmoraProcessor& processor;

public:
    juce::Image logo;
    Content content;
    juce::ComponentBoundsConstrainer constrainer;

    // Header.
    GlyphButton playButton{0}, stopButton{1};
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> playAttachment;
    juce::TextButton undoButton, redoButton;
    MidiSlider bpmKnob, masterKnob, clockOffsetKnob;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> bpmAttachment, masterAttachment,
        clockOffsetAttachment;
    std::array<juce::TextButton, 3> syncButtons;
    std::unique_ptr<juce::ParameterAttachment> syncAttachment;
    juce::ComboBox clockPortBox;

    // Chord-block section.
    ChordDiagram chordDiagram;
    juce::TextButton leftyButton{"LEFTY"};
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> leftyAttachment;
    std::array<juce::Label, 6> blockCaptions; // ROOT, SHAPE, COLOUR, STRUM, BEATS, PATTERN
    juce::Label chordReadout;
    juce::ComboBox rootBox, shapeBox;
    MenuBox colourBox;
    std::array<juce::TextButton, 5> strumButtons;
    MenuBox patternBox;
    std::array<velmora::editor::CellButton, 16> cellButtons;
    juce::TextButton eighthButton{"1/8"};
    StrumView strumView;
    std::array<juce::Slider, 4> blockKnobs; // Spread, Human, Accent, Life
    std::array<juce::Label, 4> blockKnobCaptions;
    juce::ComboBox beatsBox;
    juce::TextButton ringButton{"RING"}, addButton{"ADD"};
    BlockPreview blockPreview;

    // Stream section.
    StreamLane streamLane;
    MenuBox progressionsBox;
    MidiSlider swingSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> swingAttachment;
    juce::Label swingCaption;

    // Sound library and engine.
    MenuBox soundsBox;
    juce::TextButton loadSyxButton{"LOAD .SYX"};
    std::array<juce::TextButton, 2> engineButtons; // FM, SUPER
    std::unique_ptr<juce::ParameterAttachment> engineAttachment;

    // The table-built controls of the NERD panel, the sound panel, the effects, noise, sub, roll
    // and MIDI OUT, found by name through findControl.
    std::vector<std::unique_ptr<velmora::editor::KnobControl>> knobs;
    std::vector<std::unique_ptr<velmora::editor::ComboControl>> combos;
    std::vector<std::unique_ptr<velmora::editor::ToggleControl>> toggles;
    std::vector<std::unique_ptr<ChoiceBox>> choiceBoxes;

    // NERD panel extras.
    juce::Label stringsLabel, modelDescription, operatorTitle;
    std::array<MidiSlider, 5> operatorSliders; // Coarse, Fine, Detune, Velocity, Rate Scale
    std::array<juce::Label, 5> operatorCaptions;
    juce::TextButton nerdButton{"NERD"};

    // Owned panels.
    std::unique_ptr<velmora::lcd::EngineLcd> engineScreen;
    std::unique_ptr<velmora::lcd::FilterLcd> filterScreen;
    std::unique_ptr<velmora::lcd::EnvLcd> envelopeScreen;
    std::unique_ptr<velmora::lcd::MotionLcd> motionScreen;
    std::unique_ptr<velmora::lcd::NoiseLcd> noiseScreen;
    std::unique_ptr<velmora::lcd::OscEnvLcd> oscAScreen, oscBScreen;
    std::unique_ptr<XyPad> filterPad;
    std::unique_ptr<EnvGraph> filterEnvGraph, ampEnvGraph, env1Graph, env2Graph, operatorEnvGraph;
    std::unique_ptr<DxView> operatorPicture;
    std::unique_ptr<LfoTile> lfo1Tile, lfo2Tile;
    std::unique_ptr<TideTile> tideTile;
    std::unique_ptr<DiceTile> diceTile;
    std::unique_ptr<RoutesView> routesView;
    std::unique_ptr<NerdPanel> nerdPanel;
    std::unique_ptr<juce::Component> nerdHost; // the NERD panel's ScaledHost
    std::vector<std::unique_ptr<SliderLink>> envelopeLinks;

    // Roll.
    MenuBox rollsBox;
    ScruggsView scruggsView;

    // The Sounds, Progressions, Patterns and Rolls menus, their questions and the pattern's name.
    std::unique_ptr<velmora::AlertLibraryDialogs> libraryDialogs;
    std::unique_ptr<velmora::LibraryMenus> library;

    // MIDI OUT and the hosted-instrument panel (MIDI edition only).
    std::unique_ptr<juce::ComboBox> midiChannelBox;
    std::unique_ptr<juce::ParameterAttachment> midiChannelAttachment;
    std::unique_ptr<MidiMonitor> midiMonitor;
    std::unique_ptr<juce::Label> hostedTitle, hostedName, hostedStatus;
    std::unique_ptr<juce::TextButton> hostedLoad, hostedOpen, hostedRemove;
    std::unique_ptr<std::array<velmora::editor::HostedStringRow, 6>> hostedRows;
    // The pending browse dialog, and each slot's window (main first, then strings 0..5).
    std::unique_ptr<juce::FileChooser> hostedChooser;
    std::array<std::unique_ptr<juce::DocumentWindow>, 7> hostedWindows;

    // The working block the chord-block section edits, and the selected block (-1 none).
    velmora::Block workingBlock;
    int selectedBlock = -1;
    // True while refreshChordReadout writes into the section's controls: their handlers ignore it.
    bool readoutGuard = false;

    // Controls that open the parameter menu on a right click, with their parameter id.
    std::map<juce::Component*, juce::String> controlRegistry;

    std::array<int, velmora::scheme::kPaletteSlots> paletteSnapshot{};
    std::shared_ptr<velmora::scheme::Hub> schemeHub;
    std::unique_ptr<juce::DocumentWindow> nerdWindow;
    // Where the NERD window last was (its content's size); zero until it has been placed.
    struct NerdPlacement
    {
        int x = 0, y = 0, width = 0, height = 0;
    } nerdPlacement;

    juce::TextButton learnBanner;
    juce::Point<int> learnBannerAnchor{-1, -1};

    // Synth-panel state.
    int boundOscAString = -1;
    int lastEngine = -1;
    int selectedOperator = 0;
    bool operatorPanelBusy = false;
    int fmVoiceVersionSeen = -1;
    int bankCountSeen = -1;
    int shownFmPatch = -1; // the "dx_patch" value the timer last saw; -1 before its first tick

    // The roll view's handlers: a finger toggled on a step, the METER menu and its result, and
    // the chord pictured (the one under the playhead while playing, else the working chord).
    void toggleRollCell (int step, int bit);
    juce::PopupMenu buildMeterMenu() const;
    void meterChosen (int result);
    velmora::Chord rollChord() const;

    // "LOAD .SYX": the file chooser, and the chosen file's import (no file: cancelled).
    void openSixOpChooser();
    void loadSixOpSysex (const juce::File&);

    // What the timer showed last.
    juce::String shownSoundCaption, shownProgressionCaption;
    int stringModelMask = -1;
    bool focusGrabbed = false;
    int shownRestoreCount = 0;
    // The processor's count of name changes last read; -1 reads them on the first tick.
    int64_t shownNamesChanges = -1;
    bool shownRollOn = false;
    int rollDisplay = std::numeric_limits<int>::min();
    juce::String shownRollName;
    bool stringsActive = false;
    int shownModel = -1;
    bool transportDriven = false, transportLocked = false;
    int transportSync = -1;
    int shownSync = -1;
    int clockMenuTicks = 0;
    // What refreshClockPortMenu found: the device identifiers in list order, and whether the
    // stored clock port was absent.
    juce::StringArray clockPortIds;
    bool clockPortMissing = false;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Construction, in the order the constructor runs it (VelmoraEditorBuild.cpp and
    // VelmoraEditorTables.cpp).
    void buildHeader();
    void buildChordBlockSection();
    void installChordBlockHandlers();
    void buildStreamSection();
    void installStreamHandlers();
    void buildLibraryAndEngine();
    void buildNerdPanel();
    void buildSoundPanel();
    void buildEffects();
    void buildNoiseSubAndRoll();
    void buildMidiOut();
    void buildHostedPanel();
    void wireHostedPanel();
    void tearDownHostedPanel();
    void registerHeaderAndEngine();
    void restyleFaders();
    void buildLearnBanner();
    void connectParameterMenus();
    void openMenu (juce::PopupMenu menu, std::function<void (int)> chosen);
    void placeLearnAnchor();
    void setUpWorkingBlock();
    void buildLibraryMenus();
    void wireSynthPanel();
    void installRollView();
    void installSixOpImport();
    void setFirstSize();
    void wireContentAndHeader();
    void fillOptionsMenu (juce::PopupMenu& menu);

    // The timer's steps that move views (VelmoraEditorTimer.cpp).
    void followPlayhead();
    void followStreamRestore();
    void followRoll();
    void followStringActivity();
    void followFm();
    void followTransport();
    juce::Rectangle<int> statusRepaintArea() const;
    float parameterValue (const char* id) const;

    // The construction functions; each adds to the current parent.
    void addToContent (juce::Component& component);
    void makeCaption (juce::Label& label, const juce::String& text, juce::Justification justification);
    void makeLocalKnob (juce::Slider& slider, juce::Label& label, const juce::String& caption, double minimum,
                        double maximum, double step, const juce::String& suffix, double doubleClickValue);
    velmora::editor::KnobControl& makeParamKnob (const juce::String& id, const juce::String& caption,
                                                 const juce::String& name = {});
    velmora::editor::ComboControl& makeParamCombo (const juce::String& id, const juce::String& caption,
                                                   const juce::StringArray& items);
    velmora::editor::ToggleControl& makeParamToggle (const juce::String& id, const juce::String& text,
                                                     const juce::String& name = {});
    velmora::editor::KnobControl& makeChoiceSlider (const juce::String& id, const juce::String& caption,
                                                    const juce::StringArray& items, std::vector<int> values);
    ChoiceBox& makeChoiceBox (const juce::String& id, const juce::StringArray& items, std::vector<int> values);
    velmora::editor::KnobControl& makePitchKnob (const juce::String& id);
    std::unique_ptr<EnvGraph> makeEnvGraph (const juce::String& first, const juce::String& second, const juce::String& third,
                                            const juce::String& fourth, const juce::String& title);
    void styleFader (juce::Slider& slider);
    // A row of buttons that shows a choice parameter, one lit; null when the state lacks the id.
    template <size_t N>
    std::unique_ptr<juce::ParameterAttachment> attachButtonRow (const juce::String& id,
                                                                std::array<juce::TextButton, N>& buttons,
                                                                std::function<void()> afterUpdate);
    // Builds a table's rows in order with the functions above.
    void buildRows (const velmora::editor::ControlRow* rows, size_t count);
    template <size_t N>
    void buildRows (const velmora::editor::ControlRow (&rows)[N])
    {
        buildRows (rows, N);
    }
    void name (juce::Component& component, const juce::String& componentId);
    void setTooltipOf (const juce::String& name, const juce::String& tooltip);

    // Layout steps (VelmoraEditorLayout.cpp).
    void layoutHeader();
    void layoutCutter();
    void layoutScruggs();
    void layoutStream();
    void layoutSound();
    void layoutSub();
    void layoutNoise();
    void layoutRackRows();
    void layoutMidiEdition();
    void placeKnob (const juce::String& name, juce::Rectangle<int> captionArea, juce::Rectangle<int> knobArea);
    void hide (juce::Component* component);

    juce::Component* currentParent = nullptr;
    std::map<juce::String, juce::Component*> controlsByName;
    std::map<juce::String, juce::Label*> captionsByName;
    std::map<juce::String, velmora::editor::KnobControl*> knobsByName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraEditor)
};
