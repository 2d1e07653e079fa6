// The save blocks of the particles, the explosion records and the trail segments. Least forms until
// the effects exist: each writes its name to the service call log and the savers write no block.
#pragma once

#include <cstdint>
#include <span>

namespace kov::objects {

// Type 12: 16 + 56 bytes a particle.
void SaveParticles();
void LoadParticles(std::span<const uint8_t> block);
// Type 15: 12 + 4688 bytes a record.
void SaveExplosionRecords();
void LoadExplosionRecords(std::span<const uint8_t> block);
// Type 14: 12 + 56 bytes a segment.
void SaveTrailSegments();
void LoadTrailSegments(std::span<const uint8_t> block);

}  // namespace kov::objects
