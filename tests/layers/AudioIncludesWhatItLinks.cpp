// Builds: a layer sees itself and the layers it links.
#include "kavri/KavriProcessor.h"
#include "velko_plugin/VelkoProcessor.h"
