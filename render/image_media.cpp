/*
 * Small reads and writes go through one lent buffer held in the base class. Ensure and
 * EnsureWritable ask the concrete stream for a new buffer when the current one is too small, and
 * ReleaseBuffers closes it and moves the stream to where the reader or writer stopped. The file
 * stream fills a vector of its own, the memory stream lends its block directly, and the range
 * clips a buffer request before passing it to its inner stream. Block transfers bypass the lent
 * buffer, so a caller that mixes the two calls ReleaseBuffers in between.
 */
#include "render/image_media.h"

#include <climits>
#include <cstring>

namespace kov::render {

// The base buffer and block calls only flag the operation, so a stream overrides just what it
// offers. The memory stream has no write side, so WriteByte on it ends in GetWriteBuffer below.
const uint8_t* ByteMedium::GetReadBuffer(int32_t& length, int32_t) {
    length = 0;
    errorFlags |= kMediumUnsupported;
    return nullptr;
}

void ByteMedium::CloseReadBuffer(int32_t) {
    errorFlags |= kMediumUnsupported;
}

void ByteMedium::ReadBlock(void*, int32_t) {
    errorFlags |= kMediumUnsupported;
}

uint8_t* ByteMedium::GetWriteBuffer(int32_t& length, int32_t) {
    length = 0;
    errorFlags |= kMediumUnsupported;
    return nullptr;
}

void ByteMedium::CloseWriteBuffer(int32_t) {
    errorFlags |= kMediumUnsupported;
}

void ByteMedium::WriteBlock(const void*, int32_t) {
    errorFlags |= kMediumUnsupported;
}

// ReleaseBuffers writes out the filled part before a fresh buffer is lent, so a value never
// straddles two. At writePos 1022 of 1024, a 4-byte value sends 1022 bytes out and starts the next
// buffer.
bool ByteMedium::EnsureWritable(int32_t count) {
    if (writeBuffer && lentLength - writePos >= count) return true;
    ReleaseBuffers();
    int32_t length = 0;
    uint8_t* buffer = GetWriteBuffer(length, bufferSize);
    if (!buffer) length = 0;
    writeBuffer = buffer;
    writePos = 0;
    lentLength = length;
    highWater = 0;
    if (length < count) {
        errorFlags |= kMediumOutOfRange;
        return false;
    }
    return true;
}

// Room for the whole value is checked first, so one that does not fit writes nothing.
void ByteMedium::WriteValue(uint32_t value, int32_t bytes) {
    if (!EnsureWritable(bytes)) return;
    for (int32_t i = 0; i < bytes; ++i) writeBuffer[writePos++] = static_cast<uint8_t>(value >> (8 * i));
}

void ByteMedium::WriteByte(uint8_t value) {
    WriteValue(value, 1);
}

void ByteMedium::WriteShort(uint16_t value) {
    WriteValue(value, 2);
}

void ByteMedium::WriteLong(uint32_t value) {
    WriteValue(value, 4);
}

// Releasing first puts the stream back at the first unread byte, so a value split over two buffers
// is read whole: with 2 bytes unread, ReadLong gets a new buffer beginning with those 2. A new
// buffer shorter than count is kept, so smaller reads can still use it up.
bool ByteMedium::Ensure(int32_t count) {
    if (readBuffer && lentLength - readPos >= count) return true;
    ReleaseBuffers();
    int32_t length = 0;
    const uint8_t* buffer = GetReadBuffer(length, bufferSize);
    if (!buffer) length = 0;
    readBuffer = buffer;
    readPos = 0;
    lentLength = length;
    highWater = 0;
    if (length < count) {
        errorFlags |= kMediumOutOfRange;
        return false;
    }
    return true;
}

uint8_t ByteMedium::ReadByte() {
    if (!Ensure(1)) return 0;
    return readBuffer[readPos++];
}

uint16_t ByteMedium::ReadShort() {
    if (!Ensure(2)) return 0;
    const uint16_t value = static_cast<uint16_t>(readBuffer[readPos] | (readBuffer[readPos + 1] << 8));
    readPos += 2;
    return value;
}

uint32_t ByteMedium::ReadLong() {
    if (!Ensure(4)) return 0;
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | readBuffer[readPos + i];
    readPos += 4;
    return value;
}

void ByteMedium::Skip(int32_t distance) {
    if (readBuffer) {
        if (distance >= 0 && lentLength - readPos >= distance) {
            readPos += distance;
            return;
        }
        if (distance < 0 && readPos + distance >= 0) {
            // At readPos 10, Skip(-4) leaves readPos 6 and highWater 10. ReleaseBuffers then
            // closes with 10 bytes used before moving back to 6, which lets a range count the 4
            // bytes in Furthest.
            if (readPos > highWater) highWater = readPos;
            readPos += distance;
            return;
        }
    }
    ReleaseBuffers();
    SetPos(GetPos() + distance);
}

void ByteMedium::ReleaseBuffers() {
    if (readBuffer) {
        // The start is taken before closing, because closing moves the stream by the used bytes.
        // SetPos then lands on the exact place even when highWater lies beyond readPos.
        const int32_t position = GetPos();
        CloseReadBuffer(highWater > readPos ? highWater : readPos);
        SetPos(position + readPos);
    } else if (writeBuffer) {
        const int32_t position = GetPos();
        CloseWriteBuffer(highWater > writePos ? highWater : writePos);
        SetPos(position + writePos);
    }
    readBuffer = nullptr;
    writeBuffer = nullptr;
    readPos = 0;
    writePos = 0;
    lentLength = 0;
    highWater = 0;
}

// The release has to happen here, while virtual calls still reach this class and owned_ is still
// open; bytes waiting in a write buffer would otherwise be lost.
FileByteMedium::~FileByteMedium() {
    ReleaseBuffers();
}

bool FileByteMedium::HasFile() {
    if (file_) return true;
    errorFlags |= kMediumUnsupported;
    return false;
}

int32_t FileByteMedium::GetRemainingSize() {
    if (!HasFile()) return 0;
    const int64_t size = file_->Size();
    const int64_t at = file_->Tell();
    if (size < 0 || at < 0) {
        errorFlags |= kMediumUnsupported;
        return 0;
    }
    // The file stands after all the lent bytes, so they are taken off again. In a 3000-byte file
    // with 1024 bytes lent from the start and 10 taken, this gives 3000 - 0 - 10 = 2990.
    const int64_t left = size - (at - lentRead_) - (readBuffer ? readPos : 0);
    return left < 0 ? 0 : left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
}

const uint8_t* FileByteMedium::GetReadBuffer(int32_t& length, int32_t wanted) {
    length = 0;
    if (!HasFile() || wanted <= 0) return nullptr;
    lent_.resize(static_cast<size_t>(wanted));
    const size_t read = file_->Read(lent_.data(), lent_.size());
    if (file_->Failed()) errorFlags |= kMediumIoFailed;
    if (read == 0) errorFlags |= kMediumShort;
    lentRead_ = static_cast<int32_t>(read);
    length = lentRead_;
    return lent_.data();
}

void FileByteMedium::CloseReadBuffer(int32_t used) {
    if (!HasFile()) return;
    // Unused bytes are given back by seeking: 100 used of 1024 moves the file back 924.
    if (used < lentRead_ && !file_->Seek(-(int64_t{lentRead_} - used), platform::SeekOrigin::Current)) {
        errorFlags |= kMediumUnsupported;
    }
    lentRead_ = 0;
    lent_.clear();
}

// Reads from where the file stands, which is past a lent read buffer, so that buffer must be
// released first.
void FileByteMedium::ReadBlock(void* buffer, int32_t length) {
    if (!HasFile() || length <= 0) return;
    const size_t read = file_->Read(buffer, static_cast<size_t>(length));
    if (file_->Failed()) errorFlags |= kMediumIoFailed;
    if (read < static_cast<size_t>(length)) errorFlags |= kMediumShort;
}

uint8_t* FileByteMedium::GetWriteBuffer(int32_t& length, int32_t wanted) {
    length = wanted > 0 ? wanted : 0;
    lent_.assign(static_cast<size_t>(length), 0);
    return length ? lent_.data() : nullptr;
}

void FileByteMedium::CloseWriteBuffer(int32_t used) {
    if (HasFile() && used > 0) WriteBlock(lent_.data(), used < static_cast<int32_t>(lent_.size()) ? used : static_cast<int32_t>(lent_.size()));
    lent_.clear();
}

void FileByteMedium::WriteBlock(const void* data, int32_t length) {
    if (!HasFile() || length <= 0) return;
    const size_t written = file_->Write(data, static_cast<size_t>(length));
    if (file_->Failed()) errorFlags |= kMediumIoFailed;
    if (written < static_cast<size_t>(length)) errorFlags |= kMediumShort;
}

int32_t FileByteMedium::GetPos() {
    if (!HasFile()) return 0;
    const int64_t at = file_->Tell();
    if (at < 0) {
        errorFlags |= kMediumUnsupported;
        return 0;
    }
    return static_cast<int32_t>(at - lentRead_);
}

void FileByteMedium::SetPos(int32_t position) {
    if (!HasFile()) return;
    if (position < 0 || !file_->Seek(position, platform::SeekOrigin::Begin)) errorFlags |= kMediumUnsupported;
}

const uint8_t* MemoryByteMedium::GetReadBuffer(int32_t& length, int32_t wanted) {
    if (!block_) {
        length = 0;
        errorFlags |= kMediumUnsupported;
        return nullptr;
    }
    // The whole request is granted, so the limit has to come from the caller or a surrounding
    // range. The buffer points into the block, which must outlive the loan.
    length = wanted;
    return block_ + position_;
}

void MemoryByteMedium::CloseReadBuffer(int32_t used) {
    if (!block_) errorFlags |= kMediumUnsupported;
    else position_ += used;
}

void MemoryByteMedium::ReadBlock(void* buffer, int32_t length) {
    if (!block_) {
        errorFlags |= kMediumUnsupported;
        return;
    }
    if (length > 0) std::memcpy(buffer, block_ + position_, static_cast<size_t>(length));
    position_ += length;
}

SubrangeByteMedium::SubrangeByteMedium(ByteMedium* inner, int32_t length) : inner_(inner), length_(length) {
    if (inner_) inner_->AddRef();
}

SubrangeByteMedium::~SubrangeByteMedium() {
    // Closing a buffer goes through inner_, so it comes before the reference is dropped.
    ReleaseBuffers();
    if (inner_) inner_->Release();
}

void SubrangeByteMedium::TakeInnerErrors() {
    errorFlags |= inner_->errorFlags;
}

bool SubrangeByteMedium::HasInner() {
    if (inner_) return true;
    errorFlags |= kMediumUnsupported;
    return false;
}

bool SubrangeByteMedium::BlockFits(int32_t length) {
    // The 64-bit sum cannot wrap. A block that crosses the end is refused whole: at 8 of 10, a
    // length of 3 transfers nothing.
    if (length >= 0 && static_cast<int64_t>(position_) + length <= length_) return true;
    errorFlags |= kMediumOutOfRange;
    return false;
}

// The pointer names a virtual method, so the call reaches the inner medium's own version. Both
// positions move by the same amount, which the relative move in SetPos relies on.
void SubrangeByteMedium::CloseInnerBuffer(int32_t used, void (ByteMedium::*close)(int32_t)) {
    if (!HasInner()) return;
    position_ += used;
    (inner_->*close)(used);
    TakeInnerErrors();
}

int32_t SubrangeByteMedium::GetRemainingSize() {
    if (!HasInner()) return 0;
    const int32_t left = length_ - position_ - readPos;
    const int32_t innerLeft = inner_->GetRemainingSize();
    TakeInnerErrors();
    return innerLeft >= 0 && innerLeft < left ? innerLeft : left;
}

const uint8_t* SubrangeByteMedium::GetReadBuffer(int32_t& length, int32_t wanted) {
    if (!HasInner()) {
        length = 0;
        return nullptr;
    }
    const int32_t left = length_ - position_;
    // With 2 bytes of the range left, a request for 1024 is passed on as 2; at the end it becomes
    // 0.
    const uint8_t* buffer = inner_->GetReadBuffer(length, wanted < left ? wanted : left);
    if (length == 0) errorFlags |= kMediumShort;
    TakeInnerErrors();
    return buffer;
}

void SubrangeByteMedium::CloseReadBuffer(int32_t used) {
    CloseInnerBuffer(used, &ByteMedium::CloseReadBuffer);
}

void SubrangeByteMedium::ReadBlock(void* buffer, int32_t length) {
    if (!HasInner() || !BlockFits(length)) return;
    position_ += length;
    inner_->ReadBlock(buffer, length);
    TakeInnerErrors();
}

uint8_t* SubrangeByteMedium::GetWriteBuffer(int32_t& length, int32_t wanted) {
    if (!HasInner()) {
        length = 0;
        return nullptr;
    }
    const int32_t left = length_ - position_;
    uint8_t* buffer = inner_->GetWriteBuffer(length, wanted < left ? wanted : left);
    TakeInnerErrors();
    return buffer;
}

void SubrangeByteMedium::CloseWriteBuffer(int32_t used) {
    CloseInnerBuffer(used, &ByteMedium::CloseWriteBuffer);
}

void SubrangeByteMedium::WriteBlock(const void* data, int32_t length) {
    if (!HasInner() || !BlockFits(length)) return;
    position_ += length;
    inner_->WriteBlock(data, length);
    TakeInnerErrors();
}

void SubrangeByteMedium::SetPos(int32_t position) {
    if (!HasInner()) return;
    if (position < 0 || position > length_) {
        errorFlags |= kMediumOutOfRange;
        return;
    }
    // The range may begin anywhere in the inner medium, so the move is relative: with the range at
    // 50 and the inner medium at 150, SetPos(20) sends the latter to 120. The old position goes
    // into furthest_ before a move back can hide it.
    inner_->SetPos(inner_->GetPos() + (position - position_));
    if (position_ > furthest_) furthest_ = position_;
    position_ = position;
    TakeInnerErrors();
}

}  // namespace kov::render
