// Interchange File Format (EA IFF 85) reading: a tree of reference-counted chunks, composites ("FORM",
// "LIST", "CAT ", "PROP") holding children, data chunks made by classes registered per identifier and form
// type, raw chunks for the rest; IFF 85 property scoping and enumeration by form type and identifier.
// Numbers are big-endian. Reading never stops on bad data: it sets an error flag. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "render/image_media.h"

namespace kov::render {

// Four characters, the first in the lowest byte; 0 matches any.
constexpr uint32_t IffId(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24);
}

class IffObject {
public:
    IffObject();
    IffObject(const IffObject&) = delete;
    IffObject& operator=(const IffObject&) = delete;
    virtual ~IffObject();
    void AddRef() { ++refCount_; }
    void Release() {
        if (--refCount_ == 0) delete this;
    }
    int32_t RefCount() const { return refCount_; }

private:
    int32_t refCount_ = 1;
};
// Objects alive, for leak checks.
int32_t IffLiveObjects();

// A reading archive over one block of a medium.
class IffArchive : public IffObject {
public:
    ~IffArchive() override { Close(); }
    int64_t GetRemaining() const { return remaining_; }
    IffArchive* OpenSubBlock(int64_t size);
    void CloseSubBlock(IffArchive* sub);
    void Open(ByteMedium* medium);
    void Close();
    uint32_t TransferID();
    uint32_t TransferU32();
    int32_t TransferS32() { return static_cast<int32_t>(TransferU32()); }
    uint16_t TransferU16();
    int16_t TransferS16() { return static_cast<int16_t>(TransferU16()); }
    uint8_t TransferU8();
    int8_t TransferS8() { return static_cast<int8_t>(TransferU8()); }
    void TransferColour(uint8_t rgb[3]);
    void TransferBlock(uint8_t* buffer, int64_t length);
    bool error = false;
    int32_t depth = 0;

private:
    bool Take(int64_t length);
    ByteMedium* medium_ = nullptr;
    int64_t remaining_ = 0;
    int64_t end_ = 0;
};

class IffComposite;
class IffNode;

class IffChunk : public IffObject {
public:
    virtual void Serialise(IffArchive& archive) = 0;
    virtual bool IsUnknown() const { return false; }
    virtual bool IsComposite() const { return false; }
    uint32_t id = 0;
    IffComposite* parent = nullptr;  // no reference: the parent owns its children
    IffNode* node = nullptr;
};

class IffRawChunk : public IffChunk {
public:
    void Serialise(IffArchive& archive) override;
    bool IsUnknown() const override { return true; }
    std::vector<uint8_t> data;
};

class IffNode : public IffObject {
public:
    ~IffNode() override;
    IffNode* next = nullptr;
    IffNode* previous = nullptr;
    IffChunk* chunk = nullptr;  // one reference
};

using IffEnumCallback = bool (*)(IffChunk* chunk, void* user);

class IffComposite : public IffChunk {
public:
    ~IffComposite() override { DropChildren(); }
    void Serialise(IffArchive& archive) override;
    bool IsComposite() const override { return true; }
    virtual bool EnumChunks(uint32_t formType, uint32_t chunkId, IffEnumCallback callback, void* user);
    virtual IffChunk* ReadChild(IffArchive& archive);
    virtual bool IsValidChild(uint32_t childId) const;
    void DropChildren();
    uint32_t type = 0;
    IffNode* first = nullptr;
    IffNode* last = nullptr;
};

class IffFile : public IffObject {
public:
    ~IffFile() override;
    bool Read(ByteMedium* medium);
    void Serialise(IffArchive& archive);
    uint32_t firstId = 0;
    IffComposite* contents = nullptr;
};

using IffChunkFactory = IffChunk* (*)();
// Context 0 registers the class in any form.
void RegisterIffChunk(uint32_t context, uint32_t chunkId, IffChunkFactory factory);
IffChunk* ReadIffChunk(uint32_t context, IffArchive& archive, uint32_t chunkId, bool useRegistry);
// The IFF 85 property search: earlier siblings, then the "PROP"s of enclosing lists.
IffChunk* GetProperty(IffChunk* chunk, uint32_t chunkId);

}  // namespace kov::render
