# cmake -DSOURCE_LIST=<file with one source a line> -DROOTS=<root;names>
#       [-DSOURCE_DIR=<tree> -DFOLDER_ORDER=<folder;folder...>] -P CheckIncludes.cmake
# Fails when a source includes, in quotes, a file by a path relative to its own folder
# that leaves the folder: anything with ".." or with a slash that does not start at one
# of the include roots. Such an include would bypass the layers' include roots.
#
# With FOLDER_ORDER (folders of SOURCE_DIR, the layer's own folder first, then its
# subfolders), a source inside the layer's folder may include, by its layer path, only
# files of its own folder and of the folders before it, so that no two folders include
# each other. A folder of the layer missing from the order fails too: it needs a place.
file(STRINGS ${SOURCE_LIST} sources)
string(REPLACE ";" "|" roots "${ROOTS}")
set(problems "")

if(FOLDER_ORDER)
    list(GET FOLDER_ORDER 0 layer_folder)
    string(REPLACE ";" ", " order_text "${FOLDER_ORDER}")
endif()

# rank_of(result folder): the folder's place in FOLDER_ORDER, or -1.
function(rank_of result folder)
    list(FIND FOLDER_ORDER "${folder}" rank)
    set(${result} ${rank} PARENT_SCOPE)
endfunction()

foreach(source ${sources})
    set(own_rank "")
    if(FOLDER_ORDER)
        file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
        get_filename_component(own_folder "${relative}" DIRECTORY)
        if(relative MATCHES "^${layer_folder}/")
            rank_of(own_rank "${own_folder}")
            if(own_rank EQUAL -1)
                string(APPEND problems "\n  ${source}: its folder ${own_folder} has no place in the order (${order_text})")
            endif()
        endif()
    endif()

    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
        if(path MATCHES "\\.\\." OR (path MATCHES "/" AND NOT path MATCHES "^(${roots})/"))
            string(APPEND problems "\n  ${source}: #include \"${path}\"")
        elseif(own_rank GREATER -1 AND path MATCHES "^${layer_folder}/")
            get_filename_component(included_folder "${path}" DIRECTORY)
            rank_of(included_rank "${included_folder}")
            if(included_rank EQUAL -1 OR included_rank GREATER own_rank)
                string(APPEND problems "\n  ${source}: #include \"${path}\" (${own_folder} sees only itself and "
                                       "the folders before it in ${order_text})")
            endif()
        endif()
    endforeach()
endforeach()

if(problems)
    message(FATAL_ERROR "Include a file of the same folder by its name, any other by its layer "
                        "(\"velko_plugin/...\", \"kavri/...\"), never by a relative path; inside a "
                        "layer, a folder includes no folder after it in the layer's order:${problems}")
endif()
