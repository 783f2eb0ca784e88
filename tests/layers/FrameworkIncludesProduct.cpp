// Must not build: the framework knows no product.
#include "kavri/KavriProcessor.h"
