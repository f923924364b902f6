# Mends that the project carries for the framework (JUCE 7.0.5 as Debian ships it), each a patch in
# cmake/patches applied at configure time to a copy of its module in the build tree. The targets
# compile the copy; the framework's own files stay as they are.

include(${CMAKE_CURRENT_LIST_DIR}/VelmoraPatchJuceModule.cmake)

# The VST3 wrapper trusts sizes read from a stored state (see the patch's own text).
velmora_patch_juce_module(juce_audio_plugin_client VST3/juce_VST3_Wrapper.cpp
    "${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3_Wrapper_state.patch")
# The message loop calls a callback that an earlier one in the same batch unregistered.
velmora_patch_juce_module(juce_events native/juce_linux_Messaging.cpp
    "${CMAKE_CURRENT_LIST_DIR}/patches/juce_linux_Messaging_batch.patch")
