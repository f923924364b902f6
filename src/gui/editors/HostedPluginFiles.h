#pragma once

#include <juce_core/juce_core.h>

namespace velmora::hosted
{
// The file name of a path without its folder and extension ("Zebra" for .../Zebra.vst3).
juce::String fileStem (const juce::String& path);

// Case-insensitive order of the two paths' stems; true when a sorts before b.
bool compareByFileStem (const juce::String& a, const juce::String& b);

// True for this product's own plug-ins: their file name begins with the product word.
bool isOwnProductFile (const juce::String& path);

// The .vst3 bundle folder that holds the chosen file (the file itself when it is one), or the
// chosen file unchanged when no folder above it, up to the root, is a bundle.
juce::File bundleFolderOf (const juce::File& chosen);

// Every .vst3 file or bundle under the locations. A bundle is not entered; symbolic links are
// followed, but each real folder is walked once and no deeper than maxDepth folders below its
// location, so links back to an ancestor end.
juce::StringArray findVst3Files (const juce::StringArray& locations, int maxDepth = 8);
} // namespace velmora::hosted
