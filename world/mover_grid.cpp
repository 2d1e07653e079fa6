/*
 * Hashes the cells covered by each mover's x and z extent into a fixed set of buckets, each the
 * head of a linked list, so a query walks just the buckets of its own cells. All the functions
 * share one static grid. ClearMoverGrid has to run first, as it sets the mover count and gives the
 * list heads and slots their -1. PlaceMoverInGrid then files or refiles one mover at a time, and
 * FindMoversNear gathers from the buckets and from the separate list of large boxes.
 */
#include "world/mover_grid.h"

#include <algorithm>
#include <functional>

#include "world/collision_gather.h"

namespace kov::world {
namespace {

constexpr int kCellShift = 12;  // cells of 4096 units
constexpr int kBuckets = 1024;
// A box over more cells than this is kept on a list every query reads.
constexpr int kMaxCellsPerMover = 16;
// A query over more cells than this reads every mover.
constexpr int64_t kMaxCellsPerQuery = 64;

// A link in one bucket's list. Links are indices into Grid::nodes, with -1 for none, and mover m
// owns the 16 entries from m * 16 on.
struct Node {
    int32_t prev = -1;
    int32_t next = -1;
    int32_t bucket = -1;
};

struct Grid {
    int32_t count = 0;
    int32_t heads[kBuckets];
    Node nodes[kMoverGridCapacity * kMaxCellsPerMover];
    uint8_t nodeCount[kMoverGridCapacity] = {};
    // Movers on the list of large boxes, and each mover's place on it (-1 when not there).
    int32_t large[kMoverGridCapacity] = {};
    int32_t largeCount = 0;
    int32_t largeSlot[kMoverGridCapacity] = {};
    uint32_t seen[kMoverGridCapacity] = {};
    uint32_t query = 0;
};

Grid& TheGrid() {
    static Grid grid;
    return grid;
}

int32_t Cell(int32_t coordinate) {
    // The shift rounds down for negative coordinates too, so -1 lies in cell -1 and 0 in cell 0; a
    // division would merge the cells on either side of zero.
    return coordinate >> kCellShift;
}

int32_t Bucket(int32_t cx, int32_t cz) {
    const uint32_t h = static_cast<uint32_t>(cx) * 73856093u ^ static_cast<uint32_t>(cz) * 19349663u;
    return static_cast<int32_t>(h & (kBuckets - 1));
}

int64_t CellSpan(int32_t lo, int32_t hi) {
    return static_cast<int64_t>(Cell(hi)) - Cell(lo) + 1;
}

// Works from the bucket stored in each of the mover's nodes, so the caller need not know the old
// box.
void Remove(Grid& g, int32_t mover) {
    Node* nodes = &g.nodes[mover * kMaxCellsPerMover];
    for (int k = 0; k < g.nodeCount[mover]; ++k) {
        Node& n = nodes[k];
        if (n.prev >= 0) {
            g.nodes[n.prev].next = n.next;
        } else {
            g.heads[n.bucket] = n.next;
        }
        if (n.next >= 0) g.nodes[n.next].prev = n.prev;
        n = Node{};
    }
    g.nodeCount[mover] = 0;
    if (const int32_t slot = g.largeSlot[mover]; slot >= 0) {
        const int32_t last = g.large[--g.largeCount];
        g.large[slot] = last;
        // When the mover is itself the last entry this writes its own slot back, so the -1 below
        // has to come after it.
        g.largeSlot[last] = slot;
        g.largeSlot[mover] = -1;
    }
}

}  // namespace

void ClearMoverGrid(int32_t count) {
    Grid& g = TheGrid();
    g.count = std::clamp(count, 0, kMoverGridCapacity);
    std::fill(std::begin(g.heads), std::end(g.heads), -1);
    std::fill(std::begin(g.nodeCount), std::end(g.nodeCount), 0);
    std::fill(std::begin(g.largeSlot), std::end(g.largeSlot), -1);
    g.largeCount = 0;
}

void PlaceMoverInGrid(int32_t mover, const CollisionBox& box) {
    Grid& g = TheGrid();
    if (mover < 0 || mover >= g.count) return;
    Remove(g, mover);
    if (CellSpan(box.min.x, box.max.x) * CellSpan(box.min.z, box.max.z) > kMaxCellsPerMover ||
        box.max.x < box.min.x || box.max.z < box.min.z) {
        // An inverted box would give the loops below no cells to file it under, so it goes on this
        // list too.
        g.largeSlot[mover] = g.largeCount;
        g.large[g.largeCount++] = mover;
        return;
    }
    for (int32_t cx = Cell(box.min.x); cx <= Cell(box.max.x); ++cx) {
        for (int32_t cz = Cell(box.min.z); cz <= Cell(box.max.z); ++cz) {
            // A box from x 4000 to 4200 inside one z cell covers cells 0 and 1, and takes nodes
            // mover * 16 and mover * 16 + 1.
            const int32_t index = mover * kMaxCellsPerMover + g.nodeCount[mover]++;
            Node& n = g.nodes[index];
            n.bucket = Bucket(cx, cz);
            n.prev = -1;
            n.next = g.heads[n.bucket];
            if (n.next >= 0) g.nodes[n.next].prev = index;
            g.heads[n.bucket] = index;
        }
    }
}

int32_t FindMoversNear(const CollisionBox& box, int32_t* out) {
    Grid& g = TheGrid();
    int32_t found = 0;
    if (CellSpan(box.min.x, box.max.x) * CellSpan(box.min.z, box.max.z) > kMaxCellsPerQuery ||
        box.max.x < box.min.x || box.max.z < box.min.z) {
        for (int32_t m = g.count - 1; m >= 0; --m) out[found++] = m;
        return found;
    }
    if (++g.query == 0) {
        // The stamps wrapped: none may match a new query by accident.
        std::fill(std::begin(g.seen), std::end(g.seen), 0u);
        g.query = 1;
    }
    const uint32_t query = g.query;
    auto take = [&](int32_t mover) {
        // A mover turns up again when it spans several of the query's cells or when two cells hash
        // to one bucket; the stamp lets it through once.
        if (g.seen[mover] == query) return;
        g.seen[mover] = query;
        out[found++] = mover;
    };
    for (int32_t i = 0; i < g.largeCount; ++i) take(g.large[i]);
    for (int32_t cx = Cell(box.min.x); cx <= Cell(box.max.x); ++cx) {
        for (int32_t cz = Cell(box.min.z); cz <= Cell(box.max.z); ++cz) {
            // Dividing a node index by 16 gives its owner: node 37 belongs to mover 2.
            for (int32_t n = g.heads[Bucket(cx, cz)]; n >= 0; n = g.nodes[n].next) take(n / kMaxCellsPerMover);
        }
    }
    std::sort(out, out + found, std::greater<int32_t>());
    return found;
}

}  // namespace kov::world
