# The plug-in's VST3 client (JUCE's juce_audio_plugin_client, compiled into the plug-in
# module) built so that a process call never touches the heap.
#
# Debian's JUCE stays the source. At configure time the one header of
# juce_audio_processors that the client takes its buffer mapping from is copied into the
# build tree and patched there (cmake/patches); the plug-in's client compile finds the
# copy first. Nothing else sees it: JUCE's modules include the header only through the
# client (by its module path) and through the VST3 hosting (by a path relative to
# itself, so the test host's hosting build keeps Debian's header; hosting does not use
# the patched code).

set(VELKO_VST3_CLIENT_PATCH ${CMAKE_CURRENT_LIST_DIR}/patches/juce-vst3-client-mapping-by-reference.patch)

# velko_build_vst3_client(target): target is the plug-in's VST3 module (juce_add_plugin's
# <name>_VST3), which compiles the client's sources.
function(velko_build_vst3_client target)
    find_program(VELKO_PATCH_PROGRAM patch)
    if(NOT VELKO_PATCH_PROGRAM)
        message(FATAL_ERROR "The plug-in's VST3 client is built with a patch to JUCE and needs "
                            "the 'patch' program (Debian package: patch).")
    endif()

    set(header juce_audio_processors/format_types/juce_VST3Common.h)
    set(original ${JUCE_MODULES_DIR}/${header})
    set(staging ${CMAKE_BINARY_DIR}/juce_vst3_client/staging)
    set(patched ${CMAKE_BINARY_DIR}/juce_vst3_client/include)
    get_filename_component(header_dir ${header} DIRECTORY)

    # A fresh copy every time, so that the patch applies to Debian's text and nothing else;
    # exactly, with no fuzz: a JUCE whose text moved must be looked at, not guessed at.
    file(REMOVE_RECURSE ${staging})
    file(COPY ${original} DESTINATION ${staging}/${header_dir})
    execute_process(
        COMMAND ${VELKO_PATCH_PROGRAM} -p1 --batch --forward --fuzz=0 --no-backup-if-mismatch
                --input=${VELKO_VST3_CLIENT_PATCH}
        WORKING_DIRECTORY ${staging}
        RESULT_VARIABLE patch_result
        OUTPUT_VARIABLE patch_output
        ERROR_VARIABLE patch_output)
    if(NOT patch_result EQUAL 0)
        message(FATAL_ERROR "${VELKO_VST3_CLIENT_PATCH} does not apply to ${original} "
                            "(JUCE ${JUCE_VERSION}). If Debian's JUCE changed, see whether the "
                            "fix is already in it, then update or drop the patch.\n${patch_output}")
    endif()

    # Replaced only when its text changed, so that configuring again rebuilds nothing.
    file(MAKE_DIRECTORY ${patched}/${header_dir})
    file(COPY_FILE ${staging}/${header} ${patched}/${header} ONLY_IF_DIFFERENT)
    file(REMOVE_RECURSE ${staging})
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${original} ${VELKO_VST3_CLIENT_PATCH})

    target_include_directories(${target} BEFORE PRIVATE ${patched})

    # The client keeps a thread_local flag around the parameter changes it applies in a
    # process call. In a module loaded with dlopen glibc gives each thread its block of
    # such variables on the thread's first access, with malloc: the first parameter
    # change on a new audio thread would allocate there. The initial-exec model puts the
    # module's thread-locals in the static TLS every thread is created with: the whole
    # TLS segment of the module, taken at dlopen from glibc's small reserve (about 1.6 KB
    # with Debian 12's glibc) that all the modules a host loads share, and the load fails
    # when too little is left. So that flag (one byte) is the module's only thread-local:
    # our own code keeps its paint scratch in pools (velko_gui/Scratch.h), and a test
    # fails when the segment grows past 16 bytes (tests/tools/ModuleTlsTest.cpp).
    target_compile_options(${target} PRIVATE -ftls-model=initial-exec)
endfunction()
