// Display blocks: everything that is drawn. A module while it is visible, a level object made from the
// level's map blocks, a strategy block while it is near, and, for a moment, each section of a
// hierarchical model. This file owns the record and its fixed pools (750 display blocks with a dense
// list of the active ones, 100 texture-animation records, 100 lights), the map blocks display blocks are
// made from at level start, and the morph controllers that blend a shape between two frames.
// The polygon walk over a block's shape is in world/polygon_walk.h.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::render {
struct ShapeAnimController;
struct VDB;
}  // namespace kov::render

namespace kov::world {

struct EngineShape;

struct StrategyBlock;
struct Module;

inline constexpr int kMaxDisplayBlocks = 750;
inline constexpr int kMaxTxAnimBlocks = 100;
inline constexpr int kMaxLightBlocks = 100;
inline constexpr int kMaxLightsPerBlock = 50;

// Bits of DisplayBlock::ObFlagsA this code sets or reads.
inline constexpr uint32_t kObFlagNoDraw = 0x4;  // the model draw pass skips the block
inline constexpr uint32_t kObFlagShapeAttached = 0x80;
inline constexpr uint32_t kObFlagStatic = 0x20000;  // static level objects and module blocks
inline constexpr uint32_t kObFlagModelSection = 0x20020;
// Bit of ObFlagsB: the shape's flag word has kShapeFlagForFlagsB.
inline constexpr uint32_t kObFlagBShapeFlag = 0x8;
inline constexpr uint32_t kShapeFlagForFlagsB = 0x10;
// Bit of ObFlagsC: the block's strategy block keeps its containing module visible.
inline constexpr uint32_t kObFlagCKeepsModuleVisible = 0x1;
// Bit of ObFlagsC: shots leave no mark on the block (glass, screens, water).
inline constexpr uint32_t kObFlagCRefusesDecals = 0x200;

// Map-block types.
inline constexpr int32_t kMapBlockPlayer = 1;
inline constexpr int32_t kMapBlockEnd = 4;

// Words of a map block's view set-up record (a monitor, a camera view).
inline constexpr int kViewSetupWords = 17;

// One pair of shapes a morph blends between.
struct MorphFrame {
    int32_t StartShape = -1;
    int32_t EndShape = -1;
};

// A morph sequence: its length is the number of frame pairs x 65536.
struct MorphFrameTable {
    int32_t Word0 = 0;
    int32_t SequenceLength = 0;  // 16.16
    MorphFrame* Frames = nullptr;
};

// Bits of MorphController::Flags.
inline constexpr uint32_t kMorphPlaying = 0x1;
inline constexpr uint32_t kMorphBackwards = 0x2;
inline constexpr uint32_t kMorphStopAtEnds = 0x4;
inline constexpr uint32_t kMorphAtStart = 0x8;
inline constexpr uint32_t kMorphAtEnd = 0x10;
inline constexpr uint32_t kMorphStopped = 0x20;
inline constexpr uint32_t kMorphWrapped = 0x40;
// The flag words the doors write to start a run.
inline constexpr uint32_t kMorphPlayForwardOnce = 0x5;
inline constexpr uint32_t kMorphPlayBackwardOnce = 0x7;

// A shape blending between the two frames of a pair; owned by a strategy block's behaviour.
struct MorphController {
    int32_t Position = 0;  // 16.16: high half the frame pair, low half the blend toward its second shape
    uint32_t Flags = 0;
    int32_t Speed = 0;  // 16.16; 1.0 is one frame pair per second of game time
    MorphFrameTable* Header = nullptr;
};

// The frame pair a morph stands on and the blend between its two shapes.
struct MorphBlend {
    int32_t Fraction = 0;    // toward the second shape, 0..0xffff
    int32_t Complement = 0;  // 65536 - Fraction
    int32_t ShapeA = -1;
    int32_t ShapeB = -1;
    world::EngineShape* HeaderA = nullptr;
    world::EngineShape* HeaderB = nullptr;
};

// Bits of TxAnimBlock::Flags, as the renderer reads them.
inline constexpr uint32_t kTxAnimRunning = 0x1;
inline constexpr uint32_t kTxAnimBackwards = 0x2;
inline constexpr uint32_t kTxAnimStopAtEnd = 0x4;

// The texture animation of one polygon of a shape; the renderer advances it every frame.
struct TxAnimBlock {
    int32_t Word0 = 0;
    int32_t PolygonIndex = 0;
    int32_t SequenceIndex = 0;
    int32_t Word3 = 0;
    int32_t* TxAnimData = nullptr;  // the polygon's animation data; its first word gets the sequence
    // The seven control words copied from the sequence.
    uint32_t Flags = 0;
    int32_t ControlWords[3] = {};
    int32_t CurrentPosition = 0;
    int32_t Length = 0;
    int32_t Speed = 0;
    int32_t Words[4] = {};
    int32_t* CurrentSequence = nullptr;  // its first word gets the current position
    TxAnimBlock* Next = nullptr;
    int32_t LastWord = 0;
};

// A light attached to a display block. The lighting code owns every field but the first byte's high
// bit, which marks a light of a module's static light table (such a light never returns to the pool).
inline constexpr uint8_t kLightIsModuleStatic = 0x80;
struct LightBlock {
    uint8_t LightFlags0 = 0;
    uint8_t LightFlagBytes[3] = {};
    int32_t LightType = 0;  // the kind of a light made with its kind's presets
    shell::Vector3 LightWorld;
    shell::Vector3 LightFrame = {};  // in the frame of the block being drawn
    int32_t LightBright = 0;
    int32_t LightRange = 0;
    int32_t LightBrightPerRadius = 0;
    int32_t LightColour[3] = {};
    int32_t LightWords[8] = {};
};

// The description a display block is made from. A level's object map blocks lie in an array that a
// block of type 4 ends; a module's map block also carries the module's morph sequence.
struct MapBlock {
    int32_t Type = 0;         // 1 the player's object, 4 ends an array, other values a static object
    int32_t ShapeIndex = -1;  // -1 none
    shell::Vector3 Position;
    shell::EulerAngles Angles;
    uint32_t FlagsA = 0;
    uint32_t FlagsB = 0;
    uint32_t FlagsC = 0;
    const int32_t* ViewSetup = nullptr;  // kViewSetupWords words, or null
    int32_t Word9 = 0;
    int32_t KindWord = 0;
    int32_t FurtherWords[10] = {};
    MorphFrameTable* MorphHeader = nullptr;  // module map blocks only
};

// The level's environment as the map-block pass sees it: its object map blocks, ended by type 4.
struct EnvironmentMapBlocks {
    const MapBlock* MapBlocks = nullptr;
    // The array's length, so an array that lacks its end block is not read past.
    int32_t Count = 0;
};

// A shape's extents about its origin.
struct DisplayExtents {
    int32_t MaxX = 0, MinX = 0, MaxY = 0, MinY = 0, MaxZ = 0, MinZ = 0;
};

struct DisplayBlock {
    int32_t ObShapeIndex = 0;
    void* ObEffect = nullptr;  // a special-effect block, returned to its pool with the display block
    world::EngineShape* ObShapeHeader = nullptr;
    const char* ObLabel = nullptr;  // the module's name for a module's block
    shell::Vector3 ObWorld;
    shell::EulerAngles ObAngles;
    shell::Matrix3 ObMatrix;
    uint32_t ObFlagsA = 0;
    uint32_t ObFlagsB = 0;
    uint32_t ObFlagsC = 0;
    int32_t ObLightCount = 0;
    LightBlock* ObLightList[kMaxLightsPerBlock] = {};
    Module* ObOwnerModule = nullptr;
    int32_t ObRendererWord = 0;
    shell::Vector3 ObViewPosition;
    render::VDB* ObViewBlock = nullptr;
    int32_t ObKindWord = 0;
    int32_t ObRadius = 0;
    DisplayExtents ObExtents;
    TxAnimBlock* ObTxAnimList = nullptr;
    int32_t ObModuleWord = 0;
    MorphController* ObMorphCtrl = nullptr;
    StrategyBlock* SBptr = nullptr;
    render::ShapeAnimController* ObShapeAnim = nullptr;
    void* ObHModel = nullptr;
    uint32_t ObFlagsD = 0;
    uint8_t ObFlagByte = 0;   // bit 0 heat source, bit 1 fading, bit 2 burning
    int32_t ObFadeValue = 0;  // 16.16, while fading
};

// ---- The display-block pool ----

// All 750 blocks on the free stack, the active list empty (start-up, level restart and teardown).
void InitialiseDisplayBlockPool();
// The top of the free stack, zeroed, appended to the active list; null when none is left.
DisplayBlock* AllocateDisplayBlock();
// 0, or -1 for null or a block not in the active list (which changes nothing). Releases the block's
// view, lights, texture animations (when no strategy block owns them) and special effect.
int32_t DestroyDisplayBlock(DisplayBlock* block);
// The free-stack halves of the two above: null when the stack is empty; a block already free, or one
// outside the pool, is not pushed.
DisplayBlock* PopDisplayBlock();
void PushDisplayBlock(DisplayBlock* block);
int32_t NumActiveDisplayBlocks();
int32_t NumFreeDisplayBlocks();
DisplayBlock* ActiveDisplayBlock(int32_t index);

// The player's display block and the last display block made: two globals other code reads.
DisplayBlock* PlayerDisplayBlock();
void SetPlayerDisplayBlock(DisplayBlock* block);
DisplayBlock* LastDisplayBlockMade();
void SetLastDisplayBlockMade(DisplayBlock* block);

// ---- Texture-animation and light pools ----

void InitialiseTxAnimBlocks();
// A zeroed record from the pool, or null when it is empty.
TxAnimBlock* AllocateTxAnimBlock();
// Back on the free stack; records from the heap, or already free, are left alone.
void FreeTxAnimBlock(TxAnimBlock* record);
int32_t NumFreeTxAnimBlocks();
// A record from the heap for an animated polygon of a shape (model sections and animated-texture
// objects own theirs): the polygon index, sequence 0, the polygon's animation data and the sequence set
// up from it. Null when memory runs out.
TxAnimBlock* MakeShapeTxAnimBlock(int32_t shapeNumber, int32_t polygon);
// Frees a list of records made by MakeShapeTxAnimBlock.
void FreeShapeTxAnimList(TxAnimBlock* list);

void InitialiseLightBlocks();
// A zeroed light from the pool, or null when it is empty.
LightBlock* AllocateLightBlock();
// Back on the free stack unless it is a module's static light; a light already free is left alone.
void FreeLightBlock(LightBlock* light);
int32_t NumFreeLightBlocks();
// Stores the light (a new one from the pool for null) in the block's next slot; null when all 50 slots
// are taken or the pool is empty.
LightBlock* AttachLightBlock(DisplayBlock* block, LightBlock* light);
// Returns the light to the pool, then takes it out of the block's list when it is there (the last
// entry moves into its slot). The block's new light count.
int32_t DetachLightBlock(LightBlock* light, DisplayBlock* block);

// ---- Map blocks ----

// The shape number, position, angles and three flag words of the map block into the display block.
void CopyMapBlockToDisplayBlock(DisplayBlock* block, const MapBlock& map);
// The shape's header, flags, radius and extents copied into the block; a shape number with no shape
// leaves the block without a header.
void AttachShapeToDisplayBlock(DisplayBlock* block);
// The view a map block's set-up data asks for, bound to the block both ways.
void AttachViewToDisplayBlock(DisplayBlock* block, const MapBlock& map);
// The level's static objects and the player's object from the environment's map blocks; the last
// display block made, or null.
DisplayBlock* CreateObjectsFromMapBlocks(const EnvironmentMapBlocks& environment);

// ---- Morph control ----

// Advances a playing morph by the frame time; a looping morph wraps within its sequence however far
// it moves, one playing once stops at its end.
void UpdateMorphController(MorphController* morph);
// The blend of the block's morph controller; an empty blend when it has none.
void GetMorphBlend(MorphBlend* blend, const DisplayBlock* block);
// Start a run once backwards or forwards at a 16.16 speed.
void PlayMorphBackward(MorphController* morph, int32_t speed);
void PlayMorphForward(MorphController* morph, int32_t speed);

// Every pool as at program start and the two globals cleared, for tests.
void ResetDisplayBlockPools();

}  // namespace kov::world
