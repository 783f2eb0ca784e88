// Passes: the controls see their own folder, the onyx look and the root below them.
#include "KnobSkins.h"
#include "velko_gui/Theme.h"
#include "velko_gui/onyx/Painters.h"
#include "velko_plugin/Meters.h"
