/*
 * Turns the keyframe chunks of the older sequence form into usable numbers and tables. The list
 * functions walk a chunk's children and gather those of one kind, and ListFramesInOrder builds on
 * ListFrames to put keyframes where their own numbers say. The pointers handed out still refer to
 * the children in the chunk tree.
 */
#include "chunks/object_anim.h"

#include <algorithm>

#include "chunks/registry.h"

namespace kov::chunks {

int32_t MillisecondsToFixed(int32_t milliseconds) {
    // 1500 ms gives 98304, which is 1.5 x 65536. The product needs 64 bits because it passes the
    // 32-bit range from 32768 ms on.
    const int64_t fixed = int64_t{milliseconds} * 65536 / 1000;
    return SaturateToInt32(fixed);
}

int32_t ObjectAnimSequenceId(int32_t type, int32_t subtype) {
    // Unsigned arithmetic keeps the wrap well defined, for negative input too. Type 3 with subtype
    // 2 gives 131075, while a type of 65536 or more carries into the subtype's half.
    return static_cast<int32_t>(static_cast<uint32_t>(type) + (static_cast<uint32_t>(subtype) << 16));
}

void ObjectAnimSequenceListChunk::ListSequences(shell::List<ObjectAnimSequenceChunk*>& list) const {
    for (Chunk* c = FirstChild(); c; c = c->NextSibling())
        if (c->HasId(ObjectAnimSequenceChunk::kIdentifier))
            if (auto* sequence = dynamic_cast<ObjectAnimSequenceChunk*>(c)) list.AddEntry(sequence);
}

ObjectAnimSequenceHeaderChunk* ObjectAnimSequenceChunk::FindHeader() const {
    return FindChild<ObjectAnimSequenceHeaderChunk>();
}

void ObjectAnimSequenceChunk::ListFrames(shell::List<ObjectAnimSequenceFrameChunk*>& list) const {
    for (Chunk* c = FirstChild(); c; c = c->NextSibling())
        if (c->HasId(ObjectAnimSequenceFrameChunk::kIdentifier))
            if (auto* frame = dynamic_cast<ObjectAnimSequenceFrameChunk*>(c)) list.AddEntry(frame);
}

int32_t ObjectAnimSequenceChunk::GetTime() const {
    const auto* time = FindChild<ObjectAnimSequenceTimeChunk>();
    return time ? time->time : 0;
}

bool ObjectAnimSequenceChunk::ListFramesInOrder(std::vector<ObjectAnimSequenceFrameChunk*>& frames) const {
    shell::List<ObjectAnimSequenceFrameChunk*> listed;
    ListFrames(listed);
    // A null slot means that no keyframe has claimed the number yet.
    frames.assign(static_cast<size_t>(listed.Count()), nullptr);
    for (ObjectAnimSequenceFrameChunk* frame : listed) {
        const int64_t number = frame->frameNumber;
        // There are as many slots as keyframes, so if none is out of range or taken twice, every
        // slot ends up filled. Numbers 2, 0, 1 pass, while 0, 1, 1 and 0, 1, 3 fail.
        if (number < 0 || number >= static_cast<int64_t>(frames.size()) || frames[static_cast<size_t>(number)]) {
            frames.clear();
            return false;
        }
        frames[static_cast<size_t>(number)] = frame;
    }
    // A sequence without keyframes also gets here, with an empty table.
    return true;
}

void RegisterObjectAnimChunkClasses() {
    RegisterChunkClass<ObjectAnimSequenceListChunk>();
    RegisterChunkClass<ObjectAnimSequenceChunk>();
    RegisterChunkClass<ObjectAnimSequenceHeaderChunk>();
    RegisterChunkClass<ObjectAnimSequenceFrameChunk>();
    RegisterChunkClass<ObjectAnimSequenceTimeChunk>();
    RegisterChunkClass<ObjectAnimSequenceSpChunk>();
    RegisterChunkClass<ObjectAnimSequenceFlagsChunk>();
    RegisterChunkClass<ObjectAnimAllSequencesChunk>();
}

}  // namespace kov::chunks
