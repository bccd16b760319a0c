# The framework's module sources are compiled once, into orv_juce. The subsystem libraries, the
# plug-in and the tests all link it, so every binary holds exactly one copy of the framework.

pkg_check_modules(ORV_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg libmpg123)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(CURL REQUIRED)

# Settings shared by everything that includes the framework's headers.
add_library(orv_juce_config INTERFACE)
target_compile_definitions(orv_juce_config INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    # MP3 is read through libmpg123 (analysis/juce/Mpg123Reader): the framework's own decoder
    # writes past its arrays on crafted frames and is left out.
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    # Tests pump the message loop with runDispatchLoopUntil; the product itself shows menus
    # and dialogs asynchronously and never enters a modal loop.
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

function(orv_add_juce_library name)
    add_library(${name} STATIC "${PROJECT_SOURCE_DIR}/src/juce/OrvJuce.cpp")
    target_link_libraries(${name}
        PRIVATE
            juce::juce_core
            juce::juce_events
            juce::juce_data_structures
            juce::juce_graphics
            juce::juce_gui_basics
            juce::juce_gui_extra
            juce::juce_audio_basics
            juce::juce_audio_formats
            juce::juce_audio_processors
            juce::juce_audio_devices
            juce::juce_audio_utils
            juce::juce_cryptography
        PUBLIC
            orv_juce_config
            juce::juce_recommended_config_flags
            PkgConfig::ORV_CODECS ZLIB::ZLIB PNG::PNG JPEG::JPEG CURL::libcurl)

    # Users see the module headers and definitions, not the module sources.
    target_include_directories(${name} SYSTEM INTERFACE
        $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE
        $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
endfunction()

orv_add_juce_library(orv_juce)

# The plug-in hosting code, for the tests that load the built plug-in the way a host does. Only
# the plug-in module's sources change with it (the hosting formats are declared and compiled
# there, and no other module reads the switches), so this library compiles just those sources
# again with hosting on and takes every other module from orv_juce: it comes first on the link
# line, its objects define all the module's symbols, and orv_juce's copy of the module is never
# pulled in. The shipped plug-in never links it.
if(ORV_BUILD_TESTS)
    get_target_property(orv_juce_processors_sources juce::juce_audio_processors INTERFACE_SOURCES)
    list(FILTER orv_juce_processors_sources INCLUDE REGEX "/juce_audio_processors/juce_audio_processors[^/]*\\.cpp$")
    if(NOT orv_juce_processors_sources)
        message(FATAL_ERROR "The framework's juce_audio_processors lists no module sources for the hosting build.")
    endif()
    add_library(orv_juce_host STATIC ${orv_juce_processors_sources})
    target_link_libraries(orv_juce_host PUBLIC orv_juce)
    target_compile_definitions(orv_juce_host PUBLIC JUCE_PLUGINHOST_VST3=1 JUCE_PLUGINHOST_LV2=1)
    # The LV2 host libraries the framework bundles (serd, sord, lilv) call their callbacks
    # through pointers of another type (a callback taking its own struct called as one taking
    # void*), which clang's function check stops the process for at the first bundle read. That
    # is the test host's framework code, which the shipped plug-in never runs: left unchecked
    # there, so a sanitised host test program can load the plug-in.
    if(ORV_SANITIZE MATCHES "undefined" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(orv_juce_host PRIVATE -fno-sanitize=function)
    endif()
endif()

# The framework's own sources keep line tables only (-g1): backtraces and sanitizer reports still
# name its functions, files and lines, and its objects, which every program links, stay much
# smaller than with full debug information.
foreach(framework orv_juce orv_juce_host)
    if(TARGET ${framework})
        target_compile_options(${framework} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
    endif()
endforeach()

include(OrvJucePatches)

# The standalone application offers JACK (and PipeWire's JACK) beside ALSA. The framework loads
# the JACK library when it looks for devices, so nothing links it; only the device code, one
# source of every framework build here (the patched copy, see OrvJucePatches), is compiled with
# it. Every patchbay lists the application's JACK client under the product's name.
set_property(SOURCE "${ORV_PATCHED_JUCE_DIR}/juce_audio_devices/juce_audio_devices.cpp"
             APPEND PROPERTY COMPILE_DEFINITIONS JUCE_JACK=1 "JUCE_JACK_CLIENT_NAME=\"${ORV_PRODUCT_NAME}\"")
