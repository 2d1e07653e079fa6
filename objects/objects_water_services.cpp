/*
 * Answers water height queries through a replaceable function, and logs the ripple and rain calls
 * without drawing anything.
 */
#include "objects/objects_water_services.h"

#include "shell/core/call_log.h"

namespace kov::objects {

namespace {
int32_t (*g_testHeight)(const shell::Vector3&) = nullptr;
}

int32_t GetWaterHeight(const shell::Vector3& point) {
    // With no function set, the height is 0 at every point. Passing null to the setter brings that
    // back.
    return g_testHeight != nullptr ? g_testHeight(point) : 0;
}

void SetWaterHeightForTesting(int32_t (*height)(const shell::Vector3& point)) {
    g_testHeight = height;
}

void MakeObjectsRippleWater(const WaterSurfaceBox&) {
    shell::LogServiceCall("MakeObjectsRippleWater");
}

void UpdateRainOnWaterSurface(const world::Module*, int32_t, int32_t, int32_t) {
    shell::LogServiceCall("UpdateRainOnWaterSurface");
}

void UpdateAndDrawRain(int32_t) {
    shell::LogServiceCall("UpdateAndDrawRain");
}

}  // namespace kov::objects
