/*
 * Keeps the main list of shape pointers, addressed by number, and hands out its slots.
 * AllocateShapeSlot reserves a number, SetShapeByIndex stores the shape there, and FreeShapeSlot
 * marks it for reuse. The list does not own the shapes: freeing or resetting only drops pointers.
 */
#include "level/engine_shape.h"

#include <vector>


namespace kov::level {
namespace {

// A zeroed shape drawn nowhere: the built-in placeholders until the renderer's own exist.
EngineShape placeholderShape;
// Stands in freed slots below the used count; never drawn.
EngineShape freeSlotMarker;

// used is one past the highest slot in use, hint is where the search for a freed slot begins, and
// -1 means nothing has been allocated yet.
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

}  // namespace

int32_t InitialiseMainShapeList() {
    ShapeListState& s = State();
    if (!s.made) {
        s.entries.assign(kMainShapeListInitialCapacity, nullptr);
        for (int32_t i = 0; i < kBuiltInShapeCount; ++i) s.entries[i] = &placeholderShape;
        s.made = true;
    }
    return kBuiltInShapeCount;
}

int32_t AllocateShapeSlot() {
    ShapeListState& s = State();
    if (s.hint == -1) {
        s.hint = s.used = InitialiseMainShapeList();
    }
    // With used 10 and slot 4 freed, this returns 4 and moves hint to 5; the next call finds
    // nothing and takes slot 10. A reused slot keeps the free marker until a shape is stored.
    for (int32_t i = s.hint; i < s.used; ++i) {
        s.hint = i + 1;
        if (s.entries[i] == &freeSlotMarker) return i;
    }
    const int32_t slot = s.used++;
    // The entry after the last used one must exist and stay null.
    if (s.used >= static_cast<int32_t>(s.entries.size())) {
        s.entries.resize(s.entries.size() + kMainShapeListGrowth, nullptr);
    }
    s.entries[s.used] = nullptr;
    return slot;
}

void FreeShapeSlot(int32_t number) {
    ShapeListState& s = State();
    if (number < 0 || number >= s.used) return;
    s.entries[number] = &freeSlotMarker;
    if (number < s.hint) s.hint = number;
    if (number == s.used - 1) {
        // Freed slots at the end are dropped: with used 10 and slot 8 already free, freeing 9
        // brings used to 8.
        while (s.used > 0 && s.entries[s.used - 1] == &freeSlotMarker) {
            --s.used;
            s.entries[s.used] = nullptr;
        }
    }
}

EngineShape* GetShapeByIndex(int32_t number) {
    ShapeListState& s = State();
    // The bound is the capacity, so unused entries give null, while a freed slot gives the marker.
    if (number < 0 || number >= static_cast<int32_t>(s.entries.size())) return nullptr;
    return s.entries[number];
}

void SetShapeByIndex(int32_t number, EngineShape* shape) {
    ShapeListState& s = State();
    if (!s.made) InitialiseMainShapeList();
    if (number < 0 || number >= static_cast<int32_t>(s.entries.size())) return;
    s.entries[number] = shape;
    // Only a non-null shape raises used.
    if (number >= s.used && shape) {
        s.used = number + 1;
        if (s.used >= static_cast<int32_t>(s.entries.size())) {
            s.entries.resize(s.entries.size() + kMainShapeListGrowth, nullptr);
        }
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

}  // namespace kov::level
