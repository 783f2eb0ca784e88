# The configure-time patch step (cmake/VelkoJucePatch.cmake) on small fixture files, one
# child cmake per case so that a case that stops configuring can be seen stopping:
# - the fix missing: the file is patched, whatever line endings the file and the patch
#   have (JUCE's are CRLF; a checkout or a later package may have LF);
# - the fix already in (a later JUCE): the file is used exactly as it is, and said so;
# - neither: configuring stops with an error naming the file and the patch.
#
# cmake -DWORK_DIR=<scratch folder> -P JucePatchTest.cmake

cmake_policy(VERSION 3.22)

if(NOT WORK_DIR)
    message(FATAL_ERROR "WORK_DIR is missing")
endif()

set(module ${CMAKE_CURRENT_LIST_DIR}/../../cmake/VelkoJucePatch.cmake)
set(juce_file juce_fixture/native/juce_Fixture.h)
file(REMOVE_RECURSE ${WORK_DIR})

# The fixtures are written with LF and given their line endings as each case needs.
set(fix_missing [[
namespace juce
{
void mapBuses (const Map& map)
{
    for (auto& bus : map)
    {
        const auto mapping = bus;
        use (mapping);
    }
}
}
]])
string(REPLACE "const auto mapping" "const auto& mapping" fix_in "${fix_missing}")
string(REPLACE "use (mapping)" "useAll (mapping)" text_moved "${fix_missing}")
string(HEX "${fix_in}" fix_in_bytes)

set(patch [[
A fix, with a description before the diff as ours have.

--- a/@FILE@
+++ b/@FILE@
@@ -5,6 +5,6 @@
     for (auto& bus : map)
     {
-        const auto mapping = bus;
+        const auto& mapping = bus;
         use (mapping);
     }
 }
]])
string(REPLACE "@FILE@" "${juce_file}" patch "${patch}")
file(WRITE ${WORK_DIR}/fix-lf.patch "${patch}")
string(REPLACE "\n" "\r\n" patch "${patch}")
file(WRITE ${WORK_DIR}/fix-crlf.patch "${patch}")

# Runs one case on `text` with the given line ending; sets <name>_result, <name>_output,
# and <name>_original and, when it wrote one, <name>_patched as hexadecimal bytes (a
# plain file(READ) would drop the carriage returns).
function(run_case name text ending patch_file)
    string(REPLACE "\n" "${ending}" text "${text}")
    set(original ${WORK_DIR}/${name}/juce/${juce_file})
    set(output ${WORK_DIR}/${name}/patched/${juce_file})
    file(WRITE ${original} "${text}")
    execute_process(
        COMMAND ${CMAKE_COMMAND} -DMODULE=${module} -DFILE=${juce_file} -DORIGINAL=${original}
                -DPATCH=${WORK_DIR}/${patch_file} -DOUTPUT=${output} -DCASE_WORK_DIR=${WORK_DIR}/${name}/work
                -P ${CMAKE_CURRENT_LIST_DIR}/JucePatchCase.cmake
        RESULT_VARIABLE result
        OUTPUT_VARIABLE out
        ERROR_VARIABLE out)
    set(${name}_result ${result} PARENT_SCOPE)
    set(${name}_output "${out}" PARENT_SCOPE)
    string(HEX "${text}" text_bytes)
    set(${name}_original ${text_bytes} PARENT_SCOPE)
    if(EXISTS ${output})
        file(READ ${output} patched HEX)
        set(${name}_patched "${patched}" PARENT_SCOPE)
    endif()
endfunction()

set(failures "")
macro(expect name condition)
    if(NOT (${condition}))
        string(APPEND failures "\n${name} (exit ${${name}_result}):\n${${name}_output}")
    endif()
endmacro()

# The fix missing, for each pairing of line endings: patched, with LF endings.
foreach(case "missing_crlf|\r\n|fix-crlf.patch" "missing_lf|\n|fix-crlf.patch" "missing_crlf_lf_patch|\r\n|fix-lf.patch")
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 name)
    list(GET case 1 ending)
    list(GET case 2 patch_file)
    run_case(${name} "${fix_missing}" "${ending}" ${patch_file})
    set(ok FALSE)
    if(${name}_result EQUAL 0 AND "${${name}_patched}" STREQUAL fix_in_bytes)
        set(ok TRUE)
    endif()
    expect(${name} ok)
endforeach()

# The fix already in: used byte for byte as it is, and the configure log says so.
run_case(already_fixed "${fix_in}" "\r\n" fix-crlf.patch)
set(ok FALSE)
if(already_fixed_result EQUAL 0 AND already_fixed_patched STREQUAL already_fixed_original
   AND already_fixed_output MATCHES "already has the fix")
    set(ok TRUE)
endif()
expect(already_fixed ok)

# Neither: stops before writing anything, naming the file and the patch, and saying that
# line endings are not why.
run_case(text_moved "${text_moved}" "\r\n" fix-crlf.patch)
set(ok FALSE)
string(REPLACE "\n" " " flat_output "${text_moved_output}")
if(NOT text_moved_result EQUAL 0 AND NOT DEFINED text_moved_patched
   AND flat_output MATCHES "fix-crlf.patch +does +not +apply +to +[^ ]*juce_Fixture.h"
   AND flat_output MATCHES "Line +endings +are +not +the +cause")
    set(ok TRUE)
endif()
expect(text_moved ok)

if(failures)
    message(FATAL_ERROR "The JUCE patch step did not do as expected in:${failures}")
endif()
message(STATUS "JUCE patch step: patched, accepted and refused as expected")
