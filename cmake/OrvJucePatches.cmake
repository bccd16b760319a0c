# A copy of one of Debian's framework modules with our own small fixes, made at configure time
# from the installed package, so the framework still comes from Debian and only the patched
# lines are ours. Targets that need it put the copy first on their include path.
#
# juce_audio_processors: the VST3 client copies a channel map holding a vector for every bus on
# every block, an allocation and a free on the audio thread.
find_program(ORV_PATCH_PROGRAM patch REQUIRED)

set(ORV_PATCHED_JUCE_DIR "${CMAKE_BINARY_DIR}/juce-patched")
set(orv_juce_patches "${PROJECT_SOURCE_DIR}/cmake/patches/juce-vst3-channel-mapping.patch")
set(orv_patch_stamp "${ORV_PATCHED_JUCE_DIR}/.applied")

# Redo the copy when a patch or the installed module changes.
set(orv_patch_key "${JUCE_MODULES_DIR}")
foreach(patch_file IN LISTS orv_juce_patches)
    file(SHA256 "${patch_file}" patch_hash)
    string(APPEND orv_patch_key ";${patch_hash}")
endforeach()
file(SHA256 "${JUCE_MODULES_DIR}/juce_audio_processors/format_types/juce_VST3Common.h" source_hash)
string(APPEND orv_patch_key ";${source_hash}")

set(orv_patch_done "")
if(EXISTS "${orv_patch_stamp}")
    file(READ "${orv_patch_stamp}" orv_patch_done)
endif()

if(NOT orv_patch_done STREQUAL orv_patch_key)
    file(REMOVE_RECURSE "${ORV_PATCHED_JUCE_DIR}")
    file(MAKE_DIRECTORY "${ORV_PATCHED_JUCE_DIR}")
    file(COPY "${JUCE_MODULES_DIR}/juce_audio_processors" DESTINATION "${ORV_PATCHED_JUCE_DIR}")
    foreach(patch_file IN LISTS orv_juce_patches)
        execute_process(
            COMMAND "${ORV_PATCH_PROGRAM}" -p1 --forward --batch -d "${ORV_PATCHED_JUCE_DIR}" -i "${patch_file}"
            RESULT_VARIABLE patch_result
            OUTPUT_VARIABLE patch_output
            ERROR_VARIABLE patch_output)
        if(NOT patch_result EQUAL 0)
            message(FATAL_ERROR "The framework patch ${patch_file} does not apply to ${JUCE_MODULES_DIR}:\n${patch_output}")
        endif()
    endforeach()
    file(WRITE "${orv_patch_stamp}" "${orv_patch_key}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${orv_juce_patches})

# Puts the patched module before Debian's on a target's include path. Only the module's headers
# are taken from the copy; its sources are compiled once, from Debian's files, in orv_juce, and
# the patched lines are in an inline template that the VST3 client alone instantiates.
function(orv_use_patched_juce target)
    target_include_directories(${target} BEFORE PRIVATE "${ORV_PATCHED_JUCE_DIR}")
endfunction()
