// Must not build: the framework's processor side knows no editor.
#include "velko_gui/Theme.h"
