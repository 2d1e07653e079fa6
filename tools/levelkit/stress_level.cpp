/*
 * Builds one large level description in memory, placing everything by arithmetic on the grid
 * indices. Rooms come first, then corridors in the gaps between them, then shapes, lights,
 * objects, generators and sounds. Textures are added before all of these because rooms and shapes
 * look them up by name. Objects refer to shapes and rooms by name too, so the names have to agree.
 * Heights grow downwards: floors lie at y 0 and ceilings at negative y.
 */
#include "tools/levelkit/stress_level.h"

#include <string>

namespace kov::levelkit {

namespace {

constexpr int32_t kSpacing = 5000;  // room origin to room origin
constexpr int32_t kRoomSize = 4000;
constexpr int32_t kHeight = 3000;

// Appends a default item, names it and returns a reference into the vector. The reference holds
// only until the next Add to the same vector, which may move the items, so finish with one item
// before adding another.
template <class T>
T& Add(std::vector<T>& items, const std::string& name) {
    T& item = items.emplace_back();
    item.name = name;
    item.file = "stress level";
    return item;
}

std::string RoomName(int i, int j) {
    return "room_" + std::to_string(i) + "_" + std::to_string(j);
}

}  // namespace

LevelDescription MakeStressLevel(const StressLevelOptions& options) {
    LevelDescription level;
    level.name = "stress";
    level.file = "stress level";
    level.compressed = false;
    level.soundDirectory = "stress";
    level.visibilitySamples = 2;
    level.visibilityDepth = 4;
    level.generatorSettingsGiven = true;
    // The middle of room_0_0, one unit above its floor.
    level.start = {{kRoomSize / 2, -1, kRoomSize / 2}, 0, true};

    const char* const pictures[] = {"wall_brick", "wall_metal", "wall_panel", "wall_concrete", "wall_rust", "floor_grid",
                                    "floor_tiles", "ceiling_lamps", "ceiling_dark", "hazard", "crate", "medkit", "ammo_box",
                                    "switch_plate", "lamp_glow", "door_panel"};
    for (const char* picture : pictures) Add(level.textures, picture).picture = picture;
    const auto texture = [&level](const char* name) { return level.FindTexture(name); };

    // Floors alternate like a chessboard. The division drops the remainder, so a corridor starting
    // at x 9000 counts as column 1 (9000 / 5000) and gets the same floor as the room it leaves.
    const auto addRoom = [&](const std::string& name, Point3 at, Point3 size, int walls) -> RoomDesc& {
        RoomDesc& room = Add(level.rooms, name);
        room.box = {at, {at.x + size.x, at.y + size.y, at.z + size.z}};
        room.faceTexture.fill(walls);
        room.faceTexture[kFloor] = texture((at.x / kSpacing + at.z / kSpacing) % 2 ? "floor_grid" : "floor_tiles");
        room.faceTexture[kCeiling] = texture("ceiling_lamps");
        room.tile = options.tile;
        return room;
    };

    const int n = options.grid;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const Point3 at{i * kSpacing, -kHeight, j * kSpacing};
            // The remainder by 5 keeps the choice to the first five pictures, the walls, so their
            // place in the array matters. Room (1, 0) gives 7 % 5 = 2, wall_panel.
            RoomDesc& room = addRoom(RoomName(i, j), at, {kRoomSize, kHeight, kRoomSize}, texture(pictures[(i * 7 + j * 3) % 5]));
            // Every seventh room runs a light effect.
            if ((i + j) % 7 == 3) {
                room.kind = ModuleKind::LightFx;
                room.lightFx = {1, 2, 3, 4, 5, 6};
            }
        }
    }
    // Corridors east and north of each room; every third eastern one is a door.
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            if (i + 1 < n) {
                // Fills the 1000-unit gap between two rooms. The offset 1400 centres the width of
                // 1200 on the 4000-unit side, and starting at -2500 with height 2500 puts the
                // floor level with the rooms at y 0.
                const Point3 at{i * kSpacing + kRoomSize, -2500, j * kSpacing + 1400};
                RoomDesc& corridor = addRoom("east_" + std::to_string(i) + "_" + std::to_string(j), at, {kSpacing - kRoomSize, 2500, 1200}, texture("hazard"));
                if ((i + j) % 3 == 0) {
                    corridor.kind = ModuleKind::Door;
                    corridor.doorPanelTexture = texture("door_panel");
                } else {
                    corridor.aiMaster = RoomName(i, j);
                }
            }
            if (j + 1 < n) {
                const Point3 at{i * kSpacing + 1400, -2500, j * kSpacing + kRoomSize};
                addRoom("north_" + std::to_string(i) + "_" + std::to_string(j), at, {1200, 2500, kSpacing - kRoomSize}, texture("hazard"))
                    .aiMaster = RoomName(i, j);
            }
        }
    }

    const char* const shapes[] = {"crate", "medkit", "ammo_box", "switch_plate", "lamp_glow"};
    for (const char* shape : shapes) {
        ShapeDesc& desc = Add(level.shapes, shape);
        desc.size = {400, 400, 400};
        desc.texture = texture(shape);
        desc.shared = true;
    }
    Add(level.shapes, "plinth").texture = texture("wall_metal");

    int object = 0;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            const int32_t x0 = i * kSpacing, z0 = j * kSpacing;
            LightDesc& light = Add(level.lights, "light_" + std::to_string(i) + "_" + std::to_string(j));
            // In the middle of the room, 200 below the ceiling. A floor corner is about 3980 away,
            // within the range of 4500.
            light.position = {x0 + kRoomSize / 2, -kHeight + 200, z0 + kRoomSize / 2};
            light.range = 4500;
            light.colour = {200 + (i * 13) % 56, 200 + (j * 29) % 56, 220};
            for (int k = 0; k < options.objectsPerRoom; ++k, ++object) {
                ObjectDesc& o = Add(level.objects, "object_" + std::to_string(object));
                // Four columns 1000 apart, then a new row. The product is taken before the
                // remainder: rows 0, 1 and 2 land 600, 3400 and 2800 into the room (5600 % 3400 =
                // 2200, plus 600). The result stays below 4000, so no row leaves the room.
                o.position = {x0 + 500 + (k % 4) * 1000, 0, z0 + 600 + (k / 4) * 2800 % 3400};
                o.yaw = (object * 37) % 360;
                // The kinds repeat after eight objects, so the default of 8 per room gives one
                // full set; a smaller count leaves out the later kinds.
                switch (k % 8) {
                    case 0:
                    case 1:
                        o.kind = ObjectKind::Scenery;
                        o.shape = "crate";
                        break;
                    case 2:
                        o.kind = ObjectKind::Pickup;
                        o.shape = "medkit";
                        o.itemKind = 4;
                        break;
                    case 3:
                        o.kind = ObjectKind::Pickup;
                        o.shape = "ammo_box";
                        o.itemKind = 3;
                        o.itemId = object % 8;
                        break;
                    case 4:
                        o.kind = ObjectKind::Switch;
                        o.shape = "switch_plate";
                        o.target = RoomName(i, j);
                        break;
                    case 5:
                        o.kind = ObjectKind::Lamp;
                        o.shape = "lamp_glow";
                        o.lampMode = object % 3;
                        break;
                    case 6:
                        o.kind = ObjectKind::Breakable;
                        o.shape = "plinth";  // a shape of its own for every such object
                        break;
                    default:
                        o.kind = ObjectKind::Track;
                        o.shape = "crate";
                        o.trackPoints = {{0, -1000, 0}, {0, 0, 0}};
                        break;
                }
            }
        }
    }
    // Steps of four rooms both ways: a grid of 20 gives 5 by 5 generators, each with a sound at
    // the same spot.
    for (int j = 0; j < n; j += 4) {
        for (int i = 0; i < n; i += 4) {
            GeneratorDesc& npc = Add(level.generators, "npc_" + std::to_string(i) + "_" + std::to_string(j));
            npc.type = 1 + (i + j) % 2 * 6;  // Vrask and marines
            npc.position = {i * kSpacing + 2000, 0, j * kSpacing + 2000};
            SoundDesc& sound = Add(level.sounds, "sound_" + std::to_string(i) + "_" + std::to_string(j));
            sound.position = npc.position;
            sound.soundFile = "hum.wav";
        }
    }
    GeneratorDesc& generator = Add(level.generators, "generator");
    generator.position = {(n - 1) * kSpacing + 2000, 0, (n - 1) * kSpacing + 2000};
    return level;
}

}  // namespace kov::levelkit
