# The plug-in's VST3 client (JUCE's juce_audio_plugin_client, compiled into the plug-in
# module), built with our patches to JUCE.
#
# Debian's JUCE stays the source. At configure time each patched file is copied into the
# build tree and patched there (cmake/VelkoJucePatch.cmake, cmake/patches); nothing but
# the plug-in's client compile sees the copies:
# - Files the client includes by their module path (<juce_audio_processors/...>) are found
#   first through an include folder of the client's own. JUCE's modules include them by
#   paths relative to themselves, so velko_juce and the test host's hosting build keep
#   Debian's text.
# - The client includes its own utilities by paths relative to itself
#   ("../utility/..."), which the compiler resolves next to the including file before any
#   include folder. So the client's translation unit, its VST3 folder, its utilities and
#   the module's header are copied beside the patched files, and the plug-in compiles
#   that copy instead of Debian's.

include(${CMAKE_CURRENT_LIST_DIR}/VelkoJucePatch.cmake)

set(VELKO_JUCE_PATCH_DIR ${CMAKE_CURRENT_LIST_DIR}/patches)

# velko_patch_vst3_client(<file in JUCE's modules folder> <patch in cmake/patches>):
# one call per patch; velko_build_vst3_client applies them all.
function(velko_patch_vst3_client file patch)
    set_property(GLOBAL APPEND PROPERTY VELKO_VST3_CLIENT_PATCHES ${file} ${patch})
endfunction()

# JUCE 7.0.5's client copies each input bus's channel mapping, allocating, in every
# process call.
velko_patch_vst3_client(juce_audio_processors/format_types/juce_VST3Common.h
                        juce-vst3-client-mapping-by-reference.patch)
# JUCE 7.0.5's own message thread in a plug-in (while no host's run loop drives the
# plug-in's events) polls every millisecond; it sleeps until a message or an event comes.
# It watches the run loop's files through LinuxEventLoopInternal, whose header the
# client includes a second time later on.
velko_patch_vst3_client(juce_events/native/juce_linux_EventLoopInternal.h
                        juce-event-loop-internal-included-once.patch)
velko_patch_vst3_client(juce_audio_plugin_client/utility/juce_LinuxMessageThread.h
                        juce-plugin-message-thread-sleeps.patch)

# velko_build_vst3_client(target): target is the plug-in's VST3 module (juce_add_plugin's
# <name>_VST3), which compiles the client's sources.
function(velko_build_vst3_client target)
    set(client juce_audio_plugin_client)
    set(client_source ${client}/${client}_VST3.cpp)
    set(root ${CMAKE_BINARY_DIR}/juce_vst3_client)
    set(staging ${root}/staging)
    set(copies ${root}/include)

    # The client's sources as Debian has them, then the patched files over them; all
    # made afresh every time, so that each patch applies to Debian's text alone.
    file(REMOVE_RECURSE ${staging})
    # (The module's header as well: it includes a utility by a relative path too, and
    # the same header reached from two places would be defined twice.)
    set(client_header ${client}/${client}.h)
    file(COPY ${JUCE_MODULES_DIR}/${client_source} ${JUCE_MODULES_DIR}/${client_header}
         DESTINATION ${staging}/${client})
    file(COPY ${JUCE_MODULES_DIR}/${client}/VST3 ${JUCE_MODULES_DIR}/${client}/utility
         DESTINATION ${staging}/${client})
    file(GLOB_RECURSE debian_client_files ${JUCE_MODULES_DIR}/${client}/VST3/* ${JUCE_MODULES_DIR}/${client}/utility/*)
    set(configure_inputs ${JUCE_MODULES_DIR}/${client_source} ${JUCE_MODULES_DIR}/${client_header}
                         ${debian_client_files})

    get_property(patches GLOBAL PROPERTY VELKO_VST3_CLIENT_PATCHES)
    velko_apply_juce_patches("${patches}" ${VELKO_JUCE_PATCH_DIR} ${staging} ${root}/work configure_inputs)

    velko_place_juce_copies(${staging} ${copies})
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${configure_inputs})

    target_include_directories(${target} BEFORE PRIVATE ${copies})
    set_source_files_properties(${JUCE_MODULES_DIR}/${client_source} TARGET_DIRECTORY ${target}
                                PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${copies}/${client_source})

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
