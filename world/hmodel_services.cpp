/*
 * Holds the view, drawing, particle and debris state that the model code reads back, in two
 * function-local statics: one for rendering and one for effects, each put back to its defaults by
 * its own reset. Calls for drawing, particles and sparks leave their name in the service call log
 * and at most raise a counter. Debris goes further: it breaks a section off into a new controller,
 * hangs that on a display block and keeps both until the effect reset destroys them. Other
 * functions give fixed answers or work out a point or orientation for their caller.
 */
#include "world/hmodel_services.h"

#include <memory>
#include <vector>

#include "level/engine_shape.h"
#include "shell/core/call_log.h"
#include "world/dynamics_block.h"
#include "world/hmodel.h"
#include "world/hmodel_diagnostics.h"
#include "world/hmodel_sections.h"
#include "world/strategy_block.h"

// ---- level ----------------------------------------------------------------------------------------------
namespace kov::level {

int32_t FindShapeNumberByName(const char* /*name*/) {
    shell::LogServiceCall("FindShapeNumberByName");
    return -1;
}

}  // namespace kov::level

// ---- render ---------------------------------------------------------------------------------------------
namespace kov::render {
namespace {

// The view and the drawn blocks are borrowed pointers that are never freed here, so whoever sets
// them must keep them alive until they are replaced or reset.
struct HModelRenderState {
    VDB* view = nullptr;
    int32_t detailScale = shell::kFixedOne;
    float zoom = 1.0f;
    std::vector<world::DisplayBlock*> drawn;
    int32_t sectionsDrawn = 0;
};

HModelRenderState& RenderState() {
    static HModelRenderState state;
    return state;
}

}  // namespace

// The whole record is cleared before the table is set, so a running animation stops too. A null
// shape leaves the table null.
void InitialiseShapeAnimController(ShapeAnimController* controller, const level::EngineShape* shape) {
    if (controller == nullptr) return;
    *controller = {};
    controller->Table = shape ? shape->Animation : nullptr;
}

void SetDefaultShapeAnimInstruction(ShapeAnimInstruction* instruction) {
    if (instruction != nullptr) *instruction = {};
}

// The instruction is copied, so the caller's record may be temporary. The call is logged even when
// a null argument makes it do nothing.
void StartShapeAnimController(ShapeAnimController* controller, const ShapeAnimInstruction* instruction) {
    shell::LogServiceCall("StartShapeAnimController");
    if (controller == nullptr || instruction == nullptr) return;
    controller->Current = *instruction;
    controller->Running = true;
}

VDB* ActiveVDB() {
    return RenderState().view;
}

void SetActiveVDB(VDB* view) {
    RenderState().view = view;
}

// The camera position comes off first because the matrix turns about the origin. With the camera
// at (100, 0, 0) and an identity matrix, (150, 0, 0) becomes (50, 0, 0).
void TransformPointToView(shell::Vector3& point) {
    const VDB* view = RenderState().view;
    if (view == nullptr) return;
    shell::SubtractVector(view->CameraPosition, point);
    shell::RotateVector(point, view->ViewMatrix);
}

int32_t DetailDistanceScale() {
    return RenderState().detailScale;
}
void SetDetailDistanceScale(int32_t scale) {
    RenderState().detailScale = scale;
}
float ViewZoomFactor() {
    return RenderState().zoom;
}
void SetViewZoomFactor(float zoom) {
    RenderState().zoom = zoom;
}

int32_t NumDrawnDisplayBlocks() {
    return static_cast<int32_t>(RenderState().drawn.size());
}
world::DisplayBlock* DrawnDisplayBlock(int32_t index) {
    const auto& drawn = RenderState().drawn;
    if (index < 0 || index >= static_cast<int32_t>(drawn.size())) return nullptr;
    return drawn[static_cast<size_t>(index)];
}
// Replaces the previous list rather than adding to it; null blocks or a count of 0 or less leave
// it empty.
void SetDrawnDisplayBlocks(world::DisplayBlock* const* blocks, int32_t count) {
    auto& drawn = RenderState().drawn;
    drawn.clear();
    for (int32_t i = 0; blocks != nullptr && i < count; ++i) drawn.push_back(blocks[i]);
}

void* GetTxAnimOfShapePolygon(int32_t /*shapeIndex*/, int32_t /*polygonIndex*/) {
    return nullptr;
}
void* SetupTxAnimControl(world::TxAnimBlock* /*control*/, int32_t /*shapeIndex*/) {
    shell::LogServiceCall("SetupTxAnimControl");
    return nullptr;
}

void DrawParticle(const ParticleDrawRecord& /*particle*/) {
    shell::LogServiceCall("DrawParticle");
}
void DisableZWrites() {}
void EnableZWrites() {}

void DrawHModelSection(world::SectionDisplayBlock* /*block*/) {
    shell::LogServiceCall("DrawHModelSection");
    ++RenderState().sectionsDrawn;
}

void UpdateShapeAnimation(world::SectionDisplayBlock* /*block*/) {
    shell::LogServiceCall("UpdateShapeAnimation");
}

int32_t CountHModelSectionsDrawn() {
    return RenderState().sectionsDrawn;
}

// This also drops the active view, so points pass through TransformPointToView unchanged until a
// view is set again.
void ResetHModelRenderServices() {
    RenderState() = HModelRenderState{};
}

}  // namespace kov::render

// ---- world ----------------------------------------------------------------------------------------------
namespace kov::world {

bool DisplayBlockHasEffect(const DisplayBlock& /*block*/) {
    return false;
}

int32_t DynamicsCollisionType(const DYNBLOCK& /*dynamics*/) {
    return 1;
}

}  // namespace kov::world

