/*
 * Keeps MIDI learn bindings in two tables: paramToCc, used on the message thread, and its inverse
 * ccToParam, rebuilt from it and read atomically by receive. Controller messages arrive through
 * handleBlockMidi on the audio thread or through Tap callbacks from the map's own inputs. receive
 * either records the caught controller while learning or stores a normalised value and raises a
 * pending flag. The timer's tick then keeps the map's own inputs up to date, commits a learned
 * binding and applies pending values. Learned and cleared bindings are saved by reading the
 * settings file, editing its XML and writing it back.
 */
#include "parameters/MidiCcMap.h"

#include "platform/ScopedSpinLock.h"
#include "platform/UserDataFolder.h"

#include <algorithm>

namespace quorin
{
namespace
{
// The file is a root element holding cc elements (parameter id and controller number n) and tap
// elements (a device name).
const juce::Identifier kRootTag{"QuorinMidiMap"};
const juce::Identifier kCcTag{"cc"};
const juce::Identifier kTapTag{"tap"};
const juce::Identifier kParamAttribute{"param"};
const juce::Identifier kNumberAttribute{"n"};
const juce::Identifier kDeviceAttribute{"device"};

// A map file is a few kilobytes; a longer one is broken, and a link to an endless device is never
// read to its end.
constexpr juce::int64 kMaxFileBytes = 1024 * 1024;

// The file's document, or null when it is missing, unreadable, longer than kMaxFileBytes or not
// XML.
std::unique_ptr<juce::XmlElement> readMapDocument (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (!stream.openedOk())
        return nullptr;
    juce::MemoryBlock bytes;
    // One byte past the limit tells a file that is too long from one that just fits.
    if (stream.readIntoMemoryBlock (bytes, static_cast<ssize_t> (kMaxFileBytes + 1)) > kMaxFileBytes)
        return nullptr;
    return juce::parseXML (juce::String::createStringFromData (bytes.getData(), static_cast<int> (bytes.getSize())));
}
} // namespace

MidiCcMap::Tap::Tap (MidiCcMap* o, int tapId, const juce::String& name) : owner (o), id (tapId), deviceName (name)
{
}

// The input goes first: once it is closed no message can arrive for a tap half destroyed.
MidiCcMap::Tap::~Tap()
{
    input.reset();
}

void MidiCcMap::Tap::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // A tap with no owner, or a message shorter than a controller message, is ignored.
    if (owner == nullptr || message.getRawDataSize() < 3)
        return;
    const auto* data = message.getRawData();
    // Status nibble 0xB0 is a control change on any channel; data[1] is the controller number and
    // data[2] its value.
    if ((data[0] & 0xF0) != 0xB0)
        return;
    owner->receive (data[1], data[2], id);
}

MidiCcMap::CallbackTimer::~CallbackTimer()
{
    stopTimer();
}

void MidiCcMap::CallbackTimer::timerCallback()
{
    if (callback)
        callback();
}

MidiCcMap::MidiCcMap (std::unique_ptr<MidiInputDevices> inputDevices) : devices (std::move (inputDevices))
{
    // Every controller and every parameter starts unbound (-1) with no pending value, so receive
    // applies nothing until load or learning binds one.
    for (auto& c : ccToParam)
        c.store (-1, std::memory_order_relaxed);
    paramToCc.fill (-1);
    for (auto& v : pendingValue)
        v.store (0.0f, std::memory_order_relaxed);
    for (auto& f : pendingFlag)
        f.store (false, std::memory_order_relaxed);
}

MidiCcMap::~MidiCcMap()
{
    // The timer stops before the taps close, so no tick refreshes or reads taps while they are
    // torn down.
    timer.stopTimer();
    taps.clear();
}

juce::File MidiCcMap::defaultSettingsFile()
{
    const auto folder = velmora::platform::userDataFolder();
    // An empty folder gives an empty file, which load and saveChange treat as having no file.
    return folder == juce::File() ? juce::File() : folder.getChildFile (kSettingsFileName);
}

