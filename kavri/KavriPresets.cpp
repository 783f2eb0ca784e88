#include "kavri/KavriProcessor.h"

namespace kavri
{

// Placeholder until the factory presets land.
std::vector<velko::FactoryPreset> KavriProcessor::createPresets()
{
    return {};
}

} // namespace kavri
