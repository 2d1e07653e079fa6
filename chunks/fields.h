// One description of a chunk payload for reading, writing and sizing.
//
// A chunk class names its fields once, in file order:
//
//     template <class IO> void Fields(IO& io) { io.I32(flags); io.PaddedString(name); io.F64(scale); }
//
// FieldReader fills the fields from a payload, FieldWriter writes them into the output block and
// FieldSizer counts the bytes the writer would write, so a class's size, its output and its input come
// from the same lines and cannot drift apart. The three share their member names; `IO::kReading` tells a
// description which way it runs when a field is only checked or upgraded on the way in. Positions are
// relative to the start of the payload.
//
// Both directions are bounds-checked and inline: a level holds tens of thousands of chunks and every
// field of each passes through here, so a call per field would cost more than the copying itself.
//
// A read past the payload, a string without its terminator or a count that cannot fit in what is left
// makes the reader fail (Ok() turns false, Why() says which, values read afterwards are zero, tables are
// left empty); the chunk is then kept byte for byte as a raw chunk instead (see FieldChunk in
// chunks/chunk.h). Padding is the one thing a payload may lack at its very end: a string, a string group
// or a name field whose padding the payload cuts short is read, and written back padded in full.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "shell/core/fail.h"
#include "shell/core/list.h"

namespace kov::chunks {

// Bytes a padded string takes: the characters, a NUL, and zeros up to a multiple of 4.
inline size_t PaddedLength(size_t textLength) {
    return (textLength + 4) & ~size_t{3};
}

// The reasons a read fails, as the log gives them.
inline constexpr const char* kReadPastPayload = "its payload ends inside its fields";
inline constexpr const char* kReadNoTerminator = "a string in it has no terminator";
inline constexpr const char* kReadCountTooLarge = "a count in it is negative or larger than its payload holds";
inline constexpr const char* kReadBadValue = "a value in it is out of range";

class FieldReader {
public:
    static constexpr bool kReading = true;

    explicit FieldReader(std::span<const uint8_t> payload) : data_(payload.data()), size_(payload.size()) {}

    bool Ok() const { return why_ == nullptr; }
    // The first reason the read failed (a static text), or null.
    const char* Why() const { return why_; }
    void Fail(const char* why = kReadBadValue) {
        if (!why_) why_ = why;
    }
    size_t Position() const { return pos_; }
    size_t Remaining() const { return Ok() ? size_ - pos_ : 0; }

    void U8(uint8_t& v) { v = Scalar<uint8_t>(); }
    void I8(int8_t& v) { v = Scalar<int8_t>(); }
    void U16(uint16_t& v) { v = Scalar<uint16_t>(); }
    void I16(int16_t& v) { v = Scalar<int16_t>(); }
    void U32(uint32_t& v) { v = Scalar<uint32_t>(); }
    void I32(int32_t& v) { v = Scalar<int32_t>(); }
    void F32(float& v) { v = Scalar<float>(); }
    void F64(double& v) { v = Scalar<double>(); }

