/*
 * Saves and restores the hosted instruments as value-tree sections, one for the main slot and one
 * holding a child per string slot. captureState copies each slot's instance, description and saved
 * section under the ownership lock, then reads plug-in state outside the lock. placeState swaps
 * the sections into a state tree. Restoring runs on the message thread: it records the incoming
 * section as the slot's saved state, then recreates the instrument from its description or else
 * from its file. A slot whose instrument cannot be loaded keeps its section, so the next save
 * writes it back unchanged.
 */
#include "processor/HostedInstruments.h"

namespace velmora
{
namespace
{
const juce::Identifier mainSectionType ("HOSTED");
const juce::Identifier stringsSectionType ("HOSTED6");
const juce::Identifier descProperty ("desc");
const juce::Identifier fileProperty ("file");
const juce::Identifier stateProperty ("state");

// Velmora MIDI's own codes (cmake/VelmoraDeliverables.cmake). Hosting it inside itself would
// feed its notes back into itself.
constexpr juce::uint32 ownManufacturerCode = 0x426e776b; // 'Bnwk'
constexpr juce::uint32 ownPluginCode = 0x566d4d31;       // 'VmM1'

// The identifier the framework's VST3 hosting gives a plug-in: a hash of the four words of its
// component's class id, which the framework's plug-in wrapper builds from the two codes.
int ownVst3UniqueId()
{
    // Each word is folded in with a multiply-by-31 step that wraps in unsigned 32-bit arithmetic,
    // and the result is reinterpreted as the signed id a description carries.
    const juce::uint32 words[] = {0xabcdef01, 0x9182faeb, ownManufacturerCode, ownPluginCode};
    juce::uint32 hash = 0;
    for (auto word : words)
        hash = hash * 31 + word;
    return static_cast<int> (hash);
}

bool isOwnModule (const juce::String& fileOrIdentifier)
{
    // A relative path or a bare identifier cannot be compared with the running binary, so it is
    // not treated as this module.
    if (!juce::File::isAbsolutePath (fileOrIdentifier))
        return false;
    const juce::File bundle (fileOrIdentifier);
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    return self == bundle || self.isAChildOf (bundle);
}

HostedSlotState textsOf (const juce::ValueTree& section)
{
    return {section.getProperty (descProperty).toString(), section.getProperty (fileProperty).toString(),
            section.getProperty (stateProperty).toString()};
}

juce::ValueTree sectionFor (juce::AudioPluginInstance& instance, const juce::PluginDescription& description,
                            const juce::String& type)
{
    juce::ValueTree section (type);
    juce::String desc;
    if (const auto xml = description.createXml())
        desc = xml->toString();
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    section.setProperty (descProperty, desc, nullptr);
    section.setProperty (fileProperty, description.fileOrIdentifier, nullptr);
    section.setProperty (stateProperty, state.toBase64Encoding(), nullptr);
    return section;
}

// The framework's Base64 decoder reads a 6-bit value from each character in this range.
bool isPayloadCharacter (juce::juce_wchar c)
{
    return c >= 43 && c < 43 + 80;
}
} // namespace

bool HostedInstruments::canHost (const juce::PluginDescription& description)
{
    // Effects and MIDI plug-ins are refused; the two later checks keep this plug-in from loading
    // itself, once by VST3 id and once by file location.
    if (!description.isInstrument)
        return false;
    if (description.pluginFormatName == "VST3" && description.uniqueId == ownVst3UniqueId())
        return false;
    return !isOwnModule (description.fileOrIdentifier);
}

std::optional<juce::MemoryBlock> HostedInstruments::decodeState (const juce::String& text)
{
    // The text must start with a decimal byte count before the first dot; no dot (-1) or a dot at
    // position 0 is refused.
    const int dot = text.indexOfChar ('.');
    if (dot <= 0)
        return std::nullopt;
    const auto prefix = text.substring (0, dot);
    // Digits only: the framework would read a sign or junk into a size and allocate it.
    if (prefix.length() > 15 || !prefix.containsOnly ("0123456789"))
        return std::nullopt;

    juce::int64 payloadCharacters = 0;
    for (auto p = text.getCharPointer() + dot + 1; !p.isEmpty(); ++p)
        payloadCharacters += isPayloadCharacter (*p) ? 1 : 0;
    // The claimed size may not exceed what the payload can hold at 6 bits per character: 4 payload
    // characters carry 24 bits, so a count of 3 passes and a count of 4 is refused.
    if (prefix.getLargeIntValue() > payloadCharacters * 6 / 8)
        return std::nullopt;

    juce::MemoryBlock bytes;
    if (!bytes.fromBase64Encoding (text))
        return std::nullopt;
    return bytes;
}

HostedInstruments::Sections HostedInstruments::captureState() const
{
    // References taken under the lock keep every instance alive while its state is read, even if
    // the message thread removes or replaces it meanwhile.
    struct Held
    {
        std::shared_ptr<juce::AudioPluginInstance> instance;
        juce::PluginDescription description;
        juce::ValueTree savedState;
    };
    std::array<Held, numStrings + 1> held;
    {
        const std::lock_guard<std::mutex> owned (ownership);
        // Only copies are made under the lock; getStateInformation runs after it is released.
        for (int i = mainSlot; i < numStrings; ++i)
        {
            const auto& source = slotFor (i);
            held[static_cast<size_t> (i + 1)] = {source.instance, source.description, source.savedState};
        }
    }

    const auto sectionOf = [&held] (int slot, const juce::String& type) -> juce::ValueTree
    {
        const auto& copy = held[static_cast<size_t> (slot + 1)];
        // A loaded instrument is saved with its current state, a slot whose instrument failed to
        // load passes on the section it was restored from, and an empty slot gives an invalid tree
        // that is left out.
        if (copy.instance != nullptr)
            return sectionFor (*copy.instance, copy.description, type);
        if (copy.savedState.isValid())
            return copy.savedState.createCopy();
        return {};
    };

    Sections sections;
    sections.main = sectionOf (mainSlot, mainSectionType.toString());
    juce::ValueTree strings (stringsSectionType);
    for (int i = 0; i < numStrings; ++i)
        if (auto section = sectionOf (i, "S" + juce::String (i)); section.isValid())
            strings.appendChild (section, nullptr);
    if (strings.getNumChildren() > 0)
        sections.strings = strings;
    return sections;
}

void HostedInstruments::placeState (juce::ValueTree& stateTree, const Sections& sections)
{
    // Any earlier section of either type is removed first, so the tree keeps no stale instrument
    // when the new capture has none.
    stateTree.removeChild (stateTree.getChildWithName (mainSectionType), nullptr);
    if (sections.main.isValid())
        stateTree.appendChild (sections.main, nullptr);
    stateTree.removeChild (stateTree.getChildWithName (stringsSectionType), nullptr);
    if (sections.strings.isValid())
        stateTree.appendChild (sections.strings, nullptr);
}

template <typename Fn> void HostedInstruments::onMessageThread (Fn&& fn)
{
    // Only a weak reference travels with the call, so once the object's token is gone the queued
    // function is dropped instead of running on a destroyed this.
    std::weak_ptr<int> alive = aliveToken;
    juce::MessageManager::callAsync (
        [alive, fn = std::forward<Fn> (fn)]
        {
            if (const auto token = alive.lock())
                fn();
        });
}

namespace
{
bool isMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->isThisTheMessageThread();
}
} // namespace

