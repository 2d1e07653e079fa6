// The movers' grid: a query finds every mover whose box meets it, each once, highest position first,
// whatever the boxes' sizes and however often they are moved.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "world/collision_gather.h"
#include "world/mover_grid.h"

namespace kov::world {
namespace {

uint32_t g_seed = 12345;
int32_t Draw(int32_t lo, int32_t hi) {
    g_seed = g_seed * 1103515245u + 12345u;
    return lo + static_cast<int32_t>((g_seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
}

CollisionBox RandomBox(int32_t maxHalf) {
    const shell::Vector3 c{Draw(-40000, 40000), Draw(-5000, 5000), Draw(-40000, 40000)};
    const int32_t hx = Draw(0, maxHalf), hy = Draw(0, maxHalf), hz = Draw(0, maxHalf);
    return {{c.x - hx, c.y - hy, c.z - hz}, {c.x + hx, c.y + hy, c.z + hz}};
}

TEST(MoverGridTest, AQueryFindsEveryMetBoxOnceHighestFirst) {
    constexpr int32_t kMovers = 300;
    std::vector<CollisionBox> boxes;
    ClearMoverGrid(kMovers);
    for (int32_t m = 0; m < kMovers; ++m) {
        // Most are creature-sized; some span many cells and go on the list of large boxes.
        boxes.push_back(RandomBox(m % 10 == 0 ? 30000 : 1500));
        PlaceMoverInGrid(m, boxes.back());
    }
    std::vector<int32_t> found(kMovers);
    for (int round = 0; round < 200; ++round) {
        // Moving some movers about between queries.
        for (int k = 0; k < 20; ++k) {
            const int32_t m = Draw(0, kMovers - 1);
            boxes[static_cast<size_t>(m)] = RandomBox(m % 10 == 0 ? 30000 : 1500);
            PlaceMoverInGrid(m, boxes[static_cast<size_t>(m)]);
        }
        const CollisionBox query = RandomBox(round % 20 == 0 ? 60000 : 6000);
        const int32_t n = FindMoversNear(query, found.data());
        std::vector<bool> listed(kMovers, false);
        for (int32_t i = 0; i < n; ++i) {
            if (i > 0) {
                ASSERT_GT(found[static_cast<size_t>(i - 1)], found[static_cast<size_t>(i)]);
            }
            listed[static_cast<size_t>(found[static_cast<size_t>(i)])] = true;
        }
        for (int32_t m = 0; m < kMovers; ++m) {
            if (BoxesMeet(boxes[static_cast<size_t>(m)], query)) {
                EXPECT_TRUE(listed[static_cast<size_t>(m)]) << m;
            }
        }
    }
    ClearMoverGrid(0);
}

}  // namespace
}  // namespace kov::world
