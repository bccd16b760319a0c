# One GoogleTest executable per subsystem, discovered by ctest.
if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.22) # the project's policies for the folder check below
endif()
# Where the tests find their data and the trees; every test program has them.
set(ORV_TEST_DEFINITIONS
    ORV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    ORV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORV_BINARY_DIR="${PROJECT_BINARY_DIR}")

# What a test that opens windows asks ctest for: a virtual display to itself, or another test's
# window takes its focus and key presses. scripts/test starts a display per test it runs at once
# and hands ctest their list (--resource-spec-file), so window tests run side by side, each on a
# display of its own (tests/common/VirtualDisplay.cpp reads ctest's pick). Run without that list,
# they queue for the one display they are given, one at a time.
set(ORV_TEST_DISPLAY_PROPERTIES RESOURCE_GROUPS displays:1 ENVIRONMENT ORV_TEST_DISPLAY_QUEUE=1)

# A target per test label, orv_tests_<label>, that builds the programs whose tests carry it: the
# sanitizer trees link only the programs of the labels they run (scripts/test).
function(orv_label_test_program name)
    foreach(label IN LISTS ARGN)
        if(NOT TARGET orv_tests_${label})
            add_custom_target(orv_tests_${label})
        endif()
        add_dependencies(orv_tests_${label} ${name})
    endforeach()
endfunction()

# GUI suites set LABELS gui so the test script can run them under a virtual display.
function(orv_add_test_executable name)
    cmake_parse_arguments(ARG "" "" "DIRS;LIBS;LABELS" ${ARGN})
    set(sources)
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB dir_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp")
        list(APPEND sources ${dir_sources})
    endforeach()
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
    target_compile_definitions(${name} PRIVATE ${ORV_TEST_DEFINITIONS})
    orv_set_warnings(${name})
    orv_unity_build(${name})
    set(props)
    if(ARG_LABELS)
        orv_label_test_program(${name} ${ARG_LABELS})
        set(props PROPERTIES LABELS "${ARG_LABELS}")
        # Window tests each take a virtual display of their own; other suites share the one
        # they are run under.
        if("gui" IN_LIST ARG_LABELS)
            list(APPEND props ${ORV_TEST_DISPLAY_PROPERTIES})
        endif()
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${props})
endfunction()

# The sources in the test folders DIRS that declare a test, a suite or an instantiation whose name
# holds pattern: what `ctest -R <pattern>` selects of the programs built from those folders.
function(orv_sources_with_tests_named out pattern)
    cmake_parse_arguments(ARG "" "" "DIRS" ${ARGN})
    set(selected)
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB dir_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/${dir}/*.cpp")
        foreach(source IN LISTS dir_sources)
            file(READ "${source}" text)
            if(text MATCHES "(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P|TYPED_TEST_SUITE_P|INSTANTIATE_TEST_SUITE_P|INSTANTIATE_TYPED_TEST_SUITE_P)\\([^)]*${pattern}")
                list(APPEND selected "${source}")
            endif()
        endforeach()
    endforeach()
    set(${out} "${selected}" PARENT_SCOPE)
endfunction()

# Stops with an error naming every test source under root that no program builds: a source the
# programs' lists miss would silently never build or run, where a source folder in no layer's
# rank stops the configure step. BUILT holds the sources the programs build, relative to root;
# folders whose first part is in FIXTURES hold test data, not test sources.
function(orv_require_test_sources_built root)
    cmake_parse_arguments(ARG "" "" "BUILT;FIXTURES" ${ARGN})
    file(GLOB_RECURSE found RELATIVE "${root}" "${root}/*.cpp")
    list(SORT found)
    set(unbuilt)
    foreach(file IN LISTS found)
        string(REGEX MATCH "^[^/]+" first "${file}")
        if(NOT file IN_LIST ARG_BUILT AND NOT (file MATCHES "/" AND first IN_LIST ARG_FIXTURES))
            list(APPEND unbuilt "${file}")
        endif()
    endforeach()
    if(unbuilt)
        string(REPLACE ";" ", " unbuilt "${unbuilt}")
        message(FATAL_ERROR "Test sources no test program builds: ${unbuilt}. "
                            "Add each to a program in tests/CMakeLists.txt (a program builds every source "
                            "of the folders in its DIRS).")
    endif()
endfunction()

# The sources of every target declared in dir and the folders below it, relative to root.
function(orv_collect_target_sources dir root out)
    set(collected)
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        foreach(source IN LISTS sources)
            if(NOT IS_ABSOLUTE "${source}")
                set(source "${source_dir}/${source}")
            endif()
            get_filename_component(source "${source}" ABSOLUTE)
            file(RELATIVE_PATH relative "${root}" "${source}")
            list(APPEND collected "${relative}")
        endforeach()
    endforeach()
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        orv_collect_target_sources("${subdir}" "${root}" below)
        list(APPEND collected ${below})
    endforeach()
    list(REMOVE_DUPLICATES collected)
    set(${out} "${collected}" PARENT_SCOPE)
endfunction()

# Called at the end of tests/CMakeLists.txt, once every program is declared; a new test source
# re-runs the configure step. The list of built sources is kept in the build folder for the test
# that plants a missing source.
function(orv_check_test_sources)
    cmake_parse_arguments(ARG "" "" "FIXTURES" ${ARGN})
    set(root "${PROJECT_SOURCE_DIR}/tests")
    file(GLOB_RECURSE watched CONFIGURE_DEPENDS "${root}/*.cpp")
    orv_collect_target_sources("${root}" "${root}" built)
    list(SORT built)
    string(REPLACE ";" "\n" built_lines "${built}")
    file(WRITE "${PROJECT_BINARY_DIR}/orv-built-test-sources.txt" "${built_lines}\n")
    orv_require_test_sources_built("${root}" BUILT ${built} FIXTURES ${ARG_FIXTURES})
endfunction()

# Script mode, for the test that leaves sources out of the built list:
# cmake -DORV_CHECK_TEST_ROOT=<dir> -DORV_CHECK_BUILT_LIST=<file> "-DORV_CHECK_LEAVE_OUT=<sources>"
#       "-DORV_CHECK_FIXTURES=<dirs>" -P OrvTests.cmake
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED ORV_CHECK_TEST_ROOT)
    file(STRINGS "${ORV_CHECK_BUILT_LIST}" built)
    if(ORV_CHECK_LEAVE_OUT)
        list(REMOVE_ITEM built ${ORV_CHECK_LEAVE_OUT})
    endif()
    orv_require_test_sources_built("${ORV_CHECK_TEST_ROOT}" BUILT ${built} FIXTURES ${ORV_CHECK_FIXTURES})
endif()
