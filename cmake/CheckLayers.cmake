# Script mode (cmake -P) for the layering tests:
#   -DORV_CHECK_SOURCE_DIR=<dir>   fails on an include from a lower folder of <dir>/src into a higher one
#   -DORV_CHECK_EDGES=<a>b;...>    fails on an upward link or a link loop among the given edges
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/OrvLayers.cmake")

set(errors)
if(DEFINED ORV_CHECK_SOURCE_DIR)
    orv_check_include_layers("${ORV_CHECK_SOURCE_DIR}" errors)
elseif(DEFINED ORV_CHECK_EDGES)
    orv_check_link_edges("${ORV_CHECK_EDGES}" errors)
else()
    message(FATAL_ERROR "Set ORV_CHECK_SOURCE_DIR or ORV_CHECK_EDGES")
endif()
if(errors)
    string(REPLACE ";" "\n  " text "${errors}")
    message(FATAL_ERROR "Layering broken:\n  ${text}")
endif()
message(STATUS "Layering holds")
