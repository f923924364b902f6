/*
 * Gives the framework's JACK backend its client name: the running application's name, or a fixed
 * fallback name when no application object exists.
 */
#include "platform/JackClientName.h"

#include <juce_events/juce_events.h>

namespace velmora::platform
{
const char* jackClientName()
{
    static const juce::String name = [] {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            return app->getApplicationName();
        return juce::String ("Velmora");
    }();
    return name.toRawUTF8();
}
} // namespace velmora::platform
