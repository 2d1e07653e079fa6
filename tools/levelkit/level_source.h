// The description of one level, as read from its text source (data/levels/*.lvl; the format is
// documented in data/README.md) or made in code (the stress level).
//
// Coordinates are the game's file units and axes: x east, y DOWN, z north. A box runs from its
// corner `at` (the smallest x, y and z) over `size`; a room whose box is at=0,-3000,0 size=8000,3000,8000
// has its ceiling at y = -3000 and its floor at y = 0. Every name is unique within the level.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/levelkit/text_source.h"

namespace kov::levelkit {

struct Point3 {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    friend bool operator==(const Point3&, const Point3&) = default;
};

struct Box {
    Point3 min;
    Point3 max;
    int32_t Min(int axis) const { return axis == 0 ? min.x : axis == 1 ? min.y : min.z; }
    int32_t Max(int axis) const { return axis == 0 ? max.x : axis == 1 ? max.y : max.z; }
};

// The six faces of a box, inward: -x, +x, -y (the ceiling, y being down), +y (the floor), -z, +z.
enum Face : int { kWest = 0, kEast, kCeiling, kFloor, kSouth, kNorth, kFaceCount };
const char* FaceName(int face);
int FaceAxis(int face);
// Whether the face lies on the box's larger side of its axis.
bool FaceIsMaxSide(int face);

// A name given on a line, kept with where it was given for later errors.
struct Named {
    std::string name;
    std::string file;
    int line = 0;
    [[noreturn]] void Fail(const std::string& message) const { FailSource(file, line, message); }
};

// One bitmap of the level: the texture name used by the other lines and the picture it shows.
struct TextureDesc : Named {
    std::string picture;
};

// Species bits of object headers and generators.
inline constexpr uint32_t kSpeciesMarine = 0x800;
inline constexpr uint32_t kSpeciesVrask = 0x1000;
inline constexpr uint32_t kSpeciesZharkrin = 0x2000;
inline constexpr uint32_t kAllSpecies = kSpeciesMarine | kSpeciesVrask | kSpeciesZharkrin;

enum class ModuleKind {
    Room,        // no strategy; an animated-texture object when it has an animation
    Door,        // a proximity door: a morphing shape without strategy data
    StrategyDoor,  // a proximity door by strategy data (type 50)
    LiftDoor,    // type 50 with the lift-door flag
    SwitchDoor,  // type 59, opened by a switch
    Lift,        // type 51
    LightFx,     // type 64
};

// A texture animation on one face of a room: its polygons step through the textures.
struct AnimationDesc {
    int face = kNorth;
    std::vector<int> textures;  // texture indices
    int32_t speed = 65536;      // 16.16 images a second
};

// A room, corridor, door or lift: one module of the level.
struct RoomDesc : Named {
    ModuleKind kind = ModuleKind::Room;
    Box box;
    std::array<int, kFaceCount> faceTexture{};  // texture index, or -1: the face has no polygons
    int32_t tile = 1024;                         // file units one texture repeat covers
    int32_t moduleFlags = 0;                     // "MODFLAGS"
    std::optional<std::array<double, 2>> acoustics;  // preset, level
    std::string aiMaster;                       // another room this one joins as an AI slave
    // Rooms whose openings with this one are restricted passages (NPC entry-point flag), both ways.
    std::vector<std::string> restricted;
    std::optional<AnimationDesc> animation;
    // Doors.
    int doorPanelTexture = -1;
    int32_t openTime = 10;   // tenths of a second
    int32_t closeTime = 20;  // tenths of a second
    bool startsOpen = false;
    // Lifts: the other stations of this level, and the station's settings (a 'station' line).
    std::vector<std::string> stations;
    int32_t stationIndex = 0;
    int32_t turn = 0;                 // quarter turns
    std::string liftDoor;             // a lift door room
    std::string callSwitch;           // a switch object
    std::string insideSwitch;         // a switch object
    bool liftHere = false;            // the lift stands here at level start
    bool leavesSwitches = false;      // what rides the lift leaves switches and fixed scenery behind
    // Stations in other levels: "<level>:<lift>", the environment number that loads that level, its
    // station index and turn.
    struct RemoteStation {
        std::string name;
        int32_t environment = 0;
        int32_t index = 0;
        int32_t turn = 0;
    };
    std::vector<RemoteStation> remoteStations;
    // Light effects: the six parameters.
    std::array<int32_t, 6> lightFx{};
};

// A shape placed objects show: a box whose origin is the centre of its base.
struct ShapeDesc : Named {
    Point3 size{200, 200, 200};
    int texture = 0;
    bool shared = false;  // one engine shape serves every object of this shape
    // A vertex animation (sequence 0) of this many frames, in which the box's top rises by `rise` over
    // the frames; 0 frames: none.
    int animationFrames = 0;
    int animationRise = 0;
    // What the shape breaks into: (piece shape, copies thrown), from a `fragments` line.
    std::vector<std::pair<int, int>> fragments;
};

enum class ObjectKind {
    Scenery,    // type 62, never taken
    Breakable,  // type 62, object type 9
    Pickup,     // type 62 of an item kind
    Switch,     // type 52, or 61 with linked switches
    Lamp,       // type 62 with a placed light
    Fan,        // type 75
    Track,      // type 72 with a movement track
    Platform,   // type 54 with a movement track
    Plain,      // no strategy data: an inanimate object
    Barrel,     // type 62, static scenery that explodes when broken
    Crate,      // type 62, object type 1: movable scenery that falls, is pushed and can be thrown
};

struct ObjectDesc : Named {
    ObjectKind kind = ObjectKind::Scenery;
    std::string shape;
    Point3 position;
    int32_t yaw = 0;  // degrees about the vertical axis
    uint32_t species = kAllSpecies;
    uint32_t difficultyBits = 0;  // 0x100000, 0x200000, 0x400000: absent at difficulty 0, 1, 2 and 3
    // Pickups: item kind and id.
    int32_t itemKind = 4;
    int32_t itemId = 0;
    int32_t amount = 1;
    // Switches.
    std::string target;
    int32_t request = 1;
    std::vector<std::string> linked;
    int32_t switchMode = 2;  // 0 timed, 1 on/off, 2 toggle, 4 delayed
    int32_t onTime = 0;      // 16.16 seconds, for the timed and delayed modes
    bool offRepeats = false; // the off edge sends the request unchanged
    bool startsOn = false;
    std::vector<int32_t> box;  // a trigger box (two opposite corners) a player standing in presses
    // Lamps.
    std::array<int32_t, 3> colour{255, 255, 255};
    std::array<int32_t, 3> secondColour{255, 255, 255};
    int32_t range = 4000;
    int32_t brightness = 65536;
    int32_t lampMode = 0;  // 0 steady, 1 flicker, 2 pulse
    // Barrels: the explosion, 1 small, 2 large, 3 the explosive ammunition's.
    int32_t blast = 1;
    // Crates: the mass and the integrity (above 20 never breaks).
    int32_t mass = 20;
    int32_t integrity = 5;
    // Fans.
    int32_t speed = 100;
    // Tracks and platforms: the points moved through, relative to the position, and the time a leg takes.
    std::vector<Point3> trackPoints;
    int32_t legTime = 2 << 16;  // 16.16 seconds
    bool loop = true;
    bool stopped = false;  // the track waits for a request to start
    // Alternate places the object may appear at instead.
    std::vector<Point3> alternates;
};

// A standard light of the level's light set.
struct LightDesc : Named {
    Point3 position;
    std::array<int32_t, 3> colour{255, 255, 255};
    int32_t range = 6000;
    int32_t brightness = 65536;
};

struct SoundDesc : Named {
    Point3 position;
    std::string soundFile;
    int32_t inner = 2000;
    int32_t outer = 8000;
    int32_t volume = 127;
    int32_t pitch = 0;
    bool once = false;
    bool off = false;
};

// A generator (type 0), a placed NPC (types 1 to 9) or a network start point.
struct GeneratorDesc : Named {
    int32_t type = 0;
    Point3 position;
    int32_t facing = 0;  // degrees
    uint32_t flags = 0;
    std::array<uint8_t, 4> bytes{};
    uint32_t species = kAllSpecies;  // start points
    // Generators.
    std::vector<int32_t> weights;  // 15 spawn weights, or none
    std::optional<int32_t> rate;   // hundredths of NPCs a minute
    int32_t rateIncrease = 0;
    std::optional<int32_t> limit;
    // Placed NPCs.
    int32_t mission = 0;
    // Both: a path by number and its first point, -1 for none.
    int32_t path = -1;
    int32_t pathStart = 0;
    std::vector<Point3> alternates;
};

struct PathDesc : Named {
    int32_t number = 0;
    std::vector<std::string> rooms;
    bool backAndForth = false;
};

struct DecalDesc : Named {
    std::string room;
    int face = kNorth;
    int32_t u = 0, v = 0, width = 256, height = 256;  // on the face, from its corner
    int32_t kind = 0;
};

// Virtual objects: objectives, message hooks, damage volumes and timers.
enum class VirtualKind { Objective, MessageHook, DamageVolume, Timer };

struct VirtualDesc : Named {
    VirtualKind kind = VirtualKind::Objective;
    int32_t text = 0;
    int32_t doneText = 0;
    int32_t order = 0;
    bool completesLevel = false;
    Box volume;
    int32_t damage = 0;
    int32_t seconds = 0;
};

struct RechargeDesc : Named {
    Point3 position;
};

struct ParticleDesc : Named {
    Point3 position;
    int32_t rate = 100;  // tenths of particles a second
};

// A sprite: a flat picture facing the camera, one action whose frames are the pictures in turn.
struct SpriteDesc : Named {
    std::vector<std::string> pictures;
    int32_t width = 1000;   // file units
    int32_t height = 1000;
    int32_t frameTime = 125;  // milliseconds a frame
};

// A placed hierarchical model: one of the game's three placed models (0 the dropship, 1 and 2 the
// Zharkrin ships), playing its model's sequences.
struct PlacedModelDesc : Named {
    int32_t model = 0;
    Point3 position;
    int32_t yaw = 0;
    struct Sequence {
        int32_t type = 0, subtype = 0, milliseconds = 1000;
    };
    std::vector<Sequence> sequences;
    std::string sound;  // played by the first sequence's first cue, or none
};

struct GameModeDesc : Named {
    double brightness = 1.0;  // the mode's palette is the level's scaled by it
};

// The level's start: its position and facing (degrees about the vertical axis).
struct StartDesc {
    Point3 position;
    int32_t yaw = 0;
    bool given = false;
    int line = 0;
};

struct LevelDescription {
    std::string name;        // the level's own name ("RIFFNAME"), also its file name
    std::string file;        // the source it came from
    int nameLine = 0;        // the line of its 'level' line
    bool compressed = true;  // the file's form
    uint32_t species = kSpeciesMarine;  // the species the level is made for
    double scale = 1.0;
    int32_t acousticKind = 0;
    float acousticLevel = 0.5f;
    std::string soundDirectory;
    std::array<int32_t, 3> sky{200, 200, 200};
    bool stars = false;
    int32_t equipmentFlags = 0x17;
    int32_t equipmentAmount = 30;
    int32_t ambience = 48;
    std::array<int32_t, 5> generatorSettings{0, 25, 4, 2, 60};
    bool generatorSettingsGiven = false;
    // How visibility is worked out: samples per axis in each module and the portal depth searched.
    int visibilitySamples = 3;
    int visibilityDepth = 6;
    bool vertexLighting = true;
    bool textureImages = true;  // write the level's texture pictures beside the file

