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
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "shell/core/bytes.h"
#include "shell/core/fail.h"
#include "shell/core/list.h"

namespace kov::chunks {

// Bytes a padded string takes: the characters, a NUL, and zeros up to a multiple of 4.
inline size_t PaddedLength(size_t textLength) {
    return (textLength + 4) & ~size_t{3};
}

// A record stored in a fixed number of bytes, T::kFileBytes. Tables of them are read and written in one
// step (Records): a plain record (T::kPlainFileRecord true) is its fields in file order, 32-bit words
// with no padding and no pointers, so on this little-endian host its bytes on disk are its bytes in
// memory and a table of them is copied whole; any other converts each entry with
// `static bool Decode(const uint8_t* bytes, T& entry)` (false: the entry is unreadable) and
// `static void Encode(const T& entry, uint8_t* bytes)`.
template <class T>
concept FileRecord = requires {
    { T::kFileBytes } -> std::convertible_to<size_t>;
};

template <class T>
consteval bool IsPlainFileRecord() {
    if constexpr (requires { T::kPlainFileRecord; }) {
        static_assert(!T::kPlainFileRecord || (std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T> &&
                                               sizeof(T) == T::kFileBytes),
                      "a plain file record is its file bytes exactly");
        return T::kPlainFileRecord;
    } else {
        return false;
    }
}
template <class T>
concept PlainFileRecord = FileRecord<T> && IsPlainFileRecord<T>();

// A record of a size of its own, at least T::kMinFileBytes: converted by
// `static T Decode(const uint8_t* bytes, size_t available, size_t& used)` (`used`: the bytes it took, 0
// when unreadable), `size_t FileBytes() const` and `static size_t Encode(const T& entry, uint8_t* bytes,
// size_t room)` (the bytes it wrote, FileBytes(); `room` is what the table has left from `bytes` on, at
// least FileBytes(), for an entry written in larger fixed-size steps when there is room for them).
template <class T>
concept VariableFileRecord = requires(const T& entry) {
    { T::kMinFileBytes } -> std::convertible_to<size_t>;
    { entry.FileBytes() } -> std::convertible_to<size_t>;
};

// `count` entries made one after another by make() (a function object returning a T), as a range a
// vector is assigned from: each entry is made straight in its new element, where a resize followed by
// a fill would write the memory twice. make() is called once per entry, in order.
template <class T, class Make>
class MadeEntries {
public:
    // What the range yields: converts to the next entry made.
    struct Entry {
        Make* make;
        operator T() const { return (*make)(); }
    };
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Entry;

        Iterator(Make* make, size_t index) : make_(make), index_(index) {}
        Entry operator*() const { return {make_}; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

    private:
        Make* make_;
        size_t index_;
    };

    // The vector holds exactly `count` entries made by `make` afterwards.
    template <class A>
    static void AssignTo(std::vector<T, A>& items, size_t count, Make& make) {
        items.assign(Iterator(&make, 0), Iterator(&make, count));
    }
};
template <class T, class A, class Make>
void AssignMadeEntries(std::vector<T, A>& items, size_t count, Make make) {
    MadeEntries<T, Make>::AssignTo(items, count, make);
}

// The bytes a table of records of their own sizes takes.
template <VariableFileRecord T, class A>
size_t VariableRecordBytes(const std::vector<T, A>& items) {
    size_t total = 0;
    for (const T& item : items) total += item.FileBytes();
    return total;
}

// The reasons a read fails, as the log gives them.
inline constexpr const char* kReadPastPayload = "its payload ends inside its fields";
inline constexpr const char* kReadNoTerminator = "a string in it has no terminator";
inline constexpr const char* kReadCountTooLarge = "a count in it is negative or larger than its payload holds";
inline constexpr const char* kReadBadValue = "a value in it is out of range";

class FieldReader {
public:
    static constexpr bool kReading = true;

    explicit FieldReader(std::span<const uint8_t> payload) : in_(payload) {}

    bool Ok() const { return in_.Ok(); }
    // The first reason the read failed (a static text), or null.
    const char* Why() const { return why_ ? why_ : Ok() ? nullptr : kReadPastPayload; }
    void Fail(const char* why = kReadBadValue) {
        if (Ok()) why_ = why;
        in_.Fail();
    }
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
    // A fixed run of 32-bit words, checked once (zeros when it is not all there).
    template <size_t N>
    void I32s(int32_t (&values)[N]) {
        if (const uint8_t* at = in_.Take(4 * N)) {
            std::memcpy(values, at, 4 * N);
        } else {
            std::memset(values, 0, 4 * N);
        }
    }

