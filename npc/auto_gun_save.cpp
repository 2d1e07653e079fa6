// The auto gun's 440-byte save block and its loader.
#include <algorithm>

#include "npc/ai_support.h"
#include "npc/auto_gun.h"
#include "shell/core/bytes.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/hmodel_save.h"
#include "world/near_far.h"
#include "world/save_stream.h"

namespace kov::npc {

using world::StrategyBlock;

namespace {

// Both the block header and the search for the live gun's record rest on this kind.
constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::AutoGun);
// Only the low six flag bits travel in a save. The remaining bits belong to the running gun, and a
// load leaves them as they are.
constexpr int32_t kSavedFlagBits = 0x3f;

// Decoded form of the block. ReadAutoGunSave fills it field by field, so the order of the reads
// and writes sets the format, not the layout of this struct.
struct AutoGunSave {
    world::StrategyBlockSaveHeader header;
    int32_t state = 0, dyingTimer = 0;
    shell::Vector3 targetPoint;
    int32_t pan = 0, tilt = 0, spareWord = 0, burnPulseTimer = 0, roundsLeft = 0, roundsFired = 0;
    int32_t fireAccumulator = 0, fireTimer = 0, moved = 0, holdDelay = 0, gunFlags = 0;
    world::SBName targetName;
    int32_t word1 = 0, health = 0, armour = 0;
    uint32_t damageFlags = 0;
    int32_t word2 = 0;
    world::DYNBLOCK dynamics;
};

void ReadVector(shell::ByteReader& r, shell::Vector3& v) {
    v.x = r.I32();
    v.y = r.I32();
    v.z = r.I32();
}

// Returns null on success, else the reason for refusal. On failure the output may be partly
// filled, so callers must look at the result before using it.
const char* ReadAutoGunSave(std::span<const uint8_t> bytes, AutoGunSave& s) {
    shell::ByteReader r(bytes);
    // The size is tested twice: the header must claim 440 bytes and the span must really hold
    // them.
    if (!world::ReadStrategyBlockSaveHeader(r, s.header) || s.header.Size != kAutoGunSaveSize ||
        bytes.size() != static_cast<size_t>(kAutoGunSaveSize))
        return "an auto gun block not of 440 bytes";
    s.state = r.I32();
    s.dyingTimer = r.I32();
    ReadVector(r, s.targetPoint);
    // These eleven words must keep the order of the list in SaveAutoGunBehaviour. Swapping two
    // would still pass the size test and quietly exchange their values.
    for (int32_t* w : {&s.pan, &s.tilt, &s.spareWord, &s.burnPulseTimer, &s.roundsLeft, &s.roundsFired,
                       &s.fireAccumulator, &s.fireTimer, &s.moved, &s.holdDelay, &s.gunFlags})
        *w = r.I32();
    const int32_t first = r.I32();
    const int32_t second = r.I32();
    s.targetName = world::SBName::FromHalves(first, second);
    s.word1 = r.I32();
    s.health = r.I32();
    s.armour = r.I32();
    s.damageFlags = r.U32();
    s.word2 = r.I32();
    // The reader's state is tested once, after the last field, instead of after each read.
    if (!world::ReadDynamicsBlockImage(r, s.dynamics) || !r.Ok()) return "an auto gun block cut short";
    if (s.state < kAutoGunDestroyed || s.state > kAutoGunOff) return "an auto gun block whose state is not 0, 1 or 2";
    if (s.roundsLeft < 0 || s.roundsFired < 0) return "an auto gun block with a negative round count";
    return nullptr;
}

}  // namespace

