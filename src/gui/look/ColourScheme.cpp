/*
 * Keeps the colour scheme choice in a small text file in the per-user data folder and tells open
 * editors when it changes. loadScheme reads the file back as a clamped index. saveScheme clamps
 * the index, writes it through a temporary file, applies it and then fires the shared Hub
 * synchronously. getHub returns the Hub that some caller still holds, or makes a new one, under a
 * spin lock.
 */
#include "gui/look/ColourScheme.h"

#include "gui/look/Palette.h"
#include "platform/ScopedSpinLock.h"
#include "platform/UserDataFolder.h"
#include "processor/ParseLeadingInt.h"

namespace velmora::scheme
{
namespace
{
// More than any index needs; a longer file is not a scheme file.
constexpr int kMaxSchemeFileBytes = 32;
} // namespace

HubHolder& HubHolder::instance()
{
    static HubHolder holder;
    return holder;
}

std::shared_ptr<Hub> getHub()
{
    auto& holder = HubHolder::instance();
    // The lock covers both the weak_ptr check and the store, so two threads calling at once get
    // the same Hub instead of each making one.
    const ScopedSpinLock lock (holder.lock);
    if (auto live = holder.hub.lock())
        return live;
    auto fresh = std::make_shared<Hub>();
    holder.hub = fresh;
    return fresh;
}

juce::File schemeFilePath()
{
    const auto folder = platform::userDataFolder();
    if (folder == juce::File())
        return {};
    return folder.getChildFile ("colour-scheme.txt");
}

int loadScheme()
{
    return loadScheme (schemeFilePath());
}

int loadScheme (const juce::File& file)
{
    if (file == juce::File() || !file.existsAsFile())
        return 0;
    juce::FileInputStream in (file);
    if (!in.openedOk())
        return 0;
    char text[kMaxSchemeFileBytes] = {};
    // At most 32 bytes are read; a negative count from read becomes an empty string.
    const int length = std::max (0, in.read (text, kMaxSchemeFileBytes));
    // Out-of-range numbers are pulled into range: a file holding "-3" gives 0, and one above the
    // last scheme gives kSchemeCount - 1.
    return juce::jlimit (0, kSchemeCount - 1, parseLeadingInt (juce::String::fromUTF8 (text, length)));
}

void saveScheme (int index)
{
    saveScheme (index, schemeFilePath());
}

void saveScheme (int index, const juce::File& file)
{
    index = juce::jlimit (0, kSchemeCount - 1, index);

    if (file != juce::File() && file.getParentDirectory().createDirectory().wasOk())
    {
        // Written beside the target and moved over it, so a reader never sees half a file; the
        // temporary file removes itself when anything fails.
        juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
        bool written = false;
        {
            // The stream lives in its own scope so it is closed before the temporary file is moved
            // over the target.
            juce::FileOutputStream out (temp.getFile(), 16384);
            if (out.openedOk())
            {
                out.setNewLineString ("\r\n");
                written = out.writeText (juce::String (index), false, false, nullptr);
                out.flush();
                // A flush that fails leaves written false, so the target keeps its old contents.
                written = written && out.getStatus().wasOk();
            }
        }
        if (written)
            temp.overwriteTargetFileWithTemporary();
    }

    // Runs whether or not the file was written, and before the message, so listeners run after
    // applyScheme has taken the new index.
    applyScheme (index);

    const auto hub = getHub();
    hub->sendSynchronousChangeMessage();
}

juce::PopupMenu addSchemeMenuItems()
{
    juce::PopupMenu menu;
    for (int i = 0; i < kSchemeCount; ++i)
        menu.addItem (kSchemeMenuFirstId + i, SchemeNames[(size_t) i], true, i == currentIndex);
    return menu;
}
} // namespace velmora::scheme
