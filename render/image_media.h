// Byte streams the image loaders and the IFF library read from: a block of memory, or a bounded range of
// another stream. Readers borrow a buffer at a time so byte-by-byte reading stays cheap. Errors never stop
// a read: they accumulate as bits that the loader checks between its steps. Main thread only.
#pragma once

#include <cstdint>

namespace kov::render {

// Error bits of a medium; never cleared.
inline constexpr int32_t kMediumOutOfRange = 0x01;   // past a range's end, or no more data
inline constexpr int32_t kMediumShort = 0x02;        // fewer bytes than asked, or a read of 0 bytes
inline constexpr int32_t kMediumCloseFailed = 0x08;
inline constexpr int32_t kMediumUnsupported = 0x10;  // no data attached, or the operation is not offered
inline constexpr int32_t kMediumIoFailed = 0x20;

class ByteMedium {
public:
    ByteMedium() = default;
    ByteMedium(const ByteMedium&) = delete;
    ByteMedium& operator=(const ByteMedium&) = delete;
    virtual ~ByteMedium() = default;

    void AddRef() { ++refCount; }
    void Release() {
        if (--refCount == 0) delete this;
    }

    // Bytes left, or -1 when unknown.
    virtual int32_t GetRemainingSize() { return -1; }
    // A buffer over the bytes from the current position; closing it with the bytes used moves past them.
    virtual const uint8_t* GetReadBuffer(int32_t& length, int32_t wanted);
    virtual void CloseReadBuffer(int32_t used);
    virtual void ReadBlock(void* buffer, int32_t length);
    virtual int32_t GetPos() = 0;
    virtual void SetPos(int32_t position) = 0;

    // Buffered helpers; the wider values are little-endian. A value the stream cannot supply sets 0x01 and
    // reads as 0.
    uint8_t ReadByte();
    uint16_t ReadShort();
    uint32_t ReadLong();
    void Skip(int32_t distance);
    // Hands back a lent buffer, leaving the medium exactly where the reader stopped.
    void ReleaseBuffers();
    // The reader's position, counting what it took from a lent buffer.
    int32_t Tell() { return GetPos() + (readBuffer ? readPos : 0); }

    int32_t errorFlags = 0;
    int32_t bufferSize = 1024;

protected:
    const uint8_t* readBuffer = nullptr;
    int32_t readPos = 0;
    int32_t lentLength = 0;
    int32_t highWater = 0;
    int32_t refCount = 1;

private:
    // True when at least `count` bytes stand in the lent buffer, borrowing a new one when needed.
    bool Ensure(int32_t count);
};

// A block of memory whose size it does not know: wrap it in a SubrangeByteMedium to bound it.
class MemoryByteMedium : public ByteMedium {
public:
    explicit MemoryByteMedium(const uint8_t* block) : block_(block) {}
    const uint8_t* GetReadBuffer(int32_t& length, int32_t wanted) override;
    void CloseReadBuffer(int32_t used) override;
    void ReadBlock(void* buffer, int32_t length) override;
    int32_t GetPos() override { return position_; }
    void SetPos(int32_t position) override { position_ = position; }

private:
    const uint8_t* block_;
    int32_t position_ = 0;
};

// At most `length` bytes of an inner medium, from where it stands when the range is made.
class SubrangeByteMedium : public ByteMedium {
public:
    SubrangeByteMedium(ByteMedium* inner, int32_t length);
    ~SubrangeByteMedium() override;
    int32_t GetRemainingSize() override;
    const uint8_t* GetReadBuffer(int32_t& length, int32_t wanted) override;
    void CloseReadBuffer(int32_t used) override;
    void ReadBlock(void* buffer, int32_t length) override;
    int32_t GetPos() override { return position_; }
    void SetPos(int32_t position) override;
    // The furthest position reached, for the bytes a load consumed.
    int32_t Furthest() const { return furthest_ > position_ ? furthest_ : position_; }

private:
    void TakeInnerErrors();
    ByteMedium* inner_;
    int32_t length_;
    int32_t position_ = 0;
    int32_t furthest_ = 0;
};

}  // namespace kov::render
