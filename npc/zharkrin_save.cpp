// Saving and loading a Zharkrin NPC: one 616-byte type-2 block, then its model's blocks and its voice.
#include <algorithm>

#include "npc/far_locations.h"
#include "npc/far_movement.h"
#include "npc/module_paths.h"
#include "npc/npc_navigation.h"
#include "npc/waypoints.h"
#include "npc/zharkrin_npc.h"
#include "objects/debris.h"
#include "shell/core/bytes.h"
#include "sound/sound_system.h"
#include "world/display_block.h"
#include "world/dynamics.h"
#include "world/dynamics_block.h"
#include "world/hmodel_save.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/save_game.h"
#include "world/save_stream.h"

namespace kov::npc {
namespace {

using shell::Vector3;
using world::StrategyBlock;

// Describe writes 85 bytes of sight values and fills the rest of these 96 with padding, so 96 - 85
// = 11 bytes.
constexpr int32_t kSightsBytes = 96;

// The block's values as they stand in it, between the header and the damage words.
struct ZharkrinSave {
    // Filled on reading; saving writes its header straight from the live block's Kind and Name.
    world::StrategyBlockSaveHeader header;
    int32_t words[8] = {};  // Energy, State, PreviousState, StateTimer, SubState, EngageTimer, HasAttacked, TauntAllowed
    Vector3 aimPoint;
    int32_t shotCount = 0, obstacleFlags = 0;
    // Besides -1 and a module index this can be -2, which NearWander uses for a random point
    // inside the NPC's own module.
    int32_t wanderIndex = -1;
    Vector3 wanderPoint;
    int32_t more[6] = {};  // Crouched, Personality, RunSpeed, GibValue, RecheckFlag, RecheckTimer
    int32_t weapons[3] = {};
    int32_t cloak[3] = {};
    ZharkrinSights sights;
    // In the four numbers that follow the flags, -1 stands for none: no patrol path, no weapon, no
    // attack sequence.
    int32_t flags = 0, pathNumber = -1, pathStep = -1, weaponId = -1, attackCode = -1;
    world::SBName targetName;
    // AI modules are stored by index, because a pointer would mean nothing in another session; -1
    // is a null pointer.
    int32_t goal = -1, threat = -1;
    // A scratch block that carries the saved damage words until the whole record has been checked,
    // so a refused save leaves the live block's own words alone.
    StrategyBlock damage;
    world::DYNBLOCK dynamics;
};

// One description for both directions.
template <typename Io>
void Describe(Io& io, ZharkrinSave& s) {
    // The order of these calls is the layout in the save. Adding, dropping or moving one shifts
    // what follows it and breaks the fixed 616 bytes, for reading and writing alike.
    for (int32_t& w : s.words) io.Word(w);
    io.Vec(s.aimPoint);
    io.Word(s.shotCount);
    io.Word(s.obstacleFlags);
    io.Word(s.wanderIndex);
    io.Vec(s.wanderPoint);
    for (int32_t& w : s.more) io.Word(w);
    for (int32_t& w : s.weapons) io.Word(w);
    for (int32_t& w : s.cloak) io.Word(w);
    for (Vector3& v : s.sights.Points) io.Vec(v);
    for (Vector3& v : s.sights.Normals) io.Vec(v);
    io.Vec(s.sights.Muzzle);
    io.Byte(s.sights.HitPlayer);
    io.Pad(kSightsBytes - 85);
    io.Word(s.flags);
    io.Word(s.pathNumber);
    io.Word(s.pathStep);
    io.Word(s.weaponId);
    io.Word(s.attackCode);
    io.Name(s.targetName);
    io.Word(s.goal);
    io.Word(s.threat);
}

// Has the same member names as Reader, so Describe compiles against either. The parameters are
// non-const references because Reader has to store into them.
struct Writer {
    shell::ByteWriter& w;
    void Word(int32_t& v) { w.I32(v); }
    // The comma operator runs left to right, so x, y and z go out in that order; as arguments of
    // one call their order would not be guaranteed.
    void Vec(Vector3& v) { w.I32(v.x), w.I32(v.y), w.I32(v.z); }
    void Name(world::SBName& n) { w.Bytes(n.bytes, sizeof n.bytes); }
    void Byte(uint8_t& b) { w.U8(b); }
    void Pad(int n) {
        for (int i = 0; i < n; ++i) w.U8(0);
    }
};

// Values are not checked one by one; ReadZharkrinSave asks the ByteReader once, after the last
// read, whether it ran short.
struct Reader {
    shell::ByteReader& r;
    void Word(int32_t& v) { v = r.I32(); }
    void Vec(Vector3& v) { v.x = r.I32(), v.y = r.I32(), v.z = r.I32(); }
    void Name(world::SBName& n) { r.Bytes(n.bytes, sizeof n.bytes); }
    void Byte(uint8_t& b) { b = r.U8(); }
    void Pad(int n) { r.Skip(static_cast<size_t>(n)); }
};

// The upper bound comes from the loaded level, so the check means something only once that level's
// AI modules exist.
bool ValidModuleIndex(int32_t i) {
    return i == -1 || (i >= 0 && i < world::NumAIModules());
}

// Parses the whole record into s first, then tests the values. It returns null on success or the
// reason for refusal, and changes nothing in the world, which is why CheckZharkrinSave can share
// it.
const char* ReadZharkrinSave(std::span<const uint8_t> bytes, ZharkrinSave& s) {
    shell::ByteReader r(bytes);
    if (!objects::ReadSizedSaveHeader(r, bytes, kZharkrinSaveSize, s.header)) return "a Zharkrin block not of 616 bytes";
    Reader reader{r};
    Describe(reader, s);
    objects::ReadBlockDamageWords(r, &s.damage);
    // This must come before the value tests, since after a short read the fields hold no real
    // data.
    if (!world::ReadDynamicsBlockImage(r, s.dynamics) || !r.Ok()) return "a Zharkrin block cut short";
    if (s.header.Kind != kZharkrinKind) return "a Zharkrin block of another kind";
    if (s.words[1] < 0 || s.words[1] >= kZharkrinStateCount || s.words[2] < 0 || s.words[2] >= kZharkrinStateCount)
        return "a Zharkrin block with a state outside 0..12";
    // The personality indexes ZharkrinPersonalityTable, so a value outside the table must not
    // reach the NPC.
    if (s.more[1] < 0 || s.more[1] >= kZharkrinPersonalities) return "a Zharkrin block with a personality outside 0..4";
    // The primary and secondary weapons must each name a real row; the wanted weapon tested next
    // may also be kZharkrinNoWeapon.
    for (int i = 0; i < 2; ++i)
        if (FindZharkrinWeapon(s.weapons[i]) == nullptr) return "a Zharkrin block with a weapon id no weapon row has";
    if (s.weapons[2] != kZharkrinNoWeapon && FindZharkrinWeapon(s.weapons[2]) == nullptr)
        return "a Zharkrin block wanting a weapon no weapon row has";
    if (s.weaponId != -1 && FindZharkrinWeapon(s.weaponId) == nullptr)
        return "a Zharkrin block carrying a weapon no weapon row has";
    if (s.attackCode != -1 && FindAttackSequenceByCode(s.attackCode) == nullptr)
        return "a Zharkrin block with an attack code no attack row has";
    if (s.cloak[0] < 0 || s.cloak[0] > 3) return "a Zharkrin block with a cloak state outside 0..3";
    if (!ValidModuleIndex(s.goal) || !ValidModuleIndex(s.threat))
        return "a Zharkrin block naming an AI module the level does not have";
    if (s.pathNumber < -1 || s.pathNumber > 255 || s.pathStep < -1) return "a Zharkrin block with a patrol path out of range";
    return nullptr;
}

// Turns the saved -1 back into null; larger indices have already passed ValidModuleIndex.
world::AIModule* ModuleAt(int32_t index) {
    return index >= 0 ? world::GetAIModuleByIndex(index) : nullptr;
}

}  // namespace

// Gathers the live values into a ZharkrinSave, then writes header, values, damage words and
// dynamics as one block. A block without Zharkrin data or dynamics writes nothing.
void SaveZharkrinBehaviour(StrategyBlock* block) {
    ZharkrinData* z = GetZharkrinData(block);
    if (z == nullptr || block->DynPtr == nullptr) return;
    ZharkrinSave s;
    // The positions here are the ones LoadZharkrinBehaviour and the range checks use: words[1] is
    // State and words[2] PreviousState.
    const int32_t words[8] = {z->Energy,     z->State,      z->PreviousState, z->StateTimer,
                              z->SubState,   z->EngageTimer, z->HasAttacked,  z->TauntAllowed};
    std::copy(std::begin(words), std::end(words), s.words);
    s.aimPoint = z->AimPoint;
    s.shotCount = z->ShotCount;
    s.obstacleFlags = z->ObstacleFlags;
    s.wanderIndex = z->Wander.ModuleIndex;
    s.wanderPoint = z->Wander.Point;
    const int32_t more[6] = {z->Crouched, z->Personality, z->RunSpeed, z->GibValue, z->RecheckFlag, z->RecheckTimer};
    std::copy(std::begin(more), std::end(more), s.more);
    s.weapons[0] = z->PrimaryWeapon;
    s.weapons[1] = z->SecondaryWeapon;
    s.weapons[2] = z->WantedWeapon;
    s.cloak[0] = z->CloakState;
    s.cloak[1] = z->CloakLevel;
    s.cloak[2] = z->CloakTimer;
    s.sights = z->Sights;
    // Two flags are kept across a save; loading leaves the other bits as the live NPC has them.
    s.flags = z->Flags & (kZharSightsHit | kZharDetonate);
    s.pathNumber = z->PathNumber;
    s.pathStep = z->PathStep;
    s.weaponId = z->Weapon != nullptr ? z->Weapon->Id : -1;
    s.attackCode = z->AttackSequence != nullptr ? z->AttackSequence->Code : -1;
    s.targetName = z->TargetName;
    s.goal = z->GoalModule != nullptr ? world::GetAIModuleIndex(z->GoalModule) : -1;
    s.threat = z->ThreatModule != nullptr ? world::GetAIModuleIndex(z->ThreatModule) : -1;

    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kZharkrinSaveSize, block->Kind, block->Name);
    Writer writer{w};
    Describe(writer, s);
    objects::WriteBlockDamageWords(w, block);
    world::WriteDynamicsBlockImage(*block->DynPtr, w);
    // The NPC's block has to be appended before its model, because loading takes the model from
    // the block that follows.
    world::AppendSaveBlock(w);
    world::SaveHModel(&z->Model);
    sound::Sound_Save(z->VoiceHandle);
}

