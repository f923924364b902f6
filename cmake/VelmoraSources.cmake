# The project's own code. Everything that is the same in both editions is compiled once into
# velmora_core (model, parameters, engine, platform) and velmora_gui (look, widgets, views);
# only the processor class, the editor shell and the standalone application differ per edition.

set(VELMORA_SRC "${CMAKE_CURRENT_SOURCE_DIR}/src")

set(VELMORA_WARNINGS -Wall -Wextra)

# Compiles TARGET's sources in batches when unity builds are on. Names local to a file (in an
# anonymous namespace or static) share the batch with other files' names: give them names of
# their own or a named namespace.
function(velmora_unity target)
    if(VELMORA_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES
            UNITY_BUILD ON
            UNITY_BUILD_BATCH_SIZE ${VELMORA_UNITY_BATCH_SIZE})
        # A test fixture in an anonymous namespace is fine in its own file; GCC warns about it
        # only because the batch includes the file.
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
endfunction()

file(GLOB_RECURSE VELMORA_CORE_SOURCES CONFIGURE_DEPENDS
    "${VELMORA_SRC}/processor/*.cpp"
    "${VELMORA_SRC}/parameters/*.cpp"
    "${VELMORA_SRC}/engine/*.cpp"
    "${VELMORA_SRC}/platform/*.cpp")
list(FILTER VELMORA_CORE_SOURCES EXCLUDE REGEX "/processor/(VelmoraProcessor[^/]*|PluginEntry)\\.cpp$")
list(FILTER VELMORA_CORE_SOURCES EXCLUDE REGEX "/platform/JackClientName\\.cpp$")

