// Must not build: the product's audio side knows no editor.
#include "velko_gui/Theme.h"
