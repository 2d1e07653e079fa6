// Byte streams the image loaders and the IFF library read from: an open file, a block of memory, or a
// bounded range of another stream. Readers borrow a buffer at a time so byte-by-byte reading stays cheap;
// writers borrow one the same way. Errors never stop an operation: they accumulate as bits that the loader
// checks between its steps. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/files.h"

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
    // The same for writing: a buffer whose used bytes are written when it is closed.
    virtual uint8_t* GetWriteBuffer(int32_t& length, int32_t wanted);
    virtual void CloseWriteBuffer(int32_t used);
    virtual void WriteBlock(const void* data, int32_t length);
    virtual int32_t GetPos() = 0;
    virtual void SetPos(int32_t position) = 0;

    // Buffered helpers; the wider values are little-endian. A value the stream cannot supply sets 0x01 and
    // reads as 0.
    uint8_t ReadByte();
    uint16_t ReadShort();
    uint32_t ReadLong();
    void Skip(int32_t distance);
    // Written through a lent write buffer; a value the stream cannot take sets 0x01.
    void WriteByte(uint8_t value);
    void WriteShort(uint16_t value);
    void WriteLong(uint32_t value);
    // Hands back a lent buffer, leaving the medium exactly where the reader or writer stopped.
    void ReleaseBuffers();
    // The reader's (or writer's) position, counting what it took from a lent buffer.
    int32_t Tell() { return GetPos() + (readBuffer ? readPos : writeBuffer ? writePos : 0); }

    int32_t errorFlags = 0;
    int32_t bufferSize = 1024;

protected:
    const uint8_t* readBuffer = nullptr;
    uint8_t* writeBuffer = nullptr;
    int32_t readPos = 0;
    int32_t writePos = 0;
    int32_t lentLength = 0;
    int32_t highWater = 0;
    int32_t refCount = 1;

private:
    // True when at least `count` bytes stand in the lent buffer, borrowing a new one when needed.
    bool Ensure(int32_t count);
    bool EnsureWritable(int32_t count);
    void WriteValue(uint32_t value, int32_t bytes);
};

// An open file, read and written in borrowed buffers of bufferSize bytes. A file handed in by a caller
// stays the caller's and stays open; one the medium owns is closed with it.
class FileByteMedium : public ByteMedium {
public:
    explicit FileByteMedium(platform::File* file) : file_(file) {}
    explicit FileByteMedium(std::unique_ptr<platform::File> file) : owned_(std::move(file)), file_(owned_.get()) {}
    ~FileByteMedium() override;
    int32_t GetRemainingSize() override;
    const uint8_t* GetReadBuffer(int32_t& length, int32_t wanted) override;
    void CloseReadBuffer(int32_t used) override;
    void ReadBlock(void* buffer, int32_t length) override;
    uint8_t* GetWriteBuffer(int32_t& length, int32_t wanted) override;
    void CloseWriteBuffer(int32_t used) override;
    void WriteBlock(const void* data, int32_t length) override;
    int32_t GetPos() override;
    void SetPos(int32_t position) override;

private:
    bool HasFile();
    std::unique_ptr<platform::File> owned_;
    platform::File* file_;
    std::vector<uint8_t> lent_;
    int32_t lentRead_ = 0;  // bytes read into a lent read buffer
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
    uint8_t* GetWriteBuffer(int32_t& length, int32_t wanted) override;
    void CloseWriteBuffer(int32_t used) override;
    void WriteBlock(const void* data, int32_t length) override;
    int32_t GetPos() override { return position_; }
    void SetPos(int32_t position) override;
    // The furthest position reached, for the bytes a load consumed.
    int32_t Furthest() const { return furthest_ > position_ ? furthest_ : position_; }

private:
    void TakeInnerErrors();
    bool HasInner();                // false, flagged unsupported, without an inner medium
    bool BlockFits(int32_t length); // false, flagged out of range, past the range's end
    void CloseInnerBuffer(int32_t used, void (ByteMedium::*close)(int32_t));
    ByteMedium* inner_;
    int32_t length_;
    int32_t position_ = 0;
    int32_t furthest_ = 0;
};

}  // namespace kov::render
