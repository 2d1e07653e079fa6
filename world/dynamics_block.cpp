/*
 * Keeps the fixed pools of dynamics blocks and collision reports and converts a block to and from
 * its stored image. Blocks come off a free stack as copies of a template table that is built once,
 * and go back through a check that ignores foreign pointers and repeated releases. Reports are
 * handed out by a falling counter that is rewound as a whole, so they are not released one by one.
 * Both pools live in one shared object created on first use, and the code takes no lock. Saving
 * and loading go through a single field list, which keeps the two directions in step.
 */
#include "world/dynamics_block.h"

#include <array>
#include <type_traits>

namespace kov::world {
namespace {

constexpr shell::Matrix3 kIdentity{shell::kFixedOne, 0, 0, 0, shell::kFixedOne, 0, 0, 0, shell::kFixedOne};
constexpr shell::Vector3 kWorldDown{0, shell::kFixedOne, 0};

// One row of the template table; every field not named here is 0.
struct TemplateRow {
    // When false, OrientMat stays as a default-constructed block has it, and the creator has to
    // supply the orientation.
    bool identityOrientation;
    shell::Vector3 gravity;
    int32_t reservedWord;
    // In 16.16, so 16384 in the table is 0.25 and 65536 is 1.0.
    int32_t elasticity;
    int32_t mass;
    int32_t dynamicsType;
    int32_t gravityMode;
    // A sum of the kDyn bits: 0xB is gravity (0x1), world-down gravity (0x2) and stepping up
    // (0x8), while 0x8002 is a pick-up with the world-down bit but without gravity itself.
    uint32_t flags;
};

// The 14 templates every dynamics block is copied from.
constexpr TemplateRow DynamicsTemplateTable[kDynamicsTemplateCount] = {
    {false, kWorldDown, 0, 0, 160, 3, 0, 0xB},                 // Player
    {false, kWorldDown, 1, 0, 100, 3, 1, 0x9},                 // VraskNPC
    {false, {}, 0, 16384, 20, 3, 2, 0x103},                    // BouncingObject
    {false, {}, 0, 65536, 40, 3, 0, 0x104},                    // Projectile
    {true, {}, 0, 0, 30, 0, 0, 0x403},                         // Debris
    {true, {}, 0, 0, 100, 3, 0, 0x13},                         // StaticObject
    {true, {}, 1, 16384, 65536, 3, 2, 0x10003},                // InanimateHeavy
    {true, {}, 0, 16384, 20, 3, 2, 0x8002},                    // InanimateLight
    {false, kWorldDown, 1, 0, 160, 3, 0, 0xB},                 // NPC
    {false, kWorldDown, 1, 0, 160, 1, 0, 0x1B},                // no creator allocates it
    {true, {}, 0, 0, 1, 3, 0, 0x226},                          // PlatformLift
    {true, {}, 0, 0, 1, 3, 0, 0x483},                          // Shell
    {true, {0, -shell::kFixedOne, 0}, 0, 0, 1, 0, 0, 0x1},     // no creator allocates it
    {true, {}, 0, 0, 100, 3, 0, 0x43},                         // NetGhost
};

std::array<DYNBLOCK, kDynamicsTemplateCount> MakeTemplates() {
    std::array<DYNBLOCK, kDynamicsTemplateCount> templates{};
    for (int i = 0; i < kDynamicsTemplateCount; ++i) {
        const TemplateRow& row = DynamicsTemplateTable[i];
        DYNBLOCK& t = templates[static_cast<size_t>(i)];
        if (row.identityOrientation) t.OrientMat = kIdentity;
        t.PrevOrientMat = kIdentity;
        t.GravityDirection = row.gravity;
        t.ReservedWord = row.reservedWord;
        t.Elasticity = row.elasticity;
        t.Mass = row.mass;
        t.DynamicsType = row.dynamicsType;
        t.GravityMode = row.gravityMode;
        t.DynFlags = row.flags;
    }
    return templates;
}

const std::array<DYNBLOCK, kDynamicsTemplateCount>& Templates() {
    static const std::array<DYNBLOCK, kDynamicsTemplateCount> templates = MakeTemplates();
    return templates;
}

// The entries of freeStack below freeCount are the free blocks, and isFree is true for exactly
// those. Both must change together, or a block could be handed out twice.
struct DynamicsPool {
    DYNBLOCK blocks[kMaxDynamicsBlocks];
    DYNBLOCK* freeStack[kMaxDynamicsBlocks] = {};
    int32_t freeCount = 0;
    // Whether each block is on the free stack, so that a second release is recognised.
    bool isFree[kMaxDynamicsBlocks] = {};

