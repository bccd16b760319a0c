# One GoogleTest executable per subsystem, discovered by ctest.
if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.22) # the project's policies for the folder check below
endif()
# GUI suites set LABELS gui so the test script can run them under a virtual display.
function(orv_add_test_executable name)
    cmake_parse_arguments(ARG "" "" "DIRS;LIBS;LABELS" ${ARGN})
    set_property(GLOBAL APPEND PROPERTY ORV_BUILT_TEST_DIRS ${ARG_DIRS})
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
    target_compile_definitions(${name} PRIVATE
        ORV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
        ORV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        ORV_BINARY_DIR="${PROJECT_BINARY_DIR}")
    orv_set_warnings(${name})
    set(props)
    if(ARG_LABELS)
        set(props PROPERTIES LABELS "${ARG_LABELS}")
        # Window tests share one virtual display: run together, one test's window takes focus
        # and key presses from another's. They queue for the display; other suites run beside them.
        if("gui" IN_LIST ARG_LABELS)
            list(APPEND props RESOURCE_LOCK virtual_display)
        endif()
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${props})
endfunction()

# Stops with an error naming every folder under root that holds test sources and is in no test
# program's list: the programs glob their folders, so such a folder would silently never build or
# run, where a source folder in no layer's rank stops the configure step. Folders whose first part
# is in ELSEWHERE are built by hand or hold fixtures.
function(orv_require_test_folders_built root)
    cmake_parse_arguments(ARG "" "" "BUILT;ELSEWHERE" ${ARGN})
    file(GLOB_RECURSE found RELATIVE "${root}" "${root}/*.cpp")
    set(unbuilt)
    foreach(file IN LISTS found)
        get_filename_component(dir "${file}" DIRECTORY)
        if(dir STREQUAL "")
            set(dir ".")
        endif()
        string(REGEX MATCH "^[^/]+" first "${dir}")
        if(NOT dir IN_LIST ARG_BUILT AND NOT first IN_LIST ARG_ELSEWHERE AND NOT dir IN_LIST unbuilt)
            list(APPEND unbuilt "${dir}")
        endif()
    endforeach()
    if(unbuilt)
        string(REPLACE ";" ", " unbuilt "${unbuilt}")
        message(FATAL_ERROR "Test folders no test program builds: ${unbuilt}. "
                            "Add each to a program's DIRS in tests/CMakeLists.txt.")
    endif()
endfunction()

# Called after every program is declared; a new test source re-runs the configure step.
function(orv_check_test_folders)
    file(GLOB_RECURSE watched CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/*.cpp")
    get_property(built GLOBAL PROPERTY ORV_BUILT_TEST_DIRS)
    orv_require_test_folders_built("${PROJECT_SOURCE_DIR}/tests" BUILT ${built} ELSEWHERE ${ARGN})
endfunction()

# Script mode, for the test that leaves a folder out:
# cmake -DORV_CHECK_TEST_ROOT=<dir> "-DORV_CHECK_BUILT=<dirs>" "-DORV_CHECK_ELSEWHERE=<dirs>" -P OrvTests.cmake
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED ORV_CHECK_TEST_ROOT)
    orv_require_test_folders_built("${ORV_CHECK_TEST_ROOT}" BUILT ${ORV_CHECK_BUILT} ELSEWHERE ${ORV_CHECK_ELSEWHERE})
endif()
