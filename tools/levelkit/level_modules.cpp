// The modules of a level: each room's shape (its faces with the portals cut out, tiled by its texture),
// doors' panels and their open morph frame, texture animations, baked vertex lighting, and the module
// data worked out from the boxes: visibility, entry points, waypoints, AI membership.
#include <algorithm>
#include <cmath>

#include "chunks/lighting.h"
#include "chunks/module.h"
#include "chunks/strategy.h"
#include "chunks/subshape.h"
#include "chunks/texture_anim.h"
#include "tools/levelkit/level_writer_internal.h"

namespace kov::levelkit {

using namespace chunks;

namespace {

// An upper bound rather than a fixed distance: AddModuleData takes half the neighbour's depth when
// that is less, so a door 200 units deep gets its entry point 100 units in, at its middle.
constexpr int32_t kEntryPointInset = 200;

// Points of a face: the axis coordinate and the two in-plane ones put back in x, y, z order.
Point3 PlanePoint(int axis, int32_t plane, int32_t u, int32_t v) {
    // The three writes fill the whole array only because the face's axis and its two in-plane axes
    // are always three different ones.
    int32_t c[3];
    c[axis] = plane;
    c[PlaneUAxis(axis)] = u;
    c[PlaneVAxis(axis)] = v;
    return {c[0], c[1], c[2]};
}

// Rounds toward minus infinity, where C++ division rounds toward zero; b must be positive. With b
// = 1024, -1 gives -1 and -1024 gives -1, while plain division would put -1 in tile 0 together
// with +1 and make the tile around the origin twice as wide.
int32_t FloorDivide(int32_t a, int32_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The points from `low` to `high` (both included) where a face's piece is cut: the tile multiples and the
// given cuts between them, in order, each once.
std::vector<int32_t> CutsWithin(int32_t low, int32_t high, int32_t tile, const std::vector<int32_t>& cuts) {
    // Both ends go in first, so a piece that holds no tile multiple and no cut still comes back as
    // one span.
    std::vector<int32_t> at{low, high};
    // Starts at the first multiple strictly above low: with tile 1024, low 100 starts at 1024, low
    // 1024 at 2048 and low -1500 at -1024.
    for (int32_t t = (FloorDivide(low, tile) + 1) * tile; t < high; t += tile) at.push_back(t);
    for (int32_t c : cuts)
        if (c > low && c < high) at.push_back(c);
    // unique only drops equal neighbours, so the sort has to come first. A cut that falls on a
    // tile multiple is in the list twice here, and left in it would make a quad of zero width.
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
}

// The kinds that get a panel and an open and a closed frame. They need at least one portal, since
// the panel takes its direction from it.
bool IsDoor(ModuleKind kind) {
    return kind == ModuleKind::Door || kind == ModuleKind::StrategyDoor || kind == ModuleKind::LiftDoor ||
           kind == ModuleKind::SwitchDoor;
}

}  // namespace

// Fills the tables the module builders read: boxes_, portalsOf_ and visible_ are indexed by room,
// portals_ by portal number. It has to run before BuildModules, and once, because the boxes are
// appended. Portals come before visibility, which is worked out from them.
void LevelWriter::AnalyseGeometry() {
    for (const RoomDesc& room : level_.rooms) boxes_.push_back(room.box);
    portals_ = FindPortals(boxes_);
    portalsOf_.assign(boxes_.size(), {});
    for (size_t i = 0; i < portals_.size(); ++i) {
        // A portal is entered under both of its rooms, so a walk from either side finds it; what
        // is stored is its number in portals_, not a copy.
        portalsOf_[static_cast<size_t>(portals_[i].low)].push_back(static_cast<int>(i));
        portalsOf_[static_cast<size_t>(portals_[i].high)].push_back(static_cast<int>(i));
    }
    VisibilityOptions options;
    options.samplesPerAxis = level_.visibilitySamples;
    options.depth = level_.visibilityDepth;
    visible_ = ComputeVisibility(boxes_, portals_, options);
    for (size_t i = 0; i < level_.rooms.size(); ++i) {
        const RoomDesc& room = level_.rooms[i];
        // MakeRoomShape reads the first portal of a door without looking whether there is one, so
        // a door standing alone is refused here.
        if (IsDoor(room.kind) && portalsOf_[i].empty()) room.Fail("door '" + room.name + "' touches no room");
    }
}

// Half the extent is added to the smaller corner, which rounds toward that corner on either side
// of zero: -5 to 0 gives -3. The shape's points, the object's position and the door's top edge are
// all taken from this one result, so they agree to the unit even for odd sizes.
Point3 LevelWriter::RoomCentre(size_t index) const {
    const Box& b = boxes_[index];
    return {b.min.x + (b.max.x - b.min.x) / 2, b.min.y + (b.max.y - b.min.y) / 2, b.min.z + (b.max.z - b.min.z) / 2};
}

// Builds the room as it looks with its door closed. animatedPolygons receives the numbers of the
// triangles on the animated face, and panelPoints the index of the door panel's first point, or -1
// when the room is no door.
ChunkShapeData LevelWriter::MakeRoomShape(size_t index, std::vector<int>& animatedPolygons, int& panelPoints) {
    const RoomDesc& room = level_.rooms[index];
    const Box& box = boxes_[index];
    const Point3 centre = RoomCentre(index);
    // Points are stored relative to the room's centre, and BuildModule places the object at the
    // same centre, which brings them back to their place in the level.
    const auto relative = [&centre](Point3 p) { return Point3{p.x - centre.x, p.y - centre.y, p.z - centre.z}; };
    MeshBuilder mesh;
    std::vector<std::string> textureNames;
    const auto useTexture = [&](int texture) {
        const std::string name = level_.textures[static_cast<size_t>(texture)].picture + ".bmp";
        // Each picture is listed once, in order of first use, even when two textures share it.
        if (std::find(textureNames.begin(), textureNames.end(), name) == textureNames.end()) textureNames.push_back(name);
    };

    for (int face = 0; face < kFaceCount; ++face) {
        // A negative texture is the source's 'none': the face gets no polygons at all.
        const int texture = room.faceTexture[face];
        if (texture < 0) continue;
        useTexture(texture);
        const int axis = FaceAxis(face);
        const int32_t plane = FaceIsMaxSide(face) ? box.Max(axis) : box.Min(axis);
        Vec3 normal;
        // Inward: a face on the smaller side looks toward +axis.
        (axis == 0 ? normal.x : axis == 1 ? normal.y : normal.z) = FaceIsMaxSide(face) ? -1.0f : 1.0f;
        // Only portals lying on this face are cut out of it; the room's other openings belong to
        // other faces.
        std::vector<Rect> holes;
        for (int p : portalsOf_[index])
            if (portals_[static_cast<size_t>(p)].FaceOf(static_cast<int>(index)) == face) holes.push_back(portals_[static_cast<size_t>(p)].rect);
        const float w = static_cast<float>(TextureWidth(texture)), h = static_cast<float>(TextureHeight(texture));
        const int32_t tile = room.tile;
        // True for the larger x side and the smaller z side, false for the other two walls. Floors
        // and ceilings (axis 1) are never mirrored.
        const bool mirrored = axis != 1 && (axis == 0) == FaceIsMaxSide(face);
        const std::vector<Rect> pieces = SubtractRects(FaceRect(box, axis), holes);
        // Every piece is cut where any piece (or opening) of the face has an edge, as well as at the
        // tiles: two pieces that meet then share each point along the edge, and no point of one lies
        // inside the other's edge, where the two would round apart and leave a crack.
        std::vector<int32_t> uCuts, vCuts;
        for (const Rect& r : pieces) {
            uCuts.insert(uCuts.end(), {r.u0, r.u1});
            vCuts.insert(vCuts.end(), {r.v0, r.v1});
        }
        for (const Rect& rect : pieces) {
            const std::vector<int32_t> us = CutsWithin(rect.u0, rect.u1, tile, uCuts);
            const std::vector<int32_t> vs = CutsWithin(rect.v0, rect.v1, tile, vCuts);
            for (size_t j = 0; j + 1 < vs.size(); ++j) {
                for (size_t i = 0; i + 1 < us.size(); ++i) {
                    // The cuts are ascending and distinct, so each neighbouring pair spans a quad
                    // with a positive size that lies within one tile.
                    const int32_t u0 = us[i], u1 = us[i + 1], v0 = vs[j], v1 = vs[j + 1];
                    // Tiles fall on multiples of the tile size, so neighbouring faces line up.
                    const int32_t tu = FloorDivide(u0, tile) * tile, tv = FloorDivide(v0, tile) * tile;
                    // On the south and east walls u runs right to left as seen from inside: counted from
                    // the tile's other end there, so pictures (and their writing) read the right way round.
                    const float su0 = float(mirrored ? tu + tile - u0 : u0 - tu) / tile * w;
                    // Both ends are measured from the tile that holds u0, so an end on the tile's
                    // border gets the full width instead of 0. With tile 1024 and a picture 128
                    // wide, the span 1000 to 1024 runs from 125 to 128, or mirrored from 3 to 0.
                    const float su1 = float(mirrored ? tu + tile - u1 : u1 - tu) / tile * w;
                    const float sv0 = float(v0 - tv) / tile * h, sv1 = float(v1 - tv) / tile * h;
                    // The corners go round the quad in the same order as the uv pairs below;
                    // changing one order without the other twists the picture.
                    const Point3 corners[4] = {relative(PlanePoint(axis, plane, u0, v0)), relative(PlanePoint(axis, plane, u1, v0)),
                                               relative(PlanePoint(axis, plane, u1, v1)), relative(PlanePoint(axis, plane, u0, v1))};
                    const float uv[4][2] = {{su0, sv0}, {su1, sv0}, {su1, sv1}, {su0, sv1}};
                    if (room.animation && room.animation->face == face) {
                        // An animated quad is split into two triangles with consecutive numbers.
                        // Both are noted, because AddTextureAnimation writes one record for each
                        // polygon.
                        const int first = mesh.AddQuadAsTriangles(corners, normal, texture, uv);
                        animatedPolygons.push_back(first);
                        animatedPolygons.push_back(first + 1);
                    } else {
                        mesh.AddQuad(corners, normal, texture, uv);
                    }
                }
            }
        }
    }

    panelPoints = -1;
    if (IsDoor(room.kind)) {
        // The panel stands across the door box halfway along the axis of its first portal, both sides.
        const int axis = portals_[static_cast<size_t>(portalsOf_[index].front())].axis;
        const int32_t plane = box.Min(axis) + (box.Max(axis) - box.Min(axis)) / 2;
        const Rect rect = FaceRect(box, axis);
        // Taken after the faces and before the panel is added, so the panel's points are those
        // from here to the end of the list. OpenDoorShape moves exactly that range.
        panelPoints = mesh.PointCount();
        const int texture = room.doorPanelTexture;
        useTexture(texture);
        const float w = static_cast<float>(TextureWidth(texture)), h = static_cast<float>(TextureHeight(texture));
        // The panel shows its picture once, stretched over the whole door, where the faces repeat
        // theirs by tile.
        const float uv[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        const Point3 corners[4] = {relative(PlanePoint(axis, plane, rect.u0, rect.v0)), relative(PlanePoint(axis, plane, rect.u1, rect.v0)),
                                   relative(PlanePoint(axis, plane, rect.u1, rect.v1)), relative(PlanePoint(axis, plane, rect.u0, rect.v1))};
        for (float side : {1.0f, -1.0f}) {
            Vec3 normal;
            (axis == 0 ? normal.x : axis == 1 ? normal.y : normal.z) = side;
            mesh.AddQuad(corners, normal, texture, uv);
        }
    }
    // Checked after the panel is in, so that its two quads count as well.
    if (mesh.PolygonCount() > 0xFFFF) room.Fail("room '" + room.name + "' has more polygons than a shape can number (use a larger tile=)");
    return mesh.Finish(textureNames);
}

// Gives each animated polygon a record with a single sequence. The sequence holds the polygon's
// coordinates once for every texture, back to back, so a triangle with four textures has 4 x 3
// pairs; uvPairsPerImage tells where one image's pairs end.
void LevelWriter::AddTextureAnimation(ShapeChunk& shape, const ChunkShapeData& data, const AnimationDesc& animation,
                                      const std::vector<int>& polygons) {
    auto* chunk = new TextureAnimationChunk(&shape);
    const int32_t baseWidth = TextureWidth(animation.textures.front());
    const int32_t baseHeight = TextureHeight(animation.textures.front());
    for (int polygon : polygons) {
        auto record = std::make_unique<ChunkTextureAnimation>();
        record->polygonNumber = polygon;
        // Polygon numbers index the uv descriptors directly, so the list must come from a shape
        // with the same polygons as data.
        const ChunkUVDescriptor& uv = data.uvDescriptors[static_cast<size_t>(polygon)];
        record->uvPairsPerImage = uv.pairCount;
        record->word = 0;
        auto sequence = std::make_unique<ChunkTextureAnimSequence>();
        sequence->speed = animation.speed;
        sequence->word = 0;
        // A plain pointer back to the record. It stays good when the record is moved into the
        // chunk below, since that moves the unique_ptr and not the object it holds.
        sequence->owner = record.get();
        for (int texture : animation.textures) {
            sequence->bitmapNumbers.push_back(texture);
            // Coordinates are in pixels, so a texture of another size needs them scaled by its
            // size against the first one's: with a first texture 128 wide and this one 256, a u of
            // 64 becomes 128.
            const double sx = double(TextureWidth(texture)) / baseWidth, sy = double(TextureHeight(texture)) / baseHeight;
            for (int i = 0; i < uv.pairCount; ++i) {
                sequence->textureCoordinates.push_back(static_cast<int32_t>(uv.uv[i][0] * sx));
                sequence->textureCoordinates.push_back(static_cast<int32_t>(uv.uv[i][1] * sy));
            }
        }
        record->sequences.push_back(std::move(sequence));
        chunk->polygons.push_back(std::move(record));
    }
}

ChunkShapeData LevelWriter::OpenDoorShape(const ChunkShapeData& closed, int panelPoints, size_t index) {
    // The open frame: the panel's lower edge drawn up to just under its top.
    ChunkShapeData open;
    // Starting from a copy keeps the number and order of points and polygons the same as in the
    // closed shape, which lets the two serve as frames of one morph and keeps the animated polygon
    // numbers valid.
    open.Assign(closed);
    // y grows downward, so the box's smallest y is the top. In a door 2000 high the top is at
    // -1000 and the panel's lower edge goes from 1000 to -992, leaving a strip of 8 units; the
    // upper edge, already above -992, stays where it is.
    const int32_t top = boxes_[index].min.y - RoomCentre(index).y;
    for (size_t i = static_cast<size_t>(panelPoints); i < open.points.size(); ++i)
        if (open.points[i].y > top + 8) open.points[i].y = top + 8;
    FinishShapeData(open);
    return open;
}

// Hangs the closed shape under the door's shape as a sub-shape. The shape passed in carries the
// open frame, so the two must have been made from the same mesh.
void LevelWriter::AddDoorMorph(ShapeChunk& shape, const ChunkShapeData& closed, size_t index) {
    auto* morph = new ShapeMorphChunk(&shape);
    auto* sub = new SubShapeChunk(morph);
    auto* header = new SubShapeHeaderChunk(sub);
    header->subShapeIndex = 1;
    new ShapeVerticesChunk(sub);
    new ShapeVertexNormalsChunk(sub);
    new ShapePolygonsChunk(sub);
    new ShapePolygonNormalsChunk(sub);
    new ShapeUVCoordinatesChunk(sub);
    // This chunk has to be the last one created under the sub-shape: its name is set below through
    // LastChild().
    new ShapeFileNameChunk(sub);
    sub->GetShapeData().Assign(closed);
    static_cast<ShapeFileNameChunk*>(sub->LastChild())->name = level_.rooms[index].name + "_closed";
    auto* frames = new ShapeMorphFramesChunk(morph);
    frames->morphFlags = 0;
    frames->morphSpeed = 65536;
    frames->entries.push_back({-1, 1, 0});
}

// Writes one packed colour for each point of the shape, in the order of the points, so the shape
// given must be the very one the object shows.
void LevelWriter::AddVertexLighting(ObjectChunk& object, const ChunkShapeData& shape, const Point3& position) {
    // Each point lit by the ambience and by every light of the set within its range, without shadows.
    auto* chunk = new ShapeVertexIntensityChunk(&object);
    chunk->lightSetName = std::string(kNormalLightSetName);
    for (const ChunkIntVector& p : shape.points) {
        double c[3] = {double(level_.ambience), double(level_.ambience), double(level_.ambience)};
        for (const LightDesc& light : level_.lights) {
            // The points are relative to the room's centre and the lights are in level
            // coordinates; adding the position brings both into one frame.
            const double dx = p.x + position.x - light.position.x, dy = p.y + position.y - light.position.y,
                         dz = p.z + position.z - light.position.z;
            // Falls evenly from 1 at the light to 0 at its range. A light of range 6000 and
            // brightness 65536 that is 3000 away has strength 0.5, so a colour value of 200 adds
            // 100.
            const double falloff = 1.0 - std::sqrt(dx * dx + dy * dy + dz * dz) / light.range;
            // Beyond its range a light's falloff is negative and would darken the point instead of
            // leaving it alone.
            if (falloff <= 0) continue;
            const double strength = falloff * light.brightness / 65536.0;
            for (int k = 0; k < 3; ++k) c[k] += strength * light.colour[static_cast<size_t>(k)];
        }
        // Several lights can add up to more than 255; without the clamp the excess would spill
        // into the next colour's bits.
        const auto byte = [](double v) { return static_cast<uint32_t>(std::clamp(static_cast<int>(v), 0, 255)); };
        chunk->colours.push_back(byte(c[0]) | byte(c[1]) << 8 | byte(c[2]) << 16);
    }
}

// Makes a star: waypoint 0 covers the middle of the room, and each wall opening gets one of its
// own, linked with waypoint 0 but not with the other openings.
void LevelWriter::AddWaypoints(ParentChunk& moduleData, size_t index) {
    const Box& box = boxes_[index];
    auto* chunk = new WaypointsChunk(&moduleData);
    const int32_t w = box.max.x - box.min.x, d = box.max.z - box.min.z;
    Waypoint centre;
    centre.index = 0;
    // The middle half in x and z at full height: in a room 4000 wide it runs from 1000 to 3000.
    // Its centre point lies on the floor, at the largest y.
    centre.corner = {box.min.x + w / 4, box.min.y, box.min.z + d / 4};
    centre.oppositeCorner = {box.max.x - w / 4, box.max.y, box.max.z - d / 4};
    centre.centre = {box.min.x + w / 2, box.max.y, box.min.z + d / 2};
    chunk->waypoints.push_back(centre);
    // One waypoint inside each wall opening, linked both ways with the centre.
    for (int p : portalsOf_[index]) {
        const Portal& portal = portals_[static_cast<size_t>(p)];
        // Openings in floors and ceilings get no waypoint.
        if (portal.axis == 1) continue;
        // The room on a portal's low side has the opening on its larger face, so its inside lies
        // toward smaller coordinates; for the other room it is the reverse.
        const int inward = portal.low == static_cast<int>(index) ? -1 : 1;
        // The waypoint's box reaches twice this depth into the room, so the quarter keeps it
        // within the near half: a room 1000 deep gives 250 and a box 500 deep.
        const int32_t depth = std::min<int32_t>(400, (box.Max(portal.axis) - box.Min(portal.axis)) / 4);
        Waypoint way;
        // Taken from the list's size and not from the portal count, so skipped portals leave no
        // gap and a waypoint's index is its place in the list.
        way.index = static_cast<int32_t>(chunk->waypoints.size());
        const int32_t mid = (portal.rect.u0 + portal.rect.u1) / 2;
        const int32_t inside = portal.plane + inward * depth;
        const Point3 c = PlanePoint(portal.axis, inside, mid, box.max.y);
        const Point3 a = PlanePoint(portal.axis, portal.plane + inward * 2 * depth, portal.rect.u0, box.min.y);
        const Point3 b = PlanePoint(portal.axis, portal.plane, portal.rect.u1, box.max.y);
        way.centre = {c.x, c.y, c.z};
        // With the inside toward smaller coordinates a and b come out swapped along the portal's
        // axis, so the corners are sorted coordinate by coordinate.
        way.corner = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
        way.oppositeCorner = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
        Waypoint::Link toCentre;
        toCentre.values[0] = 0;
        way.links.push_back(toCentre);
        Waypoint::Link fromCentre;
        fromCentre.values[0] = way.index;
        // The centre was copied into the list before the loop, so the link has to go to the list's
        // first element; the local variable is no longer the one written out.
        chunk->waypoints.front().links.push_back(fromCentre);
        chunk->waypoints.push_back(way);
    }
    chunk->SplitLists(static_cast<int32_t>(chunk->waypoints.size()));
}

// It is enough that one of the two rooms names the other, so the entry points on both sides of the
// opening get the same flag.
bool LevelWriter::IsRestrictedPassage(size_t a, size_t b) const {
    const auto names = [this](size_t from, size_t to) {
        const std::vector<std::string>& list = level_.rooms[from].restricted;
        return std::find(list.begin(), list.end(), level_.rooms[to].name) != list.end();
    };
    return names(a, b) || names(b, a);
}

// Gives the room's object the data that ties it to the other modules. Neighbours and visible
// modules are written as room indexes, the AI master as what RoomObjectIndex returns for its name.
void LevelWriter::AddModuleData(ObjectChunk& object, size_t index) {
    const RoomDesc& room = level_.rooms[index];
    auto* data = new ModuleDataChunk(&object);
    auto* visible = new VisibleModuleArrayChunk(data);
    for (int m : visible_[index]) {
        VisibleModuleEntry entry;
        entry.moduleIndex = m;
        entry.values = {0, 0, 0};
        visible->entries.push_back(entry);
    }
    auto* entries = new AdjacentModuleEntryPointsChunk(data);
    // One entry for each opening and not for each neighbour: two rooms joined by two openings list
    // each other twice.
    for (int p : portalsOf_[index]) {
        const Portal& portal = portals_[static_cast<size_t>(p)];
        const int32_t mu = (portal.rect.u0 + portal.rect.u1) / 2;
        // Wall openings are entered at their foot; openings in floors and ceilings at their middle.
        const int32_t mv = portal.axis == 1 ? (portal.rect.v0 + portal.rect.v1) / 2 : portal.rect.v1;
        Point3 at = PlanePoint(portal.axis, portal.plane, mu, mv);
        // The way into the neighbour lies a little past the opening, inside the neighbour: a point on the
        // shared face is found in the room it was reached from, and a far NPC stepping there never got through.
        const int other = portal.Other(static_cast<int>(index));
        const Box& box = boxes_[static_cast<size_t>(other)];
        // Points at the one coordinate of the entry point that lies across the opening; the shift
        // below moves that one and leaves the two in-plane ones alone.
        int32_t* along = portal.axis == 0 ? &at.x : portal.axis == 1 ? &at.y : &at.z;
        const int32_t inset = std::min(kEntryPointInset, (box.Max(portal.axis) - box.Min(portal.axis)) / 2);
        *along += portal.low == other ? -inset : inset;
        AdjacentModuleEntryPoint entry;
        entry.moduleIndex = other;
        entry.entryFlags = IsRestrictedPassage(index, static_cast<size_t>(entry.moduleIndex)) ? kEntryPointFlag3 : 0;
        entry.position = {at.x, at.y, at.z};
        entries->entryPoints.AddEntry(entry);
    }
    auto* flags = new ModuleFlagsChunk(data);
    flags->flags = room.moduleFlags;
    auto* zone = new ModuleZoneChunk(data);
    zone->values[0] = static_cast<int32_t>(index);
    if (room.acoustics) {
        auto* acoustics = new ModuleAcousticsChunk(data);
        acoustics->preset = static_cast<int32_t>((*room.acoustics)[0]);
        acoustics->level = static_cast<float>((*room.acoustics)[1]);
    }
    // Doors and light-effect rooms go without waypoints.
    if (room.kind == ModuleKind::Room || room.kind == ModuleKind::Lift) AddWaypoints(*data, index);
    // A room is a member, a master or neither. The order of the two tests does no harm, since
    // CheckLevelDescription refuses a master that is itself a member.
    if (!room.aiMaster.empty()) {
        (new AIModuleSlaveChunk(data))->masterIndex = RoomObjectIndex(room.aiMaster);
    } else if (std::any_of(level_.rooms.begin(), level_.rooms.end(), [&](const RoomDesc& r) { return r.aiMaster == room.name; })) {
        new AIModuleMasterChunk(data);
    }
}

// Builds one room from shape to strategy. The order matters: the closed shape comes first because
// the open one is made from it, the shape has to exist before the object that refers to it, and
// the object before the chunks that hang on it.
void LevelWriter::BuildModule(size_t index) {
    const RoomDesc& room = level_.rooms[index];
    std::vector<int> animated;
    int panelPoints = -1;
    const ChunkShapeData closed = MakeRoomShape(index, animated, panelPoints);
    // A door's own shape is its open frame and its morph's frame the closed one: a door closes by
    // playing its morph forwards and opens by playing it back to its own shape.
    const ChunkShapeData data = panelPoints >= 0 ? OpenDoorShape(closed, panelPoints, index) : closed;
    ShapeChunk& shape = NewShape(room.name, data, 0);
    // The numbers were collected while the closed shape was built; they fit the open one too,
    // because opening a door moves points and leaves the polygons as they are.
    if (room.animation) AddTextureAnimation(shape, data, *room.animation, animated);
    if (panelPoints >= 0) AddDoorMorph(shape, closed, index);

    const Point3 position = RoomCentre(index);
    ObjectChunk& object = NewObject(room.name, kAllSpecies | kObjectFlagSetUp, position, 0, &shape);
    AddModuleData(object, index);

    auto* project = new ObjectProjectDataChunk(&object);
    auto* map = new MapBlockChunk(project);
    map->firstName = "module";
    map->values[MapBlockChunk::kTypeValue] = 0;
    map->values[MapBlockChunk::kFlagsValue] = 0x60000;
    auto* strategyName = new StrategyChunk(project);
    strategyName->firstName = "module";

    // Stays empty for plain rooms and proximity doors, which are described by their strategy name
    // alone; the chunk after the switch is then left out.
    std::unique_ptr<StrategyData> strategy;
    switch (room.kind) {
        case ModuleKind::Room:
        case ModuleKind::Door:
            strategyName->secondName = room.kind == ModuleKind::Door ? "proximity door" : "room";
            break;
        case ModuleKind::StrategyDoor:
        case ModuleKind::LiftDoor: {
            auto door = std::make_unique<DoorStrategyData>();
            const bool lift = room.kind == ModuleKind::LiftDoor;
            door->SetValue(DoorStrategyData::kDoorFlags,
                           lift ? kDoorFlagMakesLiftDoor | (room.startsOpen ? kDoorFlagLiftDoorOpen : 0) : kDoorFlagMakesProximityDoor);
            door->SetValue(DoorStrategyData::kFirstTime, room.openTime);
            door->SetValue(DoorStrategyData::kSecondTime, room.closeTime);
            strategy = std::move(door);
            strategyName->secondName = lift ? "lift door" : "door";
            break;
        }
        case ModuleKind::SwitchDoor: {
            auto door = std::make_unique<SwitchDoorStrategyData>();
            door->SetValue(SwitchDoorStrategyData::kValue0, room.openTime);
            door->SetValue(SwitchDoorStrategyData::kValue1, room.closeTime);
            strategy = std::move(door);
            strategyName->secondName = "switch door";
            break;
        }
        case ModuleKind::Lift: {
            auto lift = std::make_unique<LiftStrategyData>();
            for (const std::string& station : room.stations) lift->stations.push_back(NameOf(station));
            // The station's names in halves: the door in values 1 and 2, the call switch in 3 and 4, the
            // inside switch in 5 and 6; the turn value 7, the station index value 8.
            const auto put = [&lift](int at, const std::string& name, const SBName& sb) {
                // An empty name means the source gave none, and both values keep what they hold.
                if (name.empty()) return;
                lift->values[at] = sb.First();
                lift->values[at + 1] = sb.Second();
            };
            // The first argument counts from 0 where the comment above counts from 1: 2 fills
            // values[2] and values[3], the comment's values 3 and 4.
            put(0, room.liftDoor, NameOf(room.liftDoor));
            put(2, room.callSwitch, NameOf(room.callSwitch));
            put(4, room.insideSwitch, NameOf(room.insideSwitch));
            lift->values[6] = room.turn;
            lift->values[7] = room.stationIndex;
            // Two separate bits: a lift that is here and leaves its switches gives 5.
            lift->finalValue = (room.liftHere ? 1 : 0) | (room.leavesSwitches ? 4 : 0);
            for (const RoomDesc::RemoteStation& remote : room.remoteStations) {
                LiftStrategyData::Entry entry;
                const SBName name = NameOf(remote.name);
                entry.words[0] = name.First();
                entry.words[1] = name.Second();
                entry.words[2] = remote.environment;
                entry.words[3] = remote.index;
                entry.words[4] = remote.turn;
                lift->entries.push_back(entry);
            }
            strategy = std::move(lift);
            strategyName->secondName = "lift";
            break;
        }
        case ModuleKind::LightFx: {
            auto fx = std::make_unique<LightFxStrategyData>();
            for (int i = 0; i < 6; ++i) fx->SetValue(LightFxStrategyData::kParameter0 + i, room.lightFx[static_cast<size_t>(i)]);
            strategy = std::move(fx);
            strategyName->secondName = "light effect";
            break;
        }
    }
    if (strategy) (new ObjectStrategyChunk(project))->SetData(std::move(strategy));
    // Uses the shape the object was given, the open one for a door, so colours and points match
    // one to one.
    if (level_.vertexLighting) AddVertexLighting(object, data, position);
}

// Goes through the rooms in source order, the order behind the indexes that AddModuleData writes.
void LevelWriter::BuildModules() {
    for (size_t i = 0; i < level_.rooms.size(); ++i) BuildModule(i);
}

}  // namespace kov::levelkit
