// Must not build: the product's audio side knows no editor of its own either.
#include "kavri/editor/KavriEditor.h"
