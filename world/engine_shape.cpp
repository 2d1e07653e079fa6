#include "world/engine_shape.h"

#include <new>
#include <vector>

#include "shell/core/call_log.h"
#include "shell/system.h"
#include "world/behaviour_dispatch.h"
#include "world/shape_registry.h"

namespace kov::world {
namespace {

// A zeroed shape drawn nowhere: the built-in placeholders until the renderer's own exist.
EngineShape placeholderShape;
// Stands in freed slots below the used count; never drawn.
EngineShape freeSlotMarker;

struct ShapeListState {
    std::vector<EngineShape*> entries;  // capacity = size()
    int32_t used = 0;
    int32_t hint = -1;
    bool made = false;
};

ShapeListState& State() {
    static ShapeListState state;
    return state;
}

// Grows the list to `capacity` null-filled entries; the game cannot go on without it.
void GrowTo(ShapeListState& s, size_t capacity) {
    try {
        s.entries.resize(capacity, nullptr);
    } catch (const std::bad_alloc&) {
        shell::ReleaseAllAndExit(kExitShapeListAllocation);
    }
}

}  // namespace

int32_t InitialiseMainShapeList() {
    ShapeListState& s = State();
    if (!s.made) {
        GrowTo(s, kMainShapeListInitialCapacity);
        for (int32_t i = 0; i < kBuiltInShapeCount; ++i) s.entries[i] = &placeholderShape;
        s.made = true;
        // Behaviours find the shapes they spawn by name.
        world::RegisterShapeNumberFinder(FindShapeNumberByName);
    }
    return kBuiltInShapeCount;
}

int32_t AllocateShapeSlot() {
    ShapeListState& s = State();
    if (s.hint == -1) {
        s.hint = s.used = InitialiseMainShapeList();
    }
    for (int32_t i = s.hint; i < s.used; ++i) {
        s.hint = i + 1;
        if (s.entries[i] == &freeSlotMarker) return i;
    }
    const int32_t slot = s.used++;
    // The entry after the last used one must exist and stay null.
    if (s.used >= static_cast<int32_t>(s.entries.size())) GrowTo(s, s.entries.size() + kMainShapeListGrowth);
    s.entries[s.used] = nullptr;
    return slot;
}

void FreeShapeSlot(int32_t number) {
    ShapeListState& s = State();
    // -1 (no shape) and the built-in placeholders are never freed.
    if (number < kBuiltInShapeCount || number >= s.used) return;
    s.entries[number] = &freeSlotMarker;
    if (number < s.hint) s.hint = number;
    if (number == s.used - 1) {
        while (s.used > 0 && s.entries[s.used - 1] == &freeSlotMarker) {
            --s.used;
            s.entries[s.used] = nullptr;
        }
    }
}

EngineShape* GetShapeByIndex(int32_t number) {
    ShapeListState& s = State();
    if (number < 0 || number >= static_cast<int32_t>(s.entries.size())) return nullptr;
    return s.entries[number];
}

void SetShapeByIndex(int32_t number, EngineShape* shape) {
    ShapeListState& s = State();
    if (!s.made) InitialiseMainShapeList();
    if (number < 0 || number >= static_cast<int32_t>(s.entries.size())) return;
    s.entries[number] = shape;
    if (number >= s.used && shape) {
        s.used = number + 1;
        if (s.used >= static_cast<int32_t>(s.entries.size())) GrowTo(s, s.entries.size() + kMainShapeListGrowth);
    }
}

bool IsFreeShapeSlot(int32_t number) {
    EngineShape* shape = GetShapeByIndex(number);
    return shape == &freeSlotMarker;
}

int32_t MainShapeListCapacity() {
    return static_cast<int32_t>(State().entries.size());
}
int32_t MainShapeListUsedCount() {
    return State().used;
}

void ResetMainShapeList() {
    State() = ShapeListState{};
}

TxAnimList* GetShapePolygonTxAnim(const EngineShape* shape, int32_t polygonIndex) {
    const EnginePolygon* polygon = shape ? shape->Polygon(polygonIndex) : nullptr;
    if (!polygon || !(polygon->Flags & kPolygonTextureAnimated) || !shape->UVTable) return nullptr;
    const auto uv = static_cast<int32_t>(static_cast<uint32_t>(polygon->TextureWord) >> 16);
    return TxAnimListOfEntry(shape->UVTable[uv]);
}

}  // namespace kov::world