    // Characters and a NUL, padded with zeros to a multiple of 4 from the start of the string.
    void PaddedString(std::string& text) {
        const size_t start = pos_;
        TerminatedString(text);
        if (Ok()) TailPadding(PaddedLength(pos_ - start - 1) - (pos_ - start));
    }
    // Characters and a NUL, unpadded (the members of a string group).
    void TerminatedString(std::string& text) {
        text.clear();
        if (!Ok()) return;
        const void* nul = pos_ < size_ ? std::memchr(data_ + pos_, 0, size_ - pos_) : nullptr;
        if (!nul) {
            Fail(kReadNoTerminator);
            return;
        }
        const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - (data_ + pos_));
        text.assign(reinterpret_cast<const char*>(data_ + pos_), length);
        pos_ += length + 1;
    }
    // Exactly `field` bytes: the text up to its first NUL, or all of them when there is none.
    void FixedText(std::string& text, size_t field) {
        text.clear();
        const uint8_t* bytes = Take(field);
        if (!bytes) return;
        const void* nul = field ? std::memchr(bytes, 0, field) : nullptr;
        const size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes) : field;
        text.assign(reinterpret_cast<const char*>(bytes), length);
    }

    // Zeros up to a multiple of `alignment` bytes counted from `mark` (a Position() taken earlier).
    void PadFrom(size_t mark, size_t alignment = 4) {
        const size_t used = pos_ - mark;
        if (used % alignment) TailPadding(alignment - used % alignment);
    }
    // Bytes without meaning: skipped here, written as zeros.
    void Padding(size_t bytes) { Take(bytes); }
    // Padding the payload may cut short at its end: skips as much of it as there is.
    void TailPadding(size_t bytes) {
        if (Ok()) pos_ += std::min(bytes, size_ - pos_);
    }

    // Exactly `bytes` bytes; the writer writes the vector's bytes and zeros for any it lacks.
    void Bytes(std::vector<uint8_t>& out, size_t bytes) {
        const uint8_t* view = Take(bytes);
        if (!view) {
            out.clear();
            return;
        }
        out.assign(view, view + bytes);
    }
    // Everything left in the payload.
    void Rest(std::vector<uint8_t>& out) { Bytes(out, Remaining()); }

    // A count that sizes a table of entries of at least `minBytesEach` bytes (taken as 1 when 0): a
    // negative count, or one whose entries cannot fit in what is left, fails the read before anything
    // is allocated.
    bool CheckCount(int64_t count, size_t minBytesEach) {
        if (!Ok()) return false;
        const size_t each = std::max<size_t>(minBytesEach, 1);
        if (count < 0 || static_cast<uint64_t>(count) > Remaining() / each) {
            Fail(kReadCountTooLarge);
            return false;
        }
        return true;
    }

    // `count` entries, each described by each(io, entry).
    template <class T, class Each>
    void Items(std::vector<T>& items, int64_t count, size_t minBytesEach, Each each) {
        items.clear();
        if (!CheckCount(count, minBytesEach)) return;
        items.resize(static_cast<size_t>(count));
        for (T& item : items) {
            each(*this, item);
            if (!Ok()) {
                items.clear();
                return;
            }
        }
    }
    template <class T, class Each>
    void Items(shell::List<T>& items, int64_t count, size_t minBytesEach, Each each) {
        items.Clear();
        if (!CheckCount(count, minBytesEach)) return;
        for (int64_t i = 0; i < count; ++i) {
            T item{};
            each(*this, item);
            if (!Ok()) {
                items.Clear();
                return;
            }
            items.AddEntry(item);
        }
    }
    // A 32-bit count followed by its entries.
    template <class Container, class Each>
    void CountedItems(Container& items, size_t minBytesEach, Each each) {
        int32_t count = 0;
        I32(count);
        Items(items, count, minBytesEach, each);
    }

    // `count` entries of exactly `entryBytes` bytes each: the table is checked against the payload
    // once, and each entry is read by a reader of its own bytes alone (whose checks the compiler can
    // settle, so that large tables read at the speed of a copy).
    template <class T, class Each>
    void FixedItems(std::vector<T>& items, int64_t count, size_t entryBytes, Each each) {
        items.clear();
        if (!CheckCount(count, entryBytes)) return;
        const size_t entries = static_cast<size_t>(count);
        const uint8_t* table = Take(entries * entryBytes);
        items.resize(entries);
        for (size_t i = 0; i < entries; ++i) {
            FieldReader entry(std::span<const uint8_t>(table + i * entryBytes, entryBytes));
            each(entry, items[i]);
            if (!entry.Ok()) {
                Fail(entry.Why());
                items.clear();
                return;
            }
            if (entry.Position() != entryBytes) EntrySizeMismatch(entry.Position(), entryBytes);
        }
    }

    // `count` floats into an array that holds them, in one step.
    void F32s(float* values, size_t count) {
        const uint8_t* bytes = Take(count * 4);
        if (bytes) {
            std::memcpy(values, bytes, count * 4);
        } else if (count) {
            std::memset(values, 0, count * 4);
        }
    }

    // `count` 32-bit integers in one step.
    void Int32s(std::vector<int32_t>& values, int64_t count) {
        values.clear();
        if (!CheckCount(count, 4)) return;
        const uint8_t* view = Take(static_cast<size_t>(count) * 4);
        values.resize(static_cast<size_t>(count));
        if (view && count > 0) std::memcpy(values.data(), view, values.size() * 4);
    }

    // An entry description that does not take the size its table declares is a fault of the program.
    [[noreturn]] static void EntrySizeMismatch(size_t used, size_t declared) {
        shell::FatalError("Chunk table entry of %zu bytes declared as %zu\n", used, declared);
    }

