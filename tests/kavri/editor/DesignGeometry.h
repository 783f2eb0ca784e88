#pragma once

#include "kavri/editor/ScreenGeometry.h"

namespace screentest
{

/** The band screen at the design size: 872 x 556 with the plate's top at 399, the
    crossovers and thresholds at their defaults. */
inline kavri::ScreenGeometry designGeometry()
{
    kavri::ScreenGeometry geometry;
    geometry.plot = { 0.0f, 0.0f, 872.0f, 556.0f };
    geometry.plateTop = 399.0f;
    geometry.crossovers = { 120.0f, 1000.0f, 6000.0f };
    geometry.thresholds = { -20.0f, -20.0f, -20.0f, -20.0f };
    return geometry;
}

} // namespace screentest
