# cmake -DSOURCE_LIST=<file with one source a line> -DROOTS=<root;names> -P CheckIncludes.cmake
# Fails when a source includes, in quotes, a file by a path relative to its own folder
# that leaves the folder: anything with ".." or with a slash that does not start at one
# of the include roots. Such an include would bypass the layers' include roots.
file(STRINGS ${SOURCE_LIST} sources)
string(REPLACE ";" "|" roots "${ROOTS}")
set(problems "")

foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" path "${line}")
        if(path MATCHES "\\.\\." OR (path MATCHES "/" AND NOT path MATCHES "^(${roots})/"))
            string(APPEND problems "\n  ${source}: #include \"${path}\"")
        endif()
    endforeach()
endforeach()

if(problems)
    message(FATAL_ERROR "Include a file of the same folder by its name, any other by its layer "
                        "(\"velko_plugin/...\", \"kavri/...\"), never by a relative path:${problems}")
endif()
