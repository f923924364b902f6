#include "app/StandaloneApp.h"

// The framework's standalone entry point asks for the application object here.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new velmora::StandaloneApp();
}