private:
    // The next `bytes` bytes, or null (and the read failed) when the payload does not hold them.
    const uint8_t* Take(size_t bytes) {
        if (!Ok()) return nullptr;
        if (bytes > size_ - pos_) {
            Fail(kReadPastPayload);
            return nullptr;
        }
        const uint8_t* at = data_ + pos_;
        pos_ += bytes;
        return at;
    }
    // The build is little-endian (shell/core/bytes.cpp checks it), so a value is its bytes in order.
    template <class T>
    T Scalar() {
        T value{};
        if (const uint8_t* bytes = Take(sizeof(T))) std::memcpy(&value, bytes, sizeof(T));
        return value;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    const char* why_ = nullptr;
};

// Output in place into a block whose size was computed beforehand (the whole tree's block, or one
// chunk's). A write past the end means a chunk wrote more than it computed, a fault of the program.
class BlockWriter {
public:
    BlockWriter(uint8_t* data, size_t capacity) : data_(data), capacity_(capacity) {}
    explicit BlockWriter(std::vector<uint8_t>& block) : BlockWriter(block.data(), block.size()) {}

    // Bytes written so far.
    size_t Size() const { return pos_; }
    size_t Capacity() const { return capacity_; }
    // What has been written.
    std::span<const uint8_t> Written() const { return {data_, pos_}; }

    void U8(uint8_t v) { Scalar(v); }
    void I8(int8_t v) { Scalar(v); }
    void U16(uint16_t v) { Scalar(v); }
    void I16(int16_t v) { Scalar(v); }
    void U32(uint32_t v) { Scalar(v); }
    void I32(int32_t v) { Scalar(v); }
    void F32(float v) { Scalar(v); }
    void F64(double v) { Scalar(v); }
    void Bytes(const void* bytes, size_t count) {
        if (count) std::memcpy(Take(count), bytes, count);
    }
    void Zeros(size_t count) {
        if (count) std::memset(Take(count), 0, count);
    }
    // The next `count` bytes, for the caller to fill.
    uint8_t* Reserve(size_t count) { return Take(count); }

private:
    uint8_t* Take(size_t count) {
        if (count > capacity_ - pos_) Overrun(count);
        uint8_t* at = data_ + pos_;
        pos_ += count;
        return at;
    }
    [[noreturn]] void Overrun(size_t count) const {
        shell::FatalError("Chunk output of %zu bytes past its block of %zu\n", count, capacity_);
    }
    template <class T>
    void Scalar(T v) {
        std::memcpy(Take(sizeof(T)), &v, sizeof(T));
    }

    uint8_t* data_;
    size_t capacity_;
    size_t pos_ = 0;
};

class FieldWriter {
public:
    static constexpr bool kReading = false;

    explicit FieldWriter(BlockWriter& out) : out_(out), start_(out.Size()) {}

    bool Ok() const { return true; }
    void Fail(const char* = nullptr) {}
    size_t Position() const { return out_.Size() - start_; }

    void U8(uint8_t v) { out_.U8(v); }
    void I8(int8_t v) { out_.I8(v); }
    void U16(uint16_t v) { out_.U16(v); }
    void I16(int16_t v) { out_.I16(v); }
    void U32(uint32_t v) { out_.U32(v); }
    void I32(int32_t v) { out_.I32(v); }
    void F32(float v) { out_.F32(v); }
    void F64(double v) { out_.F64(v); }

    void PaddedString(const std::string& text) {
        out_.Bytes(text.data(), text.size());
        out_.Zeros(PaddedLength(text.size()) - text.size());
    }
    void TerminatedString(const std::string& text) {
        out_.Bytes(text.data(), text.size());
        out_.U8(0);
    }
    void FixedText(const std::string& text, size_t field) {
        const size_t length = std::min(text.size(), field);
        out_.Bytes(text.data(), length);
        out_.Zeros(field - length);
    }

    void PadFrom(size_t mark, size_t alignment = 4) {
        const size_t used = Position() - mark;
        if (used % alignment) out_.Zeros(alignment - used % alignment);
    }
    void Padding(size_t bytes) { out_.Zeros(bytes); }
    void TailPadding(size_t bytes) { out_.Zeros(bytes); }

    void Bytes(const std::vector<uint8_t>& bytes, size_t count) {
        const size_t have = std::min(bytes.size(), count);
        out_.Bytes(bytes.data(), have);
        out_.Zeros(count - have);
    }
    void Rest(const std::vector<uint8_t>& bytes) { out_.Bytes(bytes.data(), bytes.size()); }

    bool CheckCount(int64_t, size_t) { return true; }

