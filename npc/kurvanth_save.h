// The byte walkers the war machines' save blocks share: one field description serves the writer and the
// reader, so the two directions cannot drift apart.
#pragma once

#include <cstdint>

#include "shell/core/bytes.h"
#include "shell/core/maths.h"
#include "npc/kurvanth_targets.h"
#include "world/dynamics_block.h"
#include "world/strategy_block.h"

namespace kov::npc {

struct SaveFieldWriter {
    shell::ByteWriter& w;
    void Word(int32_t& v) { w.I32(v); }
    void Word(uint32_t& v) { w.U32(v); }
    void Vec(shell::Vector3& v) { w.I32(v.x), w.I32(v.y), w.I32(v.z); }
    void Name(world::SBName& n) { w.Bytes(n.bytes, sizeof n.bytes); }
    void Bytes(uint8_t* p, size_t n) { w.Bytes(p, n); }
    void Skip(size_t n) {
        for (size_t i = 0; i < n; ++i) w.U8(0);
    }
};

struct SaveFieldReader {
    shell::ByteReader& r;
    void Word(int32_t& v) { v = r.I32(); }
    void Word(uint32_t& v) { v = r.U32(); }
    void Vec(shell::Vector3& v) { v.x = r.I32(), v.y = r.I32(), v.z = r.I32(); }
    void Name(world::SBName& n) { r.Bytes(n.bytes, sizeof n.bytes); }
    void Bytes(uint8_t* p, size_t n) { r.Bytes(p, n); }
    void Skip(size_t n) { r.Skip(n); }
};

// Null when the loaded dynamics image is one the dynamics can run, else why not.
const char* CheckSavedWarMachineDynamics(const world::DYNBLOCK& d);

// The fields both war machines' blocks hold from offset 20 to 107, in that order.
struct WarMachineSaveHead {
    int32_t reserved = 0, state = 0, previousState = 0, timer = 0;
    int32_t wanderIndex = -1;
    shell::Vector3 wanderPoint;
    int32_t movementFlags = 0;
    shell::Vector3 homePosition, homeFacing;
    int32_t leash = 0, idleLimit = 0, gibValue = 0;
    uint32_t hitSections = 0;
    shell::Vector3 targetPoint;
};

template <typename Io>
void DescribeWarMachineHead(Io& io, WarMachineSaveHead& s) {
    io.Word(s.reserved);
    io.Word(s.state);
    io.Word(s.previousState);
    io.Word(s.timer);
    io.Word(s.wanderIndex);
    io.Vec(s.wanderPoint);
    io.Word(s.movementFlags);
    io.Vec(s.homePosition);
    io.Vec(s.homeFacing);
    io.Word(s.leash);
    io.Word(s.idleLimit);
    io.Word(s.gibValue);
    io.Word(s.hitSections);
    io.Vec(s.targetPoint);
}

void FillWarMachineSaveHead(const WarMachineRecord& r, WarMachineSaveHead& s);
void RestoreWarMachineSaveHead(const WarMachineSaveHead& s, WarMachineRecord& r);
// The block's damage words and dynamics after the kind's fields, the block appended, then the model and
// the two main channels as their own blocks.
void FinishWarMachineSave(world::StrategyBlock* block, WarMachineRecord& r, shell::ByteWriter& w);
// The target by its name, the dynamics and damage words, the containing module, the model from its
// block and the two main channels started again from theirs.
void RestoreWarMachineTail(world::StrategyBlock* block, WarMachineRecord& r, const world::SBName& targetName,
                           const world::StrategyBlock& damage, const world::DYNBLOCK& dynamics);

}  // namespace kov::npc
