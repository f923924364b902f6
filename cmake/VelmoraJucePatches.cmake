# Mends that the project carries for the framework (JUCE 7.0.5 as Debian ships it), each a patch in
# cmake/patches applied at configure time to a copy of its module in the build tree. The targets
# compile the copy; the framework's own files stay as they are.

find_program(VELMORA_PATCH_PROGRAM patch REQUIRED)
set(VELMORA_PATCHED_JUCE "${CMAKE_BINARY_DIR}/juce-patched")

# The VST3 wrapper trusts sizes read from a stored state (see the patch's own text).
set(_module juce_audio_plugin_client)
set(_patch "${CMAKE_CURRENT_SOURCE_DIR}/cmake/patches/juce_VST3_Wrapper_state.patch")
set(_original "${JUCE_MODULES_DIR}/${_module}/VST3/juce_VST3_Wrapper.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_patch}" "${_original}")

# Copied and patched again only when the patch or the framework's file changed, so that a new
# configure does not rebuild the plug-ins.
file(SHA256 "${_patch}" _patch_hash)
file(SHA256 "${_original}" _original_hash)
set(_stamp "${VELMORA_PATCHED_JUCE}/${_module}.stamp")
set(_wanted "${_original_hash} ${_patch_hash}")
set(_had "")
if(EXISTS "${_stamp}")
    file(READ "${_stamp}" _had)
endif()
if(NOT _had STREQUAL _wanted)
    file(REMOVE_RECURSE "${VELMORA_PATCHED_JUCE}/${_module}")
    file(COPY "${JUCE_MODULES_DIR}/${_module}" DESTINATION "${VELMORA_PATCHED_JUCE}")
    execute_process(
        COMMAND "${VELMORA_PATCH_PROGRAM}" -p1 --batch --forward -d "${VELMORA_PATCHED_JUCE}" -i "${_patch}"
        RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "The framework's VST3 wrapper does not take ${_patch}:\n${_output}")
    endif()
    file(WRITE "${_stamp}" "${_wanted}")
endif()

# The VST3 plug-ins' wrapper sources, the patched copy in place of the framework's file.
get_target_property(_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(TRANSFORM _sources REPLACE "^${JUCE_MODULES_DIR}/${_module}/(juce_audio_plugin_client_VST3.cpp)$"
    "${VELMORA_PATCHED_JUCE}/${_module}/\\1")
set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${_sources}")
