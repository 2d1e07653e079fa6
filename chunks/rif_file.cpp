#include "chunks/rif_file.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "chunks/registry.h"
#include "platform/platform.h"
#include "shell/core/dx_log.h"
#include "shell/core/huffman.h"

namespace kov::chunks {
namespace {

constexpr ChunkId kShapeIdentifier{"TSLSHAPE"};
constexpr ChunkId kObjectIdentifier{"TSOBJECT"};

struct RifFileState {
    RifFileChunk* beingRead = nullptr;
    int32_t highestShapeIndex = 0;
};

RifFileState& State() {
    static RifFileState state;
    return state;
}

bool StartsWith(std::span<const uint8_t> bytes, ChunkId magic) {
    return bytes.size() >= 8 && std::memcmp(bytes.data(), magic.bytes, 8) == 0;
}

void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogLine(const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    shell::LogDxFileLine(__LINE__, __FILE_NAME__);
    shell::LogDxFormatted("%s", text);
}

}  // namespace

// ---- Program-wide values ----

RifFileChunk* RifFileChunkBeingRead() {
    return State().beingRead;
}

int32_t HighestShapeIndex() {
    return State().highestShapeIndex;
}

void RaiseHighestShapeIndex(int32_t index) {
    State().highestShapeIndex = std::max(State().highestShapeIndex, index);
}

int32_t TakeNewShapeIndex() {
    int32_t& highest = State().highestShapeIndex;
    if (highest == INT32_MAX) return -1;
    return ++highest;
}

RifFileChunk* FindRifFile(Chunk& chunk) {
    return dynamic_cast<RifFileChunk*>(chunk.GetRoot());
}

void ResetRifFileState() {
    State() = RifFileState{};
}

void ReportChunkKeptRaw(Chunk& chunk, const char* why) {
    RifFileChunk* file = FindRifFile(chunk);
    if (file && !file->NoteChunkKeptRaw(chunk.Id())) return;
    LogLine("%s: chunk %s kept as it was read: %s", file ? file->LogName() : "chunk tree",
            std::string(chunk.Id().Text()).c_str(), why);
}

// ---- RifFileChunk ----

RifFileChunk::RifFileChunk() : ParentChunk(nullptr, kIdentifier) {}

RifFileChunk::RifFileChunk(std::string_view fileName)
    : ParentChunk(nullptr, kIdentifier), fileName_(fileName) {
    State().beingRead = this;
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(platform::Files(), fileName, bytes)) {
        SetErrorCode(kChunkErrorOpen);
        return;
    }
    Load(bytes);
}

std::unique_ptr<RifFileChunk> RifFileChunk::FromImage(std::span<const uint8_t> image,
                                                      std::string_view fileName) {
    auto file = std::make_unique<RifFileChunk>();
    file->fileName_ = fileName;
    State().beingRead = file.get();
    file->Load(image);
    return file;
}

RifFileChunk::~RifFileChunk() {
    DropObjectIndex();
    if (State().beingRead == this) State().beingRead = nullptr;
    // The children go while their arena is still there, all at once: no link inside the tree is undone.
    const WholeTreeTeardown whole;
    const ChunkArena::Teardown arenaGoing(arena_.get());
    DestroyChildrenWhole();
}

void RifFileChunk::Load(std::span<const uint8_t> file) {
    const ChunkArena::Scope scope(arena_.get());
    if (file.size() < 8) {
        SetErrorCode(kChunkErrorOpen);
        return;
    }
    if (StartsWith(file, kCompressedIdentifier)) {
        // The block decodes to a whole plain image; its own identifier and length are not consulted.
        std::optional<std::vector<uint8_t>> image = shell::HuffmanDecompress(file);
        if (!image || image->size() < static_cast<size_t>(kChunkHeaderSize)) {
            SetErrorCode(kChunkErrorMalformed);
            return;
        }
        imageSize_ = image->size();
        ReadChildren(std::span<const uint8_t>(*image).subspan(kChunkHeaderSize), true);
    } else if (StartsWith(file, kIdentifier)) {
        if (file.size() < static_cast<size_t>(kChunkHeaderSize)) {
            SetErrorCode(kChunkErrorOpen);
            return;
        }
        const int32_t length = shell::ByteReader(file.data() + 8, 4).I32();
        if (length < kChunkHeaderSize || static_cast<size_t>(length) != file.size()) {
            SetErrorCode(kChunkErrorMalformed);
            return;
        }
        imageSize_ = file.size();
        ReadChildren(file.subspan(kChunkHeaderSize), true);
    } else {
        SetErrorCode(kChunkErrorMalformed);
        return;
    }
    PostInputProcessing();
}

