/*
 * Each call only logs its own name: the savers write nothing and the loaders leave the bytes they
 * are given unread, so no effect state is kept or restored here.
 */
#include "objects/objects_save_services.h"

#include "shell/core/call_log.h"

namespace kov::objects {

void SaveParticles() {
    shell::LogServiceCall("SaveParticles");
}
void LoadParticles(std::span<const uint8_t>) {
    shell::LogServiceCall("LoadParticles");
}
void SaveExplosionRecords() {
    shell::LogServiceCall("SaveExplosionRecords");
}
void LoadExplosionRecords(std::span<const uint8_t>) {
    shell::LogServiceCall("LoadExplosionRecords");
}
void SaveTrailSegments() {
    shell::LogServiceCall("SaveTrailSegments");
}
void LoadTrailSegments(std::span<const uint8_t>) {
    shell::LogServiceCall("LoadTrailSegments");
}

}  // namespace kov::objects
