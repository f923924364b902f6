# Read by CTest before it runs the tests (see velmora_add_test_binary): lists a test binary's
# GoogleTest suites and gives CTest one test per suite, which runs every case of that suite in one
# process. A test binary, above all a sanitizer build of one, takes longer to start than most of
# its cases take to run: one process per case pays that start-up once per case.

# Suites that run for a minute or more under the sanitizers on two processors. A fresh build tree
# has no record of the tests' times, and CTest starts them in the order they were added: started
# last, such a suite ran on alone while the other processor idled. A cost starts it among the first
# (the window and program tests have theirs in tests/).
set(VELMORA_LONG_SUITES VelmoraProcessorFactoryLoudness)

# Writes, into CTEST_FILE, one test named PREFIX<suite> per suite of BINARY that has a case to run,
# with the properties given after WORKING_DIR (names and values), unless the file is newer than
# the binary.
function(velmora_discover_suites binary ctest_file prefix working_dir)
    if(EXISTS "${ctest_file}" AND NOT "${binary}" IS_NEWER_THAN "${ctest_file}")
        return()
    endif()
    execute_process(COMMAND "${binary}" --gtest_list_tests
        WORKING_DIRECTORY "${working_dir}" TIMEOUT 60
        OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        file(REMOVE "${ctest_file}")
        message(FATAL_ERROR "${binary} could not list its tests (${result}):\n${listing}${errors}")
    endif()

    # Each suite stands on a line of its own ("Suite." or "Instance/Suite."), its cases indented
    # below it; the comments after '#' (parameter values) may hold any character.
    string(REGEX REPLACE "#[^\n]*" "" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(suites "")
    set(suite "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([^ ]+)\\. *$")
            set(suite "${CMAKE_MATCH_1}")
        elseif(line MATCHES "^  +([^ ]+)" AND suite AND NOT suite MATCHES "^DISABLED_"
                AND NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
            # A suite runs when at least one of its cases is enabled.
            list(APPEND suites "${suite}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES suites)

    set(properties "")
    foreach(property IN LISTS ARGN)
        string(APPEND properties " [==[${property}]==]")
    endforeach()
    set(content "")
    foreach(suite IN LISTS suites)
        # list(FIND), not IN_LIST: CTest reads this file without the project's policies.
        list(FIND VELMORA_LONG_SUITES "${suite}" long)
        set(cost "")
        if(NOT long EQUAL -1)
            set(cost " COST 150")
        endif()
        string(APPEND content
            "add_test([=[${prefix}${suite}]=] \"${binary}\" [=[--gtest_filter=${suite}.*]=])\n"
            "set_tests_properties([=[${prefix}${suite}]=] PROPERTIES WORKING_DIRECTORY \"${working_dir}\"${properties}${cost})\n")
    endforeach()
    file(WRITE "${ctest_file}" "${content}")
endfunction()
