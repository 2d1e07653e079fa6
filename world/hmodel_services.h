// The services of other subsystems that the model code, its frame passes and line of sight call,
// in least forms until their owners build them: each keeps the little state its callers read, and the
// ones that would act on the world write their names to the service call log. They carry their final
// names and live in their owners' namespaces, so moving them to the owners changes no caller.
//
// Owners: level (shape animation tables, level-of-detail tables, shape look-up by name), display blocks
// (texture-animation records, the section's temporary block, the effect link), dynamics (the collision
// type), render (view, drawing, shape and texture animation, the drawn list), objects (particles, sparks,
// hierarchical debris) and player (blood kind, aim point, orientation from a direction).
#pragma once

#include <cstdint>

#include "shell/core/maths.h"
#include "world/display_block.h"

namespace kov::world {
struct DYNBLOCK;
struct TxAnimBlock;
struct HModelController;
struct HModelSection;
struct StrategyBlock;
}  // namespace kov::world

// ---- level ----------------------------------------------------------------------------------------------
namespace kov::level {

struct EngineShape;

// One vertex-animation sequence of a shape; only what the model code reads.
struct ShapeAnimSequence {
    int32_t Radius = 0;
    int32_t MaxX = 0, MaxY = 0, MaxZ = 0;
    int32_t MinX = 0, MinY = 0, MinZ = 0;
    int32_t FrameCount = 0;
    void* Frames = nullptr;
    void* VertexNormals = nullptr;
};

// A shape's vertex-animation table, indexed by sequence number.
struct ShapeAnimationRecord {
    int32_t SequenceCount = 0;
    ShapeAnimSequence* Sequences = nullptr;
    int32_t ReferenceCount = 1;
};

// One entry of a shape's level-of-detail table; the last entry's distance is at most 1.
struct ShapeLODEntry {
    EngineShape* Shape = nullptr;
    int32_t Distance = 0;  // world units
    int32_t Flag = 0;
};

// The shape number of a loaded shape, -1 when absent. Least form: no names are known.
int32_t FindShapeNumberByName(const char* name);

}  // namespace kov::level

// ---- render ---------------------------------------------------------------------------------------------
namespace kov::render {

struct ShapeAnimInstruction {
    int32_t Sequence = 0;
    int32_t FrameTime = 8192;
    uint32_t Flags = 1;  // bit 0 looping, bit 1 backwards, bit 2 stop at the end
};

struct ShapeAnimController {
    const level::ShapeAnimationRecord* Table = nullptr;
    ShapeAnimInstruction Current;
    bool Running = false;
};

void InitialiseShapeAnimController(ShapeAnimController* controller, const level::EngineShape* shape);
void SetDefaultShapeAnimInstruction(ShapeAnimInstruction* instruction);
void StartShapeAnimController(ShapeAnimController* controller, const ShapeAnimInstruction* instruction);

// The active view: its camera's world position and its view matrix.
struct VDB {
    shell::Vector3 CameraPosition;
    shell::Matrix3 ViewMatrix;
};
// Null while no view exists.
VDB* ActiveVDB();
// The view code (and tests) name the active view.
void SetActiveVDB(VDB* view);
// A world point into the active view's space, in place; unchanged without a view.
void TransformPointToView(shell::Vector3& point);

// The level-of-detail distance scale (16.16, 1.0 by default) and the view zoom factor (1.0 normally).
int32_t DetailDistanceScale();
void SetDetailDistanceScale(int32_t scale);
float ViewZoomFactor();
void SetViewZoomFactor(float zoom);

// The display blocks drawn this frame, read by line of sight; filled by the renderer (and tests).
int32_t NumDrawnDisplayBlocks();
world::DisplayBlock* DrawnDisplayBlock(int32_t index);
void SetDrawnDisplayBlocks(world::DisplayBlock* const* blocks, int32_t count);

// The polygon's texture-animation list (null in the least form) and the set-up of a control record.
void* GetTxAnimOfShapePolygon(int32_t shapeIndex, int32_t polygonIndex);
void* SetupTxAnimControl(world::TxAnimBlock* control, int32_t shapeIndex);

// A particle as the renderer draws it.
struct ParticleDrawRecord {
    int32_t ParticleKind = 0;
    shell::Vector3 Position;
    shell::Vector3 Offset;  // kind 25: the other end of the line
    uint32_t Colour = 0;
    int32_t Size = 0;
};
void DrawParticle(const ParticleDrawRecord& particle);
void DisableZWrites();
void EnableZWrites();

// Sections drawn since the last reset; for tests.
int32_t CountHModelSectionsDrawn();
void ResetHModelRenderServices();

}  // namespace kov::render

