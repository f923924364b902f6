# velmora_patch_juce_module(): a mend of the framework applied to a copy of its module in the build
# tree (cmake/VelmoraJucePatches.cmake lists the mends; tests/cmake checks this function alone).
#
# A mend that silently does not take is worse than none, as the fault it mends comes back unseen:
# configure stops whenever a patch does not apply exactly, or the patched copy is not what the
# targets compile.

find_program(VELMORA_PATCH_PROGRAM patch REQUIRED)
if(NOT DEFINED VELMORA_PATCHED_JUCE)
    set(VELMORA_PATCHED_JUCE "${CMAKE_BINARY_DIR}/juce-patched")
endif()

# Whether text starts with prefix, compared as plain strings: a framework path may hold characters
# that a regular expression reads as operators ("+" in a Debian version, "c++" in a folder).
function(_velmora_starts_with text prefix result)
    string(LENGTH "${prefix}" length)
    string(SUBSTRING "${text}" 0 ${length} head)
    if(head STREQUAL prefix)
        set(${result} TRUE PARENT_SCOPE)
    else()
        set(${result} FALSE PARENT_SCOPE)
    endif()
endfunction()

# velmora_patch_juce_module(<module> <file> <patch>)
# Copies the framework's <module> into the build tree, applies <patch> (paths as
# a/<module>/..., hunks without fuzz) and makes every target of the module compile the copy of each
# source that is <file> (relative to the module) or includes it. One patch per module.
function(velmora_patch_juce_module module file patch)
    get_property(patched GLOBAL PROPERTY VELMORA_PATCHED_JUCE_MODULES)
    if(module IN_LIST patched)
        message(FATAL_ERROR "${module} is patched twice; put both mends into one patch")
    endif()
    set_property(GLOBAL APPEND PROPERTY VELMORA_PATCHED_JUCE_MODULES ${module})

    if(NOT TARGET ${module})
        message(FATAL_ERROR "The framework has no module ${module} to patch with ${patch}")
    endif()
    get_target_property(root ${module} INTERFACE_JUCE_MODULE_PATH)
    set(original "${root}/${module}/${file}")
    if(NOT EXISTS "${original}")
        message(FATAL_ERROR "The framework's ${module} has no ${file} for ${patch}: is this another "
                            "framework version?")
    endif()

    # The copy stands for the whole module, so any change of the framework's module (a file edited,
    # added or removed by an update) must configure again and make the copy anew: otherwise the
    # build would go on compiling the old module with no word. The glob is checked at every build
    # for files coming and going; each file is a configure dependency for its contents.
    file(GLOB_RECURSE module_files LIST_DIRECTORIES false CONFIGURE_DEPENDS RELATIVE "${root}/${module}"
         "${root}/${module}/*")
    list(SORT module_files)
    set(listing "")
    set(depends "${patch}")
    foreach(relative IN LISTS module_files)
        file(SHA256 "${root}/${module}/${relative}" hash)
        string(APPEND listing "${hash} ${relative}\n")
        list(APPEND depends "${root}/${module}/${relative}")
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${depends})

    # Copied and patched again only when the patch or the framework's module changed, so that a
    # new configure does not rebuild what compiles the copy.
    set(copy "${VELMORA_PATCHED_JUCE}/${module}")
    file(SHA256 "${patch}" patch_hash)
    file(SHA256 "${original}" original_hash)
    string(SHA256 module_hash "${listing}")
    set(stamp "${VELMORA_PATCHED_JUCE}/${module}.stamp")
    set(wanted "${module_hash} ${patch_hash}")
    set(had "")
    if(EXISTS "${stamp}")
        file(READ "${stamp}" had)
    endif()
    if(NOT had STREQUAL wanted OR NOT EXISTS "${copy}/${file}")
        file(REMOVE "${stamp}")
        file(REMOVE_RECURSE "${copy}")
        file(COPY "${root}/${module}" DESTINATION "${VELMORA_PATCHED_JUCE}")
        execute_process(
            COMMAND "${VELMORA_PATCH_PROGRAM}" -p1 --batch --forward --fuzz=0 --no-backup-if-mismatch
                    -d "${VELMORA_PATCHED_JUCE}" -i "${patch}"
            RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "The framework's ${module} does not take ${patch}:\n${output}")
        endif()
        file(SHA256 "${copy}/${file}" copy_hash)
        if(copy_hash STREQUAL original_hash)
            message(FATAL_ERROR "${patch} left ${module}/${file} as it was: it patches another file")
        endif()
        file(WRITE "${stamp}" "${wanted}")
    endif()

    # The module's own target and the targets made from it (the plug-in wrappers). A source is
    # swapped when it is the patched file or includes it by its path from the source's folder, as
    # the framework's module sources include their parts.
    get_property(candidates DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" PROPERTY BUILDSYSTEM_TARGETS)
    string(LENGTH "${root}/${module}/" prefix_length)
    set(swapped 0)
    foreach(target IN LISTS candidates)
        _velmora_starts_with("${target}" "${module}_" related)
        if(NOT (target STREQUAL module OR related))
            continue()
        endif()
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            continue()
        endif()
        get_target_property(sources ${target} INTERFACE_SOURCES)
        if(NOT sources)
            continue()
        endif()
        set(replaced "")
        set(swaps 0)
        foreach(source IN LISTS sources)
            _velmora_starts_with("${source}" "${root}/${module}/" inside)
            if(inside)
                string(SUBSTRING "${source}" ${prefix_length} -1 relative)
                get_filename_component(folder "${copy}/${relative}" DIRECTORY)
                file(RELATIVE_PATH included "${folder}" "${copy}/${file}")
                file(READ "${copy}/${relative}" text)
                string(FIND "${text}" "#include \"${included}\"" at)
                if(relative STREQUAL file OR NOT at EQUAL -1)
                    set(source "${copy}/${relative}")
                    math(EXPR swaps "${swaps} + 1")
                endif()
            endif()
            list(APPEND replaced "${source}")
        endforeach()
        if(swaps GREATER 0)
            set_target_properties(${target} PROPERTIES INTERFACE_SOURCES "${replaced}")
            math(EXPR swapped "${swapped} + ${swaps}")
        endif()
    endforeach()
    if(swapped EQUAL 0)
        message(FATAL_ERROR "No target compiles ${module}/${file}, so ${patch} would not take: "
                            "is this another framework version?")
    endif()
endfunction()
