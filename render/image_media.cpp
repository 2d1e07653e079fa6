#include "render/image_media.h"

#include <cstring>

namespace kov::render {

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
        const int32_t position = GetPos();
        CloseReadBuffer(highWater > readPos ? highWater : readPos);
        SetPos(position + readPos);
    }
    readBuffer = nullptr;
    readPos = 0;
    lentLength = 0;
    highWater = 0;
}

const uint8_t* MemoryByteMedium::GetReadBuffer(int32_t& length, int32_t wanted) {
    if (!block_) {
        length = 0;
        errorFlags |= kMediumUnsupported;
        return nullptr;
    }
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
    ReleaseBuffers();
    if (inner_) inner_->Release();
}

void SubrangeByteMedium::TakeInnerErrors() {
    errorFlags |= inner_->errorFlags;
}

int32_t SubrangeByteMedium::GetRemainingSize() {
    if (!inner_) {
        errorFlags |= kMediumUnsupported;
        return 0;
    }
    const int32_t left = length_ - position_ - readPos;
    const int32_t innerLeft = inner_->GetRemainingSize();
    TakeInnerErrors();
    return innerLeft >= 0 && innerLeft < left ? innerLeft : left;
}

const uint8_t* SubrangeByteMedium::GetReadBuffer(int32_t& length, int32_t wanted) {
    if (!inner_) {
        length = 0;
        errorFlags |= kMediumUnsupported;
        return nullptr;
    }
    const int32_t left = length_ - position_;
    const uint8_t* buffer = inner_->GetReadBuffer(length, wanted < left ? wanted : left);
    if (length == 0) errorFlags |= kMediumShort;
    TakeInnerErrors();
    return buffer;
}

void SubrangeByteMedium::CloseReadBuffer(int32_t used) {
    if (!inner_) {
        errorFlags |= kMediumUnsupported;
        return;
    }
    position_ += used;
    inner_->CloseReadBuffer(used);
    TakeInnerErrors();
}

void SubrangeByteMedium::ReadBlock(void* buffer, int32_t length) {
    if (!inner_) {
        errorFlags |= kMediumUnsupported;
        return;
    }
    if (length < 0 || static_cast<int64_t>(position_) + length > length_) {
        errorFlags |= kMediumOutOfRange;
        return;
    }
    position_ += length;
    inner_->ReadBlock(buffer, length);
    TakeInnerErrors();
}

void SubrangeByteMedium::SetPos(int32_t position) {
    if (!inner_) {
        errorFlags |= kMediumUnsupported;
        return;
    }
    if (position < 0 || position > length_) {
        errorFlags |= kMediumOutOfRange;
        return;
    }
    inner_->SetPos(inner_->GetPos() + (position - position_));
    if (position_ > furthest_) furthest_ = position_;
    position_ = position;
    TakeInnerErrors();
}

}  // namespace kov::render
