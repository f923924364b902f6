# One case of the patch function's check, run as a script: configures the small project in
# juce_patches from a fresh build folder and judges both how configure ended and what it said.
# A pattern alone would not do: CTest's pass pattern ignores the exit code, so a success text that
# also sits inside a failure message passes a broken function.
#
# -DCASE, -DFRAMEWORK_FOLDER, -DPROJECT_DIR, -DBUILD_DIR and -DGENERATOR, and -DEXPECTED: "success"
# or the message with which configure must stop.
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

file(REMOVE_RECURSE "${BUILD_DIR}")
run("${CMAKE_COMMAND}" -S "${PROJECT_DIR}" -B "${BUILD_DIR}" -G "${GENERATOR}" "-DCASE=${CASE}"
    "-DFRAMEWORK_FOLDER=${FRAMEWORK_FOLDER}")

if(EXPECTED STREQUAL "success")
    expect_success("Configure")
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
