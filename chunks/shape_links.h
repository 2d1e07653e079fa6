// What the shape header asks of the objects that show its shape. The object chunk class owns these
// operations; this is the shape family's narrow view of them.
#pragma once

#include <cstdint>
#include <string>

namespace kov::chunks {

class ObjectChunk;
class ShapeChunk;

// The object's header ("OBJHEAD1") takes the shape index; nothing without a header.
void SetObjectShapeIndex(ObjectChunk& object, int32_t shapeIndex);
// The object's name from its data record.
std::string GetObjectName(ObjectChunk& object);
// The object stops showing the shape (its header's link is cleared). The shape is still whole; the
// caller empties its own list of using objects afterwards.
void ForgetObjectShape(ObjectChunk& object, ShapeChunk& shape);

}  // namespace kov::chunks
