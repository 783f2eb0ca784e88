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
