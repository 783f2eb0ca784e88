# The layers of our code, each a static library that sees only what it may:
#   velko_plugin  framework, processor side   -> JUCE
#   velko_gui     framework, editor side      -> velko_plugin
#   kavri         the product's audio side    -> velko_plugin
#   kavri_editor  the product's editor        -> kavri, velko_gui
#
# A wrong include fails to build. Every layer publishes its headers through an include
# root of its own in the build tree, which holds links to that layer's folder and nothing
# else, so a layer's include paths reach only the layers it links. Includes relative to
# the including file would go around the roots ("../kavri/X.h", "editor/X.h"), so a
# check before each layer compiles allows a quoted include only of a file in the same
# folder (no slash) or rooted at one of the include roots' names. Inside a layer whose
# subfolders build on each other, the same check keeps their includes one way (ORDER).

set(VELKO_INCLUDE_ROOT_NAMES velko_plugin velko_gui kavri support tools)
set(VELKO_CHECK_INCLUDES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/CheckIncludes.cmake)

# velko_strict_warnings(target ...): JUCE's recommended warnings (they come with the JUCE
# library) are errors in our own sources.
function(velko_strict_warnings)
    foreach(target ${ARGN})
        target_compile_options(${target} PRIVATE -Werror)
    endforeach()
endfunction()

# velko_include_root(target folder [AS path] [EXCLUDE entry ...])
# Publishes <source>/<folder> to the users of target as "<path>/..." (path defaults to
# folder), leaving out the named entries of the folder (a sub-layer's subfolder).
function(velko_include_root target folder)
    cmake_parse_arguments(ARG "" "AS" "EXCLUDE" ${ARGN})
    if(NOT ARG_AS)
        set(ARG_AS ${folder})
    endif()

    set(root ${CMAKE_BINARY_DIR}/include/${target})
    set(source ${CMAKE_SOURCE_DIR}/${folder})
    file(REMOVE_RECURSE ${root})   # links only: the sources they point to stay

    if(ARG_EXCLUDE)
        file(MAKE_DIRECTORY ${root}/${ARG_AS})
        file(GLOB entries RELATIVE ${source} ${source}/*)
        list(REMOVE_ITEM entries ${ARG_EXCLUDE})
        list(FILTER entries EXCLUDE REGEX "\\.cpp$|^CMakeLists\\.txt$")
        foreach(entry ${entries})
            file(CREATE_LINK ${source}/${entry} ${root}/${ARG_AS}/${entry} SYMBOLIC)
        endforeach()
    else()
        get_filename_component(parent ${root}/${ARG_AS} DIRECTORY)
        file(MAKE_DIRECTORY ${parent})
        file(CREATE_LINK ${source} ${root}/${ARG_AS} SYMBOLIC)
    endif()

    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()

# velko_check_includes(target source ... [FOLDER_ORDER folder ...]): the quoted includes
# of the sources are checked before the target compiles. FOLDER_ORDER (source-tree paths,
# the layer's folder first) lets each folder include only itself and the folders before it.
function(velko_check_includes target)
    cmake_parse_arguments(ARG "" "" "FOLDER_ORDER" ${ARGN})
    set(sources ${ARG_UNPARSED_ARGUMENTS})
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_includes.txt)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_includes.stamp)
    string(REPLACE ";" "\n" lines "${sources}")
    file(WRITE ${list_file} "${lines}\n")
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DSOURCE_LIST=${list_file} "-DROOTS=${VELKO_INCLUDE_ROOT_NAMES}"
                -DSOURCE_DIR=${CMAKE_SOURCE_DIR} "-DFOLDER_ORDER=${ARG_FOLDER_ORDER}"
                -P ${VELKO_CHECK_INCLUDES_SCRIPT}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${sources} ${list_file} ${VELKO_CHECK_INCLUDES_SCRIPT}
        COMMENT "Checking the includes of ${target}"
        VERBATIM)
    add_custom_target(${target}_includes DEPENDS ${stamp})
    add_dependencies(${target} ${target}_includes)
endfunction()

# velko_add_layer(name FOLDER folder [RECURSE] [EXCLUDE entry ...] [ORDER subfolder ...]
#                 LINK layer ...)
# A static library of the folder's sources (with RECURSE, of its subfolders' too, except
# the excluded entries: a sub-layer's subfolder), or an interface library while it has
# none, linking the given layers and JUCE through them, with strict warnings. With ORDER
# the layer's folder and then the listed subfolders form a one-way order: each includes
# only itself and those before it. The order, as source-tree paths, is kept in the
# target's VELKO_FOLDER_ORDER property.
function(velko_add_layer name)
    cmake_parse_arguments(ARG "RECURSE" "FOLDER" "EXCLUDE;ORDER;LINK" ${ARGN})
    set(folder_order "")
    if(ARG_ORDER)
        set(folder_order ${ARG_FOLDER})
        foreach(subfolder ${ARG_ORDER})
            list(APPEND folder_order ${ARG_FOLDER}/${subfolder})
        endforeach()
    endif()

    set(folder ${CMAKE_SOURCE_DIR}/${ARG_FOLDER})
    if(ARG_RECURSE)
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
        foreach(entry ${ARG_EXCLUDE})
            list(FILTER sources EXCLUDE REGEX "^${folder}/${entry}/")
        endforeach()
    else()
        file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
    endif()

    if(sources)
        add_library(${name} STATIC ${sources})
        target_link_libraries(${name} PUBLIC ${ARG_LINK})
        velko_strict_warnings(${name})
        velko_check_includes(${name} ${sources} FOLDER_ORDER ${folder_order})
        set_property(TARGET ${name} PROPERTY VELKO_FOLDER_ORDER ${folder_order})
    else()
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE ${ARG_LINK})
    endif()

    velko_include_root(${name} ${ARG_FOLDER} EXCLUDE ${ARG_EXCLUDE})
endfunction()
