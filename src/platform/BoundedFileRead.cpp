#include "platform/BoundedFileRead.h"

#include <filesystem>
#include <limits>

namespace velmora::platform
{
bool isRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return false;
    std::error_code error;
    return std::filesystem::is_regular_file (std::filesystem::path (file.getFullPathName().toStdString()), error);
}

std::optional<juce::MemoryBlock> readRegularFile (const juce::File& file, std::size_t maxBytes)
{
    if (!isRegularFile (file) || maxBytes >= (std::size_t)std::numeric_limits<ssize_t>::max())
        return std::nullopt;
    juce::FileInputStream in (file);
    if (!in.openedOk())
        return std::nullopt;
    juce::MemoryBlock data;
    // One byte past the limit tells a file that is too large from one that just fits.
    in.readIntoMemoryBlock (data, static_cast<ssize_t> (maxBytes + 1));
    if (data.getSize() > maxBytes)
        return std::nullopt;
    return data;
}
} // namespace velmora::platform
