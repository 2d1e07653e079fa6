// The layout checks of a level source: can the start reach every room, and does everything placed
// stand inside the rooms' space and on something.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "tools/levelkit/geometry.h"
#include "tools/levelkit/level_source.h"

namespace kov::levelkit {
namespace {

// How far above a floor (or an object's top) something may be and still stand on it, in file units.
constexpr int32_t kStandingGap = 64;

bool Inside(const Box& box, const Point3& p) {
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
           p.z <= box.max.z;
}

// The room whose space holds the point, the one with the nearest floor below it first; -1 for none.
int RoomHolding(const LevelDescription& level, const Point3& p) {
    int best = -1;
    for (size_t i = 0; i < level.rooms.size(); ++i) {
        const Box& box = level.rooms[i].box;
        if (!Inside(box, p)) continue;
        if (best < 0 || box.max.y < level.rooms[static_cast<size_t>(best)].box.max.y) best = static_cast<int>(i);
    }
    return best;
}

std::string PointText(const Point3& p) {
    char text[64];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", p.x, p.y, p.z);
    return text;
}

// The box an object's shape takes where it stands: its footprint turned by its yaw, from its base up.
Box ObjectBox(const ObjectDesc& object, const ShapeDesc& shape) {
    const double turn = object.yaw * 3.14159265358979323846 / 180.0;
    const double c = std::abs(std::cos(turn)), s = std::abs(std::sin(turn));
    const auto halfX = static_cast<int32_t>(std::floor((c * shape.size.x + s * shape.size.z) / 2));
    const auto halfZ = static_cast<int32_t>(std::floor((s * shape.size.x + c * shape.size.z) / 2));
    const Point3& p = object.position;
    return {{p.x - halfX, p.y - shape.size.y, p.z - halfZ}, {p.x + halfX, p.y, p.z + halfZ}};
}

bool StandsOnItsOwn(ObjectKind kind) {
    // Lamps hang, switches sit on walls, fans, tracks and platforms are carried by their behaviours.
    return kind == ObjectKind::Scenery || kind == ObjectKind::Breakable || kind == ObjectKind::Pickup ||
           kind == ObjectKind::Plain || kind == ObjectKind::Barrel || kind == ObjectKind::Crate;
}

SourceError At(const std::string& file, int line, std::string message) {
    return SourceError{file, line, std::move(message)};
}

}  // namespace

std::vector<SourceError> CheckLevelLayout(const LevelDescription& level) {
    std::vector<SourceError> errors;
    if (level.rooms.empty() || !level.start.given) return errors;

    // The start stands in a room, on its floor.
    const Point3& start = level.start.position;
    const int startRoom = RoomHolding(level, start);
    if (startRoom < 0) {
        errors.push_back(At(level.file, level.start.line, "the start " + PointText(start) + " is inside no room"));
    } else {
        const RoomDesc& room = level.rooms[static_cast<size_t>(startRoom)];
        const int32_t above = room.box.max.y - start.y;
        if (above > kStandingGap)
            errors.push_back(At(level.file, level.start.line,
                                "the start is " + std::to_string(above) + " units above the floor of room '" + room.name +
                                    "' (y = " + std::to_string(room.box.max.y) + "): it stands in mid-air"));
    }

    // Every room is reached from the start's through openings (touching boxes) and lift stations.
    std::vector<Box> boxes;
    for (const RoomDesc& room : level.rooms) boxes.push_back(room.box);
    const std::vector<Portal> portals = FindPortals(boxes);
    std::vector<std::vector<int>> links(level.rooms.size());
    for (const Portal& portal : portals) {
        links[static_cast<size_t>(portal.low)].push_back(portal.high);
        links[static_cast<size_t>(portal.high)].push_back(portal.low);
    }
    for (size_t i = 0; i < level.rooms.size(); ++i) {
        for (const std::string& station : level.rooms[i].stations) {
            const int other = level.FindRoom(station);
            if (other < 0) continue;
            links[i].push_back(other);
            links[static_cast<size_t>(other)].push_back(static_cast<int>(i));
        }
    }
    for (size_t i = 0; i < level.rooms.size(); ++i) {
        const RoomDesc& room = level.rooms[i];
        const bool door = room.kind == ModuleKind::Door || room.kind == ModuleKind::StrategyDoor ||
                          room.kind == ModuleKind::LiftDoor || room.kind == ModuleKind::SwitchDoor;
        size_t openings = 0;
        for (const Portal& portal : portals) openings += portal.low == static_cast<int>(i) || portal.high == static_cast<int>(i);
        if (door && openings < 2)
            errors.push_back(At(room.file, room.line,
                                "door '" + room.name + "' opens into " + std::to_string(openings) +
                                    (openings == 1 ? " room" : " rooms") + ": a door is a small room between two rooms, touching both"));
    }
    if (startRoom >= 0) {
        std::vector<bool> reached(level.rooms.size(), false);
        std::deque<int> next{startRoom};
        reached[static_cast<size_t>(startRoom)] = true;
        while (!next.empty()) {
            const int room = next.front();
            next.pop_front();
            for (int other : links[static_cast<size_t>(room)]) {
                if (reached[static_cast<size_t>(other)]) continue;
                reached[static_cast<size_t>(other)] = true;
                next.push_back(other);
            }
        }
        for (size_t i = 0; i < level.rooms.size(); ++i) {
            if (reached[i]) continue;
            const RoomDesc& room = level.rooms[i];
            // A room overlapping another is the whole-level check's fault already.
            const auto overlaps = [&room](const RoomDesc& other) { return &other != &room && Overlap(other.box, room.box); };
            if (std::any_of(level.rooms.begin(), level.rooms.end(), overlaps)) continue;
            errors.push_back(At(room.file, room.line,
                                "room '" + room.name + "' cannot be reached from the start (in room '" +
                                    level.rooms[static_cast<size_t>(startRoom)].name +
                                    "'): no opening or lift leads to it; touching boxes open into each other"));
        }
    }

    // Placed objects: the whole of each inside the rooms, and those that stand, on a floor or an object.
    std::vector<Box> objectBoxes(level.objects.size());
    for (size_t i = 0; i < level.objects.size(); ++i) {
        const int shape = level.FindShape(level.objects[i].shape);
        if (shape >= 0) objectBoxes[i] = ObjectBox(level.objects[i], level.shapes[static_cast<size_t>(shape)]);
    }
    for (size_t i = 0; i < level.objects.size(); ++i) {
        const ObjectDesc& object = level.objects[i];
        // An unknown shape or a base in no room is the whole-level check's fault already.
        if (level.FindShape(object.shape) < 0 || !PointInRooms(level, object.position)) continue;
        const Box& box = objectBoxes[i];
        bool inside = true;
        for (int corner = 0; corner < 8 && inside; ++corner) {
            const Point3 p{corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y, corner & 4 ? box.max.z : box.min.z};
            if (RoomHolding(level, p) < 0) {
                errors.push_back(At(object.file, object.line,
                                    "object '" + object.name + "' sticks out of the rooms: its corner " + PointText(p) +
                                        " is inside no room (its box runs from " + PointText(box.min) + " to " +
                                        PointText(box.max) + ")"));
                inside = false;
            }
        }
        if (!inside || !StandsOnItsOwn(object.kind)) continue;
        const int room = RoomHolding(level, object.position);
        if (room < 0) continue;
        const int32_t floor = level.rooms[static_cast<size_t>(room)].box.max.y;
        if (floor - object.position.y <= kStandingGap) continue;
        bool carried = false;
        for (size_t j = 0; j < level.objects.size() && !carried; ++j) {
            if (j == i || level.FindShape(level.objects[j].shape) < 0) continue;
            const Box& under = objectBoxes[j];
            carried = std::abs(under.min.y - object.position.y) <= kStandingGap && object.position.x >= under.min.x &&
                      object.position.x <= under.max.x && object.position.z >= under.min.z &&
                      object.position.z <= under.max.z;
        }
        if (!carried)
            errors.push_back(At(object.file, object.line,
                                "object '" + object.name + "' stands " + std::to_string(floor - object.position.y) +
                                    " units above the floor of room '" + level.rooms[static_cast<size_t>(room)].name +
                                    "' with nothing under it; its at= is the centre of its base"));
    }
    return errors;
}

}  // namespace kov::levelkit
