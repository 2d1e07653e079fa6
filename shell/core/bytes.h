// Bounds-checked little-endian reading and writing of every byte that crosses a file or the network.
//
// A read past the end sets a sticky error and yields zeros; the caller checks Ok() after a sequence of
// reads instead of after each one. Nothing here ever reads outside the span it was given.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kov::shell {

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    explicit ByteReader(std::span<const uint8_t> bytes) : ByteReader(bytes.data(), bytes.size()) {}

    bool Ok() const { return !failed_; }
    bool Failed() const { return failed_; }
    // Marks the stream bad from outside, e.g. when a decoded value fails validation.
    void Fail() { failed_ = true; }

    size_t Size() const { return size_; }
    size_t Position() const { return pos_; }
    size_t Remaining() const { return failed_ ? 0 : size_ - pos_; }
    bool AtEnd() const { return pos_ == size_; }
    const uint8_t* Data() const { return data_; }

    // Moves to an absolute offset; an offset past the end fails.
    bool Seek(size_t offset);
    bool Skip(size_t bytes) {
        Take(bytes);
        return !failed_;
    }

    uint8_t U8() { return Scalar<uint8_t>(); }
    int8_t I8() { return Scalar<int8_t>(); }
    uint16_t U16() { return Scalar<uint16_t>(); }
    int16_t I16() { return Scalar<int16_t>(); }
    uint32_t U32() { return Scalar<uint32_t>(); }
    int32_t I32() { return Scalar<int32_t>(); }
    uint64_t U64() { return Scalar<uint64_t>(); }
    int64_t I64() { return Scalar<int64_t>(); }
    float F32() { return std::bit_cast<float>(U32()); }
    double F64() { return std::bit_cast<double>(U64()); }

    // Copies bytes out; on failure the destination is zero-filled.
    bool Bytes(void* out, size_t bytes);
    // A view of the next bytes without copying; empty on failure.
    std::span<const uint8_t> View(size_t bytes) {
        const uint8_t* at = Take(bytes);
        if (failed_) return {};
        return {at, bytes};
    }
    // The next `bytes` bytes, consumed; null when they are not all there (the stream then fails), and
    // for a take of nothing from a reader over no data. Inline, so that a run of reads costs one
    // compare each.
    const uint8_t* Take(size_t bytes) {
        if (failed_ || bytes > size_ - pos_) [[unlikely]]
            return TakeFailed();
        const uint8_t* at = data_ + pos_;
        pos_ += bytes;
        return at;
    }
    // A sub-reader over the next bytes, consuming them here.
    ByteReader Sub(size_t bytes);

    // A field of exactly `field` bytes holding text up to its first NUL (the rest is padding).
    std::string FixedString(size_t field);
    // Text up to a NUL terminator, which is consumed; fails when no terminator comes within maxLength
    // bytes or before the end.
    std::string TerminatedString(size_t maxLength);
    // A NUL-terminated string padded with zeros to a multiple of `alignment` bytes (terminator included).
    std::string PaddedString(size_t maxLength, size_t alignment = 4);

private:
    template <typename T>
    T Scalar() {
        T value{};
        // The build is little-endian (bytes.cpp checks it), so a value is its bytes in order.
        if (const uint8_t* at = Take(sizeof(T))) std::memcpy(&value, at, sizeof(T));
        return value;
    }
    // Out of line: marks the stream failed and answers null.
    const uint8_t* TakeFailed();

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool failed_ = false;
};

class ByteWriter {
public:
    ByteWriter() = default;

    void U8(uint8_t v) { Scalar(v); }
    void I8(int8_t v) { Scalar(v); }
    void U16(uint16_t v) { Scalar(v); }
    void I16(int16_t v) { Scalar(v); }
    void U32(uint32_t v) { Scalar(v); }
    void I32(int32_t v) { Scalar(v); }
    void U64(uint64_t v) { Scalar(v); }
    void I64(int64_t v) { Scalar(v); }
    void F32(float v);
    void F64(double v);
    void Bytes(const void* data, size_t bytes);
    void Zeros(size_t bytes);

    // Writes text into exactly `field` bytes: cut to field - 1 characters when longer, zero padded.
    void FixedString(std::string_view text, size_t field);
    // Text and its NUL terminator.
    void TerminatedString(std::string_view text);
    // Text, terminator, and zeros up to a multiple of `alignment`.
    void PaddedString(std::string_view text, size_t alignment = 4);

    // Overwrites 4 bytes already written, for lengths known only after the payload.
    void PatchU32(size_t offset, uint32_t v);

    size_t Size() const { return bytes_.size(); }
    const std::vector<uint8_t>& Buffer() const { return bytes_; }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    template <typename T>
    void Scalar(T v) {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        bytes_.insert(bytes_.end(), raw, raw + sizeof(T));
    }
    std::vector<uint8_t> bytes_;
};

// Byte length of a padded string field: text, terminator, rounded up to `alignment`.
size_t PaddedStringLength(std::string_view text, size_t alignment = 4);

}  // namespace kov::shell
