# JUCE's modules, compiled once into one static library that every target links.
# JUCE's own CMake helpers would compile them again for each plug-in target.

include(${CMAKE_CURRENT_LIST_DIR}/VelmoraJucePatches.cmake)

add_library(velmora_juce STATIC)
target_link_libraries(velmora_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS
        PkgConfig::VELMORA_CODECS
    # Its optimisation level for the modules only: handed on, it would come last on each of our
    # command lines and overrule the levels the tests and the sanitizer builds choose.
    PRIVATE
        juce::juce_recommended_config_flags)

target_compile_definitions(velmora_juce PUBLIC
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# The JACK client takes the running program's name ("Velmora" or "Velmora MIDI"), which one shared
# copy of the audio-device module cannot know at compile time.
get_target_property(_juce_modules_path juce::juce_audio_devices INTERFACE_JUCE_MODULE_PATH)
set_source_files_properties("${_juce_modules_path}/juce_audio_devices/juce_audio_devices.cpp"
    TARGET_DIRECTORY velmora_juce
    PROPERTIES COMPILE_OPTIONS "-include;${CMAKE_CURRENT_SOURCE_DIR}/src/platform/JackClientName.h")

# Re-export what the module sources were compiled with, without their sources.
target_include_directories(velmora_juce INTERFACE
    $<TARGET_PROPERTY:velmora_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(velmora_juce INTERFACE
    $<TARGET_PROPERTY:velmora_juce,COMPILE_DEFINITIONS>)
target_compile_options(velmora_juce PRIVATE -w)

target_sources(velmora_juce PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src/platform/JackClientName.cpp")
target_include_directories(velmora_juce PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
