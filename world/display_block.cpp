/*
 * Owns the display blocks, lights and pooled texture animations in one file-local object of fixed
 * arrays, so running out gives null rather than a larger pool. A display block goes from the free
 * stack to the active list when allocated; destroying it takes it off that list, releases what
 * hangs on it and pushes it back. Map loading builds on this: each entry is allocated, copied,
 * then given its view, shape and matrix. The morph functions advance a controller's position and
 * turn it into two shapes and a blend weight.
 */
#include "world/display_block.h"

#include <new>

#include "objects/sfx_blocks.h"
#include "render/frame_render.h"
#include "render/tx_animation.h"
#include "render/view_transform.h"
#include "shell/core/memory.h"
#include "shell/core/frametime.h"
#include "world/engine_shape.h"

namespace kov::world {
namespace {

// A generous bound on a texture-animation chain, so a list that loops back on itself ends.
constexpr int kMaxTxAnimChain = 4096;

// A fixed pool of records: a free stack, and a per-record mark that stops a record from being pushed
// twice or a pointer from outside the pool from being pushed at all.
template <typename T, int N>
struct FixedPool {
    T records[N];
    T* freeStack[N] = {};
    int32_t freeCount = 0;
    bool isFree[N] = {};

    // Makes every record free, even those still held elsewhere, so older pointers must not be used
    // afterwards. Contents are not cleared here; Pop does that.
    void Initialise() {
        // Record 0 ends on top, so the first pop gives the first record.
        for (int i = 0; i < N; ++i) {
            freeStack[i] = &records[N - 1 - i];
            isFree[i] = true;
        }
        freeCount = N;
    }
    int32_t IndexOf(const T* record) const {
        const auto address = reinterpret_cast<uintptr_t>(record);
        const auto first = reinterpret_cast<uintptr_t>(&records[0]);
        // Compared as integers because the pointer may belong to another object. The remainder
        // test below refuses an address inside a record, and the quotient test one past the end.
        if (record == nullptr || address < first) return -1;
        const uintptr_t offset = address - first;
        if (offset % sizeof(T) != 0 || offset / sizeof(T) >= static_cast<uintptr_t>(N)) return -1;
        return static_cast<int32_t>(offset / sizeof(T));
    }
    // Gives a record reset to its defaults, or null when the pool is empty. The last record pushed
    // is the first reused, so a stale pointer soon names someone else's record.
    T* Pop() {
        if (freeCount == 0) return nullptr;
        T* record = freeStack[--freeCount];
        isFree[IndexOf(record)] = false;
        *record = T{};
        return record;
    }
    bool Push(T* record) {
        const int32_t index = IndexOf(record);
        // IndexOf gives -1 for null and for foreign addresses, so those are refused here before
        // isFree is indexed.
        if (index < 0 || isFree[index] || freeCount >= N) return false;
        isFree[index] = true;
        freeStack[freeCount++] = record;
        return true;
    }
};

struct DisplayPools {
    FixedPool<DisplayBlock, kMaxDisplayBlocks> displays;
    DisplayBlock* active[kMaxDisplayBlocks] = {};
    int32_t activeCount = 0;
    // Each record's entry in the active list, -1 when it is not active: removal without a search.
    int32_t activeIndex[kMaxDisplayBlocks] = {};
    DisplayBlock* playerBlock = nullptr;
    DisplayBlock* lastMade = nullptr;
    FixedPool<TxAnimBlock, kMaxTxAnimBlocks> txAnims;
    FixedPool<LightBlock, kMaxLightBlocks> lights;

