// Pieces of the placed objects' set-up that the virtual objects share, and the arithmetic of fans.
#pragma once

#include <cstdint>

#include "chunks/data_types.h"
#include "shell/core/maths.h"

namespace kov::chunks {
class ObjectChunk;
class StrategyData;
}  // namespace kov::chunks

namespace kov::world {
struct Module;
struct MorphController;
}  // namespace kov::world

namespace kov::level {

// A placed object's set-up record; the morph controller of its shape passes to the record.
void SetUpObjectStrategy(chunks::ObjectChunk* object, int32_t shapeIndex, world::MorphController* morph);
// A module's set-up record by its strategy type.
void SetUpObjectStrategyByType(chunks::ObjectChunk* object, int32_t shapeIndex, int32_t textureAnimationShape,
                               int32_t morphShape, world::Module* module);

// A fan without a track, or whose track does not turn, spins about the vertical axis.
inline constexpr shell::Vector3 kDefaultFanAxis{0, 65536, 0};

// 65536 x 65536 / rate value, in 64 bits and held within 32; a rate value of 0 gives 65536.
int32_t FanRate(int32_t rateValue);
// The unit axis (16.16) of the rotation from s to e; the default axis when they are equal.
shell::Vector3 SpinAxis(const shell::Quaternion& s, const shell::Quaternion& e);
// percent x 65536 / 100, 65536 outside -1000..1000; a negative speed turns positive and reverses the axis.
int32_t FanSpeed(int32_t percent, shell::Vector3& axis);

// seconds << 16, taken in 64 bits and held between 0 and the largest 32-bit value.
int32_t DestructTime(int32_t seconds);

// Where a switch's record comes from: a placed object (with its track), or a virtual object (no object
// chunk: position, angles and track are 0).
struct SwitchSource {
    chunks::ObjectChunk* object = nullptr;
    int32_t shapeIndex = -1;
    bool isVirtual = false;
    const char* name = nullptr;  // the virtual object's name
    chunks::SBName sbName;       // the virtual object's
};
// The BinarySwitch or LinkSwitch record of strategy types 52, 61, 66 and 68.
void AddSwitchRecord(const SwitchSource& source, const chunks::StrategyData& data);

}  // namespace kov::level