void RifFileChunk::PostInputProcessing() {
    std::vector<ShapeChunkHooks*> shapes;
    std::vector<ObjectChunkHooks*> objects;
    for (Chunk* c = FirstChild(); c; c = c->NextSibling()) {
        if (ParentChunk* parent = c->HasId(kShapeIdentifier) || c->HasId(kObjectIdentifier) ? c->AsParent() : nullptr) {
            if (ShapeChunkHooks* shape = parent->ShapeHooks()) shapes.push_back(shape);
            if (ObjectChunkHooks* object = parent->ObjectHooks()) objects.push_back(object);
        }
    }

    int32_t largest = -1;
    int32_t shapesLeftOut = 0;
    for (ShapeChunkHooks* shape : shapes) {
        int32_t index = 0;
        if (!shape->GetShapeIndex(index)) continue;
        RaiseHighestShapeIndex(index);
        if (index >= kMaxChunkTableIndex) {
            ++shapesLeftOut;
        } else if (index >= 0) {
            largest = std::max(largest, index);
        }
    }
    // Later shapes of the same index replace earlier ones.
    std::vector<ShapeChunkHooks*> byIndex(static_cast<size_t>(largest + 1), nullptr);
    for (ShapeChunkHooks* shape : shapes) {
        int32_t index = 0;
        if (shape->GetShapeIndex(index) && index >= 0 && index <= largest)
            byIndex[static_cast<size_t>(index)] = shape;
    }
    int32_t objectsUnlinked = 0;
    int32_t objectsUnindexed = 0;
    for (ObjectChunkHooks* object : objects) {
        int32_t index = 0;
        if (object->GetObjectIndex(index) && index >= kMaxChunkTableIndex) ++objectsUnindexed;
        if (!object->GetShapeIndex(index)) continue;
        if (index >= kMaxChunkTableIndex) ++objectsUnlinked;
        if (index < 0 || index > largest) continue;
        if (ShapeChunkHooks* shape = byIndex[static_cast<size_t>(index)]) object->LinkToShapeChunk(*shape);
    }
    // The caps guard against hostile files; a file that meets them loses links, which the log says.
    if (shapesLeftOut > 0 || objectsUnlinked > 0) {
        LogLine("%s: shape indices of %d and above are not kept: %d shape(s) left out of the shape table, "
                "%d object(s) naming such an index left without a shape",
                LogName(), kMaxChunkTableIndex, shapesLeftOut, objectsUnlinked);
    }
    if (objectsUnindexed > 0) {
        LogLine("%s: object indices of %d and above are not kept: %d object(s) left out of the object table",
                LogName(), kMaxChunkTableIndex, objectsUnindexed);
    }
    ParentChunk::PostInputProcessing();
}

bool RifFileChunk::NoteChunkKeptRaw(ChunkId identifier) {
    if (std::find(keptRaw_.begin(), keptRaw_.end(), identifier) != keptRaw_.end()) return false;
    keptRaw_.push_back(identifier);
    return true;
}

const char* RifFileChunk::LogName() const {
    return fileName_.empty() ? "level image" : fileName_.c_str();
}

void RifFileChunk::ListShapeHooks(shell::List<ShapeChunkHooks*>& list) const {
    list.Clear();
    for (Chunk* c = FirstChild(); c; c = c->NextSibling())
        if (ParentChunk* parent = c->HasId(kShapeIdentifier) ? c->AsParent() : nullptr)
            if (ShapeChunkHooks* shape = parent->ShapeHooks()) list.AddEntry(shape);
}

void RifFileChunk::ListObjectHooks(shell::List<ObjectChunkHooks*>& list) const {
    list.Clear();
    for (Chunk* c = FirstChild(); c; c = c->NextSibling())
        if (ParentChunk* parent = c->HasId(kObjectIdentifier) ? c->AsParent() : nullptr)
            if (ObjectChunkHooks* object = parent->ObjectHooks()) list.AddEntry(object);
}

void RifFileChunk::ListShapeChunks(shell::List<ShapeChunk*>& list) const {
    shell::List<ShapeChunkHooks*> hooks;
    ListShapeHooks(hooks);
    list.Clear();
    for (ShapeChunkHooks* shape : hooks)
        if (ShapeChunk* chunk = shape->AsShapeChunk()) list.AddEntry(chunk);
}

void RifFileChunk::ListObjectChunks(shell::List<ObjectChunk*>& list) const {
    shell::List<ObjectChunkHooks*> hooks;
    ListObjectHooks(hooks);
    list.Clear();
    for (ObjectChunkHooks* object : hooks)
        if (ObjectChunk* chunk = object->AsObjectChunk()) list.AddEntry(chunk);
}