    DisplayPools() {
        InitialiseDisplays();
        txAnims.Initialise();
        lights.Initialise();
    }
    // The entries of the active array may stay as they are, because readers go by activeCount. The
    // back-indices must become -1, or a free block would pass for an active one.
    void InitialiseDisplays() {
        displays.Initialise();
        activeCount = 0;
        for (int32_t& i : activeIndex) i = -1;
        playerBlock = nullptr;
        lastMade = nullptr;
    }
};

// File-local rather than a function-local static: the per-frame passes read it for every block.
DisplayPools g_pools;

// Gives -1 both for a pointer outside the pool and for a pool record that is not active, so
// callers need one test.
int32_t ActiveIndexOf(const DisplayBlock* block) {
    const int32_t record = g_pools.displays.IndexOf(block);
    return record < 0 ? -1 : g_pools.activeIndex[record];
}

// Words 0-13 and 15-16 of a view set-up record: word 14 is not the view's.
void ConfigureViewFromSetup(render::VDB* vdb, const int32_t* setup) {
    int32_t settings[render::kVDBSettingWords];
    int n = 0;
    for (int w = 0; w < kViewSetupWords; ++w) {
        // The words after the gap close up: setup word 15 lands in settings[14].
        if (w != 14) settings[n++] = setup[w];
    }
    render::ConfigureVDB(vdb, settings);
}

// The frame pair a position stands on, kept inside the table.
int32_t FramePairIndex(const MorphController& m) {
    // One pair for each started 65536 of the sequence: a length of 196608 gives 3 pairs and 196609
    // gives 4. Frames must hold at least that many entries. A length of zero or less counts as one
    // pair.
    const int32_t pairs = m.Header->SequenceLength > 0 ? ((m.Header->SequenceLength - 1) >> 16) + 1 : 1;
    const int32_t index = m.Position >> 16;
    return index < 0 ? 0 : (index >= pairs ? pairs - 1 : index);
}

}  // namespace

// ---- The display-block pool ----

void InitialiseDisplayBlockPool() {
    // Frees all display blocks without releasing their views, lights or effects. The light and
    // texture-animation pools are untouched.
    g_pools.InitialiseDisplays();
}

// The block is not yet active: the list walks do not see it, and it goes back through
// PushDisplayBlock. AllocateDisplayBlock is the call that also lists it.
DisplayBlock* PopDisplayBlock() {
    return g_pools.displays.Pop();
}

void PushDisplayBlock(DisplayBlock* block) {
    // An active block must leave the active list first (DestroyDisplayBlock).
    if (ActiveIndexOf(block) >= 0) return;
    g_pools.displays.Push(block);
}

DisplayBlock* AllocateDisplayBlock() {
    DisplayBlock* block = PopDisplayBlock();
    if (block == nullptr) return nullptr;
    DisplayPools& p = g_pools;
    // The index is stored before the count grows, so it names the slot filled on the next line.
    // DestroyDisplayBlock relies on the two agreeing.
    p.activeIndex[p.displays.IndexOf(block)] = p.activeCount;
    p.active[p.activeCount++] = block;
    return block;
}

// Returns -1 and does nothing when the block is not active, which makes a second call on a freed
// block harmless until its record is reused.
int32_t DestroyDisplayBlock(DisplayBlock* block) {
    const int32_t index = ActiveIndexOf(block);
    if (index < 0) return -1;
    DisplayPools& p = g_pools;
    // The last entry fills the gap: destroying A in A, B, C leaves C, B. List order is therefore
    // not kept, and a forward walk that destroys entry i must look at i again.
    DisplayBlock* moved = p.active[--p.activeCount];
    p.active[index] = moved;
    p.activeIndex[p.displays.IndexOf(moved)] = index;
    p.active[p.activeCount] = nullptr;
    // Must come after the moved entry's index is written. When the block is itself the last entry,
    // both writes hit the same slot and -1 has to win.
    p.activeIndex[p.displays.IndexOf(block)] = -1;

    if (block->ObViewBlock != nullptr) {
        render::RemoveActiveVDB(block->ObViewBlock);
        block->ObViewBlock = nullptr;
    }
    // Last to first, so each detach finds its light at the end of the list.
    for (int32_t i = block->ObLightCount - 1; i >= 0; --i) {
        // The count is read again because each detach shortens the list.
        if (i < block->ObLightCount) DetachLightBlock(block->ObLightList[i], block);
    }
    // A strategy block's behaviour owns the texture animations of its block.
    if (block->SBptr == nullptr) {
        TxAnimBlock* record = block->ObTxAnimList;
        for (int n = 0; record != nullptr && n < kMaxTxAnimChain; ++n) {
            // The link is read before the record is given up. If the chain loops back, Push
            // refuses the records already freed and the bound ends the walk.
            TxAnimBlock* next = record->Next;
            FreeTxAnimBlock(record);
            record = next;
        }
    }
    block->ObTxAnimList = nullptr;
    if (block->ObEffect != nullptr) {
        objects::DeallocateSfxBlock(block->ObEffect);
        block->ObEffect = nullptr;
    }
    // The frame's draw list is walked again after the behaviours (effects, ripples, slow motion).
    render::ForgetDrawnDisplayBlock(block);
    // The two globals never outlive the block they name.
    if (p.playerBlock == block) p.playerBlock = nullptr;
    if (p.lastMade == block) p.lastMade = nullptr;
    // Last, so that the record cannot be handed out while it is still being taken apart.
    p.displays.Push(block);
    return 0;
}

int32_t NumActiveDisplayBlocks() {
    return g_pools.activeCount;
}

int32_t NumFreeDisplayBlocks() {
    return g_pools.displays.freeCount;
}

DisplayBlock* ActiveDisplayBlock(int32_t index) {
    // Null for an index outside the list. An index stays with the same block only until the next
    // destruction, which may move the last block into another slot.
    return index >= 0 && index < g_pools.activeCount ? g_pools.active[index] : nullptr;
}

DisplayBlock* PlayerDisplayBlock() {
    return g_pools.playerBlock;
}
void SetPlayerDisplayBlock(DisplayBlock* block) {
    g_pools.playerBlock = block;
}
DisplayBlock* LastDisplayBlockMade() {
    return g_pools.lastMade;
}
void SetLastDisplayBlockMade(DisplayBlock* block) {
    g_pools.lastMade = block;
}

// ---- Texture-animation and light pools ----

void InitialiseTxAnimBlocks() {
    g_pools.txAnims.Initialise();
}

TxAnimBlock* AllocateTxAnimBlock() {
    return g_pools.txAnims.Pop();
}

// Takes pool records only. One made by MakeShapeTxAnimBlock lies outside the pool, so Push would
// ignore it and its memory would stay allocated.
void FreeTxAnimBlock(TxAnimBlock* record) {
    g_pools.txAnims.Push(record);
}

int32_t NumFreeTxAnimBlocks() {
    return g_pools.txAnims.freeCount;
}

// Allocated from the shell's memory rather than the pool, so it must be released through
// FreeShapeTxAnimList. The polygon and its animation data are filled in before the record goes to
// the control set-up.
TxAnimBlock* MakeShapeTxAnimBlock(int32_t shapeNumber, int32_t polygon) {
    void* memory = shell::AllocateMem(sizeof(TxAnimBlock));
    if (memory == nullptr) return nullptr;
    auto* record = new (memory) TxAnimBlock{};
    record->PolygonIndex = polygon;
    record->TxAnimData = render::GetTxAnimOfShapePolygon(shapeNumber, polygon);
    record->CurrentSequence = render::SetupTxAnimControl(record, shapeNumber);
    return record;
}

void FreeShapeTxAnimList(TxAnimBlock* list) {
    while (list != nullptr) {
        // Read first, because the record's memory is gone after the next call.
        TxAnimBlock* next = list->Next;
        shell::DeallocateMem(list);
        list = next;
    }
}

void InitialiseLightBlocks() {
    g_pools.lights.Initialise();
}

LightBlock* AllocateLightBlock() {
    return g_pools.lights.Pop();
}

void FreeLightBlock(LightBlock* light) {
    // Lights flagged as module static do not belong to the pool and are left alone.
    if (light == nullptr || (light->LightFlags0 & kLightIsModuleStatic)) return;
    g_pools.lights.Push(light);
}

int32_t NumFreeLightBlocks() {
    return g_pools.lights.freeCount;
}

LightBlock* AttachLightBlock(DisplayBlock* block, LightBlock* light) {
    // Checked before a light is taken from the pool, so a full block does not cost a light that
    // nobody holds.
    if (block == nullptr || block->ObLightCount < 0 || block->ObLightCount >= kMaxLightsPerBlock)
        return nullptr;
    // A null light asks for a fresh one from the pool. A light passed in is handed over as well:
    // DetachLightBlock frees it when it leaves the block.
    if (light == nullptr) light = AllocateLightBlock();
    if (light == nullptr) return nullptr;
    block->ObLightList[block->ObLightCount++] = light;
    return light;
}

int32_t DetachLightBlock(LightBlock* light, DisplayBlock* block) {
    // The light is freed even when the block is null or does not list it. After this the pointer
    // is only compared, not followed.
    FreeLightBlock(light);
    if (block == nullptr) return 0;
    if (light == nullptr) return block->ObLightCount;
    for (int32_t i = block->ObLightCount - 1; i >= 0; --i) {
        if (block->ObLightList[i] != light) continue;
        const int32_t last = block->ObLightCount - 1;
        // The last light fills the gap and the order changes; when i is the last entry, the copy
        // changes nothing and the slot is then cleared.
        block->ObLightList[i] = block->ObLightList[last];
        block->ObLightList[last] = nullptr;
        block->ObLightCount = last;
        break;
    }
    return block->ObLightCount;
}

// ---- Map blocks ----

void CopyMapBlockToDisplayBlock(DisplayBlock* block, const MapBlock& map) {
    block->ObShapeIndex = map.ShapeIndex;
    block->ObWorld = map.Position;
    block->ObAngles = map.Angles;
    // The flag words are overwritten, not merged, so this copy must come before anything that adds
    // flags of its own.
    block->ObFlagsA = map.FlagsA;
    block->ObFlagsB = map.FlagsB;
    block->ObFlagsC = map.FlagsC;
}

void AttachShapeToDisplayBlock(DisplayBlock* block) {
    if (block == nullptr) return;
    world::EngineShape* shape = world::GetShapeByIndex(block->ObShapeIndex);
    // Stored even when null. The block then keeps its previous radius and extents and does not get
    // the attached flag.
    block->ObShapeHeader = shape;
    if (shape == nullptr) return;
    if (shape->Flags & kShapeFlagForFlagsB) block->ObFlagsB |= kObFlagBShapeFlag;
    block->ObFlagsA |= kObFlagShapeAttached;
    block->ObRadius = shape->Radius;
    block->ObExtents = {shape->MaxX, shape->MinX, shape->MaxY, shape->MinY, shape->MaxZ, shape->MinZ};
}

void AttachViewToDisplayBlock(DisplayBlock* block, const MapBlock& map) {
    // No set-up record means the block has no view. When no VDB can be had, the block also goes on
    // without one.
    if (block == nullptr || map.ViewSetup == nullptr) return;
    render::VDB* vdb = render::AddActiveVDB();
    if (vdb == nullptr) return;
    block->ObViewBlock = vdb;
    // The link runs both ways; DestroyDisplayBlock removes the view before its block is freed.
    vdb->DisplayBlock = block;
    ConfigureViewFromSetup(vdb, map.ViewSetup);
    render::NotePlatformVDB(vdb);
}

DisplayBlock* CreateObjectsFromMapBlocks(const EnvironmentMapBlocks& environment) {
    DisplayBlock* block = nullptr;
    for (int32_t i = 0; environment.MapBlocks != nullptr && i < environment.Count; ++i) {
        const MapBlock& map = environment.MapBlocks[i];
        // The list ends at the end marker or at Count, whichever comes first.
        if (map.Type == kMapBlockEnd) break;
        block = AllocateDisplayBlock();
        // When the pool is empty this entry gets no block and the walk goes on. The result is the
        // block of the last entry tried, so it is null if that one failed or if there were no
        // entries.
        if (block == nullptr) continue;
        CopyMapBlockToDisplayBlock(block, map);
        if (map.Type == kMapBlockPlayer) {
            SetPlayerDisplayBlock(block);
        } else {
            block->ObFlagsA |= kObFlagStatic;
        }
        AttachViewToDisplayBlock(block, map);
        block->ObKindWord = map.KindWord;
        AttachShapeToDisplayBlock(block);
        shell::CreateEulerMatrix(block->ObAngles, block->ObMatrix);
        // The transpose of a rotation matrix is its inverse, so ObMatrix holds the inverse of what
        // the angles alone produce.
        shell::TransposeMatrix(block->ObMatrix);
        // This goes by the flag, not the map type, so a player whose map flags already carry it is
        // included. A kind word other than zero is kept.
        if ((block->ObFlagsA & kObFlagStatic) && block->ObKindWord == 0) block->ObKindWord = 1;
    }
    SetLastDisplayBlockMade(block);
    return block;
}

// ---- Morph control ----

void UpdateMorphController(MorphController* m) {
    if (m == nullptr || !(m->Flags & kMorphPlaying) || m->Header == nullptr) return;
    const int64_t length = m->Header->SequenceLength;
    if (length <= 0) return;
    int64_t step = shell::FrameTime();
    // A speed of 65536 plays at the frame rate's own pace; 32768 halves the step.
    if (m->Speed != shell::kFixedOne) step = shell::MultiplyFixed(static_cast<int32_t>(step), m->Speed);
    const bool stopAtEnds = (m->Flags & kMorphStopAtEnds) != 0;
    int64_t position = m->Position;
    if (m->Flags & kMorphBackwards) {
        position -= step;
        if (position < 0) {
            if (stopAtEnds) {
                position = 0;
                // Flags are only added in this function, so a mark from an earlier frame stays
                // until someone else clears it or playback is started again.
                m->Flags |= kMorphAtStart | kMorphStopped;
            } else {
                // On a wrap the mark names the end where playback comes in again, not the one it
                // left.
                m->Flags |= kMorphAtEnd | kMorphWrapped;
            }
        }
    } else {
        position += step;
        if (position >= length) {
            if (stopAtEnds) {
                // One below the length keeps the position on the last frame pair: 196607 of 196608
                // is pair 2 with a fraction of 65535.
                position = length - 1;
                m->Flags |= kMorphAtEnd | kMorphStopped;
            } else {
                m->Flags |= kMorphAtStart | kMorphWrapped;
            }
        }
    }
    // However large the step, the position stays on the sequence: a loop wraps by the remainder.
    if (position < 0 || position >= length) {
        // The remainder keeps the sign of the position, so a backward loop needs the length added:
        // -10000 with a length of 196608 becomes 186608.
        position %= length;
        if (position < 0) position += length;
    }
    m->Position = static_cast<int32_t>(position);
}

void GetMorphBlend(MorphBlend* blend, const DisplayBlock* block) {
    if (blend == nullptr) return;
    *blend = MorphBlend{};
    if (block == nullptr) return;
    const MorphController* m = block->ObMorphCtrl;
    if (m == nullptr || m->Header == nullptr || m->Header->Frames == nullptr) {
        // Nothing to blend: both frames are the block's own shape.
        blend->Complement = shell::kFixedOne;
        blend->ShapeA = blend->ShapeB = block->ObShapeIndex;
    } else {
        // The low 16 bits are the weight between the pair's two shapes, the high bits choose the
        // pair: 98304 is pair 1, with fraction and complement both 32768.
        blend->Fraction = m->Position & 0xffff;
        blend->Complement = shell::kFixedOne - blend->Fraction;
        const MorphFrame& frame = m->Header->Frames[FramePairIndex(*m)];
        blend->ShapeA = frame.StartShape;
        blend->ShapeB = frame.EndShape;
    }
    blend->HeaderA = world::GetShapeByIndex(blend->ShapeA);
    blend->HeaderB = world::GetShapeByIndex(blend->ShapeB);
}

void PlayMorphBackward(MorphController* morph, int32_t speed) {
    if (morph == nullptr) return;
    // Replaces the whole flag word, which drops old end, stop and wrap marks. The position is
    // kept, so playback goes on from where it stands.
    morph->Flags = kMorphPlayBackwardOnce;
    morph->Speed = speed;
}

void PlayMorphForward(MorphController* morph, int32_t speed) {
    if (morph == nullptr) return;
    morph->Flags = kMorphPlayForwardOnce;
    morph->Speed = speed;
}

void ResetDisplayBlockPools() {
    // Wipes the records directly instead of destroying each block, so views and effects are
    // forgotten here, not released.
    for (DisplayBlock& block : g_pools.displays.records) block = DisplayBlock{};
    g_pools.InitialiseDisplays();
    InitialiseTxAnimBlocks();
    InitialiseLightBlocks();
}

}  // namespace kov::world
