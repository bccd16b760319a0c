# Precompiled headers. Most of our sources and tests include the framework's module headers,
# several hundred thousand lines that every one of them parsed again; parsed once into a
# precompiled header per kind of user, a source compiles in a fraction of the time. Targets of
# one kind share the header of a small target made for it (REUSE_FROM): their compile flags and
# the macros the headers look at are the same. A source whose flags differ gets a warning
# (-Winvalid-pch) and reads the headers as text, so a mismatch costs time, never a wrong build.
option(ORV_PRECOMPILED_HEADERS "Precompile the framework's and the test framework's headers" ON)

# Every framework module our code includes, and the ones they include.
set(ORV_PCH_FRAMEWORK_HEADERS
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_devices/juce_audio_devices.h>)
set(ORV_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)
# The engine's tests are framework-free: the test framework and the standard headers they use.
set(ORV_PCH_ENGINE_TEST_HEADERS ${ORV_PCH_TEST_HEADERS}
    <algorithm> <array> <atomic> <cmath> <complex> <cstdint> <functional> <memory> <mutex>
    <random> <string> <thread> <vector>)

# A source that sets a framework switch before including its headers (the X11 declarations,
# say) must read them itself; it compiles without the precompiled header.
function(orv_pch_skip_switched_sources target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$")
            continue()
        endif()
        if(NOT IS_ABSOLUTE "${source}")
            set(source "${source_dir}/${source}")
        endif()
        file(STRINGS "${source}" switches REGEX "^#define JUCE_")
        if(switches)
            set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
                                        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
    endforeach()
endfunction()

# The target that makes a kind's precompiled header: an object library of one empty source with
# the flags of that kind's users.
function(orv_add_pch_maker name)
    cmake_parse_arguments(ARG "" "" "HEADERS;LIBS;DEFINITIONS" ${ARGN})
    set(stub "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
    if(NOT EXISTS "${stub}")
        file(WRITE "${stub}" "// The precompiled header's own source; it compiles nothing of ours.\n")
    endif()
    add_library(${name} OBJECT "${stub}")
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    if(ARG_DEFINITIONS)
        target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
    endif()
    orv_set_warnings(${name})
    target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
endfunction()

# Gives target the precompiled header that maker makes.
function(orv_use_pch target maker)
    if(NOT ORV_PRECOMPILED_HEADERS OR NOT TARGET ${maker})
        return()
    endif()
    target_precompile_headers(${target} REUSE_FROM ${maker})
    orv_pch_skip_switched_sources(${target})
endfunction()
