# JUCE is compiled once per JUCE build into a static library that passes its module
# include paths and definitions on to everything linking it. The plug-in side has one
# (velko_juce: no plug-in hosting, no audio file formats); the command-line test host
# has its own (velko_host_juce), with VST3 hosting and audio formats, so the shipped
# plug-in carries none of the hosting code.

# The one set of JUCE flags; only hosting differs between the two builds.
# (Standalone is spelled as JUCE's plug-in targets spell it, so the plug-in's own
# definitions repeat these and never redefine them.)
set(VELKO_JUCE_DEFINITIONS
    JucePlugin_Build_Standalone=0
    JUCE_STANDALONE_APPLICATION=JucePlugin_Build_Standalone
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
if(KAVRI_LOG_ASSERTIONS)
    list(APPEND VELKO_JUCE_DEFINITIONS JUCE_LOG_ASSERTIONS=1)
endif()
# The sanitizer builds count JUCE's objects too: an object still alive when its class's
# counter goes at exit is reported through an assertion, which the tests' logger turns
# into a failed run. The class layouts change with it, so it is one setting for
# everything a build compiles.
if(KAVRI_SANITIZE)
    list(APPEND VELKO_JUCE_DEFINITIONS JUCE_CHECK_MEMORY_LEAKS=1)
endif()

# velko_add_juce_library(name [HOSTING] MODULES juce::juce_x ...)
function(velko_add_juce_library name)
    cmake_parse_arguments(ARG "HOSTING" "" "MODULES" ${ARGN})
    add_library(${name} STATIC)
    target_link_libraries(${name}
        PRIVATE ${ARG_MODULES}
        PUBLIC juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
    # Debian's JUCE decodes images with the system libpng and libjpeg and adds them to
    # juce_add_plugin and juce_add_gui_app targets only; the modules compiled here need them.
    if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        target_link_libraries(${name} PRIVATE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()
    if(ARG_HOSTING)
        target_compile_definitions(${name} PUBLIC ${VELKO_JUCE_DEFINITIONS} JUCE_PLUGINHOST_VST3=1)
    else()
        target_compile_definitions(${name} PUBLIC ${VELKO_JUCE_DEFINITIONS} JUCE_PLUGINHOST_VST3=0)
    endif()
    # The modules are linked privately (their sources compile here, once); their include
    # paths and JUCE_MODULE_AVAILABLE_* definitions are re-exported to the users. The
    # paths are system paths for the users, so that JUCE's own warnings never count as ours.
    target_include_directories(${name} SYSTEM INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
endfunction()

# Patches to JUCE's modules as velko_juce compiles them (the plug-in, its layers, tests
# and benchmarks; the test host's own JUCE keeps Debian's text). Debian's JUCE stays the
# source: at configure time each patched module is copied whole into the build tree, the
# patches are applied to the copy (cmake/VelkoJucePatch.cmake: a file that already has a
# fix is used as it is, a patch that applies neither way stops configuring), and
# velko_juce compiles the copy's module source instead of Debian's. A module source
# includes its files by paths relative to itself, so the copy compiles as one piece; its
# headers are Debian's text, which everything else includes.
include(${CMAKE_CURRENT_LIST_DIR}/VelkoJucePatch.cmake)

# velko_patch_juce_module(<file in JUCE's modules folder> <patch in cmake/patches>): one
# call per patch; velko_compile_patched_juce_modules applies them all.
function(velko_patch_juce_module file patch)
    set_property(GLOBAL APPEND PROPERTY VELKO_JUCE_MODULE_PATCHES ${file} ${patch})
endfunction()

# JUCE's timer thread looks at its timers ten times a second, due or not; it sleeps until
# one is due.
velko_patch_juce_module(juce_events/timers/juce_Timer.cpp
                        juce-timer-thread-sleeps-until-due.patch)
# A Linux window's display timer runs at the display's rate while nobody can see the window
# (a host hiding a plug-in's window keeps it); hidden, it only looks once a second whether
# the window shows, and the window showing brings the display's rate back.
velko_patch_juce_module(juce_gui_basics/native/juce_linux_Windowing.cpp
                        juce-display-timer-stops-while-hidden.patch)
velko_patch_juce_module(juce_gui_basics/native/x11/juce_linux_XWindowSystem.cpp
                        juce-display-timer-starts-when-shown.patch)

# velko_compile_patched_juce_modules(target): target is a library made by
# velko_add_juce_library in this folder.
function(velko_compile_patched_juce_modules target)
    set(patch_dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/patches)
    set(root ${CMAKE_BINARY_DIR}/juce_modules)
    set(staging ${root}/staging)
    set(copies ${root}/modules)

    # The modules patched: the first folder of each patched file.
    get_property(patches GLOBAL PROPERTY VELKO_JUCE_MODULE_PATCHES)
    set(modules "")
    set(configure_inputs "")
    set(pairs ${patches})
    while(pairs)
        list(POP_FRONT pairs file patch)
        string(REGEX REPLACE "/.*" "" module ${file})
        list(APPEND modules ${module})
    endwhile()
    list(REMOVE_DUPLICATES modules)

    # Each module as Debian has it, then the patched files over it, made afresh every
    # time so that each patch applies to Debian's text alone.
    file(REMOVE_RECURSE ${staging})
    foreach(module ${modules})
        file(COPY ${JUCE_MODULES_DIR}/${module} DESTINATION ${staging})
        file(GLOB_RECURSE debian_files ${JUCE_MODULES_DIR}/${module}/*)
        list(APPEND configure_inputs ${debian_files})
    endforeach()

    velko_apply_juce_patches("${patches}" ${patch_dir} ${staging} ${root}/work configure_inputs)

    velko_place_juce_copies(${staging} ${copies})
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${configure_inputs})

    # The copy's module sources (juce_events.cpp, ...) instead of Debian's, for this
    # target only: source properties belong to the folder the target is made in.
    foreach(module ${modules})
        file(GLOB sources RELATIVE ${JUCE_MODULES_DIR}/${module} ${JUCE_MODULES_DIR}/${module}/${module}*.cpp)
        foreach(source ${sources})
            set_source_files_properties(${JUCE_MODULES_DIR}/${module}/${source} TARGET_DIRECTORY ${target}
                                        PROPERTIES HEADER_FILE_ONLY ON)
            target_sources(${target} PRIVATE ${copies}/${module}/${source})
        endforeach()
    endforeach()
endfunction()