// ---- world: display blocks and dynamics -----------------------------------------------------------------
namespace kov::world {

// Texture animation of one polygon of a shape.
struct TxAnimBlock {
    int32_t Word0 = 0;
    int32_t PolygonIndex = 0;
    int32_t SequenceIndex = 0;
    int32_t Word3 = 0;
    void* TxAnimData = nullptr;
    int32_t Control[7] = {};  // flags, three words, current position, length, speed
    int32_t Words[4] = {};
    void* CurrentSequence = nullptr;
    TxAnimBlock* Next = nullptr;
    int32_t LastWord = 0;
};

// A section's temporary display block while it is drawn: the display-block record with the fields it
// does not hold yet (shape header, radius, texture and shape animation, view position, last flag word).
struct SectionDisplayBlock {
    DisplayBlock Block;
    const level::EngineShape* ObShapeHeader = nullptr;
    int32_t ObRadius = 0;
    TxAnimBlock* ObTxAnimList = nullptr;
    render::ShapeAnimController* ObShapeAnim = nullptr;
    shell::Vector3 ObViewPosition;
    uint32_t ObFlagsD = 0;
};

// The block's special effect (ObEffect); the least display block has none.
bool DisplayBlockHasEffect(const DisplayBlock& block);
// The dynamics block's collision type (DynamicsType), 0 for none; the least dynamics block collides.
int32_t DynamicsCollisionType(const DYNBLOCK& dynamics);

}  // namespace kov::world

namespace kov::render {
void DrawHModelSection(world::SectionDisplayBlock* block);
void UpdateShapeAnimation(world::SectionDisplayBlock* block);
}  // namespace kov::render

// ---- objects --------------------------------------------------------------------------------------------
namespace kov::objects {

inline constexpr int32_t kMaxParticles = 5000;
inline constexpr int32_t kMaxBloodParticles = 500;

// A particle of a kind; refused beyond 5000, and for kinds 0 to 3 beyond 500 of them.
void MakeParticle(const shell::Vector3& position, const shell::Vector3& velocity, int32_t kind);
// Particles of kinds 0 to 3 alive.
int32_t NumBloodParticles();
// Particles made (not refused) since the last reset; for tests.
int32_t CountParticlesMade();
void MakeSparkShower(const shell::Matrix3& orientation, const shell::Vector3& position);
int32_t CountSparkShowers();

// A debris object whose model is the section broken off (CreateHModelFromSection); its display block,
// or null when refused (745 display blocks, 995 strategy blocks, a position beyond 1,000,000).
world::DisplayBlock* MakeHierarchicalDebris(world::StrategyBlock* owner, world::HModelSection* section,
                                            const shell::Vector3& position, const shell::Matrix3& orientation,
                                            const void* damage, int32_t mode);
int32_t NumHierarchicalDebris();
world::DisplayBlock* HierarchicalDebris(int32_t index);

// Frees the debris models and forgets the counts, for tests.
void ResetHModelEffectServices();

}  // namespace kov::objects

// ---- player ---------------------------------------------------------------------------------------------
namespace kov::player {

// The particle kind of blood for the object (1 in the least form).
int32_t GetBloodTypeOfObject(const world::StrategyBlock* block);
// The block's aim point: its model's "chest" section, else its position.
void GetTargetingPointOfDisplayBlock(const world::DisplayBlock* block, shell::Vector3& point);
// An orientation whose forward axis (last row) is the unit direction.
void MakeOrientationFromDirection(const shell::Vector3& direction, shell::Matrix3& orientation);

}  // namespace kov::player
