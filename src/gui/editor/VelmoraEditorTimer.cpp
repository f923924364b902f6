// The editor follows the processor 30 times a second: it compares what the processor publishes
// with what it showed last and touches only what moved.
#include "gui/editor/VelmoraEditor.h"

#include "engine/models/ModelInfo.h"
#include "gui/editor/EditorTransport.h"
#include "gui/look/DxView.h"
#include "gui/look/EngineLcd.h"
#include "gui/look/FmAlgorithms.h"
#include "gui/look/MidiMonitor.h"
#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"

#include <algorithm>
#include <cmath>
#include <optional>

using namespace velmora::editor;

namespace
{
constexpr float kYoungStringSeconds = 0.45f;

void setParameterNotifying (juce::RangedAudioParameter* parameter, float plainValue)
{
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

int roundedValue (float value)
{
    return std::isfinite (value) ? (int) std::lround (std::clamp (value, -1.0e6f, 1.0e6f)) : 0;
}

void enableWhenDifferent (juce::Component& component, bool enabled)
{
    if (component.isEnabled() != enabled)
        component.setEnabled (enabled);
}
} // namespace

float VelmoraEditor::parameterValue (const char* id) const
{
    const auto* value = processor.parameters.getRawParameterValue (id);
    return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
}

void VelmoraEditor::timerCallback()
{
    // 1. The audio thread acted on a STOP press: the momentary buttons go back up.
    if (processor.stopPressed.exchange (false))
    {
        setParameterNotifying (processor.parameters.getParameter ("play"), 0.0f);
        setParameterNotifying (processor.parameters.getParameter ("stop"), 0.0f);
    }

    // 2. The learn banner shows while a control waits for its controller.
    const bool learning = processor.ccMap.learnTarget.load() >= 0;
    if (learnBanner.isVisible() != learning)
    {
        learnBanner.setVisible (learning);
        if (learning)
        {
            const auto at = learnBannerPosition (learnBannerAnchor, kCanvasHeight);
            learnBanner.setBounds (at.x, at.y, 440, 26);
            learnBanner.toFront (false);
        }
    }

    followPlayhead();

    // 4. Library captions. The names are copied only after they changed, and never waited for:
    // while their copy is being written the next tick tries again.
    std::optional<VelmoraProcessor::ShownNames> names;
    if (const auto changes = processor.shownNamesChangeCount(); changes != shownNamesChanges)
        if ((names = processor.tryShownNames()))
            shownNamesChanges = changes;
    if (names)
    {
        const auto& memory = names->ui;
        const auto soundCaption = memory.soundName.isEmpty() ? juce::String ("Sounds") : memory.soundName;
        if (soundCaption != shownSoundCaption)
        {
            shownSoundCaption = soundCaption;
            soundsBox.setText (soundCaption, juce::dontSendNotification);
        }
        const auto progressionCaption = memory.progName.isEmpty() ? juce::String ("Progressions") : memory.progName;
        if (progressionCaption != shownProgressionCaption)
        {
            shownProgressionCaption = progressionCaption;
            progressionsBox.setText (progressionCaption, juce::dontSendNotification);
        }
    }

    // 5. The MIDI-out monitor animates its own fades.
    if (midiMonitor != nullptr)
        midiMonitor->repaint();

    // 6. Strings with a model of their own rebind the OSC A controls.
    int mask = 0;
    static constexpr const char* stringModelIds[] = {"mi_model_s1", "mi_model_s2", "mi_model_s3",
                                                     "mi_model_s4", "mi_model_s5", "mi_model_s6"};
    for (int s = 0; s < 6; ++s)
        if (roundedValue (parameterValue (stringModelIds[s])) > 0)
            mask |= 1 << s;
    if (mask != stringModelMask)
    {
        stringModelMask = mask;
        bindOscAPanel (boundOscAString);
    }

    // 7. Undo and redo.
    enableWhenDifferent (undoButton, processor.history().canUndo());
    enableWhenDifferent (redoButton, processor.history().canRedo());

    // 8. Keys work without a click first.
    if (!focusGrabbed && isShowing())
    {
        focusGrabbed = true;
        grabKeyboardFocus();
    }

    followStreamRestore();
    followRoll();

    // 12. The roll's caption follows a roll chosen or renamed elsewhere; a state load may bring
    // other steps under the same name.
    if (names && (names->roll.name != shownRollName || !(names->roll.roll == scruggsView.roll)))
    {
        shownRollName = names->roll.name;
        refreshRollCaption (names->roll);
    }

    followStringActivity();
    followRouteBadges();

    // 16. Left-handed string order: the diagram leads, the lane and the preview follow.
    const bool lefty = parameterValue ("lefty") > 0.5f;
    if (chordDiagram.lefty != lefty)
    {
        chordDiagram.lefty = lefty;
        chordDiagram.repaint();
    }
    if (streamLane.lefty != chordDiagram.lefty)
    {
        streamLane.lefty = chordDiagram.lefty;
        streamLane.repaint();
    }
    if (blockPreview.lefty != streamLane.lefty)
    {
        blockPreview.lefty = streamLane.lefty;
        blockPreview.repaint();
    }

    // 17.-19. Engine groups, model caption, effects rack.
    showEngineGroups (false);
    const int model = std::clamp (roundedValue (parameterValue ("mi_model")), 0, velmora::kModelCount - 1);
    if (model != shownModel)
    {
        shownModel = model;
        const auto& info = velmora::kModelTable[(size_t) model];
        modelDescription.setText (juce::String (info.name) + "  -  " + info.description, juce::dontSendNotification);
    }
    layoutRack();

    followFm();
    followTransport();

    // 26. The clock-port list is looked at every two seconds.
    if (++clockMenuTicks >= 60)
    {
        clockMenuTicks = 0;
        refreshClockPortMenu (false);
    }
}

void VelmoraEditor::followPlayhead()
{
    // 3. The playhead, and the lane scrolled along so that it stays in view.
    const double beat = processor.shownLoopBeat.load (std::memory_order_relaxed);
    const bool running = processor.shownRunning.load (std::memory_order_relaxed);
    const double shown = streamLane.playheadBeat;
    if (!(beat == shown) || running != streamLane.playing)
    {
        if (running && streamLane.hasStream())
        {
            streamLane.layoutBlocks();
            if (beat < shown - 1.0e-6)
                streamLane.scrollOffset = 0;
            const auto excess = playheadScrollExcess (streamLane.getWidth(), streamLane.currentLayout().scrollMode,
                                                      streamLane.xForBeat (beat));
            if (excess > 0)
            {
                streamLane.scrollOffset += excess;
                streamLane.clampScroll();
            }
        }
        streamLane.playheadBeat = beat;
        streamLane.playing = running;
        streamLane.repaint();
    }
}

void VelmoraEditor::followStreamRestore()
{
    // 9. An undo, a redo or a state load replaced the stream: the selection must still point into
    // it, and the working block is read again so that the next edit starts from the new song.
    const int restored = processor.streamRestoreCount();
    if (restored == shownRestoreCount)
        return;
    shownRestoreCount = restored;
    streamLane.clearMultiSelection();
    const int count = processor.editorStream.count;
    if (selectedBlock >= count)
        selectedBlock = count - 1;
    if (selectedBlock < 0)
    {
        selectedBlock = -1;
        refreshChordReadout();
    }
    else
        selectBlock (selectedBlock);
    streamLane.repaint();
}

void VelmoraEditor::followRoll()
{
    // 10. The roll switch changes what the chord readout says.
    const bool rollOn = parameterValue ("scr_on") > 0.5f;
    if (rollOn != shownRollOn)
    {
        shownRollOn = rollOn;
        refreshChordReadout();
    }

    // 11. The roll's playing step.
    const int rate = std::clamp (roundedValue (parameterValue ("scr_rate")), 0, 3);
    const auto position = rollPosition (processor.editorStream, processor.shownLoopBeat.load (std::memory_order_relaxed),
                                        rollOn, processor.shownRunning.load (std::memory_order_relaxed), rate,
                                        scruggsView.stepCount());
    const int code = rollDisplayCode (rollOn, rate, position);
    if (code != rollDisplay)
    {
        rollDisplay = code;
        scruggsView.playingStep = position.step;
        scruggsView.rate = rate;
        scruggsView.rollOn = rollOn;
        scruggsView.repaint();
    }
}

void VelmoraEditor::followStringActivity()
{
    // 13. Seconds since each string's last note; the view glows while one is young.
    const double rate = processor.shownSampleRate.load (std::memory_order_relaxed);
    const auto now = processor.sampleCounter.load (std::memory_order_relaxed);
    bool young = false;
    for (size_t s = 0; s < 6; ++s)
    {
        const auto last = processor.lastNoteSample[s].load (std::memory_order_relaxed);
        const float age = (last < 0 || !(rate > 0.0)) ? -1.0f : (float) ((double) (now - last) / rate);
        strumView.stringAges[s] = age;
        young = young || (age >= 0.0f && age < kYoungStringSeconds);
    }
    // One more repaint after the last string ages out puts its halo away.
    if (young || stringsActive)
        strumView.repaint();
    stringsActive = young;
}

void VelmoraEditor::followFm()
{
    // 20. A patch change by automation, undo or a state load loads the bank's voice.
    const int patch = roundedValue (parameterValue ("dx_patch"));
    if (patch != shownFmPatch)
    {
        if (shownFmPatch >= 0)
        {
            if (processor.fmBank.count >= 1)
            {
                const auto& voice = processor.fmBank.voices[(size_t) std::clamp (patch, 0, processor.fmBank.count - 1)];
                processor.setFmVoice (voice);
                processor.syncFmParameters (voice);
            }
            refreshOperatorPanel();
        }
        shownFmPatch = patch;
    }

    // 21. A new bank or an edited voice.
    if (processor.fmBank.count != bankCountSeen)
        refreshPatchList();
    if (processor.fmVoice.changeCount() != fmVoiceVersionSeen)
        refreshOperatorPanel();

    // 22. The algorithm picture and the carriers the engine screen lights.
    const int algorithm = std::clamp (roundedValue (parameterValue ("dx_algo")), 1, velmora::FmAlgorithms::kCount);
    if (operatorPicture != nullptr && operatorPicture->algorithm != algorithm - 1)
    {
        operatorPicture->algorithm = algorithm - 1;
        operatorPicture->repaint();
    }
    if (engineScreen != nullptr)
        engineScreen->carrierMask = velmora::FmAlgorithms::carrierMask ((algorithm - 1) % velmora::FmAlgorithms::kCount);
}

juce::Rectangle<int> VelmoraEditor::statusRepaintArea() const
{
    const auto area = areas.statusArea.toFloat() * scale;
    auto pixels = area.getSmallestIntegerContainer().expanded (2);
    return pixels.withSize (std::max (0, pixels.getWidth()), std::max (0, pixels.getHeight()));
}

void VelmoraEditor::followTransport()
{
    // 23. The status line: what drives the transport and where it is.
    const int sync = (int) std::trunc (parameterValue ("sync"));
    const int clockStatus = processor.shownClockStatus.load (std::memory_order_relaxed);
    const int hostState = processor.shownSource.load (std::memory_order_relaxed);
    const bool running = processor.shownRunning.load (std::memory_order_relaxed);
    const auto status = transportStatus (sync, clockStatus, hostState, processor.shownBpm.load (std::memory_order_relaxed),
                                         running, processor.shownLoopBeat.load (std::memory_order_relaxed),
                                         processor.shownLostTicks.load (std::memory_order_relaxed));
    if (status.text != statusText || status.colour != statusColour)
    {
        statusText = status.text;
        statusColour = status.colour;
        repaint (statusRepaintArea());
    }

    // 24. While the clock or the host drives, PLAY and STOP are theirs.
    const bool driven = sync == 1 || (sync == 2 && hostState == 2);
    const bool locked = sync == 1 && clockStatus == 3;
    if (driven != transportDriven || locked != transportLocked || sync != transportSync)
    {
        transportDriven = driven;
        transportLocked = locked;
        transportSync = sync;
        bpmKnob.setEnabled (!(locked || (sync == 2 && hostState == 2)));
        for (auto* button : {static_cast<juce::Button*> (&playButton), static_cast<juce::Button*> (&stopButton)})
        {
            button->setEnabled (!driven);
            button->setAlpha (driven ? 0.45f : 1.0f);
        }
        clockOffsetKnob.setEnabled (sync == 1);
    }

    // 25. The clock port matters only while the clock drives.
    if (sync != shownSync)
    {
        shownSync = sync;
        clockPortBox.setEnabled (sync == 1);
    }
}

//==============================================================================
bool VelmoraEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool shift = mods.isShiftDown(), ctrl = mods.isCtrlDown(), alt = mods.isAltDown();
    const bool plain = !shift && !ctrl && !alt && !mods.isCommandDown();
    const auto code = key.getKeyCode();
    const auto letter = juce::CharacterFunctions::toUpperCase (key.getTextCharacter() != 0
                                                                   ? key.getTextCharacter()
                                                                   : (juce::juce_wchar) code);
    const bool ctrlOnly = ctrl && !shift && !alt;