void MidiCcMap::start()
{
    // The callback captures this; stop and the destructor halt the timer.
    timer.callback = [this] { tick(); };
    timer.startTimer (kTimerIntervalMs);
}

void MidiCcMap::stop()
{
    timer.stopTimer();
    taps.clear();
    // Without a processor, tick and saveChange return at once and parameterCount is zero.
    processor = nullptr;
}

int MidiCcMap::parameterCount() const
{
    // Capped at kMaxParameters because the per-parameter arrays hold that many; a parameter past
    // the cap can never be bound.
    return processor == nullptr ? 0 : std::min (processor->getParameters().size(), kMaxParameters);
}

juce::String MidiCcMap::parameterId (int index) const
{
    if (processor == nullptr || index < 0 || index >= processor->getParameters().size())
        return {};
    // A parameter without an id gives an empty string, which the file code skips.
    if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor->getParameters()[index]))
        return p->paramID;
    return {};
}

int MidiCcMap::indexOfParameter (const juce::String& id) const
{
    // A linear search that returns the first match; with no processor or an unknown id it returns
    // -1, and every caller rejects that.
    if (processor == nullptr)
        return -1;
    const auto& params = processor->getParameters();
    for (int i = 0; i < params.size(); ++i)
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]); p != nullptr && p->paramID == id)
            return i;
    return -1;
}

// Clears and then refills the inverse table. When two parameters share a controller, the higher
// index is stored last and wins: paramToCc[3] = 7 and paramToCc[9] = 7 leave ccToParam[7] = 9.
void MidiCcMap::rebuildCcTable()
{
    for (auto& c : ccToParam)
        c.store (-1, std::memory_order_relaxed);
    const int count = parameterCount();
    for (int j = 0; j < count; ++j)
        if (const int c = paramToCc[static_cast<std::size_t> (j)]; c >= 0 && c < kControllers)
            ccToParam[static_cast<std::size_t> (c)].store (j, std::memory_order_relaxed);
}

void MidiCcMap::load()
{
    // Starting from no bindings and no devices means a missing or unreadable file leaves the map
    // empty.
    paramToCc.fill (-1);
    deviceNames.clear();
    if (settingsFile != juce::File())
    {
        if (auto root = readMapDocument (settingsFile))
        {
            for (auto* child : root->getChildIterator())
            {
                if (child->hasTagName (kTapTag.toString()))
                {
                    const auto name = child->getStringAttribute (kDeviceAttribute);
                    if (name.isNotEmpty())
                        deviceNames.addIfNotAlreadyThere (name);
                }
                else if (child->hasTagName (kCcTag.toString()))
                {
                    const int index = indexOfParameter (child->getStringAttribute (kParamAttribute));
                    const int number = child->getIntAttribute (kNumberAttribute, -1);
                    // A cc element with an unknown id, or with a number that is missing (the -1
                    // default) or out of range, is dropped; a later element for the same parameter
                    // overwrites an earlier one.
                    if (index >= 0 && index < kMaxParameters && number >= 0 && number < kControllers)
                        paramToCc[static_cast<std::size_t> (index)] = number;
                }
            }
        }
    }
    rebuildCcTable();
}

void MidiCcMap::armLearn (const juce::String& parameterId)
{
    const int index = indexOfParameter (parameterId);
    if (index < 0 || index >= kMaxParameters)
        return;
    // Clearing learnedCc before arming drops a controller caught earlier, so only one received
    // after this call is committed.
    learnedCc.store (-1, std::memory_order_relaxed);
    learnTarget.store (index, std::memory_order_relaxed);
    if (opensOwnInputs)
    {
        // While learning, refreshTaps opens every device that is not excluded, not just the
        // remembered ones, so a controller on any device can be learnt.
        learning = true;
        refreshTaps();
    }
    if (onChange)
        onChange();
}

