# Our sources are compiled several to a unit: most of a source's compile time goes to parsing the
# framework's headers, which a unit of eight parses once: our sources then take about a quarter
# of the compile time they took one by one. A source that needs a unit of its
# own is found here: one that sets a framework switch (#define JUCE_...) before including the
# framework, which a source earlier in the unit would already have included without it. Names
# private to a source (in its unnamed namespace) must differ from those of the other sources of
# its program or library. Turn ORV_UNITY_BUILD off while editing one source repeatedly: a change
# then recompiles that source only, not its unit.
option(ORV_UNITY_BUILD "Compile our sources several to a unit" ON)
set(ORV_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unit when ORV_UNITY_BUILD is on")

# BATCH sets a smaller unit for one target: for a program built last, whose units would otherwise
# compile one after another at the end of the build while the other jobs have nothing left to do.
function(orv_unity_build target)
    if(NOT ORV_UNITY_BUILD)
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 1 unity "" "BATCH" "")
    set(batch ${ORV_UNITY_BATCH_SIZE})
    if(unity_BATCH AND unity_BATCH LESS batch)
        set(batch ${unity_BATCH})
    endif()
    set_target_properties(${target} PROPERTIES
        UNITY_BUILD ON
        UNITY_BUILD_BATCH_SIZE ${batch})
    # A unit includes its sources as GCC would a header, where a class deriving from a type of the
    # unnamed namespace (a test fixture's test) draws a warning meant for headers. Clang has no
    # such warning.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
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
                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()
