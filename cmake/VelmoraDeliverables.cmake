# The four deliverables: each edition as a standalone program and a VST3 plug-in.

function(velmora_add_deliverable target edition)
    set(options)
    set(one PRODUCT_NAME PLUGIN_CODE MIDI_OUT)
    set(multi CATEGORIES)
    cmake_parse_arguments(ARG "${options}" "${one}" "${multi}" ${ARGN})

    juce_add_plugin(${target}
        PRODUCT_NAME "${ARG_PRODUCT_NAME}"
        PLUGIN_NAME "${ARG_PRODUCT_NAME}"
        VERSION "${PROJECT_VERSION}"
        COMPANY_NAME "Brenwick"
        PLUGIN_MANUFACTURER_CODE Bnwk
        PLUGIN_CODE ${ARG_PLUGIN_CODE}
        FORMATS VST3 Standalone
        IS_SYNTH TRUE
        NEEDS_MIDI_INPUT TRUE
        NEEDS_MIDI_OUTPUT ${ARG_MIDI_OUT}
        IS_MIDI_EFFECT FALSE
        EDITOR_WANTS_KEYBOARD_FOCUS TRUE
        VST3_CATEGORIES ${ARG_CATEGORIES}
        COPY_PLUGIN_AFTER_BUILD FALSE)

    target_link_libraries(${target} PRIVATE velmora_edition_${edition})
    # The program's own application object in place of the framework's.
    target_compile_definitions(${target}_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
    target_sources(${target}_Standalone PRIVATE "${VELMORA_STANDALONE_ENTRY}")
    target_link_libraries(${target}_Standalone PRIVATE velmora_standalone_${edition})
    set_target_properties(${target} PROPERTIES JUCE_DISABLE_SPLASH TRUE)
endfunction()

velmora_add_deliverable(VelmoraMidi midi
    PRODUCT_NAME "Velmora MIDI" PLUGIN_CODE VmM1 CATEGORIES Instrument Generator MIDI_OUT TRUE)
velmora_add_deliverable(Velmora synth
    PRODUCT_NAME "Velmora" PLUGIN_CODE Vmd1 CATEGORIES Instrument Synth MIDI_OUT FALSE)

# Without the deliverables, a sanitizer build still makes the VST3 plug-ins, which the state fuzz
# test hosts (tests/integration): their products' code is the instrumented libraries, while their
# framework wrappers keep the release build's flags, as the framework's modules do, and come from
# the compiler cache. The standalone programs are left unbuilt.
if(NOT VELMORA_DELIVERABLES)
    foreach(target VelmoraMidi Velmora)
        set_target_properties(${target}_Standalone PROPERTIES EXCLUDE_FROM_ALL ON)
        set_property(TARGET ${target} ${target}_VST3 PROPERTY COMPILE_OPTIONS "")
    endforeach()
endif()