void MidiCcMap::clearMapping (int parameterIndex)
{
    if (parameterIndex < 0 || parameterIndex >= kMaxParameters)
        return;
    paramToCc[static_cast<std::size_t> (parameterIndex)] = -1;
    // Learning for this parameter is disarmed along with its binding.
    if (learnTarget.load (std::memory_order_relaxed) == parameterIndex)
        learnTarget.store (-1, std::memory_order_relaxed);
    rebuildCcTable();
    const auto id = parameterId (parameterIndex);
    // Removes every cc element for this id, walking back from the end so that removals do not
    // shift the indices still to visit; an empty id leaves the file as it is.
    saveChange (
        [&id] (juce::XmlElement& root)
        {
            if (id.isEmpty())
                return;
            for (int i = root.getNumChildElements(); --i >= 0;)
                if (auto* child = root.getChildElement (i);
                    child->hasTagName (kCcTag.toString()) && child->getStringAttribute (kParamAttribute) == id)
                    root.removeChildElement (child, true);
        });
}

void MidiCcMap::clearAllMappings()
{
    paramToCc.fill (-1);
    learnTarget.store (-1, std::memory_order_relaxed);
    deviceNames.clear();
    rebuildCcTable();
    // The file is emptied too, remembered devices included. With its own inputs, the map then
    // closes the taps that are no longer wanted.
    saveChange ([] (juce::XmlElement& root) { root.deleteAllChildElements(); });
    if (opensOwnInputs)
        refreshTaps();
}

juce::String MidiCcMap::getExcludedDevice() const
{
    // excludedDevice is guarded by the spin lock, so it is copied out while the lock is held.
    const velmora::ScopedSpinLock lock (excludedLock);
    return excludedDevice;
}

void MidiCcMap::excludeDevice (const juce::String& deviceIdentifier)
{
    {
        const velmora::ScopedSpinLock lock (excludedLock);
        excludedDevice = deviceIdentifier;
    }
    // An open tap on the excluded device closes at once; walking backwards keeps the indices valid
    // as taps are removed.
    for (int i = taps.size(); --i >= 0;)
        if (taps[i]->input != nullptr && taps[i]->input->getIdentifier() == deviceIdentifier)
            taps.remove (i);
}

void MidiCcMap::setInputDevices (std::unique_ptr<MidiInputDevices> newDevices)
{
    // Taps close before the devices they were opened through are replaced.
    taps.clear();
    devices = std::move (newDevices);
    refreshTaps();
}

void MidiCcMap::refreshTaps()
{
    // A standalone program gets its controllers through the processor's own MIDI input.
    if (!opensOwnInputs)
        return;
    const auto available = devices->getAvailableDevices();
    const auto excluded = getExcludedDevice();
    // A device is wanted unless it is the excluded one. While learning, every other device is
    // wanted; otherwise only devices whose name is remembered.
    const auto isWanted = [&] (const juce::MidiDeviceInfo& device) {
        return (excluded.isEmpty() || device.identifier != excluded) &&
               (learning || deviceNames.contains (device.name));
    };

    // First pass: close each tap whose device is gone or no longer wanted.
    for (int i = taps.size(); --i >= 0;)
    {
        const auto identifier = taps[i]->input != nullptr ? taps[i]->input->getIdentifier() : juce::String();
        const bool keep =
            std::any_of (available.begin(), available.end(),
                         [&] (const juce::MidiDeviceInfo& d) { return d.identifier == identifier && isWanted (d); });
        if (!keep)
            taps.remove (i);
    }

    // Second pass: open each wanted device not yet tapped. A device that fails to open is dropped
    // and tried again on a later refresh.
    for (const auto& device : available)
    {
        if (!isWanted (device))
            continue;
        const bool open = std::any_of (
            taps.begin(), taps.end(),
            [&] (const Tap* t) { return t->input != nullptr && t->input->getIdentifier() == device.identifier; });
        if (open)
            continue;
        // Ids grow with every attempt to open, so a learnedTap left by a closed tap does not match
        // a newer one.
        auto tap = std::make_unique<Tap> (this, ++nextTapId, device.name);
        tap->input = devices->open (device.identifier, *tap);
        if (tap->input != nullptr)
            taps.add (tap.release());
    }
}

