# The layers of src/, bottom to top. A folder includes only from its own group or from a lower
# rank, and a library links only lower ranks: base (header-only basics) lies under everything;
# params and dsp share the rank above it but are separate groups, so neither may use the other.
# The longest matching folder decides, which keeps the framework-free analysis maths below the
# framework-based learning in analysis/juce. juce (the framework's modules, compiled once) is a
# group of its own at the bottom: nothing of ours goes into it.
set(ORV_LAYER_FOLDERS juce base params dsp analysis analysis/juce processor ui)
set(ORV_LAYER_RANKS 0 0 1 1 2 3 4 5)
set(ORV_LAYER_TARGETS orv_juce orv_base orv_params orv_dsp orv_analysis orv_analysis_juce orv_processor orv_ui)

# The rooms inside a layer, bottom to top, ranked within their layer only: a room includes only from
# itself or a lower rank, so two rooms of one rank never include each other. A layer's own top
# folder (dsp/ with the sample types, aligned memory and FFT) lies under all of its rooms; a room
# nested in another (ui/frame/help in ui/frame) is a room of its own, and the outer one lies above it.
set(ORV_ROOM_FOLDERS
    dsp dsp/filters dsp/fir dsp/analyser dsp/stages dsp/resampling dsp/engine dsp/objects dsp/chain
    ui/lookandfeel ui/controls ui/frame/platform ui/frame/overlays ui/frame/help ui/frame/settings ui/frame
    ui/smartops ui/product)
set(ORV_ROOM_RANKS
    0 1 1 2 2 2 3 4 5
    0 1 2 3 4 5 6
    7 8)

# The longest folder of names that path (relative to src/) lies in, and that folder's rank.
function(orv_longest_match path folders ranks out_folder out_rank)
    set(best "")
    set(best_rank "")
    set(i 0)
    foreach(folder IN LISTS folders)
        string(LENGTH "${folder}" len)
        string(LENGTH "${best}" best_len)
        if((path STREQUAL folder OR path MATCHES "^${folder}/") AND len GREATER best_len)
            set(best "${folder}")
            list(GET ranks ${i} best_rank)
        endif()
        math(EXPR i "${i} + 1")
    endforeach()
    set(${out_folder} "${best}" PARENT_SCOPE)
    set(${out_rank} "${best_rank}" PARENT_SCOPE)
endfunction()

# Group (the matching folder) and rank of a path relative to src/; empty when no layer matches.
function(orv_layer_of path out_group out_rank)
    orv_longest_match("${path}" "${ORV_LAYER_FOLDERS}" "${ORV_LAYER_RANKS}" group rank)
    set(${out_group} "${group}" PARENT_SCOPE)
    set(${out_rank} "${rank}" PARENT_SCOPE)
endfunction()

# Room (the matching folder) and its rank within its layer; empty when no room matches.
function(orv_room_of path out_room out_rank)
    orv_longest_match("${path}" "${ORV_ROOM_FOLDERS}" "${ORV_ROOM_RANKS}" room rank)
    set(${out_room} "${room}" PARENT_SCOPE)
    set(${out_rank} "${rank}" PARENT_SCOPE)
endfunction()

# The file an include line names, as a path relative to src/ (normalised, "../" resolved), or ""
# when it names no file of ours. The compiler looks for a quoted name beside the including file
# first, then, like an angle-bracket name, on the include path, which holds src/: a name is ours
# when it lies beside the file or starts with one of src/'s own folders.
function(orv_include_target src_dir file_dir line out_target)
    set(${out_target} "" PARENT_SCOPE)
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">]")
        return()
    endif()
    set(quoted "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(quoted STREQUAL "\"" AND (name MATCHES "(^|/)\\.\\.?/" OR EXISTS "${src_dir}/${file_dir}/${name}"))
        set(path "${file_dir}/${name}")
    else()
        set(path "${name}")
    endif()
    cmake_path(NORMAL_PATH path)
    string(REGEX REPLACE "/.*" "" top "${path}")
    if(top STREQUAL ".." OR path MATCHES "^/")
        # Out of src/ altogether: nothing of src/ may lean on the tests, tools or plug-in folders.
        set(${out_target} "${path}" PARENT_SCOPE)
    elseif(IS_DIRECTORY "${src_dir}/${top}" AND NOT top STREQUAL path)
        set(${out_target} "${path}" PARENT_SCOPE)
    endif()
endfunction()

# Every file of source_dir/src that lies in no ranked place: a folder that is neither a layer nor a
# room of the lists above (a new folder must be ranked before anything in it is checked, or it
# would pass as part of whatever folder it lies in), src/ itself, or the top folder of a layer that
# is divided into rooms (ui/, whose rooms are ui/lookandfeel ... ui/product), since a file there has
# no room rank and could pass a higher room's header to a lower one unseen. Only the build files
# (CMakeLists.txt) may lie there. One error per folder.
function(orv_check_listed_folders source_dir out_errors)
    set(errors)
    file(GLOB_RECURSE files RELATIVE "${source_dir}/src" "${source_dir}/src/*")
    list(SORT files)
    set(reported)
    foreach(file IN LISTS files)
        if(file MATCHES "(^|/)CMakeLists\\.txt$")
            continue()
        endif()
        get_filename_component(dir "${file}" DIRECTORY)
        # "." stands for src/ itself: an empty element would vanish from the lists below.
        if(dir STREQUAL "")
            set(dir ".")
        endif()
        if(dir IN_LIST reported)
            continue()
        endif()
        if(dir STREQUAL ".")
            list(APPEND errors "src/${file}: a file outside every layer (cmake/OrvLayers.cmake)")
        elseif(NOT dir IN_LIST ORV_LAYER_FOLDERS AND NOT dir IN_LIST ORV_ROOM_FOLDERS)
            list(APPEND errors "src/${dir}: a folder no layer or room lists (cmake/OrvLayers.cmake)")
        elseif(NOT dir IN_LIST ORV_ROOM_FOLDERS AND ORV_ROOM_FOLDERS MATCHES "(^|;)${dir}/")
            list(APPEND errors "src/${file}: a file in no room of its layer (cmake/OrvLayers.cmake)")
        else()
            continue()
        endif()
        list(APPEND reported "${dir}")
    endforeach()
    set(${out_errors} "${errors}" PARENT_SCOPE)