void HostedInstruments::restoreMain (const juce::ValueTree& section)
{
    if (!isMessageThread())
    {
        // The section is captured by value and the call repeats itself on the message thread.
        onMessageThread ([this, section] { restoreMain (section); });
        return;
    }
    if (!section.isValid())
    {
        remove (mainSlot);
        return;
    }
    {
        const std::lock_guard<std::mutex> owned (ownership);
        // Stored before loading so that a failed load still leaves the section to be saved again.
        mainSlotData.savedState = section.createCopy();
    }
    restoreSlot (textsOf (section), mainSlot);
}

void HostedInstruments::restoreStrings (const juce::ValueTree& section)
{
    if (!isMessageThread())
    {
        onMessageThread ([this, section] { restoreStrings (section); });
        return;
    }
    // Each string slot is matched by child name; a slot with no child is emptied, and so is every
    // slot when the section is invalid.
    for (int i = 0; i < numStrings; ++i)
    {
        const auto child = section.getChildWithName ("S" + juce::String (i));
        if (!child.isValid())
        {
            remove (i);
            continue;
        }
        {
            const std::lock_guard<std::mutex> owned (ownership);
            strings[static_cast<size_t> (i)].savedState = child.createCopy();
        }
        restoreSlot (textsOf (child), i);
    }
}

void HostedInstruments::restoreSlot (const HostedSlotState& texts, int slot)
{
    juce::PluginDescription description;
    if (const auto xml = juce::parseXML (texts.desc))
        description.loadFromXml (*xml);

    juce::VST3PluginFormat format;
    juce::String error;
    // What the editor refuses is refused here too, both as the section describes it and as the
    // plug-in that was actually loaded describes itself.
    const auto create = [&] (const juce::PluginDescription& wanted) -> std::unique_ptr<juce::AudioPluginInstance>
    {
        // Checked before creation against the stored description and after it against what the
        // created plug-in reports, since the two can differ.
        if (!canHost (wanted))
            return nullptr;
        auto created = format.createInstanceFromDescription (wanted, sampleRate.load(), blockSize.load(), error);
        if (created != nullptr && !canHost (created->getPluginDescription()))
            created.reset();
        return created;
    };

    std::unique_ptr<juce::AudioPluginInstance> instance;
    if (description.fileOrIdentifier.isNotEmpty())
        instance = create (description);

    // A description that no longer fits (the plug-in was updated) is found again in its file.
    if (instance == nullptr && texts.file.isNotEmpty())
    {
        juce::OwnedArray<juce::PluginDescription> types;
        // Only the first instrument type in the file is tried; if it is refused or fails to load,
        // no other type is.
        format.findAllTypesForFile (types, texts.file);
        for (auto* type : types)
        {
            if (type->isInstrument)
            {
                description = *type;
                instance = create (description);
                break;
            }
        }
    }

    auto& target = slotFor (slot);
    if (instance == nullptr)
    {
        juce::ValueTree remembered;
        {
            const std::lock_guard<std::mutex> owned (ownership);
            // The saved section is read before remove and written back after it, so whatever
            // remove does, the slot stays empty but still holds the section for the next save.
            remembered = target.savedState;
        }
        remove (slot);
        {
            const std::lock_guard<std::mutex> owned (ownership);
            target.savedState = remembered;
        }
        notifyChanged();
        return;
    }

    if (texts.state.isNotEmpty())
        if (const auto bytes = decodeState (texts.state))
            instance->setStateInformation (bytes->getData(), static_cast<int> (bytes->getSize()));
    install (instance, description, slot);
}
} // namespace velmora