void MidiCcMap::receive (int controller, int value, int tapId)
{
    // While a parameter is armed, every controller message counts as the learnt one and no value
    // is applied; the last one before the tick wins. The release store publishes learnedTap along
    // with it to commitLearned's exchange.
    if (learnTarget.load (std::memory_order_relaxed) >= 0)
    {
        learnedTap.store (tapId, std::memory_order_relaxed);
        learnedCc.store (controller, std::memory_order_release);
        return;
    }
    if (controller < 0 || controller >= kControllers)
        return;
    const int j = ccToParam[static_cast<std::size_t> (controller)].load (std::memory_order_relaxed);
    if (j < 0 || j >= kMaxParameters)
        return;
    // The value goes before its flag: the timer takes the flag first, then reads the value.
    pendingValue[static_cast<std::size_t> (j)].store (static_cast<float> (value) * (1.0f / 127.0f),
                                                      std::memory_order_relaxed);
    pendingFlag[static_cast<std::size_t> (j)].store (true, std::memory_order_release);
}

void MidiCcMap::handleBlockMidi (const juce::MidiBuffer& midi)
{
    for (const auto event : midi)
    {
        if (event.numBytes != 3 || (event.data[0] & 0xF0) != 0xB0)
            continue;
        // Tap id -1 marks block MIDI, so learning from it records no device; masking with 0x7F
        // keeps both data bytes in 0..127.
        receive (event.data[1] & 0x7F, event.data[2] & 0x7F, -1);
    }
}

void MidiCcMap::tick()
{
    if (processor == nullptr)
        return;
    if (opensOwnInputs)
    {
        // A change in armed state refreshes the taps at once; otherwise they refresh every
        // kRefreshTicks ticks, which picks up devices that were plugged in or removed.
        const bool wanted = learnTarget.load (std::memory_order_relaxed) >= 0;
        if (wanted != learning)
        {
            learning = wanted;
            ticksSinceRefresh = 0;
            refreshTaps();
        }
        else if (++ticksSinceRefresh >= kRefreshTicks)
        {
            ticksSinceRefresh = 0;
            refreshTaps();
        }
    }
    commitLearned();
    applyPending();
}

void MidiCcMap::commitLearned()
{
    // The exchange takes the caught controller and resets it in one step, so each catch is
    // committed at most once; catches with no armed target are dropped.
    const int c = learnedCc.exchange (-1, std::memory_order_acq_rel);
    const int target = learnTarget.load (std::memory_order_relaxed);
    if (c < 0 || c >= kControllers || target < 0 || target >= kMaxParameters)
        return;

    // A controller already bound elsewhere is taken from that parameter, and the target's old
    // controller is overwritten, so each controller drives one parameter. For example, cc 7 on
    // parameter 3, learnt for 9, leaves paramToCc[3] = -1 and paramToCc[9] = 7.
    if (const int previous = ccToParam[static_cast<std::size_t> (c)].load (std::memory_order_relaxed);
        previous >= 0 && previous < kMaxParameters)
        paramToCc[static_cast<std::size_t> (previous)] = -1;
    paramToCc[static_cast<std::size_t> (target)] = c;
    learnTarget.store (-1, std::memory_order_relaxed);

    juce::String device;
    // Only taps record a device. Its name is remembered and saved, so later refreshes open that
    // device without learning.
    if (const int tapId = learnedTap.load (std::memory_order_relaxed); tapId >= 0)
        for (auto* tap : taps)
            if (tap->id == tapId && tap->deviceName.isNotEmpty())
            {
                device = tap->deviceName;
                deviceNames.addIfNotAlreadyThere (device);
            }

    rebuildCcTable();
    saveBinding (target, c, device);
    if (onChange)
        onChange();
}

void MidiCcMap::applyPending()
{
    const auto& params = processor->getParameters();
    const int count = parameterCount();
    for (int j = 0; j < count; ++j)
    {
        auto& flag = pendingFlag[static_cast<std::size_t> (j)];
        // The relaxed load skips unset flags cheaply. The acquire exchange then claims the flag
        // and makes visible the value stored before it; a value arriving afterwards raises the
        // flag again for the next tick.
        if (!flag.load (std::memory_order_relaxed) || !flag.exchange (false, std::memory_order_acquire))
            continue;
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (params[j]);
        if (parameter == nullptr)
            continue;
        const float v =
            std::clamp (pendingValue[static_cast<std::size_t> (j)].load (std::memory_order_relaxed), 0.0f, 1.0f);
        parameter->setValueNotifyingHost (v);
    }
}

