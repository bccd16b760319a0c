# One GoogleTest executable per subsystem, discovered by ctest.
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
