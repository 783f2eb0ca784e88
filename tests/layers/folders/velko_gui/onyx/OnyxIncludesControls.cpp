// Must be refused: the onyx look sits below the controls that use its painters.
#include "Painters.h"
#include "velko_gui/Theme.h"
#include "velko_gui/controls/Knob.h"
