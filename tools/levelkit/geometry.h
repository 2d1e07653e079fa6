// What the level tool works out from the boxes of a level's modules: where two boxes touch (the
// portals through which one room opens into the next), the parts of each face left once the portals are
// cut out of it, and which modules can see which.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/levelkit/level_source.h"

namespace kov::levelkit {

// A rectangle in the plane of a face, over the face's two other axes (FaceUAxis, FaceVAxis).
struct Rect {
    int32_t u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    bool Empty() const { return u1 <= u0 || v1 <= v0; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The in-plane axes of a face on an axis: walls run along x or z with y (down) as v; floors and
// ceilings take x as u and z as v.
int PlaneUAxis(int axis);
int PlaneVAxis(int axis);
Rect FaceRect(const Box& box, int axis);

// Where box `low` touches box `high` across a plane of `axis`: low's larger side is high's smaller one
// and the two faces overlap with a positive area `rect`.
struct Portal {
    int low = 0;
    int high = 0;
    int axis = 0;
    int32_t plane = 0;
    Rect rect;
    // The face of module m (low or high) the portal lies in.
    int FaceOf(int module) const { return axis * 2 + (module == low ? 1 : 0); }
    int Other(int module) const { return module == low ? high : low; }
};

std::vector<Portal> FindPortals(const std::vector<Box>& boxes);

// `area` with every hole cut out, as rectangles that do not overlap, row by row.
std::vector<Rect> SubtractRects(const Rect& area, const std::vector<Rect>& holes);

struct VisibilityOptions {
    int samplesPerAxis = 3;  // sample points in each module, per axis
    int depth = 6;           // portals crossed at most
};

// For each module: itself first, then every module visible from it in index order. A module is
// visible when a straight line from a sample point of one to a sample point of the other runs through
// the boxes of the modules only (the portals being open); neighbours always see each other.
std::vector<std::vector<int>> ComputeVisibility(const std::vector<Box>& boxes, const std::vector<Portal>& portals,
                                                const VisibilityOptions& options);

// Whether the segment from a to b runs inside the union of the boxes (closed boxes; touching boxes join).
bool SegmentInsideBoxes(const double a[3], const double b[3], const std::vector<const Box*>& boxes);

}  // namespace kov::levelkit