    if (code == juce::KeyPress::spaceKey && plain && playButton.isEnabled())
    {
        if (auto* play = processor.parameters.getParameter ("play"))
            setParameterNotifying (play, play->convertFrom0to1 (play->getValue()) > 0.5f ? 0.0f : 1.0f);
        return true;
    }

    const int selected = streamLane.primarySelection;
    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) && !shift && !ctrl && !alt
        && selected >= 0)
    {
        std::vector<int> doomed = streamLane.multiSelection;
        doomed.push_back (selected);
        std::sort (doomed.begin(), doomed.end());
        doomed.erase (std::unique (doomed.begin(), doomed.end()), doomed.end());
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
            if (*it < processor.editorStream.count && streamLane.onDelete)
                streamLane.onDelete (*it);
        return true;
    }

    if (ctrlOnly && letter == 'A' && selected >= 0)
    {
        streamLane.clearMultiSelection();
        if (streamLane.hasStream())
            for (int i = 0; i < processor.editorStream.count; ++i)
                if (i != selected)
                    streamLane.multiSelection.push_back (i);
        streamLane.repaint();
        refreshChordReadout();
        return true;
    }

    if (ctrlOnly && letter == 'Z')
    {
        processor.undo();
        return true;
    }
    if ((ctrlOnly && (letter == 'R' || letter == 'Y')) || (ctrl && shift && !alt && letter == 'Z'))
    {
        processor.redo();
        return true;
    }
    return false;
}
