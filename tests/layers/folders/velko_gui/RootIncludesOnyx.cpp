// Must be refused: the root of the editor framework knows none of its subfolders, so
// that the onyx look, which paints with the root, never forms a cycle with it.
#include "velko_gui/Theme.h"
#include "velko_gui/onyx/OnyxColours.h"
