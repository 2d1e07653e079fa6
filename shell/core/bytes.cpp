/*
 * Reading moves a position through borrowed bytes, and the first failure sticks: later reads and
 * seeks fail too, as do sub-readers made afterwards. Writing appends to a growing buffer and has
 * no error state. The string methods come in pairs, so a field written with a given size or
 * alignment must be read with the same one.
 */
#include "shell/core/bytes.h"

#include <bit>

namespace kov::shell {

static_assert(std::endian::native == std::endian::little, "the byte reader assumes a little-endian host");

const uint8_t* ByteReader::TakeFailed() {
    failed_ = true;
    return nullptr;
}

bool ByteReader::Seek(size_t offset) {
    // An offset equal to the size is allowed and leaves nothing to read; after an earlier failure
    // no seek recovers the stream.
    if (failed_ || offset > size_) {
        failed_ = true;
        return false;
    }
    pos_ = offset;
    return true;
}


bool ByteReader::Bytes(void* out, size_t bytes) {
    const uint8_t* at = Take(bytes);
    if (!at) {
        if (bytes) std::memset(out, 0, bytes);
        return false;
    }
    if (bytes) std::memcpy(out, at, bytes);
    return true;
}

ByteReader ByteReader::Sub(size_t bytes) {
    std::span<const uint8_t> view = View(bytes);
    ByteReader sub(view.data(), view.size());
    // An empty view alone would give a sub-reader that still reports Ok; a later failure inside
    // the sub-reader doesn't come back to this one.
    if (failed_) sub.Fail();
    return sub;
}

std::string ByteReader::FixedString(size_t field) {
    std::span<const uint8_t> view = View(field);
    if (view.empty()) return {};
    const void* nul = std::memchr(view.data(), 0, view.size());
    size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - view.data()) : view.size();
    return std::string(reinterpret_cast<const char*>(view.data()), length);
}

std::string ByteReader::TerminatedString(size_t maxLength) {
    if (failed_) return {};
    size_t window = std::min(size_ - pos_, maxLength);
    const void* nul = window ? std::memchr(data_ + pos_, 0, window) : nullptr;
    if (!nul) {
        failed_ = true;
        return {};
    }
    size_t length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (data_ + pos_));
    std::string text(reinterpret_cast<const char*>(data_ + pos_), length);
    pos_ += length + 1;
    return text;
}

std::string ByteReader::PaddedString(size_t maxLength, size_t alignment) {
    size_t start = pos_;
    std::string text = TerminatedString(maxLength);
    if (failed_) return {};
    size_t used = pos_ - start;
    // Padding is counted from the start of the string, not of the stream: with alignment 4, "abc"
    // uses 4 bytes and skips none, while "abcd" uses 5 and skips 3.
    if (alignment > 1 && used % alignment) Skip(alignment - used % alignment);
    return failed_ ? std::string() : text;
}

void ByteWriter::F32(float v) {
    U32(std::bit_cast<uint32_t>(v));
}
void ByteWriter::F64(double v) {
    U64(std::bit_cast<uint64_t>(v));
}

void ByteWriter::Bytes(const void* data, size_t bytes) {
    if (!bytes) return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + bytes);
}

void ByteWriter::Zeros(size_t bytes) {
    bytes_.resize(bytes_.size() + bytes, 0);
}

void ByteWriter::FixedString(std::string_view text, size_t field) {
    if (!field) return;
    // One byte is kept for the terminator: a field of 8 takes at most 7 characters, then at least
    // one zero.
    size_t length = std::min(text.size(), field - 1);
    Bytes(text.data(), length);
    Zeros(field - length);
}

void ByteWriter::TerminatedString(std::string_view text) {
    Bytes(text.data(), text.size());
    U8(0);
}

void ByteWriter::PaddedString(std::string_view text, size_t alignment) {
    size_t length = PaddedStringLength(text, alignment);
    Bytes(text.data(), text.size());
    Zeros(length - text.size());
}

void ByteWriter::PatchU32(size_t offset, uint32_t v) {
    // The first test keeps the subtraction from wrapping; with 10 bytes written, offset 6 is the
    // last that gets patched.
    if (offset > bytes_.size() || bytes_.size() - offset < 4) return;
    std::memcpy(bytes_.data() + offset, &v, 4);
}

size_t PaddedStringLength(std::string_view text, size_t alignment) {
    size_t length = text.size() + 1;
    if (alignment > 1 && length % alignment) length += alignment - length % alignment;
    return length;
}

}  // namespace kov::shell