    StartDesc start;
    std::vector<TextureDesc> textures;
    std::vector<GameModeDesc> gameModes;
    std::vector<RoomDesc> rooms;
    std::vector<ShapeDesc> shapes;
    std::vector<ObjectDesc> objects;
    std::vector<LightDesc> lights;
    std::vector<SoundDesc> sounds;
    std::vector<GeneratorDesc> generators;
    std::vector<PathDesc> paths;
    std::vector<DecalDesc> decals;
    std::vector<VirtualDesc> virtuals;
    std::vector<RechargeDesc> recharges;
    std::vector<ParticleDesc> particles;
    std::vector<SpriteDesc> sprites;
    std::vector<PlacedModelDesc> placedModels;
    // Other names the level file is also written under ("kov_rifs/<alias>.rif"): the environment names
    // a lift's environment number reaches.
    std::vector<std::string> aliases;
    std::vector<int32_t> marineTextureIds;
    std::vector<int32_t> civilianTextureIds;

    int FindTexture(const std::string& name) const;
    int FindRoom(const std::string& name) const;
    int FindShape(const std::string& name) const;
};

// Reads a level source. Errors name the file and line; the checks that need the whole level (names
// known, rooms not overlapping) are CheckLevelDescription's and CheckLevelLayout's. The first form gives
// the first error; the second every one found: each faulty line, else every fault of the whole-level and
// layout checks, in line order.
bool ParseLevelSource(std::string_view text, const std::string& file, LevelDescription& level,
                      SourceError& error);
bool ParseLevelSource(std::string_view text, const std::string& file, LevelDescription& level,
                      std::vector<SourceError>& errors);

// Where things stand: the start inside a room and on its floor, every room reached from the start's
// through openings and lift stations, each door between two rooms, every placed object inside the
// rooms and (unless it hangs, sits on a wall or is carried) on a floor or another object. Every fault.
std::vector<SourceError> CheckLevelLayout(const LevelDescription& level);

// The checks over the whole level: every name it refers to exists and is unique, rooms do not overlap,
// there is a start, and the counts fit the file format. Every fault, each at the line it names.
std::vector<SourceError> CheckLevelDescription(const LevelDescription& level);

// Whether two boxes share space (touching faces do not).
bool Overlap(const Box& a, const Box& b);

// Whether the point lies in some room's box (its faces count as inside).
bool PointInRooms(const LevelDescription& level, const Point3& p);

}  // namespace kov::levelkit
