// One description of a chunk payload for reading, writing and sizing.
//
// A chunk class names its fields once, in file order:
//
//     template <class IO> void Fields(IO& io) { io.I32(flags); io.PaddedString(name); io.F64(scale); }
//
// FieldReader fills the fields from a payload through the bounds-checked reader, FieldWriter writes them
// through the writer, and FieldSizer counts the bytes the writer would write, so a class's size, its
// output and its input come from the same lines and cannot drift apart. The three share their member
// names; `IO::kReading` tells a description which way it runs when a field is only checked or upgraded on
// the way in. Positions are relative to the start of the payload.
//
// A read past the payload, a string without its terminator or a count that cannot fit in what is left
// makes the reader fail (Ok() turns false, values read afterwards are zero, tables are left empty); the
// chunk is then kept byte for byte as a raw chunk instead (see FieldChunk in chunks/chunk.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "shell/core/bytes.h"
#include "shell/core/fail.h"
#include "shell/core/list.h"

namespace kov::chunks {

// Bytes a padded string takes: the characters, a NUL, and zeros up to a multiple of 4.
inline size_t PaddedLength(size_t textLength) {
    return (textLength + 4) & ~size_t{3};
}

class FieldReader {
public:
    static constexpr bool kReading = true;

    explicit FieldReader(std::span<const uint8_t> payload) : in_(payload) {}

    bool Ok() const { return in_.Ok(); }
    void Fail() { in_.Fail(); }
    size_t Position() const { return in_.Position(); }
    size_t Remaining() const { return in_.Remaining(); }

    void U8(uint8_t& v) { v = in_.U8(); }
    void I8(int8_t& v) { v = in_.I8(); }
    void U16(uint16_t& v) { v = in_.U16(); }
    void I16(int16_t& v) { v = in_.I16(); }
    void U32(uint32_t& v) { v = in_.U32(); }
    void I32(int32_t& v) { v = in_.I32(); }
    void F32(float& v) { v = in_.F32(); }
    void F64(double& v) { v = in_.F64(); }

    // Characters and a NUL, padded with zeros to a multiple of 4 from the start of the string.
    void PaddedString(std::string& text) { text = in_.PaddedString(in_.Remaining()); }
    // Characters and a NUL, unpadded (the members of a string group).
    void TerminatedString(std::string& text) { text = in_.TerminatedString(in_.Remaining()); }
    // Exactly `field` bytes: the text up to its first NUL, or all of them when there is none.
    void FixedText(std::string& text, size_t field) { text = in_.FixedString(field); }

    // Zeros up to a multiple of `alignment` bytes counted from `mark` (a Position() taken earlier).
    void PadFrom(size_t mark, size_t alignment = 4) {
        const size_t used = in_.Position() - mark;
        if (used % alignment) in_.Skip(alignment - used % alignment);
    }
    // Bytes without meaning: skipped here, written as zeros.
    void Padding(size_t bytes) { in_.Skip(bytes); }

    // Exactly `bytes` bytes; the writer writes the vector's bytes and zeros for any it lacks.
    void Bytes(std::vector<uint8_t>& out, size_t bytes) {
        if (bytes > in_.Remaining()) {
            in_.Fail();
            out.clear();
            return;
        }
        std::span<const uint8_t> view = in_.View(bytes);
        out.assign(view.begin(), view.end());
    }
    // Everything left in the payload.
    void Rest(std::vector<uint8_t>& out) { Bytes(out, in_.Remaining()); }

    // A count that sizes a table of entries of at least `minBytesEach` bytes (taken as 1 when 0): a
    // negative count, or one whose entries cannot fit in what is left, fails the read before anything
    // is allocated.
    bool CheckCount(int64_t count, size_t minBytesEach) {
        if (!Ok()) return false;
        const size_t each = std::max<size_t>(minBytesEach, 1);
        if (count < 0 || static_cast<uint64_t>(count) > in_.Remaining() / each) {
            in_.Fail();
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
        while (items.Count() > 0) items.DeleteLastEntry();
        if (!CheckCount(count, minBytesEach)) return;
        for (int64_t i = 0; i < count; ++i) {
            T item{};
            each(*this, item);
            if (!Ok()) {
                while (items.Count() > 0) items.DeleteLastEntry();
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

    // `count` 32-bit integers in one step.
    void Int32s(std::vector<int32_t>& values, int64_t count) {
        values.clear();
        if (!CheckCount(count, 4)) return;
        std::span<const uint8_t> view = in_.View(static_cast<size_t>(count) * 4);
        values.resize(static_cast<size_t>(count));
        if (!view.empty()) std::memcpy(values.data(), view.data(), view.size());
    }

private:
    shell::ByteReader in_;
};

class FieldWriter {
public:
    static constexpr bool kReading = false;

    explicit FieldWriter(shell::ByteWriter& out) : out_(out), start_(out.Size()) {}

    bool Ok() const { return true; }
    void Fail() {}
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
    void TerminatedString(const std::string& text) { out_.TerminatedString(text); }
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

    shell::ByteWriter& out_;
    size_t start_;
};

class FieldSizer {
public:
    static constexpr bool kReading = false;

    bool Ok() const { return true; }
    void Fail() {}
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

    void Int32s(const std::vector<int32_t>& values, int64_t) { size_ += values.size() * 4; }

private:
    size_t size_ = 0;
};

}  // namespace kov::chunks
