// Dynamics blocks: the physical state of a strategy block. Least form until the dynamics code is built:
// the pool of 1000 records copied from 14 templates, with the fields the strategy-block code moves.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {

inline constexpr int kMaxDynamicsBlocks = 1000;
inline constexpr int kDynamicsTemplateCount = 14;
// The template of a static object.
inline constexpr int kStaticObjectDynamicsTemplate = 5;

struct DYNBLOCK {
    shell::EulerAngles OrientEuler;
    shell::Matrix3 OrientMat;
    shell::EulerAngles PrevOrientEuler;
    shell::Matrix3 PrevOrientMat;
    shell::Vector3 Position;
    shell::Vector3 PrevPosition;
    shell::Vector3 LinImpulse;
    shell::Vector3 LinVelocity;
    shell::EulerAngles AngularVelocity;
    int32_t Reserved[3] = {};
    int32_t TemplateNumber = 0;
};

// The block's collision type, 0 for none. The least record carries no type: every block collides.
inline int32_t DynamicsCollisionType(const DYNBLOCK& /*dynamics*/) {
    return 1;
}

// All 1000 blocks on the free stack, block 0 at the bottom.
void InitialiseDynamicsBlocks();
// A block copied from the template, or null when none is free; the number is not validated.
DYNBLOCK* AllocateDynamicsBlock(int32_t templateNumber);
// Back on the free stack; each block is released once.
void DeallocateDynamicsBlock(DYNBLOCK* block);
int32_t NumFreeDynamicsBlocks();

}  // namespace kov::world