void RifFileChunk::BuildObjectIndex() {
    DropObjectIndex();
    std::vector<ObjectChunkHooks*> objects;
    for (Chunk* c = FirstChild(); c; c = c->NextSibling())
        if (ParentChunk* parent = c->HasId(kObjectIdentifier) ? c->AsParent() : nullptr)
            if (ObjectChunkHooks* object = parent->ObjectHooks()) objects.push_back(object);
    int32_t largest = -1;
    for (ObjectChunkHooks* object : objects) {
        int32_t index = 0;
        if (object->GetObjectIndex(index) && index >= 0 && index < kMaxChunkTableIndex)
            largest = std::max(largest, index);
    }
    if (largest < 0) return;
    objectIndexCount_ = largest + 1;
    objectIndex_.assign(static_cast<size_t>(objectIndexCount_), nullptr);
    for (ObjectChunkHooks* object : objects) {
        int32_t index = 0;
        if (object->GetObjectIndex(index) && index >= 0 && index <= largest)
            objectIndex_[static_cast<size_t>(index)] = object;
    }
}

void RifFileChunk::DropObjectIndex() {
    objectIndex_.clear();
    objectIndex_.shrink_to_fit();
    objectIndexCount_ = 0;
}

void RifFileChunk::ChildUnlinked(Chunk* child) {
    // The leaving chunk is part-destroyed: only its identifier may be looked at.
    if (child->HasId(kObjectIdentifier)) DropObjectIndex();
}

int32_t RifFileChunk::ObjectIndexCount() {
    if (objectIndexCount_ == 0) BuildObjectIndex();
    return objectIndexCount_;
}

ObjectChunkHooks* RifFileChunk::GetObjectHooksByIndex(int32_t index) {
    if (objectIndexCount_ == 0) BuildObjectIndex();
    if (index < 0 || index >= objectIndexCount_) return nullptr;
    return objectIndex_[static_cast<size_t>(index)];
}

ObjectChunk* RifFileChunk::GetObjectChunkByIndex(int32_t index) {
    ObjectChunkHooks* object = GetObjectHooksByIndex(index);
    return object ? object->AsObjectChunk() : nullptr;
}

std::vector<uint8_t> RifFileChunk::MakeFileImage(bool compressed) {
    PrepareForOutput();
    const ByteBlock image = MakeDataBlock();
    if (!compressed) return std::vector<uint8_t>(image.begin(), image.end());
    std::optional<std::vector<uint8_t>> block = shell::HuffmanCompress(image);
    return block ? std::move(*block) : std::vector<uint8_t>{};
}

bool RifFileChunk::WriteFile(std::string_view fileName) {
    if (fileName.empty()) return false;
    platform::FileSystem& files = platform::Files();
    if (files.Exists(fileName) && files.IsReadOnly(fileName)) return false;
    fileName_ = fileName;

    // Game paths take either separator; the temporary file goes into the same folder.
    const size_t separator = fileName_.find_last_of("\\/:");
    const size_t partStart = separator == std::string::npos ? 0 : separator + 1;
    if (partStart >= fileName_.size()) return false;
    const std::string temporary = fileName_.substr(0, partStart) + "~temp~" + fileName_.substr(partStart);

    const std::vector<uint8_t> block = MakeFileImage(true);
    if (block.empty()) return false;

    std::unique_ptr<platform::File> file = files.Open(temporary, platform::OpenMode::Write);
    if (!file) return false;
    const bool written = WriteWholeBlock(*file, block) && file->Flush() && !file->Failed();
    file.reset();
    if (!written || files.Replace(temporary, fileName_) != platform::FileError::None) {
        files.Remove(temporary);
        return false;
    }
    return true;
}

bool RifFileChunk::WriteBack() {
    if (fileName_.empty()) return false;
    // WriteFile replaces the kept name, so it is given a copy (the whole path, however long).
    const std::string name = fileName_;
    std::vector<Chunk*> doomed;
    for (const ChunkId identifier : {kShapeIdentifier, kObjectIdentifier}) {
        for (Chunk* c = FirstChild(); c; c = c->NextSibling()) {
            if (!c->HasId(identifier)) continue;
            auto* headered = dynamic_cast<HeaderedParentChunk*>(c);
            if (headered && headered->IsMarkedForDeletion()) doomed.push_back(c);
        }
    }
    for (Chunk* c : doomed) delete c;
    return WriteFile(name);
}

// ---- Registration ----

void RegisterRifFileChunkClasses() {
    RegisterChunkClass<RifVersionChunk>();
    RegisterChunkClass<RifNameChunk>();
}

}  // namespace kov::chunks
