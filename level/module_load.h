// A level's modules and AI modules into the engine.
//
// The object chunks of a level whose header lacks flag 0x400 are its modules (rooms, corridors). While
// the level is converted this builds the module table (record 0 the universe module that sees every
// module, record 1 an end record, then the modules and their end record), the AI modules (the graph the
// NPCs navigate: a master module with its slaves, adjacency, entry points between AI modules and
// waypoints), the visibility lists and the acoustics. Module records, AI modules, visibility lists, map
// blocks and waypoints live in the level memory pool; the entry-point table is heap memory owned by the
// far-AI code once the level is built. Main thread only.
#pragma once

#include <cstdint>

#include "chunks/data_types.h"
#include "shell/core/maths.h"

namespace kov::chunks {
class ObjectChunk;
}

namespace kov::world {
struct AIModule;
struct Module;
}

namespace kov::level {

struct RifHandle;
struct ShapeCopyResult;

// A link to a neighbouring waypoint of the same module.
struct WaypointLink {
    int32_t Index = 0;  // the neighbour's position in the module's waypoint array
    int32_t Flags = 0;  // bit 0 closed, bit 2 restricted, bit 3 aim at a random central point
};

// A box an NPC may stand in, relative to its module.
struct Waypoint {
    shell::Vector3 Centre;       // relative to the module's position
    shell::Vector3 UpperExtent;  // the box's upper corner relative to the centre (the file's, each minus 1)
    shell::Vector3 LowerExtent;  // the box's lower corner relative to the centre
    int32_t Flags = 0;
    // Bits 0-13 the route value of the search under way, 14 the NPC routed touches it, 15 the target
    // lies in it; the loader leaves them 0.
    int32_t RouteWord = 0;
    int32_t LinkCount = 0;
    WaypointLink* Links = nullptr;
    uint8_t Weight = 5;  // the cost of stepping into it
};

// The waypoints of a module, hung in the module and its AI module as their waypoint header.
struct WaypointList {
    int32_t Count = 0;
    Waypoint* Waypoints = nullptr;
};

// The AI view of a module and its slaves is world::AIModule; its waypoint header is a WaypointList.
using world::AIModule;

// Where an NPC enters an AI module from a neighbour.
struct AIModuleEntryPoint {
    shell::Vector3 Position;  // relative to the AI module's position
    int32_t FromAIModule = 0;
    int32_t Flags = 0;
};

struct AIModuleEntryPoints {
    int32_t Count = 0;
    AIModuleEntryPoint* Points = nullptr;
};

// ---- The conversion's steps, in the order CopyRifToEngine runs them ----

// The module tables sized for the level's objects without flag 0x400; false when memory ran out.
bool BeginModuleTables(RifHandle* handle);
// An object without flag 0x400 that was given its shape becomes the next module; false when memory ran out.
bool MakeModuleFromObject(RifHandle* handle, chunks::ObjectChunk& object, const ShapeCopyResult& shape,
                          int32_t textureAnimationShape);
// The end record after the last module.
void EndModuleTables();
// The AI modules of the masters and unslaved modules; false when memory ran out.
bool BuildAIModules(RifHandle* handle);
// Each module's extents, visibility, flags, acoustics, adjacency and waypoints; false when memory ran out.
bool ConvertModuleData(RifHandle* handle);
// The entry points into each AI module, and the universe module; false when memory ran out.
bool CompleteAIModules(RifHandle* handle);
// The tables that live only while the level converts.
void FreeTemporaryModuleTables();

// ---- What the tables hold ----

// Modules made (the universe module and end records not counted).
int32_t ModuleCount();
// Module i (0-based), or null.
world::Module* GetModule(int32_t index);
world::Module* UniverseModule();
// The null-terminated module pointer list: the universe module, then every module.
world::Module** ModulePointerList();
// The AI modules, entry 0 the empty one; the count includes it.
int32_t AIModuleCount();
AIModule* GetAIModule(int32_t number);
const AIModuleEntryPoints* GetAIModuleEntryPoints(int32_t number);
// The AI module of the module an object chunk of the level file became, or null. While the level
// converts.
AIModule* AIModuleOfObjectIndex(int32_t objectIndex);

// The module table becomes the world's list for the environment.
void RegisterModuleTable(int32_t environment);

// The environment's default acoustics every module starts with.
void SetModuleAcousticDefaults(int32_t preset, float reverb);

// Teardown: the table pointers are forgotten (their memory was the level pool's); the entry-point
// table is freed.
void ForgetModuleTables();

}  // namespace kov::level