endfunction()

# Every include under source_dir/src, in any file and of either form, that reaches from a lower
# layer into a higher one, across the bottom rank's groups, out of src/, or inside a layer from a
# lower room into a higher one or sideways between two rooms of one rank, one "file: include" line
# each; then every unlisted folder.
function(orv_check_include_layers source_dir out_errors)
    set(errors)
    set(src_dir "${source_dir}/src")
    file(GLOB_RECURSE files RELATIVE "${src_dir}" "${src_dir}/*")
    list(SORT files)
    foreach(file IN LISTS files)
        if(file MATCHES "(^|/)CMakeLists\\.txt$")
            continue()
        endif()
        get_filename_component(dir "${file}" DIRECTORY)
        orv_layer_of("${dir}" from_group from_rank)
        if(from_group STREQUAL "")
            continue()
        endif()
        file(STRINGS "${src_dir}/${file}" includes REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS includes)
            orv_include_target("${src_dir}" "${dir}" "${line}" target)
            if(target STREQUAL "")
                continue()
            endif()
            get_filename_component(target_dir "${target}" DIRECTORY)
            orv_layer_of("${target_dir}" to_group to_rank)
            if(to_group STREQUAL "")
                list(APPEND errors "src/${file}: ${target}")
                continue()
            endif()
            if(to_group STREQUAL from_group)
                orv_room_of("${dir}" from_room from_room_rank)
                orv_room_of("${target_dir}" to_room to_room_rank)
                if(NOT from_room STREQUAL "" AND NOT to_room STREQUAL "" AND NOT from_room STREQUAL to_room
                   AND NOT to_room_rank LESS from_room_rank)
                    list(APPEND errors "src/${file}: ${target}")
                endif()
                continue()
            endif()
            if(NOT to_rank LESS from_rank)
                list(APPEND errors "src/${file}: ${target}")
            endif()
        endforeach()
    endforeach()
    orv_check_listed_folders("${source_dir}" folder_errors)
    list(APPEND errors ${folder_errors})
    set(${out_errors} "${errors}" PARENT_SCOPE)
endfunction()

# Link edges "from>to": reports every edge from a layered library to one of the same or a higher
# rank, and every library that reaches itself through the edges (a loop).
function(orv_check_link_edges edges out_errors)
    set(errors)
    set(nodes)
    foreach(edge IN LISTS edges)
        string(REPLACE ">" ";" pair "${edge}")
        list(GET pair 0 from)
        list(GET pair 1 to)
        list(APPEND nodes ${from})
        set(deps_${from} ${deps_${from}} ${to})
        list(FIND ORV_LAYER_TARGETS ${from} from_i)
        list(FIND ORV_LAYER_TARGETS ${to} to_i)
        if(from_i GREATER -1 AND to_i GREATER -1)
            list(GET ORV_LAYER_RANKS ${from_i} from_rank)
            list(GET ORV_LAYER_RANKS ${to_i} to_rank)
            if(NOT to_rank LESS from_rank)
                list(APPEND errors "${from} links ${to}, which is not below it")
            endif()
        endif()
    endforeach()
    list(REMOVE_DUPLICATES nodes)
    foreach(start IN LISTS nodes)
        set(seen)
        set(queue ${deps_${start}})
        while(queue)
            list(POP_FRONT queue node)
            if(node STREQUAL start)
                list(APPEND errors "${start} links itself through a loop")
                break()
            endif()
            if(NOT node IN_LIST seen)
                list(APPEND seen ${node})
                list(APPEND queue ${deps_${node}})
            endif()
        endwhile()
    endforeach()
    set(${out_errors} "${errors}" PARENT_SCOPE)
endfunction()

# Configure-time check of the real libraries: fails the configuration on an upward link or a loop.
function(orv_check_library_links)
    set(edges)
    set(pending ${ORV_LAYER_TARGETS})
    set(done)
    while(pending)
        list(POP_FRONT pending name)
        if(name IN_LIST done OR NOT TARGET ${name})
            continue()
        endif()
        list(APPEND done ${name})
        get_target_property(libs ${name} LINK_LIBRARIES)
        if(NOT libs)
            continue()
        endif()
        foreach(lib IN LISTS libs)
            if(lib MATCHES "^orv_")
                list(APPEND edges "${name}>${lib}")
                list(APPEND pending ${lib})
            endif()
        endforeach()
    endwhile()
    orv_check_link_edges("${edges}" errors)
    if(errors)
        string(REPLACE ";" "\n  " text "${errors}")
        message(FATAL_ERROR "The libraries do not link one way:\n  ${text}")
    endif()
endfunction()

# Configure-time check of src/'s files: fails the configuration on a file in a folder no list ranks,
# in src/ itself or in a divided layer's top folder, so a new room is placed in the order before it
# can hide in the folder around it.
function(orv_check_source_folders)
    orv_check_listed_folders("${PROJECT_SOURCE_DIR}" errors)
    if(errors)
        string(REPLACE ";" "\n  " text "${errors}")
        message(FATAL_ERROR "Files of src/ in no ranked layer or room:\n  ${text}")
    endif()
endfunction()