// ---- objects --------------------------------------------------------------------------------------------
namespace kov::objects {
namespace {

// Every particle counts as alive until the reset: the least form has no particle movement.
struct HModelEffectState {
    int32_t particles = 0;
    int32_t bloodParticles = 0;
    int32_t sparkShowers = 0;
    // Owns the controllers. Each is a separate heap object, so the raw pointer in a block's
    // ObHModel stays valid when this vector grows.
    std::vector<std::unique_ptr<world::HModelController>> debrisModels;
    std::vector<world::DisplayBlock*> debrisBlocks;
};

HModelEffectState& EffectState() {
    static HModelEffectState state;
    return state;
}

constexpr int32_t kDebrisDisplayBlockLimit = 745;
constexpr int32_t kDebrisStrategyBlockLimit = 995;

}  // namespace

// Blood counts towards both limits. With 500 blood particles made, kind 2 is refused while kind 4
// is still accepted as long as the total is below 5000. Refused calls are logged as well.
void MakeParticle(const shell::Vector3& /*position*/, const shell::Vector3& /*velocity*/, int32_t kind) {
    shell::LogServiceCall("MakeParticle");
    HModelEffectState& s = EffectState();
    const bool blood = kind >= 0 && kind <= 3;
    if (s.particles >= kMaxParticles || (blood && s.bloodParticles >= kMaxBloodParticles)) return;
    ++s.particles;
    if (blood) ++s.bloodParticles;
}

int32_t NumBloodParticles() {
    return EffectState().bloodParticles;
}

int32_t CountParticlesMade() {
    return EffectState().particles;
}

void MakeSparkShower(const shell::Matrix3& /*orientation*/, const shell::Vector3& /*position*/) {
    shell::LogServiceCall("MakeSparkShower");
    ++EffectState().sparkShowers;
}

int32_t CountSparkShowers() {
    return EffectState().sparkShowers;
}

world::DisplayBlock* MakeHierarchicalDebris(world::StrategyBlock* /*owner*/, world::HModelSection* section,
                                            const shell::Vector3& position, const shell::Matrix3& orientation,
                                            const void* /*damage*/, int32_t /*mode*/) {
    shell::LogServiceCall("MakeHierarchicalDebris");
    // These refusals come before the section is copied, because the copy takes over the section's
    // children and a later refusal would already have changed the source model.
    if (section == nullptr || world::IsBeyondWorldLimit(position)) return nullptr;
    if (world::NumActiveDisplayBlocks() >= kDebrisDisplayBlockLimit) return nullptr;
    if (world::NumActiveStrategyBlocks() >= kDebrisStrategyBlockLimit) return nullptr;
    auto controller = std::make_unique<world::HModelController>();
    world::CreateHModelFromSection(controller.get(), section);
    // Happens when the section is its model's root, which cannot be broken off.
    if (controller->RootSection == nullptr) return nullptr;
    world::DisplayBlock* block = world::AllocateDisplayBlock();
    if (block == nullptr) {
        // The model is torn down while its controller still exists, since returning frees the
        // controller.
        world::DestroyHModel(controller.get());
        return nullptr;
    }
    world::SetHModelSequence(controller.get(), 0, 0, 0);
    block->ObWorld = position;
    block->ObMatrix = orientation;
    block->ObHModel = controller.get();
    HModelEffectState& s = EffectState();
    s.debrisModels.push_back(std::move(controller));
    s.debrisBlocks.push_back(block);
    return block;
}

int32_t NumHierarchicalDebris() {
    return static_cast<int32_t>(EffectState().debrisBlocks.size());
}

// Blocks are appended in order of creation and leave the list only at the reset, so an index keeps
// naming the same block until then.
world::DisplayBlock* HierarchicalDebris(int32_t index) {
    const auto& blocks = EffectState().debrisBlocks;
    if (index < 0 || index >= static_cast<int32_t>(blocks.size())) return nullptr;
    return blocks[static_cast<size_t>(index)];
}

// Blocks go first because they point at the controllers. The models are destroyed next, while
// their controllers are still alive, and the final assignment frees the controllers and zeroes the
// counts.
void ResetHModelEffectServices() {
    HModelEffectState& s = EffectState();
    for (world::DisplayBlock* block : s.debrisBlocks) world::DestroyDisplayBlock(block);
    for (auto& controller : s.debrisModels) world::DestroyHModel(controller.get());
    s = HModelEffectState{};
}

}  // namespace kov::objects

// ---- player ---------------------------------------------------------------------------------------------
namespace kov::player {

int32_t GetBloodTypeOfObject(const world::StrategyBlock* /*block*/) {
    return 1;
}

// Falls back in steps: zero without a block, the block's position without a model or chest. The
// look-up also finds removed and severed sections, so a chest marked that way still supplies the
// point.
void GetTargetingPointOfDisplayBlock(const world::DisplayBlock* block, shell::Vector3& point) {
    point = {};
    if (block == nullptr) return;
    point = block->ObWorld;
    const auto* controller = static_cast<const world::HModelController*>(block->ObHModel);
    if (controller == nullptr) return;
    if (const world::HModelSection* chest = world::GetSectionByName(controller->RootSection, "chest"))
        point = chest->WorldPosition;
}

void MakeOrientationFromDirection(const shell::Vector3& direction, shell::Matrix3& orientation) {
    shell::MakeMatrixFromDirection(direction, orientation);
}

}  // namespace kov::player
