# One static library per subsystem folder. Sources are collected from the folder so that new
# classes only need their .h/.cpp pair.
function(orv_add_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    set(sources)
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB dir_sources CONFIGURE_DEPENDS
            "${PROJECT_SOURCE_DIR}/src/${dir}/*.cpp"
            "${PROJECT_SOURCE_DIR}/src/${dir}/*.h")
        list(APPEND sources ${dir_sources})
    endforeach()
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(NOT sources)
        # A subsystem that has no code yet still gives a library to link against.
        set(stub "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
        file(WRITE "${stub}" "// no sources yet\n")
        set(sources "${stub}")
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    orv_set_warnings(${name})
    orv_unity_build(${name})
endfunction()
