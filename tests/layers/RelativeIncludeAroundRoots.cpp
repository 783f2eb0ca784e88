// Must not build: a path relative to this file would go around the include roots.
#include "../../kavri/KavriProcessor.h"
