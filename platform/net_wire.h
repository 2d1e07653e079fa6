// Bounds-checked little-endian reading and writing of the session layer's own packets. Every packet
// comes from the network, so a read past the end or a text longer than its bound fails the whole read
// (sticky), and yields zeros and empty texts; the caller checks Ok() once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net.h"

namespace kov::platform {

class WireReader {
public:
    explicit WireReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool Ok() const { return ok_; }
    bool AtEnd() const { return ok_ && pos_ == bytes_.size(); }
    size_t Remaining() const { return ok_ ? bytes_.size() - pos_ : 0; }
    void Fail() { ok_ = false; }

    uint8_t U8() { return static_cast<uint8_t>(Little(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Little(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Little(4)); }
    NetGuid Guid() {
        NetGuid guid;
        if (Take(16)) {
            for (size_t i = 0; i < 16; ++i) guid.bytes[i] = bytes_[pos_ - 16 + i];
        }
        return guid;
    }
    // A text of a 16-bit length and that many bytes; longer than maxLength fails.
    std::string Text(size_t maxLength) {
        const size_t length = U16();
        if (!ok_ || length > maxLength || !Take(length)) {
            ok_ = false;
            return {};
        }
        return std::string(reinterpret_cast<const char*>(bytes_.data() + pos_ - length), length);
    }
    // Everything left.
    std::span<const uint8_t> Rest() {
        if (!ok_) return {};
        std::span<const uint8_t> rest = bytes_.subspan(pos_);
        pos_ = bytes_.size();
        return rest;
    }

private:
    bool Take(size_t n) {
        if (!ok_ || bytes_.size() - pos_ < n) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }
    uint32_t Little(size_t n) {
        if (!Take(n)) return 0;
        uint32_t value = 0;
        for (size_t i = 0; i < n; ++i) value |= static_cast<uint32_t>(bytes_[pos_ - n + i]) << (8 * i);
        return value;
    }

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool ok_ = true;
};

class WireWriter {
public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v) { Little(v, 2); }
    void U32(uint32_t v) { Little(v, 4); }
    void Guid(const NetGuid& guid) { bytes_.insert(bytes_.end(), guid.bytes.begin(), guid.bytes.end()); }
    // Cut to maxLength bytes, so what is written always reads back.
    void Text(std::string_view text, size_t maxLength) {
        if (text.size() > maxLength) text = text.substr(0, maxLength);
        U16(static_cast<uint16_t>(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
    }
    void Bytes(std::span<const uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }

    const std::vector<uint8_t>& Buffer() const { return bytes_; }
    std::span<const uint8_t> Span() const { return bytes_; }

private:
    void Little(uint32_t v, size_t n) {
        for (size_t i = 0; i < n; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t> bytes_;
};

}  // namespace kov::platform
