#include "render/render_world_services.h"

#include <vector>

#include "shell/core/call_log.h"
#include "world/display_block.h"

namespace kov::render {
namespace {

struct ViewState {
    VDB pool[kMaxActiveVDBs];
    bool active[kMaxActiveVDBs] = {};
    VDB* view = nullptr;
    std::vector<world::DisplayBlock*> drawn;
};

ViewState& State() {
    static ViewState state;
    return state;
}

int32_t SlotOf(const VDB* vdb) {
    ViewState& s = State();
    for (int32_t i = 0; i < kMaxActiveVDBs; ++i)
        if (&s.pool[i] == vdb) return i;
    return -1;
}

}  // namespace

void InitialiseVDBs() {
    shell::LogServiceCall("InitialiseVDBs");
    ViewState& s = State();
    // An active view taken from the pool goes with it; one the view code keeps elsewhere stays.
    if (SlotOf(s.view) >= 0) s.view = nullptr;
    for (int32_t i = 0; i < kMaxActiveVDBs; ++i) {
        s.pool[i] = VDB{};
        s.active[i] = false;
    }
}

VDB* AddActiveVDB() {
    shell::LogServiceCall("AddActiveVDB");
    ViewState& s = State();
    for (int32_t i = 0; i < kMaxActiveVDBs; ++i) {
        if (s.active[i]) continue;
        s.active[i] = true;
        s.pool[i] = VDB{};
        return &s.pool[i];
    }
    return nullptr;
}

void ConfigureVDB(VDB* vdb, std::span<const int32_t, kVDBSettingWords> settings) {
    shell::LogServiceCall("ConfigureVDB");
    if (vdb == nullptr) return;
    for (int i = 0; i < kVDBSettingWords; ++i) vdb->Settings[i] = settings[i];
}

void NotePlatformVDB(VDB* vdb) {
    shell::LogServiceCall("NotePlatformVDB");
    if (vdb != nullptr) vdb->PlatformNoted = true;
}

int32_t RemoveActiveVDB(VDB* vdb) {
    const int32_t slot = SlotOf(vdb);
    if (slot < 0 || !State().active[slot]) return -1;
    shell::LogServiceCall("RemoveActiveVDB");
    State().active[slot] = false;
    return 0;
}

int32_t NumActiveVDBs() {
    int32_t n = 0;
    for (bool a : State().active) n += a ? 1 : 0;
    return n;
}

VDB* ActiveVDB() {
    return State().view;
}

void SetActiveVDB(VDB* view) {
    State().view = view;
}

void TransformPointToView(shell::Vector3& point) {
    const VDB* view = State().view;
    if (view == nullptr) return;
    shell::SubtractVector(view->CameraPosition, point);
    shell::RotateVector(point, view->ViewMatrix);
}

int32_t NumDrawnDisplayBlocks() {
    return static_cast<int32_t>(State().drawn.size());
}

world::DisplayBlock* DrawnDisplayBlock(int32_t index) {
    const auto& drawn = State().drawn;
    if (index < 0 || index >= static_cast<int32_t>(drawn.size())) return nullptr;
    return drawn[static_cast<size_t>(index)];
}

void SetDrawnDisplayBlocks(std::span<world::DisplayBlock* const> blocks) {
    State().drawn.assign(blocks.begin(), blocks.end());
}

int32_t* GetTxAnimOfShapePolygon(int32_t, int32_t) {
    shell::LogServiceCall("GetTxAnimOfShapePolygon");
    return nullptr;
}

int32_t* SetupTxAnimControl(world::TxAnimBlock*, int32_t) {
    shell::LogServiceCall("SetupTxAnimControl");
    return nullptr;
}

void ResetRenderWorldServices() {
    State() = ViewState{};
}

}  // namespace kov::render