# The maker's web site, asked by the update check and linked from the menus. A reserved name
# that never resolves until the maker names its site.
set(VELMORA_SITE_HOST "brenwick.example" CACHE STRING "Host name of the maker's web site")
if(NOT VELMORA_SITE_HOST MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$")
    message(FATAL_ERROR "VELMORA_SITE_HOST must be a plain host name")
endif()

# The update check is the same in both editions (only its product key is not), so its files
# (app/Update*, app/Site*) are compiled once, into the GUI library.
set(VELMORA_EDITION_FREE_APP "/app/(Update|Site)[^/]*\\.cpp$")

file(GLOB_RECURSE VELMORA_GUI_SOURCES CONFIGURE_DEPENDS
    "${VELMORA_SRC}/gui/look/*.cpp"
    "${VELMORA_SRC}/gui/editors/*.cpp"
    "${VELMORA_SRC}/app/Update*.cpp"
    "${VELMORA_SRC}/app/Site*.cpp")

file(GLOB_RECURSE VELMORA_EDITION_SOURCES CONFIGURE_DEPENDS
    "${VELMORA_SRC}/processor/VelmoraProcessor*.cpp"
    "${VELMORA_SRC}/processor/PluginEntry.cpp"
    "${VELMORA_SRC}/gui/editor/*.cpp"
    "${VELMORA_SRC}/app/*.cpp")
list(FILTER VELMORA_EDITION_SOURCES EXCLUDE REGEX "${VELMORA_EDITION_FREE_APP}")
# The standalone programs' application, window and settings dialog (app/Standalone*,
# app/SettingsWithAsio) go only into the two programs, never into the plug-ins.
set(VELMORA_STANDALONE_APP "/app/(Standalone[^/]*|SettingsWithAsio)\\.cpp$")
list(FILTER VELMORA_EDITION_SOURCES EXCLUDE REGEX "${VELMORA_STANDALONE_APP}")
file(GLOB VELMORA_STANDALONE_SOURCES CONFIGURE_DEPENDS
    "${VELMORA_SRC}/app/Standalone*.cpp"
    "${VELMORA_SRC}/app/SettingsWithAsio.cpp")
# The framework's entry point asks the program itself for this one.
list(FILTER VELMORA_STANDALONE_SOURCES EXCLUDE REGEX "/app/StandaloneEntry\\.cpp$")
set(VELMORA_STANDALONE_ENTRY "${VELMORA_SRC}/app/StandaloneEntry.cpp")

add_library(velmora_core STATIC ${VELMORA_CORE_SOURCES})
# The lane filter's runs, a file per filter type, each on its own and not in a batch: instrumented
# by the sanitizers they are the longest compiles of the build, which a batch would hold up (and
# they include none of the framework's headers, so alone they cost no more).
set_source_files_properties(
    "${VELMORA_SRC}/engine/modules/VoiceFilterLanesLadder24.cpp"
    "${VELMORA_SRC}/engine/modules/VoiceFilterLanesLadder12.cpp"
    "${VELMORA_SRC}/engine/modules/VoiceFilterLanesClean.cpp"
    "${VELMORA_SRC}/engine/modules/VoiceFilterLanesOta24.cpp"
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
target_include_directories(velmora_core PUBLIC "${VELMORA_SRC}")
target_link_libraries(velmora_core PUBLIC velmora_juce)
target_compile_options(velmora_core PRIVATE ${VELMORA_WARNINGS})
velmora_unity(velmora_core)

if(VELMORA_GUI_SOURCES)
    add_library(velmora_gui STATIC ${VELMORA_GUI_SOURCES})
    target_link_libraries(velmora_gui PUBLIC velmora_core)
    target_compile_options(velmora_gui PRIVATE ${VELMORA_WARNINGS})
    velmora_unity(velmora_gui)
    target_compile_definitions(velmora_gui PUBLIC
        VELMORA_SITE_HOST="${VELMORA_SITE_HOST}" VELMORA_VERSION="${PROJECT_VERSION}")
else()
    add_library(velmora_gui INTERFACE)
    target_link_libraries(velmora_gui INTERFACE velmora_core)
endif()

# One library per edition: VELMORA_MIDI_EDITION is 1 in Velmora MIDI and 0 in Velmora.
foreach(edition midi synth)
    set(lib velmora_edition_${edition})
    add_library(${lib} STATIC ${VELMORA_EDITION_SOURCES})
    target_link_libraries(${lib} PUBLIC velmora_gui)
    target_compile_options(${lib} PRIVATE ${VELMORA_WARNINGS})
    velmora_unity(${lib})
    if(edition STREQUAL "midi")
        target_compile_definitions(${lib} PUBLIC VELMORA_MIDI_EDITION=1)
    else()
        target_compile_definitions(${lib} PUBLIC VELMORA_MIDI_EDITION=0)
    endif()

    set(standalone velmora_standalone_${edition})
    add_library(${standalone} STATIC ${VELMORA_STANDALONE_SOURCES})
    target_link_libraries(${standalone} PUBLIC ${lib})
    target_compile_options(${standalone} PRIVATE ${VELMORA_WARNINGS})
    target_compile_definitions(${standalone} PUBLIC JucePlugin_Build_Standalone=1)
    velmora_unity(${standalone})
endforeach()

# The typefaces are compiled into the binaries, so the look never depends on the machine it runs
# on. Audiowide sits in the repository; Inter and JetBrains Mono come from Debian's font packages.
set(VELMORA_FONT_FILES "${CMAKE_CURRENT_SOURCE_DIR}/resources/fonts/Audiowide-Regular.ttf")
foreach(font IN ITEMS
        "fonts-inter|/usr/share/fonts/opentype/inter/Inter-Regular.otf"
        "fonts-inter|/usr/share/fonts/opentype/inter/Inter-Bold.otf"
        "fonts-jetbrains-mono|/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf"
        "fonts-jetbrains-mono|/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Bold.ttf")
    string(REPLACE "|" ";" font "${font}")
    list(GET font 0 package)
    list(GET font 1 file)
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "${file} is missing: install the Debian package ${package} (scripts/install-deps.sh)")
    endif()
    list(APPEND VELMORA_FONT_FILES "${file}")
endforeach()
juce_add_binary_data(velmora_fonts NAMESPACE VelmoraFonts HEADER_NAME VelmoraFonts.h SOURCES ${VELMORA_FONT_FILES})
target_link_libraries(velmora_gui PRIVATE velmora_fonts)

# The maker's logo in the editor's header: our own drawing (scripts/make_logo.py).
juce_add_binary_data(velmora_images NAMESPACE VelmoraImages HEADER_NAME VelmoraImages.h
    SOURCES "${CMAKE_CURRENT_SOURCE_DIR}/resources/images/brenwick_logo_small.png")
foreach(edition midi synth)
    target_link_libraries(velmora_edition_${edition} PRIVATE velmora_images)
endforeach()
