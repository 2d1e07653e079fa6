#include "objects/objects_water_services.h"

#include "shell/core/call_log.h"

namespace kov::objects {

int32_t GetWaterHeight(const shell::Vector3&) {
    return 0;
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
