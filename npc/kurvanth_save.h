// The byte walkers the war machines' save blocks share: one field description serves the writer and the
// reader, so the two directions cannot drift apart.
#pragma once

#include <cstdint>

#include "shell/core/bytes.h"
#include "shell/core/maths.h"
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
const char* CheckSavedWarMachineDynamics(const struct world::DYNBLOCK& d);

}  // namespace kov::npc