void SaveAutoGunBehaviour(StrategyBlock* block) {
    const AutoGunData* g = GetAutoGunData(block);
    if (g == nullptr) return;
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kAutoGunSaveSize, kKind, block->Name);
    w.I32(g->State);
    w.I32(g->DyingTimer);
    w.I32(g->TargetPoint.x);
    w.I32(g->TargetPoint.y);
    w.I32(g->TargetPoint.z);
    for (int32_t x : {g->Pan, g->Tilt, g->SpareWord, g->BurnPulseTimer, g->RoundsLeft, g->RoundsFired,
                      g->FireAccumulator, g->FireTimer, g->Moved, g->HoldDelay, g->GunFlags & kSavedFlagBits})
        w.I32(x);
    // Pointers mean nothing in a save, so the target goes out as a name, and as an empty one when
    // there is no target.
    const world::SBName target = g->Target != nullptr ? g->TargetName : world::SBName{};
    w.I32(target.First());
    w.I32(target.Second());
    w.I32(block->BehaviourWord1);
    w.I32(block->Health);
    w.I32(block->Armour);
    w.U32(block->DamageFlags);
    w.I32(block->BehaviourWord2);
    // A gun with no dynamics block writes a default one, which keeps the block at its fixed size.
    world::DYNBLOCK empty;
    world::WriteDynamicsBlockImage(block->DynPtr != nullptr ? *block->DynPtr : empty, w);
    world::AppendSaveBlock(w);
    // The model and then the two sounds follow the gun's own block. LoadAutoGunBehaviour takes
    // them back in this same order.
    world::SaveHModel(&g->Model);
    sound::Sound_Save(g->FireSound);
    sound::Sound_Save(g->HumSound);
}

// Decodes into a local that is then dropped, so a save can be tested without touching the running
// game.
const char* CheckAutoGunSave(std::span<const uint8_t> saveBlock) {
    AutoGunSave saved;
    return ReadAutoGunSave(saveBlock, saved);
}

// Nothing changes until the whole block has been accepted. The gun must already exist, since it is
// found by its saved name and not created here.
void LoadAutoGunBehaviour(std::span<const uint8_t> saveBlock) {
    AutoGunSave s;
    if (ReadAutoGunSave(saveBlock, s) != nullptr) return;
    StrategyBlock* block = world::FindStrategyBlockByName(&s.header.Name);
    AutoGunData* g = GetAutoGunData(block);
    if (g == nullptr) return;
    g->State = s.state;
    g->DyingTimer = s.dyingTimer;
    g->TargetPoint = s.targetPoint;
    // Angles beyond the limits are pulled to the nearest one: a saved pan of 20000 becomes 16384,
    // and a tilt of -9000 becomes -8192.
    g->Pan = std::clamp(s.pan, -16384, 16384);
    g->Tilt = std::clamp(s.tilt, -8192, 8192);
    g->SpareWord = s.spareWord;
    g->BurnPulseTimer = s.burnPulseTimer;
    g->RoundsLeft = s.roundsLeft;
    g->RoundsFired = s.roundsFired;
    g->FireAccumulator = s.fireAccumulator;
    g->FireTimer = s.fireTimer;
    g->Moved = s.moved;
    g->HoldDelay = s.holdDelay;
    // Merges saved low bits with live high ones: live 0x140 and saved 0x05 give 0x145.
    g->GunFlags = (g->GunFlags & ~kSavedFlagBits) | (s.gunFlags & kSavedFlagBits);
    g->TargetName = s.targetName;
    g->Target = world::FindStrategyBlockByName(&g->TargetName);
    // Clearing the name keeps it in step with the null pointer when no block answers to it.
    if (g->Target == nullptr) g->TargetName = world::SBName{};
    block->BehaviourWord1 = s.word1;
    block->Health = s.health;
    block->Armour = s.armour;
    block->DamageFlags = s.damageFlags;
    block->BehaviourWord2 = s.word2;
    RestoreNPCDynamicsBlock(block, s.dynamics);
    const std::span<const uint8_t> model = world::ReadNextSaveBlockBytes(world::kSaveBlockHModelController);
    if (!model.empty()) world::LoadHModel(model, &g->Model);
    // Looked up after LoadHModel, so that both come from the model as restored.
    g->PanDelta = world::FindDeltaSequence(&g->Model, "GunPan");
    g->TiltDelta = world::FindDeltaSequence(&g->Model, "GunTilt");
    sound::Sound_Load(g->FireSound);
    sound::Sound_Load(g->HumSound);
}

}  // namespace kov::npc
