#pragma once

#include "velko_gui/Theme.h"

namespace velko
{

/** The per-user settings shared by every product of the framework: one XML
    properties file, $XDG_CONFIG_HOME/Morrick Engineering/settings.xml (XDG_CONFIG_HOME
    defaults to ~/.config), whose only key is "skin". A missing, unreadable or damaged
    file reads as the defaults. Message thread only. */
struct UserSettings
{
    /** "dark" gives the dark skin; any other value, or none, the light one. */
    static Skin getSkin();

    /** Stores "dark" for the dark skin and "instrument" for every other, and saves at once. */
    static void setSkin (Skin skin);

    /** Where the file lives for the current environment. */
    static juce::File location();
};

} // namespace velko
