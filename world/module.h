// Modules: the box-shaped volumes (rooms, corridors) a level is cut into, each with a shape, a map
// block and a visibility list naming the modules seen from inside it. Every frame the modules worth
// drawing and simulating are chosen (UpdateVisibleModules): a visible module gets a display block, one
// that stops being visible loses it, and strategy blocks switch near or far by their module's
// visibility (world/near_far.h). The level loader builds the records and hands each environment's
// module list over with SetEnvironmentModuleList.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::world {

// The environments a game has: the levels and the places their lifts lead to (GameState Environment).
inline constexpr int kEnvironmentCount = 34;

struct AIModule;
struct DisplayBlock;
struct LightBlock;
struct MapBlock;
struct StrategyBlock;

// Bits of Module::Flags.
inline constexpr uint32_t kModuleNotContainer = 0x1;
inline constexpr uint32_t kModuleListResolved = 0x2;
// See-through: conditional entries of visibility lists continue past the module. A door module is
// see-through while it is open; a new door starts closed.
inline constexpr uint32_t kModuleSeeThrough = 0x4;
inline constexpr uint32_t kModuleDoorOpen = kModuleSeeThrough;
inline constexpr uint32_t kModuleNoDisplayBlock = 0x8;
// A door module whose actors are looked for in its box widened on every side.
inline constexpr uint32_t kModuleDoorZoneIsBox = 0x8000000;

inline constexpr int32_t kModuleTypeModule = 0;
inline constexpr int32_t kModuleTypeEnd = 1;

// A module's identity in the level's references: four bytes compared as they are; "null" is none.
struct ModuleReference {
    uint8_t bytes[4] = {'n', 'u', 'l', 'l'};
    friend bool operator==(const ModuleReference&, const ModuleReference&) = default;
    bool IsNull() const { return bytes[0] == 'n' && bytes[1] == 'u' && bytes[2] == 'l' && bytes[3] == 'l'; }
    static ModuleReference FromNumber(uint32_t number) {
        return {{static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                 static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)}};
    }
};
// The loader numbers modules 0x10000 + their index.
inline constexpr uint32_t kModuleReferenceBase = 0x10000;

// Kinds of visibility-list entries.
inline constexpr int32_t kVisibilityPlain = 0;
inline constexpr int32_t kVisibilityConditional = 1;
// Bit of VisibilityEntry::EntryFlags.
inline constexpr int32_t kVisibilityLinkResolved = 0x1;

// One entry of a visibility list; the list's last entry has EndFlag 1.
struct VisibilityEntry {
    int32_t EndFlag = 0;
    ModuleReference Number;  // its position in the level's visibility array, matched by links
    int32_t Kind = kVisibilityPlain;
    // A conditional entry's jump: the number of the entry to go to ("null" for none), resolved once
    // into a pointer to that entry of the same list.
    ModuleReference LinkNumber;
    VisibilityEntry* Link = nullptr;
    struct Module* ModulePtr = nullptr;
    int32_t Words[4] = {};
    int32_t EntryFlags = 0;
};

struct Module {
    int32_t Type = kModuleTypeModule;
    ModuleReference Reference;
    int32_t Index = 0;  // position in the environment's module list and slot in the visibility array
    uint32_t Flags = 0;
    shell::Vector3 Position;
    // Extents relative to the position.
    int32_t MaxX = 0, MinX = 0, MaxY = 0, MinY = 0, MaxZ = 0, MinZ = 0;
    MapBlock* MapBlockPtr = nullptr;
    DisplayBlock* DisplayPtr = nullptr;  // while visible
    Module* FirstModule = nullptr;       // the universe module's link to the first module
    VisibilityEntry* VisibilityList = nullptr;
    // The list's entries, end entry included; 0 lets NumberModules count them up to the end entry.
    int32_t VisibilityCount = 0;
    // The door or object that belongs to the module: read through GetModuleBoundBlock, which checks that
    // the block is still alive and still the module's.
    StrategyBlock* BoundBlock = nullptr;
    int32_t StaticLightCount = 0;
    LightBlock* StaticLights = nullptr;  // StaticLightCount consecutive records
    int32_t ModuleWord = 0;              // copied to the display block's ObModuleWord
    const char* Name = nullptr;
    void* WaypointHeader = nullptr;
    AIModule* AIModulePtr = nullptr;
    float Reverb = -1.0f;
    int32_t AcousticPreset = 0;
};