    CollisionReport reports[kMaxCollisionReports];
    int32_t freeReports = kMaxCollisionReports;

    DynamicsPool() { Initialise(); }
    // Only the bookkeeping is rebuilt; block contents stay until the next allocation overwrites
    // them. Pushing 0 to 999 in order leaves block 999 on top.
    void Initialise() {
        for (int i = 0; i < kMaxDynamicsBlocks; ++i) {
            freeStack[i] = &blocks[i];
            isFree[i] = true;
        }
        freeCount = kMaxDynamicsBlocks;
        freeReports = kMaxCollisionReports;
    }
};

DynamicsPool& Pool() {
    static DynamicsPool pool;
    return pool;
}

// The record's number in the pool array, or -1 for a pointer outside it. Compared as addresses so that
// a foreign pointer is never subtracted from the pool's base.
template <typename T, size_t N>
int32_t IndexInPool(const T* record, const T (&pool)[N]) {
    const auto address = reinterpret_cast<uintptr_t>(record);
    const auto first = reinterpret_cast<uintptr_t>(&pool[0]);
    const auto end = first + N * sizeof(T);
    // The remainder test rejects a pointer into the middle of a record. Null fails the range test,
    // so callers need no check of their own.
    if (address < first || address >= end || (address - first) % sizeof(T) != 0) return -1;
    return static_cast<int32_t>((address - first) / sizeof(T));
}

// The stored layout in offset order, for both directions: the visitor gets every 32-bit field and
// the report head, which is never stored as a pointer.
template <typename Block, typename Visitor>
void DescribeImage(Block& b, Visitor&& v) {
    // Order and width here are the storage format: 82 values of 4 bytes make the 328 bytes.
    // Inserting, dropping or moving a field shifts everything after it and makes existing images
    // unreadable.
    auto vec = [&](auto& x) {
        v(x.x);
        v(x.y);
        v(x.z);
    };
    auto mat = [&](auto& m) {
        v(m.m11), v(m.m12), v(m.m13);
        v(m.m21), v(m.m22), v(m.m23);
        v(m.m31), v(m.m32), v(m.m33);
    };
    vec(b.OrientEuler);
    mat(b.OrientMat);
    vec(b.PrevOrientEuler);
    mat(b.PrevOrientMat);
    vec(b.Position);
    vec(b.PrevPosition);
    vec(b.LinImpulse);
    vec(b.LinVelocity);
    vec(b.AngularVelocity);
    v(b.Reserved[0]), v(b.Reserved[1]), v(b.Reserved[2]);
    // Value 43 of the image, at byte offset 168. It keeps its 4 bytes although the pointer means
    // nothing outside this process.
    v.ReportHead(b.CollisionReports);
    vec(b.GravityDirection);
    v(b.GravityHoldTime);
    v(b.ReservedWord);
    v(b.Elasticity);
    v(b.Mass);
    v(b.DynamicsType);
    v(b.GravityMode);
    v(b.DynFlags);
    v(b.CollisionRadius);
    v(b.DisplacementLength);
    vec(b.Displacement);
    for (auto& corner : b.BoxCorners) vec(corner);
}

struct ImageWriter {
    shell::ByteWriter& out;
    void operator()(int32_t x) { out.I32(x); }
    void operator()(uint32_t x) { out.U32(x); }
    void ReportHead(CollisionReport* const&) { out.I32(0); }
};

struct ImageReader {
    shell::ByteReader& in;
    void operator()(int32_t& x) { x = in.I32(); }
    void operator()(uint32_t& x) { x = in.U32(); }
    void ReportHead(CollisionReport*& head) {
        // The stored word is read and dropped so that GravityDirection after it is taken from the
        // right offset.
        in.I32();
        head = nullptr;
    }
};

}  // namespace

// Blocks still held elsewhere become free as well, so pointers to them must be dropped before the
// next allocation reuses the records.
void InitialiseDynamicsBlocks() {
    Pool().Initialise();
}

DYNBLOCK* AllocateDynamicsBlock(int32_t templateNumber) {
    DynamicsPool& p = Pool();
    if (p.freeCount == 0) return nullptr;
    DYNBLOCK* block = p.freeStack[--p.freeCount];
    p.isFree[block - p.blocks] = false;
    *block = GetDynamicsTemplate(templateNumber);
    return block;
}

void DeallocateDynamicsBlock(DYNBLOCK* block) {
    DynamicsPool& p = Pool();
    // Gives -1 for null and foreign pointers, which must be tested before isFree is indexed.
    // Refusing a block already free also keeps freeCount from passing the array's end.
    const int32_t index = DynamicsBlockIndex(block);
    if (index < 0 || p.isFree[index]) return;
    p.isFree[index] = true;
    p.freeStack[p.freeCount++] = block;
}

int32_t NumFreeDynamicsBlocks() {
    return Pool().freeCount;
}

const DYNBLOCK& GetDynamicsTemplate(int32_t templateNumber) {
    if (templateNumber < 0 || templateNumber >= kDynamicsTemplateCount) templateNumber = 0;
    return Templates()[static_cast<size_t>(templateNumber)];
}

int32_t DynamicsBlockIndex(const DYNBLOCK* block) {
    return IndexInPool(block, Pool().blocks);
}

// Only the counter is rewound. The chain heads in the blocks are not touched, so they have to be
// emptied separately, or they lead to records that are being handed out again.
void ResetCollisionReports() {
    Pool().freeReports = kMaxCollisionReports;
}

CollisionReport* AllocateCollisionReport(DYNBLOCK* block) {
    DynamicsPool& p = Pool();
    if (block == nullptr || p.freeReports <= 0) return nullptr;
    // The first report after a reset is record 399. Only its link is cleared here; obstacle,
    // normal and point keep their old values until the caller fills them in.
    CollisionReport* report = &p.reports[--p.freeReports];
    report->NextCollisionReportPtr = nullptr;
    // Points at the link to be written, first the block's head and then each report's next
    // pointer, so an empty chain needs no special case.
    CollisionReport** link = &block->CollisionReports;
    // A chain longer than the pool can only come from stale links; it is cut there.
    for (int guard = 0; *link != nullptr && guard < kMaxCollisionReports; ++guard) {
        // A stale chain may already contain this record. Going past it would end at its own null
        // link and make it point to itself, an endless chain; stopping here leaves it as the last
        // entry.
        if (*link == report) break;
        link = &(*link)->NextCollisionReportPtr;
    }
    *link = report;
    return report;
}

int32_t NumFreeCollisionReports() {
    return Pool().freeReports;
}

int32_t CollisionReportIndex(const CollisionReport* report) {
    return IndexInPool(report, Pool().reports);
}

void WriteDynamicsBlockImage(const DYNBLOCK& block, shell::ByteWriter& out) {
    DescribeImage(block, ImageWriter{out});
}

bool ReadDynamicsBlockImage(shell::ByteReader& in, DYNBLOCK& block) {
    // Checked before anything is consumed, and the reader is marked as failed so that later reads
    // by the caller can notice it too.
    if (in.Remaining() < kDynamicsBlockImageSize) {
        in.Fail();
        return false;
    }
    // Fields go into a temporary first, so a failed read leaves the caller's block as it was. On
    // success the whole block is replaced, including its chain head, which is now null.
    DYNBLOCK read;
    DescribeImage(read, ImageReader{in});
    if (!in.Ok()) return false;
    block = read;
    return true;
}

}  // namespace kov::world
