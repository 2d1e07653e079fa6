// One description of a record's fields serves both directions: a record's Describe function names its
// fields in wire order once, and runs over a NetFieldIn (reading from a received payload) or a
// NetFieldOut (writing into a reserved record), so the two cannot drift apart.
#pragma once

#include <cstdint>

#include "chunks/data_types.h"
#include "net/net_messages.h"
#include "shell/core/bytes.h"
#include "shell/core/maths.h"

namespace kov::net {

struct NetFieldIn {
    shell::ByteReader& in;
    static constexpr bool kReading = true;

    void U8(uint8_t& v) { v = in.U8(); }
    void I8(int8_t& v) { v = in.I8(); }
    void U16(uint16_t& v) { v = in.U16(); }
    void I16(int16_t& v) { v = in.I16(); }
    void U32(uint32_t& v) { v = in.U32(); }
    void I32(int32_t& v) { v = in.I32(); }
    void Name(chunks::SBName& name) { in.Bytes(name.bytes, sizeof name.bytes); }
    void Vector(shell::Vector3& v) {
        v.x = in.I32();
        v.y = in.I32();
        v.z = in.I32();
    }
    void Bytes(uint8_t* bytes, size_t size) { in.Bytes(bytes, size); }
};

struct NetFieldOut {
    NetRecordWriter& out;
    static constexpr bool kReading = false;

    void U8(const uint8_t& v) { out.U8(v); }
    void I8(const int8_t& v) { out.I8(v); }
    void U16(const uint16_t& v) { out.U16(v); }
    void I16(const int16_t& v) { out.I16(v); }
    void U32(const uint32_t& v) { out.U32(v); }
    void I32(const int32_t& v) { out.I32(v); }
    void Name(const chunks::SBName& name) { out.Name(name); }
    void Vector(const shell::Vector3& v) {
        out.I32(v.x);
        out.I32(v.y);
        out.I32(v.z);
    }
    void Bytes(const uint8_t* bytes, size_t size) { out.Bytes(bytes, size); }
};

// Reads a record through its Describe function: true when every field was there.
template <typename Record>
bool ReadNetFields(shell::ByteReader& in, Record& record) {
    NetFieldIn io{in};
    Describe(io, record);
    return in.Ok();
}

// Writes a record of the type and total size through its Describe function; dropped whole when the send
// buffer has no room for it.
template <typename Record>
void WriteNetFields(uint8_t type, size_t total, const Record& record) {
    NetRecordWriter w(type, total);
    if (!w) return;
    NetFieldOut io{w};
    Describe(io, record);
    w.Finish();
}

}  // namespace kov::net