// The AI view of a module: the graph the NPCs navigate.
struct AIModule {
    int32_t Number = 0;  // 1-based position in the AI-module table
    shell::Vector3 Position;
    AIModule** Adjacency = nullptr;  // null-terminated
    Module** ModuleList = nullptr;   // null-terminated: its own module first, then its slaves
    void* WaypointHeader = nullptr;
};

// The visibility bytes of the ModuleVisibility array, one per module index.
inline constexpr uint8_t kNotVisible = 0;
inline constexpr uint8_t kVisible = 1;
inline constexpr uint8_t kCameraVisible = 2;

// A visibility list is walked at most this many steps when its length is not known.
inline constexpr int32_t kMaxVisibilityEntries = 65536;

// ---- The level's modules ----

// The null-terminated module list of an environment (0..kEnvironmentCount-1), or null.
void SetEnvironmentModuleList(int32_t environment, Module** list);
// The list of the current environment (GameState Environment), or null.
Module** CurrentModuleList();
// The number of modules in the current environment's list.
int32_t NumCurrentModules();
// The AI-module table the level loader builds: count entries, entry 0 empty.
void SetAIModuleTable(AIModule* table, int32_t count);
int32_t NumAIModules();
AIModule* AIModuleByIndex(int32_t index);

// At level start: NumberModules for every environment's list.
void PrepareAllModules();
// Module i gets index i; an unresolved visibility list is resolved once.
void NumberModules(Module** list);
// Resolves the conditional links of a list of count entries (0: up to its end entry).
void ResolveVisibilityList(VisibilityEntry* first, int32_t count);
// The entry of the list whose number is the link's, the end entry when none has it, null for "null".
VisibilityEntry* ResolveVisibilityLink(const ModuleReference& link, VisibilityEntry* first, int32_t count);
// The module with that reference, null for "null" or one no module has.
Module* FindModuleByName(const ModuleReference& reference, Module** list);
bool CompareModuleName(const ModuleReference& a, const ModuleReference& b);
// The entries of the module's visibility list, end entry included; 0 without a list.
int32_t VisibilityListLength(const Module* module);
// The module's bound block while it is still active and still bound to the module, else null.
StrategyBlock* GetModuleBoundBlock(const Module* module);
// Binds the block to the module both ways (a behaviour that belongs to a module).
void BindStrategyBlockToModule(StrategyBlock* block, Module* module);

// ---- Visibility ----

// 1, or 0 when there are no modules to cover or the allocation fails; frees the old array first.
int32_t AllocateModuleVisArrays();
void DeallocateModuleVisArrays();
// The visibility byte of a module, 0 for null or a module outside the array.
uint8_t ModuleVisibility(const Module* module);
int32_t ModuleVisibilityLength();
// Sets the visibility byte of every module the list's walk visits.
void MarkVisibilityList(const Module* owner, uint8_t value);
// The frame's choice of visible modules, their display blocks, then the near and far pass.
void UpdateVisibleModules();
// The module the camera was found in last frame, the next search's hint.
Module* CameraModule();

// A module's display block from its map block, bound to its strategy block; nothing when the module is
// null or has no map block. Behaviours also pass a temporary module holding a shape reference to make
// a display block for themselves. A shape number the shape list lacks leaves the block without a shape
// header; the visibility pass does not ask for such a module's block at all.
void CreateModuleDisplayBlock(Module* module);
// Destroys the module's display block, if any, and unbinds its strategy block.
void RemoveModuleDisplayBlock(Module* module);
// The display block a strategy block gives up when it is destroyed: a block of its own goes back to the
// pool; its module's block stays with the module, no longer bound to it.
void ReleaseStrategyBlockDisplay(StrategyBlock* block);

// Whether the block's containing module, or a module its list reaches, holds the camera.
bool IsModuleCameraVisible(const StrategyBlock* block);
// Whether b is a or is reached by a's visibility list; false when either is null.
bool IsModuleVisibleFromModule(const Module* a, const Module* b);
bool IsAIModuleVisibleFromAIModule(const AIModule* a, const AIModule* b);

// Every list, table and the visibility array forgotten, for tests.
void ResetModules();

}  // namespace kov::world