const char* CheckZharkrinSave(std::span<const uint8_t> saveBlock) {
    ZharkrinSave s;
    return ReadZharkrinSave(saveBlock, s);
}

// Nothing changes unless the record passes its checks and a block of the saved name exists. The
// model and the voice are then read in the order they were saved.
void LoadZharkrinBehaviour(std::span<const uint8_t> saveBlock) {
    ZharkrinSave s;
    if (ReadZharkrinSave(saveBlock, s) != nullptr) return;
    StrategyBlock* block = world::FindStrategyBlockByName(&s.header.Name);
    if (block == nullptr) return;
    // The NPC may still be a placeholder in the freshly loaded level; waking it first lets
    // GetZharkrinData find its data below.
    if (block->Kind == kDormantZharkrinKind) ActivateDormantZharkrin(block);
    ZharkrinData* zp = GetZharkrinData(block);
    if (zp == nullptr) return;
    ZharkrinData& z = *zp;
    z.Energy = s.words[0];
    z.State = s.words[1];
    z.PreviousState = s.words[2];
    z.StateTimer = s.words[3];
    z.SubState = s.words[4];
    z.EngageTimer = s.words[5];
    z.HasAttacked = s.words[6];
    z.TauntAllowed = s.words[7];
    z.AimPoint = s.aimPoint;
    z.ShotCount = s.shotCount;
    z.ObstacleFlags = s.obstacleFlags & kObstructionBits;
    z.Wander.ModuleIndex = s.wanderIndex;
    z.Wander.Point = s.wanderPoint;
    z.Crouched = s.more[0];
    z.Personality = s.more[1];
    z.RunSpeed = s.more[2];
    z.GibValue = s.more[3];
    z.RecheckFlag = s.more[4];
    z.RecheckTimer = s.more[5];
    z.PrimaryWeapon = s.weapons[0];
    z.SecondaryWeapon = s.weapons[1];
    z.WantedWeapon = s.weapons[2];
    z.CloakState = s.cloak[0];
    // An out-of-range cloak level is pulled into 0..kZharOne rather than refused.
    z.CloakLevel = std::clamp(s.cloak[1], 0, kZharOne);
    z.CloakTimer = s.cloak[2];
    z.Sights = s.sights;
    // Clears the two saved bits in the live flags before merging, so a bit that was off in the
    // save also ends up off.
    z.Flags = (z.Flags & ~(kZharSightsHit | kZharDetonate)) | (s.flags & (kZharSightsHit | kZharDetonate));
    z.PathNumber = s.pathNumber;
    z.PathStep = s.pathStep;
    z.GoalModule = ModuleAt(s.goal);
    z.ThreatModule = ModuleAt(s.threat);
    z.TargetName = s.targetName;
    // The target is looked up again by name, as its old address is meaningless after a load.
    z.Target = world::FindStrategyBlockByName(&s.targetName);
    z.AttackSequence = s.attackCode != -1 ? FindAttackSequenceByCode(s.attackCode) : nullptr;
    if (s.weaponId != -1) z.Weapon = FindZharkrinWeapon(s.weaponId);
    objects::RestoreSavedDynamics(block, s.dynamics);
    objects::CopyBlockDamageWords(s.damage, block);
    // Has to follow RestoreSavedDynamics, so that the module is found from the saved position and
    // not the starting one.
    block->ContainingModule = world::FindModuleContainingPoint(block->DynPtr->Position, block->ContainingModule);
    // An empty span means there is no model block next; the model then stays as it is.
    const std::span<const uint8_t> model = world::ReadNextSaveBlockBytes(world::kSaveBlockHModelController);
    if (!model.empty()) world::LoadHModel(model, &z.Model);
    // Looked up again once both the weapon and the model are in place, since the section depends
    // on the two of them.
    z.ElevationSection = z.Weapon != nullptr ? ZharkrinSection(z, z.Weapon->ElevationSection) : nullptr;
    if (block->DisplayPtr != nullptr) block->DisplayPtr->ObHModel = &z.Model;
    sound::Sound_Load(z.VoiceHandle);
}

}  // namespace kov::npc
