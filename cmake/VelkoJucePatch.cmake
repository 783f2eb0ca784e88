# Applies one of our patches to a copy of one of Debian's JUCE files, at configure time.
# Usable from a project and from a script (cmake -P), so that the three outcomes below
# can be tried on small fixture files.
#
# velko_patch_juce_file(FILE <path in JUCE's modules folder> ORIGINAL <file>
#                       PATCH <patch> OUTPUT <file> WORK_DIR <folder>)
#
# - The fix is missing: the patch applies exactly (no fuzz; a JUCE whose text moved must
#   be looked at, not guessed at) and OUTPUT is the patched text.
# - The fix is already in (a later JUCE took it, or one like it): the patch applies in
#   reverse, and OUTPUT is ORIGINAL as it is.
# - Neither: configuring stops and says so.
#
# JUCE's files have CRLF line endings, but a checkout, an editor or a later package may
# change a file's or a patch's: both are compared with LF endings, so line endings never
# decide the outcome. A patched OUTPUT has LF endings.
#
# WORK_DIR is emptied and used for the comparison; OUTPUT is written only when its text
# changes, so that configuring again rebuilds nothing. The patch's paths are FILE's,
# prefixed a/ and b/ as git writes them.

find_program(VELKO_PATCH_PROGRAM patch)

function(velko_patch_juce_file)
    cmake_parse_arguments(ARG "" "FILE;ORIGINAL;PATCH;OUTPUT;WORK_DIR" "" ${ARGN})
    foreach(argument FILE ORIGINAL PATCH OUTPUT WORK_DIR)
        if(NOT ARG_${argument})
            message(FATAL_ERROR "velko_patch_juce_file: ${argument} is missing")
        endif()
    endforeach()

    if(NOT VELKO_PATCH_PROGRAM)
        message(FATAL_ERROR "Building with patches to JUCE needs the 'patch' program "
                            "(Debian package: patch).")
    endif()
    if(NOT EXISTS ${ARG_ORIGINAL})
        message(FATAL_ERROR "${ARG_ORIGINAL}, to be patched with ${ARG_PATCH}, does not exist.")
    endif()

    set(tree ${ARG_WORK_DIR}/tree)
    set(lf_patch ${ARG_WORK_DIR}/patch.diff)
    file(REMOVE_RECURSE ${ARG_WORK_DIR})
    _velko_copy_with_lf_endings(${ARG_ORIGINAL} ${tree}/${ARG_FILE})
    _velko_copy_with_lf_endings(${ARG_PATCH} ${lf_patch})

    _velko_run_patch(${tree} ${lf_patch} forward_result forward_output --dry-run)
    if(forward_result EQUAL 0)
        _velko_run_patch(${tree} ${lf_patch} apply_result apply_output)
        if(NOT apply_result EQUAL 0)
            message(FATAL_ERROR "${ARG_PATCH} applied to ${ARG_ORIGINAL} in a trial but not "
                                "for real:\n${apply_output}")
        endif()
        set(result ${tree}/${ARG_FILE})
    else()
        _velko_run_patch(${tree} ${lf_patch} reverse_result reverse_output --dry-run --reverse)
        if(NOT reverse_result EQUAL 0)
            message(FATAL_ERROR
                "${ARG_PATCH} does not apply to ${ARG_ORIGINAL}: neither forward (the fix "
                "missing) nor in reverse (the fix already in). Line endings are not the cause "
                "(both were compared with LF endings): the file's text around the fix has "
                "changed. See whether JUCE fixed it another way, then update or drop the patch.\n"
                "Forward:\n${forward_output}\nIn reverse:\n${reverse_output}")
        endif()
        message(STATUS "${ARG_FILE} already has the fix of ${ARG_PATCH}: used as it is")
        set(result ${ARG_ORIGINAL})
    endif()

    get_filename_component(output_dir ${ARG_OUTPUT} DIRECTORY)
    file(MAKE_DIRECTORY ${output_dir})
    file(COPY_FILE ${result} ${ARG_OUTPUT} ONLY_IF_DIFFERENT)
    file(REMOVE_RECURSE ${ARG_WORK_DIR})
endfunction()

# velko_apply_juce_patches(<file;patch;...> <patch folder> <staging folder> <work folder>
#                          <inputs variable>): velko_patch_juce_file for each pair of a file
# in JUCE's modules folder and a patch in the patch folder, the patched file written into
# the staging folder at the file's path; the file and the patch are appended to the
# variable named, the inputs that configuring again depends on.
function(velko_apply_juce_patches pairs patch_dir staging work_dir inputs_var)
    set(inputs ${${inputs_var}})
    while(pairs)
        list(POP_FRONT pairs file patch)
        velko_patch_juce_file(
            FILE ${file}
            ORIGINAL ${JUCE_MODULES_DIR}/${file}
            PATCH ${patch_dir}/${patch}
            OUTPUT ${staging}/${file}
            WORK_DIR ${work_dir})
        list(APPEND inputs ${JUCE_MODULES_DIR}/${file} ${patch_dir}/${patch})
    endwhile()
    set(${inputs_var} ${inputs} PARENT_SCOPE)
endfunction()

# velko_place_juce_copies(<staging folder> <folder>): moves what was made in the staging
# folder (Debian's files with our patches applied) into the folder the build compiles
# from, each file replaced only when its text changed (configuring again rebuilds
# nothing); a file no longer made (a dropped patch) goes, or it would still be compiled
# or found first. The staging folder is removed.
function(velko_place_juce_copies staging copies)
    file(GLOB_RECURSE staged RELATIVE ${staging} ${staging}/*)
    file(GLOB_RECURSE placed RELATIVE ${copies} ${copies}/*)
    foreach(file ${placed})
        if(NOT file IN_LIST staged)
            file(REMOVE ${copies}/${file})
        endif()
    endforeach()
    foreach(file ${staged})
        get_filename_component(dir ${copies}/${file} DIRECTORY)
        file(MAKE_DIRECTORY ${dir})
        file(COPY_FILE ${staging}/${file} ${copies}/${file} ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE ${staging})
endfunction()

function(_velko_copy_with_lf_endings source destination)
    file(READ ${source} text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(WRITE ${destination} "${text}")
endfunction()

# --force: no questions, and no guessing that a patch is reversed; the caller decides
# which way to try.
function(_velko_run_patch tree patch_file result_var output_var)
    execute_process(
        COMMAND ${VELKO_PATCH_PROGRAM} -p1 --force --fuzz=0 --no-backup-if-mismatch
                --reject-file=- --input=${patch_file} ${ARGN}
        WORKING_DIRECTORY ${tree}
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    set(${result_var} ${result} PARENT_SCOPE)
    set(${output_var} "${output}" PARENT_SCOPE)
endfunction()