    template <class T, class Each>
    void Items(std::vector<T>& items, int64_t, size_t, Each each) {
        for (T& item : items) each(*this, item);
    }
    template <class T, class Each>
    void Items(shell::List<T>& items, int64_t, size_t, Each each) {
        for (T& item : items) each(*this, item);
    }
    template <class Container, class Each>
    void CountedItems(Container& items, size_t minBytesEach, Each each) {
        const int32_t count = CountOf(items);
        I32(count);
        Items(items, count, minBytesEach, each);
    }

    void F32s(const float* values, size_t count) { out_.Bytes(values, count * 4); }

    template <class T, class Each>
    void FixedItems(std::vector<T>& items, int64_t, size_t entryBytes, Each each) {
        uint8_t* table = out_.Reserve(items.size() * entryBytes);
        for (size_t i = 0; i < items.size(); ++i) {
            BlockWriter entryOut(table + i * entryBytes, entryBytes);
            FieldWriter entry(entryOut);
            each(entry, items[i]);
            if (entryOut.Size() != entryBytes) FieldReader::EntrySizeMismatch(entryOut.Size(), entryBytes);
        }
    }

    void Int32s(const std::vector<int32_t>& values, int64_t) { out_.Bytes(values.data(), values.size() * 4); }

    template <class T>
    static int32_t CountOf(const std::vector<T>& items) {
        return CheckedCount(items.size());
    }
    template <class T>
    static int32_t CountOf(const shell::List<T>& items) {
        return items.Count();
    }

private:
    static int32_t CheckedCount(size_t size) {
        if (size > static_cast<size_t>(INT32_MAX)) shell::FatalError("Chunk table of %zu entries\n", size);
        return static_cast<int32_t>(size);
    }

    BlockWriter& out_;
    size_t start_;
};

class FieldSizer {
public:
    static constexpr bool kReading = false;

    bool Ok() const { return true; }
    void Fail(const char* = nullptr) {}
    size_t Position() const { return size_; }
    size_t Size() const { return size_; }

    void U8(uint8_t) { size_ += 1; }
    void I8(int8_t) { size_ += 1; }
    void U16(uint16_t) { size_ += 2; }
    void I16(int16_t) { size_ += 2; }
    void U32(uint32_t) { size_ += 4; }
    void I32(int32_t) { size_ += 4; }
    void F32(float) { size_ += 4; }
    void F64(double) { size_ += 8; }

    void PaddedString(const std::string& text) { size_ += PaddedLength(text.size()); }
    void TerminatedString(const std::string& text) { size_ += text.size() + 1; }
    void FixedText(const std::string&, size_t field) { size_ += field; }

    void PadFrom(size_t mark, size_t alignment = 4) {
        const size_t used = size_ - mark;
        if (used % alignment) size_ += alignment - used % alignment;
    }
    void Padding(size_t bytes) { size_ += bytes; }
    void TailPadding(size_t bytes) { size_ += bytes; }

    void Bytes(const std::vector<uint8_t>&, size_t count) { size_ += count; }
    void Rest(const std::vector<uint8_t>& bytes) { size_ += bytes.size(); }

    bool CheckCount(int64_t, size_t) { return true; }

    template <class T, class Each>
    void Items(std::vector<T>& items, int64_t, size_t, Each each) {
        for (T& item : items) each(*this, item);
    }
    template <class T, class Each>
    void Items(shell::List<T>& items, int64_t, size_t, Each each) {
        for (T& item : items) each(*this, item);
    }
    template <class Container, class Each>
    void CountedItems(Container& items, size_t minBytesEach, Each each) {
        I32(FieldWriter::CountOf(items));
        Items(items, 0, minBytesEach, each);
    }

    void F32s(const float*, size_t count) { size_ += count * 4; }

    template <class T, class Each>
    void FixedItems(std::vector<T>& items, int64_t, size_t entryBytes, Each) {
        size_ += items.size() * entryBytes;
    }

    void Int32s(const std::vector<int32_t>& values, int64_t) { size_ += values.size() * 4; }

private:
    size_t size_ = 0;
};

// The bytes a description writes, in one block of its computed size.
template <class Record>
std::vector<uint8_t> WriteFields(Record& record) {
    FieldSizer sizer;
    record.Fields(sizer);
    std::vector<uint8_t> block(sizer.Size());
    BlockWriter out(block);
    FieldWriter writer(out);
    record.Fields(writer);
    return block;
}

}  // namespace kov::chunks