void MidiCcMap::saveBinding (int parameterIndex, int controller, const juce::String& learnedDevice)
{
    const auto id = parameterId (parameterIndex);
    saveChange (
        [&] (juce::XmlElement& root)
        {
            // Whatever the file held for this parameter or this controller, from any instance, is
            // replaced by the new binding.
            for (int i = root.getNumChildElements(); --i >= 0;)
            {
                auto* child = root.getChildElement (i);
                if (child->hasTagName (kCcTag.toString()) &&
                    (child->getStringAttribute (kParamAttribute) == id ||
                     child->getIntAttribute (kNumberAttribute, -1) == controller))
                    root.removeChildElement (child, true);
            }
            if (id.isNotEmpty())
            {
                // Bindings stay in parameter order, ahead of the devices.
                int insertAt = -1;
                int afterLastCc = 0;
                for (int i = 0; i < root.getNumChildElements(); ++i)
                {
                    auto* child = root.getChildElement (i);
                    if (!child->hasTagName (kCcTag.toString()))
                        continue;
                    afterLastCc = i + 1;
                    if (insertAt < 0 && indexOfParameter (child->getStringAttribute (kParamAttribute)) > parameterIndex)
                        insertAt = i;
                }
                auto* binding = new juce::XmlElement (kCcTag);
                binding->setAttribute (kParamAttribute, id);
                binding->setAttribute (kNumberAttribute, controller);
                root.insertChildElement (binding, insertAt >= 0 ? insertAt : afterLastCc);
            }
            // A device is appended only when no child already names it.
            if (learnedDevice.isNotEmpty() &&
                root.getChildByAttribute (kDeviceAttribute.toString(), learnedDevice) == nullptr)
                root.createNewChildElement (kTapTag)->setAttribute (kDeviceAttribute, learnedDevice);
        });
}

void MidiCcMap::saveChange (const std::function<void (juce::XmlElement&)>& edit)
{
    // Nothing is written without a processor, which is needed to resolve ids, or without a file.
    if (processor == nullptr || settingsFile == juce::File())
        return;
    // A file that cannot be read as a map is replaced by this map's own bindings.
    auto root = readMapDocument (settingsFile);
    if (root == nullptr)
        root = bindingsDocument();
    // Setting the root tag makes a document read under any other tag into a map file.
    root->setTagName (kRootTag);
    edit (*root);
    // When the folder cannot be made, the file is left untouched.
    if (!settingsFile.getParentDirectory().createDirectory())
        return;
    // The document is written to a temporary sibling and moved over the target only when the write
    // succeeds, so a failed write leaves the old file in place.
    juce::TemporaryFile temporary (settingsFile);
    if (root->writeTo (temporary.getFile()))
        temporary.overwriteTargetFileWithTemporary();
}
std::unique_ptr<juce::XmlElement> MidiCcMap::bindingsDocument() const
{
    // Built from memory alone: cc elements in parameter order for bound parameters that have ids,
    // then one tap element per remembered device.
    auto root = std::make_unique<juce::XmlElement> (kRootTag);
    const int count = parameterCount();
    for (int j = 0; j < count; ++j)
    {
        const int c = paramToCc[static_cast<std::size_t> (j)];
        const auto id = parameterId (j);
        if (c < 0 || c >= kControllers || id.isEmpty())
            continue;
        auto* binding = root->createNewChildElement (kCcTag);
        binding->setAttribute (kParamAttribute, id);
        binding->setAttribute (kNumberAttribute, c);
    }
    for (const auto& name : deviceNames)
        root->createNewChildElement (kTapTag)->setAttribute (kDeviceAttribute, name);
    return root;
}
} // namespace quorin
