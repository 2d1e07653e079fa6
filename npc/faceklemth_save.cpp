// The faceklemth's 400-byte save block and its loader. A faceklemth saved clinging clings again.
#include "npc/ai_support.h"
#include "npc/faceklemth.h"
#include "player/player_status.h"
#include "shell/core/bytes.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/hmodel_save.h"
#include "world/near_far.h"
#include "world/save_stream.h"

namespace kov::npc {

using world::StrategyBlock;

namespace {

constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::Faceklemth);

// Holds a decoded block apart from the live NPC, so a block that fails its checks changes nothing
// in the game. The fields stand in stream order.
struct FaceklemthSave {
    world::StrategyBlockSaveHeader header;
    int32_t spareValue = 0, state = 0, stateTimer = 0, clingTime = 0, weaveAmplitude = 0, weaveDistance = 0,
            weaveTimer = 0, restartRun = 0;
    int32_t word1 = 0, health = 0, armour = 0;
    uint32_t damageFlags = 0;
    int32_t word2 = 0;
    world::DYNBLOCK dynamics;
};

const char* ReadFaceklemthSave(std::span<const uint8_t> bytes, FaceklemthSave& s) {
    shell::ByteReader r(bytes);
    // The size the header claims and the real length must both be 400, so a header saying 400 on a
    // shorter block is refused before any field is read.
    if (!world::ReadStrategyBlockSaveHeader(r, s.header) || s.header.Size != kFaceklemthSaveSize ||
        bytes.size() != static_cast<size_t>(kFaceklemthSaveSize))
        return "a faceklemth block not of 400 bytes";
    // This order must match the write order in SaveFaceklemthBehaviour. Two swapped fields would
    // still fill 400 bytes and pass the size checks.
    for (int32_t* w : {&s.spareValue, &s.state, &s.stateTimer, &s.clingTime, &s.weaveAmplitude, &s.weaveDistance,
                       &s.weaveTimer, &s.restartRun, &s.word1, &s.health, &s.armour})
        *w = r.I32();
    s.damageFlags = r.U32();
    s.word2 = r.I32();
    if (!world::ReadDynamicsBlockImage(r, s.dynamics) || !r.Ok()) return "a faceklemth block cut short";
    // The loader copies the state into the live NPC as it is, so it must lie between 0 and
    // kFaceklemthStateCount - 1.
    if (s.state < 0 || s.state >= kFaceklemthStateCount) return "a faceklemth block whose state is out of range";
    return nullptr;
}

}  // namespace

// Writes the main block, then the model, then the move and burn sounds. LoadFaceklemthBehaviour
// takes them back in the same order.
void SaveFaceklemthBehaviour(StrategyBlock* block) {
    const FaceklemthData* f = GetFaceklemthData(block);
    if (f == nullptr) return;
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kFaceklemthSaveSize, kKind, block->Name);
    for (int32_t x : {f->SpareValue, f->State, f->StateTimer, f->ClingTime, f->WeaveAmplitude, f->WeaveDistance,
                      f->WeaveTimer, f->RestartRun & 1, block->BehaviourWord1, block->Health, block->Armour})
        w.I32(x);
    w.U32(block->DamageFlags);
    w.I32(block->BehaviourWord2);
    // A block without dynamics writes a default image in their place, which keeps the length
    // fixed.
    world::DYNBLOCK empty;
    world::WriteDynamicsBlockImage(block->DynPtr != nullptr ? *block->DynPtr : empty, w);
    world::AppendSaveBlock(w);
    world::SaveHModel(&f->Model);
    sound::Sound_Save(f->MoveSound);
    sound::Sound_Save(f->BurnSound);
}

// Runs the loader's own checks on a throwaway copy. The result is null for a good block, otherwise
// the reason for refusing it.
const char* CheckFaceklemthSave(std::span<const uint8_t> saveBlock) {
    FaceklemthSave saved;
    return ReadFaceklemthSave(saveBlock, saved);
}

// The saved name picks the live strategy block to fill, so that block must exist before the load.
// A bad block or a missing faceklemth ends the load before anything is written.
void LoadFaceklemthBehaviour(std::span<const uint8_t> saveBlock) {
    FaceklemthSave s;
    if (ReadFaceklemthSave(saveBlock, s) != nullptr) return;
    StrategyBlock* block = world::FindStrategyBlockByName(&s.header.Name);
    FaceklemthData* f = GetFaceklemthData(block);
    if (f == nullptr) return;
    f->SpareValue = s.spareValue;
    f->State = s.state;
    f->StateTimer = s.stateTimer;
    f->ClingTime = s.clingTime;
    f->WeaveAmplitude = s.weaveAmplitude;
    f->WeaveDistance = s.weaveDistance;
    f->WeaveTimer = s.weaveTimer;
    // Only the low bit counts, as on saving, so a stored 3 becomes 1.
    f->RestartRun = s.restartRun & 1;
    block->BehaviourWord1 = s.word1;
    block->Health = s.health;
    block->Armour = s.armour;
    block->DamageFlags = s.damageFlags;
    block->BehaviourWord2 = s.word2;
    RestoreNPCDynamicsBlock(block, s.dynamics);
    // The player's face is held by the one saved clinging, and by no other.
    player::PlayerStatus& status = player::GetPlayerStatus();
    if (f->State == kFaceklemthClinging) {
        status.ClingingFaceklemth = block;
        block->NearFarManaged = 0;
    } else if (status.ClingingFaceklemth == block) {
        status.ClingingFaceklemth = nullptr;
    }
    // Without a model block the current model stays, and the sounds are still loaded.
    const std::span<const uint8_t> model = world::ReadNextSaveBlockBytes(world::kSaveBlockHModelController);
    if (!model.empty()) world::LoadHModel(model, &f->Model);
    sound::Sound_Load(f->MoveSound);
    sound::Sound_Load(f->BurnSound);
}

}  // namespace kov::npc