    // Characters and a NUL, padded with zeros to a multiple of 4 from the start of the string.
    void PaddedString(std::string& text) {
        const size_t start = Position();
        TerminatedString(text);
        if (Ok()) TailPadding(PaddedLength(Position() - start - 1) - (Position() - start));
    }
    // Characters and a NUL, unpadded (the members of a string group).
    void TerminatedString(std::string& text) {
        text.clear();
        const size_t left = Remaining();
        const uint8_t* at = in_.Data() + Position();
        const void* nul = left ? std::memchr(at, 0, left) : nullptr;
        if (!nul) {
            if (Ok()) Fail(kReadNoTerminator);
            return;
        }
        const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - at);
        text.assign(reinterpret_cast<const char*>(at), length);
        in_.Skip(length + 1);
    }
    // Exactly `field` bytes: the text up to its first NUL, or all of them when there is none.
    void FixedText(std::string& text, size_t field) {
        text.clear();
        const uint8_t* bytes = in_.Take(field);
        if (!bytes) return;
        const void* nul = std::memchr(bytes, 0, field);
        const size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes) : field;
        text.assign(reinterpret_cast<const char*>(bytes), length);
    }

    // Zeros up to a multiple of `alignment` bytes counted from `mark` (a Position() taken earlier).
    void PadFrom(size_t mark, size_t alignment = 4) {
        const size_t used = Position() - mark;
        if (used % alignment) TailPadding(alignment - used % alignment);
    }
    // Bytes without meaning: skipped here, written as zeros.
    void Padding(size_t bytes) { in_.Skip(bytes); }
    // Padding the payload may cut short at its end: skips as much of it as there is.
    void TailPadding(size_t bytes) { in_.Skip(std::min(bytes, Remaining())); }

    // Exactly `bytes` bytes; the writer writes the vector's bytes and zeros for any it lacks.
    template <class A>
    void Bytes(std::vector<uint8_t, A>& out, size_t bytes) {
        const uint8_t* view = in_.Take(bytes);
        if (!Ok()) {
            out.clear();
            return;
        }
        out.assign(view, view + bytes);
    }
    // Everything left in the payload.
    template <class A>
    void Rest(std::vector<uint8_t, A>& out) { Bytes(out, Remaining()); }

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
    template <class T, class A, class Each>
    void Items(std::vector<T, A>& items, int64_t count, size_t minBytesEach, Each each) {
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

    // `count` records of T::kFileBytes bytes each (see FileRecord): the table is checked against the
    // payload once and then converted in one loop, a plain record by a copy of the whole table.
    template <FileRecord T, class A>
    void Records(std::vector<T, A>& items, int64_t count) {
        items.clear();
        if (!CheckCount(count, T::kFileBytes)) return;
        const size_t entries = static_cast<size_t>(count);
        const uint8_t* at = in_.Take(entries * T::kFileBytes);
        if (entries == 0) return;
        if constexpr (PlainFileRecord<T>) {
            // One copy of the whole table beats building the entries one by one, though the vector
            // clears its memory first: its allocator has no way to leave new elements unwritten.
            items.resize(entries);
            std::memcpy(items.data(), at, entries * T::kFileBytes);
        } else {
            bool ok = true;
            AssignMadeEntries(items, entries, [&at, &ok] {
                T entry;
                ok &= T::Decode(at, entry);
                at += T::kFileBytes;
                return entry;
            });
            if (!ok) {
                items.clear();
                Fail();
            }
        }
    }

    // `count` records of their own sizes (see VariableFileRecord), decoded in one loop over the bytes
    // left, each checked against them.
    template <VariableFileRecord T, class A>
    void Records(std::vector<T, A>& items, int64_t count) {
        items.clear();
        if (!CheckCount(count, T::kMinFileBytes)) return;
        const uint8_t* at = in_.Data() + Position();
        size_t left = Remaining();
        bool ok = true;
        AssignMadeEntries(items, static_cast<size_t>(count), [&at, &left, &ok] {
            // The entry is returned as Decode makes it, straight into its element; the cursor moves on
            // once it is made. After an unreadable entry nothing is left to read: the ones after it
            // are not looked at.
            struct Advance {
                const uint8_t*& at;
                size_t& left;
                bool& ok;
                size_t used = 0;
                ~Advance() {
                    ok &= used != 0;
                    left = used ? left - used : 0;
                    at += used;
                }
            } advance{at, left, ok};
            return T::Decode(at, left, advance.used);
        });
        if (!ok) {
            items.clear();
            Fail();
            return;
        }
        in_.Skip(Remaining() - left);
    }
    template <class T, class A>
    void CountedRecords(std::vector<T, A>& items) {
        int32_t count = 0;
        I32(count);
        Records(items, count);
    }

    // `count` 32-bit integers in one step.
    template <class A>
    void Int32s(std::vector<int32_t, A>& values, int64_t count) {
        values.clear();
        if (!CheckCount(count, 4)) return;
        const uint8_t* view = in_.Take(static_cast<size_t>(count) * 4);
        if (count == 0) return;
        values.resize(static_cast<size_t>(count));
        std::memcpy(values.data(), view, values.size() * 4);
    }

    // The reader beneath, for a description that reads a run of fields in one step.
    shell::ByteReader& In() { return in_; }

private:
    shell::ByteReader in_;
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
    template <size_t N>
    void I32s(const int32_t (&values)[N]) {
        out_.Bytes(values, 4 * N);
    }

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

    template <class A>
    void Bytes(const std::vector<uint8_t, A>& bytes, size_t count) {
        const size_t have = std::min(bytes.size(), count);
        out_.Bytes(bytes.data(), have);
        out_.Zeros(count - have);
    }
    template <class A>
    void Rest(const std::vector<uint8_t, A>& bytes) { out_.Bytes(bytes.data(), bytes.size()); }

    bool CheckCount(int64_t, size_t) { return true; }

    template <class T, class A, class Each>
    void Items(std::vector<T, A>& items, int64_t, size_t, Each each) {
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

    template <FileRecord T, class A>
    void Records(const std::vector<T, A>& items, int64_t) {
        uint8_t* table = out_.Reserve(items.size() * T::kFileBytes);
        if constexpr (PlainFileRecord<T>) {
            if (!items.empty()) std::memcpy(table, items.data(), items.size() * T::kFileBytes);
        } else {
            // The table's bounds are taken once: its bytes are written through pointers that could
            // otherwise be the vector's own.
            const T* const end = items.data() + items.size();
            for (const T* item = items.data(); item != end; ++item, table += T::kFileBytes) T::Encode(*item, table);
        }
    }
    template <VariableFileRecord T, class A>
    void Records(const std::vector<T, A>& items, int64_t) {
        const size_t total = VariableRecordBytes(items);
        uint8_t* at = out_.Reserve(total);
        uint8_t* const end = at + total;
        for (const T& item : items) at += T::Encode(item, at, static_cast<size_t>(end - at));
    }
    template <class T, class A>
    void CountedRecords(const std::vector<T, A>& items) {
        I32(CountOf(items));
        Records(items, 0);
    }

    template <class A>
    void Int32s(const std::vector<int32_t, A>& values, int64_t) { out_.Bytes(values.data(), values.size() * 4); }

    template <class T, class A>
    static int32_t CountOf(const std::vector<T, A>& items) {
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
    template <size_t N>
    void I32s(const int32_t (&)[N]) {
        size_ += 4 * N;
    }

    void PaddedString(const std::string& text) { size_ += PaddedLength(text.size()); }
    void TerminatedString(const std::string& text) { size_ += text.size() + 1; }
    void FixedText(const std::string&, size_t field) { size_ += field; }

    void PadFrom(size_t mark, size_t alignment = 4) {
        const size_t used = size_ - mark;
        if (used % alignment) size_ += alignment - used % alignment;
    }
    void Padding(size_t bytes) { size_ += bytes; }
    void TailPadding(size_t bytes) { size_ += bytes; }

    template <class A>
    void Bytes(const std::vector<uint8_t, A>&, size_t count) { size_ += count; }
    template <class A>
    void Rest(const std::vector<uint8_t, A>& bytes) { size_ += bytes.size(); }

    bool CheckCount(int64_t, size_t) { return true; }

    template <class T, class A, class Each>
    void Items(std::vector<T, A>& items, int64_t, size_t, Each each) {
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

    template <FileRecord T, class A>
    void Records(const std::vector<T, A>& items, int64_t) {
        size_ += items.size() * T::kFileBytes;
    }
    template <VariableFileRecord T, class A>
    void Records(const std::vector<T, A>& items, int64_t) {
        size_ += VariableRecordBytes(items);
    }
    template <class T, class A>
    void CountedRecords(const std::vector<T, A>& items) {
        I32(FieldWriter::CountOf(items));
        Records(items, 0);
    }

    template <class A>
    void Int32s(const std::vector<int32_t, A>& values, int64_t) { size_ += values.size() * 4; }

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
