/*
 * Works out how a level's axis-aligned boxes relate: where they touch, what is left of a face
 * around its openings, and which boxes can see each other. Rectangles on one axis share the same u
 * and v axes, so faces of different boxes can be intersected directly. FindPortals names boxes by
 * their place in the list it is given, and ComputeVisibility uses those numbers, so both must get
 * the same list in the same order. Sight is decided by SegmentInsideBoxes, run between sample
 * points of two boxes.
 */
#include "tools/levelkit/geometry.h"

#include <algorithm>
#include <numeric>
#include <array>
#include <tuple>

namespace kov::levelkit {

// With PlaneVAxis this gives u and v as z and y for axis 0, x and z for axis 1, and x and y for
// axis 2.
int PlaneUAxis(int axis) {
    return axis == 0 ? 2 : 0;
}

int PlaneVAxis(int axis) {
    return axis == 1 ? 2 : 1;
}

Rect FaceRect(const Box& box, int axis) {
    const int u = PlaneUAxis(axis);
    const int v = PlaneVAxis(axis);
    return {box.Min(u), box.Min(v), box.Max(u), box.Max(v)};
}

// Boxes that do not overlap give a rectangle whose end is not past its start, which Empty()
// reports. Sharing an edge counts as empty too: 0..10 and 10..20 give 10..10.
static Rect Intersect(const Rect& a, const Rect& b) {
    return {std::max(a.u0, b.u0), std::max(a.v0, b.v0), std::min(a.u1, b.u1), std::min(a.v1, b.v1)};
}

std::vector<Portal> FindPortals(const std::vector<Box>& boxes) {
    // Boxes sorted by their smallest x: a box can only touch those whose x range meets its own.
    std::vector<int> order(boxes.size());
    std::iota(order.begin(), order.end(), 0);
    // Only the order list is sorted, so portals can still name boxes by their original index.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return boxes[a].min.x < boxes[b].min.x; });
    std::vector<Portal> portals;
    for (size_t i = 0; i < order.size(); ++i) {
        const Box& a = boxes[order[i]];
        for (size_t j = i + 1; j < order.size(); ++j) {
            const Box& b = boxes[order[j]];
            // Later boxes start at least as far along x, so none of them can touch this one
            // either. The test is strict because a box starting exactly at a.max.x may share that
            // face.
            if (b.min.x > a.max.x) break;
            for (int axis = 0; axis < 3; ++axis) {
                // The sort orders boxes by x alone. Along y and z either box may be the lower one,
                // so both ways round are tried.
                for (int flip = 0; flip < 2; ++flip) {
                    const int low = flip ? order[j] : order[i];
                    const int high = flip ? order[i] : order[j];
                    if (boxes[low].Max(axis) != boxes[high].Min(axis)) continue;
                    const Rect rect = Intersect(FaceRect(boxes[low], axis), FaceRect(boxes[high], axis));
                    if (rect.Empty()) continue;
                    portals.push_back({low, high, axis, boxes[low].Max(axis), rect});
                }
            }
        }
    }
    // The order found depends on x positions; sorting by index and axis makes the result follow
    // the list instead.
    std::sort(portals.begin(), portals.end(), [](const Portal& a, const Portal& b) {
        return std::tie(a.low, a.high, a.axis) < std::tie(b.low, b.high, b.axis);
    });
    return portals;
}

std::vector<Rect> SubtractRects(const Rect& area, const std::vector<Rect>& holes) {
    std::vector<Rect> clipped;
    for (const Rect& hole : holes) {
        const Rect r = Intersect(area, hole);
        if (!r.Empty()) clipped.push_back(r);
    }
    if (clipped.empty()) return {area};

    // The edges of the area and the holes cut it into a grid where each cell is either wholly
    // inside a given hole or wholly outside it. For an area of 0..10 both ways and a hole at u
    // 4..6, v 5..10, the breaks are 0, 4, 6, 10 and 0, 5, 10.
    std::vector<int32_t> us{area.u0, area.u1}, vs{area.v0, area.v1};
    for (const Rect& r : clipped) {
        us.push_back(r.u0);
        us.push_back(r.u1);
        vs.push_back(r.v0);
        vs.push_back(r.v1);
    }
    for (auto* breaks : {&us, &vs}) {
        std::sort(breaks->begin(), breaks->end());
        breaks->erase(std::unique(breaks->begin(), breaks->end()), breaks->end());
    }
    // True means that no hole covers the cell, so it belongs to the result.
    const auto open = [&](size_t iu, size_t iv) {
        for (const Rect& r : clipped)
            if (us[iu] >= r.u0 && us[iu + 1] <= r.u1 && vs[iv] >= r.v0 && vs[iv + 1] <= r.v1) return false;
        return true;
    };
    // Runs of solid cells along u per row, then runs stacked along v while they keep their extent.
    std::vector<Rect> result;
    std::vector<Rect> previous;
    for (size_t iv = 0; iv + 1 < vs.size(); ++iv) {
        std::vector<Rect> row;
        for (size_t iu = 0; iu + 1 < us.size(); ++iu) {
            if (!open(iu, iv)) continue;
            if (!row.empty() && row.back().u1 == us[iu]) {
                row.back().u1 = us[iu + 1];
            } else {
                row.push_back({us[iu], vs[iv], us[iu + 1], vs[iv + 1]});
            }
        }
        std::vector<Rect> next;
        // A run with the same u extent as one in the row above takes over its top edge and
        // replaces it. What remains in previous has ended and is final. In the example, row one
        // gives 0..10 and row two gives 0..4 and 6..10, so three rectangles result.
        for (Rect& run : row) {
            auto same = std::find_if(previous.begin(), previous.end(),
                                     [&](const Rect& p) { return p.u0 == run.u0 && p.u1 == run.u1; });
            if (same != previous.end()) {
                run.v0 = same->v0;
                previous.erase(same);
            }
            next.push_back(run);
        }
        result.insert(result.end(), previous.begin(), previous.end());
        previous = std::move(next);
    }
    result.insert(result.end(), previous.begin(), previous.end());
    std::sort(result.begin(), result.end(),
              [](const Rect& a, const Rect& b) { return std::tie(a.v0, a.u0) < std::tie(b.v0, b.u0); });
    return result;
}

// Clips the segment against each box to get the stretch of t from 0 to 1 inside it, then checks
// that the stretches together cover the whole segment.
bool SegmentInsideBoxes(const double a[3], const double b[3], const std::vector<const Box*>& boxes) {
    std::vector<std::pair<double, double>> spans;
    for (const Box* box : boxes) {
        double t0 = 0.0, t1 = 1.0;
        bool hit = true;
        for (int axis = 0; axis < 3 && hit; ++axis) {
            const double lo = box->Min(axis), hi = box->Max(axis);
            const double d = b[axis] - a[axis];
            // The segment does not move along this axis, so it must already lie between the two
            // faces; dividing by d would fail.
            if (d == 0.0) {
                if (a[axis] < lo || a[axis] > hi) hit = false;
                continue;
            }
            double e0 = (lo - a[axis]) / d, e1 = (hi - a[axis]) / d;
            if (e0 > e1) std::swap(e0, e1);
            t0 = std::max(t0, e0);
            t1 = std::min(t1, e1);
            if (t0 > t1) hit = false;
        }
        if (hit) spans.emplace_back(t0, t1);
    }
    std::sort(spans.begin(), spans.end());
    double reach = 0.0;
    constexpr double kJoin = 1e-9;
    // With the spans sorted by start, reach is how far the segment is covered without a break.
    // Spans 0..0.4 and 0.4..1 pass, while 0..0.4 and 0.5..1 fail at the second. The small
    // tolerance absorbs rounding where two boxes share a face.
    for (const auto& [t0, t1] : spans) {
        if (t0 > reach + kJoin) return false;
        reach = std::max(reach, t1);
        if (reach >= 1.0 - kJoin) return true;
    }
    return reach >= 1.0 - kJoin;
}

static std::vector<std::array<double, 3>> SamplePoints(const Box& box, int perAxis) {
    std::vector<std::array<double, 3>> points;
    // Three samples fall at 0.1, 0.5 and 0.9 of the box, clear of its walls. Height then gets one
    // sample at 0.5, which makes nine points in all.
    const auto fraction = [perAxis](int i) { return perAxis == 1 ? 0.5 : 0.1 + 0.8 * i / (perAxis - 1); };
    // Along y (up and down) fewer samples do: rooms are wide rather than tall.
    const int vertical = std::max(1, perAxis / 2);
    const auto verticalFraction = [vertical](int i) { return vertical == 1 ? 0.5 : 0.2 + 0.6 * i / (vertical - 1); };
    for (int ix = 0; ix < perAxis; ++ix)
        for (int iy = 0; iy < vertical; ++iy)
            for (int iz = 0; iz < perAxis; ++iz)
                points.push_back({box.min.x + (box.max.x - box.min.x) * fraction(ix),
                                  box.min.y + (box.max.y - box.min.y) * verticalFraction(iy),
                                  box.min.z + (box.max.z - box.min.z) * fraction(iz)});
    return points;
}

std::vector<std::vector<int>> ComputeVisibility(const std::vector<Box>& boxes, const std::vector<Portal>& portals,
                                                const VisibilityOptions& options) {
    const size_t n = boxes.size();
    std::vector<std::vector<int>> neighbours(n);
    for (const Portal& p : portals) {
        neighbours[p.low].push_back(p.high);
        neighbours[p.high].push_back(p.low);
    }
    std::vector<std::vector<std::array<double, 3>>> samples(n);
    for (size_t i = 0; i < n; ++i) samples[i] = SamplePoints(boxes[i], options.samplesPerAxis);

    std::vector<std::vector<int>> visible(n);
    // Shared by all the searches, with -1 for not reached. Each search resets just the entries it
    // touched, and the next one would miss modules without that.
    std::vector<int> depthOf(n, -1);
    for (size_t a = 0; a < n; ++a) {
        // The modules within reach of a, breadth first.
        std::vector<int> reached{static_cast<int>(a)};
        depthOf[a] = 0;
        for (size_t k = 0; k < reached.size(); ++k) {
            const int m = reached[k];
            if (depthOf[m] >= options.depth) continue;
            for (int next : neighbours[m]) {
                if (depthOf[next] >= 0) continue;
                depthOf[next] = depthOf[m] + 1;
                reached.push_back(next);
            }
        }
        std::vector<const Box*> space;
        for (int m : reached) space.push_back(&boxes[m]);

        std::vector<int> seen;
        for (int b : reached) {
            // The module itself and its direct neighbours count as seen without a test, whatever
            // the sample points would say.
            if (b == static_cast<int>(a) || depthOf[b] <= 1) {
                seen.push_back(b);
                continue;
            }
            bool found = false;
            for (const auto& pa : samples[a]) {
                for (const auto& pb : samples[b]) {
                    if (SegmentInsideBoxes(pa.data(), pb.data(), space)) {
                        found = true;
                        break;
                    }
                }
                if (found) break;
            }
            if (found) seen.push_back(b);
        }
        for (int m : reached) depthOf[m] = -1;
        for (int m : seen)
            if (m != static_cast<int>(a)) visible[a].push_back(m);
    }
    // A line of sight runs both ways, though the boxes searched from each end may differ.
    std::vector<std::vector<int>> both(n);
    for (size_t a = 0; a < n; ++a) {
        for (int b : visible[a]) {
            both[a].push_back(b);
            both[static_cast<size_t>(b)].push_back(static_cast<int>(a));
        }
    }
    for (size_t a = 0; a < n; ++a) {
        std::vector<int>& list = both[a];
        std::sort(list.begin(), list.end());
        // A pair found from both ends was entered twice in each list. The module's own index goes
        // in front only after the sort, so it stays first.
        list.erase(std::unique(list.begin(), list.end()), list.end());
        list.insert(list.begin(), static_cast<int>(a));
    }
    return both;
}

}  // namespace kov::levelkit
