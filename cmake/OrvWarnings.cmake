# Warnings for our own code. The framework's headers are included as system headers, so only
# our code has to be warning-free.
#
# ORV_WARNINGS_AS_ERRORS turns a warning in our sources into a build failure (scripts/test sets
# it for every tree it builds, GCC and clang alike). It never reaches the framework's module
# sources: they are compiled in orv_juce and orv_juce_host, which take none of these options,
# and the few compiled inside one of our targets (the plug-in's shared code compiles one of the
# plug-in client's) are exempted by orv_exempt_outside_sources below.
option(ORV_WARNINGS_AS_ERRORS "Stop the build on a warning in our own sources" OFF)

function(orv_set_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic
        # GCC 12 reports false dangling pointers inside the framework's listener lists (clang has
        # no such warning and would warn about the unknown option).
        $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>
        $<$<BOOL:${ORV_WARNINGS_AS_ERRORS}>:-Werror>)
    if(ORV_WARNINGS_AS_ERRORS)
        # Run once the whole tree is configured, when every source the target compiles is known
        # (through EVAL, as a deferred call reads its arguments only when it runs).
        cmake_language(EVAL CODE
            "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL orv_exempt_outside_sources [[${target}]])")
    endif()
endfunction()

# Sources of target that are not ours (outside the source tree, or generated into the build
# tree: the framework's modules and their patched copies, generated resource code) keep their
# warnings as warnings: a source option comes after the target's on the command line. A linked
# interface library can add sources too (the framework's modules do), so they are looked at as well.
function(orv_exempt_outside_sources target)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(pending ${target} LINK_LIBRARIES)
    set(visited)
    while(pending)
        list(POP_FRONT pending library)
        if(NOT TARGET "${library}" OR library IN_LIST visited)
            continue()
        endif()
        list(APPEND visited "${library}")
        get_target_property(aliased "${library}" ALIASED_TARGET)
        if(aliased)
            list(APPEND pending "${aliased}")
            continue()
        endif()
        get_target_property(type "${library}" TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            continue()
        endif()
        get_target_property(interface_sources "${library}" INTERFACE_SOURCES)
        if(interface_sources)
            list(APPEND sources ${interface_sources})
        endif()
        get_target_property(interface_links "${library}" INTERFACE_LINK_LIBRARIES)
        if(interface_links)
            list(APPEND pending ${interface_links})
        endif()
    endwhile()
    foreach(source IN LISTS sources)
        string(REGEX REPLACE "^\\$<BUILD_INTERFACE:(.*)>$" "\\1" source "${source}")
        if(source MATCHES "^\\$<") # other generator expressions name no file of ours
            continue()
        endif()
        if(NOT IS_ABSOLUTE "${source}")
            set(source "${source_dir}/${source}")
        endif()
        get_filename_component(source "${source}" ABSOLUTE)
        string(FIND "${source}/" "${PROJECT_BINARY_DIR}/" in_build)
        string(FIND "${source}/" "${PROJECT_SOURCE_DIR}/" in_sources)
        if(in_build EQUAL 0 OR NOT in_sources EQUAL 0)
            set_property(SOURCE "${source}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Wno-error)
        endif()
    endforeach()
endfunction()
