# One case of the patch function's check, run as a script: configures the small project in
# juce_patches from a fresh build folder and judges both how configure ended and what it said.
# A pattern alone would not do: CTest's pass pattern ignores the exit code, so a success text that
# also sits inside a failure message passes a broken function.
#
# -DCASE, -DFRAMEWORK_FOLDER, -DPROJECT_DIR, -DBUILD_DIR and -DGENERATOR, and -DEXPECTED: "success",
# "follows" (success, and the copy follows the framework's later changes) or the message with
# which configure must stop.
cmake_minimum_required(VERSION 3.22)

set(framework_module "${BUILD_DIR}/${FRAMEWORK_FOLDER}/modules/fake_events")
set(copy "${BUILD_DIR}/patched/fake_events")

# Runs a command and sets ok (its exit code was 0) and said (its output, every run of spaces and
# line breaks made one space, as CMake wraps long messages).
macro(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE said ERROR_VARIABLE said)
    string(REGEX REPLACE "[ \t\r\n]+" " " said "${said}")
    if(result EQUAL 0)
        set(ok TRUE)
    else()
        set(ok FALSE)
    endif()
endmacro()

macro(expect_success what)
    if(NOT ok)
        message(FATAL_ERROR "${what} failed:\n${said}")
    endif()
    string(FIND "${said}" "both targets compile the patched copy" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${what} did not end in a configure that found both targets compiling the patched copy:\n${said}")
    endif()
endmacro()

macro(expect_copy_holds relative text)
    if(NOT EXISTS "${copy}/${relative}")
        message(FATAL_ERROR "The patched copy has no ${relative}")
    endif()
    file(READ "${copy}/${relative}" held)
    string(FIND "${held}" "${text}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "The patched copy's ${relative} is not the framework's: ${held}")
    endif()
endmacro()

file(REMOVE_RECURSE "${BUILD_DIR}")
run("${CMAKE_COMMAND}" -S "${PROJECT_DIR}" -B "${BUILD_DIR}" -G "${GENERATOR}" "-DCASE=${CASE}"
    "-DFRAMEWORK_FOLDER=${FRAMEWORK_FOLDER}")

if(EXPECTED STREQUAL "success")
    expect_success("Configure")
elseif(EXPECTED STREQUAL "follows")
    expect_success("Configure")
    # A framework update that touches another file of the module, then one that adds a file: the
    # build alone must notice each, configure again and copy the module anew (the patch still
    # taking), or the old code of the whole module would go on being compiled.
    file(WRITE "${framework_module}/fake_events.h" "int loop(); // updated\n")
    run("${CMAKE_COMMAND}" --build "${BUILD_DIR}")
    expect_success("The build after a change of another file")
    expect_copy_holds(fake_events.h "// updated")
    expect_copy_holds(native/fake_loop.cpp "return 2;")

    file(WRITE "${framework_module}/native/fake_timer.cpp" "int timer() { return 3; }\n")
    run("${CMAKE_COMMAND}" --build "${BUILD_DIR}")
    expect_success("The build after a file was added")
    expect_copy_holds(native/fake_timer.cpp "return 3;")
else()
    if(ok)
        message(FATAL_ERROR "Configure succeeded where it should stop with \"${EXPECTED}\":\n${said}")
    endif()
    string(FIND "${said}" "CMake Error" error_at)
    string(FIND "${said}" "${EXPECTED}" at)
    if(error_at EQUAL -1 OR at EQUAL -1)
        message(FATAL_ERROR "Configure stopped, but not with \"${EXPECTED}\":\n${said}")
    endif()
endif()
