// The Vrask's 480-byte save block and its loader. The record's near words that the block's documented
// fields leave out travel in the three bytes after the near byte: the crawl wish (0 or all ones, one
// byte) and the module the approach was chosen in (its index + 1, 16 bits, 0 none).
#include <algorithm>

#include "level/setup_records.h"
#include "npc/npc_generators.h"
#include "npc/vrask_npc.h"
#include "shell/core/bytes.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/hmodel_save.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/save_stream.h"

namespace kov::npc {

using world::StrategyBlock;

namespace {

constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::VraskNPC);

// Holds the block in decoded form, in the order of its bytes. LoadVraskBehaviour copies from it
// into the game only once ReadVraskSave has accepted the whole block.
struct VraskSave {
    world::StrategyBlockSaveHeader header;
    int32_t bodyKind = 0;
    uint8_t nearByte = 0;
    uint8_t preferCrawl = 0;
    uint16_t originModule = 0;
    int32_t deathSplash = 0, lostSections = 0, sequenceLength = 0, state = 0;
    int32_t hasLeapAttack = 0, canCrawl = 0, leapAllowed = 0, nearSwitch = 0, retargetTimer = 0;
    int32_t nearMode = 0, weaveSide = 0, weaveLength = 0, weaveTimer = 0, stateTimer = 0, dyingTimer = 0, crouched = 0;
    int32_t nextAIModule = -1, attackCode = -1;
    WanderData wander;
    world::SBName targetName, generatorName;
    int32_t word1 = 0, health = 0, armour = 0;
    uint32_t damageFlags = 0;
    int32_t word2 = 0;
    world::DYNBLOCK dynamics;
};

// A name travels as two 32-bit halves. They are read in separate statements because C++ leaves the
// order of function arguments open, and swapped halves would give another name.
world::SBName ReadName(shell::ByteReader& r) {
    const int32_t first = r.I32();
    const int32_t second = r.I32();
    return world::SBName::FromHalves(first, second);
}
void WriteName(shell::ByteWriter& w, const world::SBName& name) {
    w.I32(name.First());
    w.I32(name.Second());
}

bool IsFlag(int32_t v) {
    return v == 0 || v == 1;
}

// Returns null for a good block, else a text for the first check that failed. It touches nothing
// in the game, but on failure s may be partly filled, so the caller must drop it.
const char* ReadVraskSave(std::span<const uint8_t> bytes, VraskSave& s) {
    shell::ByteReader r(bytes);
    // Both the size the header claims and the real length of the span must be 480.
    if (!world::ReadStrategyBlockSaveHeader(r, s.header) || s.header.Size != kVraskSaveSize ||
        bytes.size() != static_cast<size_t>(kVraskSaveSize))
        return "a Vrask block not of 480 bytes";
    s.bodyKind = r.I32();
    s.nearByte = r.U8();
    s.preferCrawl = r.U8();
    s.originModule = static_cast<uint16_t>(r.U8() | (r.U8() << 8));
    // The order must match WriteSave, which writes the last two, the AI module and the attack
    // code, after its own loop.
    for (int32_t* w : {&s.deathSplash, &s.lostSections, &s.sequenceLength, &s.state, &s.hasLeapAttack, &s.canCrawl,
                       &s.leapAllowed, &s.nearSwitch, &s.retargetTimer, &s.nearMode, &s.weaveSide, &s.weaveLength,
                       &s.weaveTimer, &s.stateTimer, &s.dyingTimer, &s.crouched, &s.nextAIModule, &s.attackCode})
        *w = r.I32();
    s.wander.ModuleIndex = r.I32();
    s.wander.Point.x = r.I32();
    s.wander.Point.y = r.I32();
    s.wander.Point.z = r.I32();
    s.targetName = ReadName(r);
    s.generatorName = ReadName(r);
    s.word1 = r.I32();
    s.health = r.I32();
    s.armour = r.I32();
    s.damageFlags = r.U32();
    s.word2 = r.I32();
    // The reader is asked once, here, whether all the reads above succeeded, so no value may be
    // trusted before this line.
    if (!world::ReadDynamicsBlockImage(r, s.dynamics) || !r.Ok()) return "a Vrask block cut short";
    if (s.bodyKind < 0 || s.bodyKind >= kVraskBodyKinds) return "a Vrask block whose body kind is not 0, 1 or 2";
    if (s.state < 0 || s.state >= kVraskStateCount) return "a Vrask block whose state is out of range";
    if (!IsFlag(s.hasLeapAttack) || !IsFlag(s.canCrawl) || !IsFlag(s.leapAllowed) || !IsFlag(s.crouched))
        return "a Vrask block whose flags are not 0 or 1";
    // WriteSave makes only these two values, so anything else means a damaged block.
    if (s.preferCrawl != 0 && s.preferCrawl != 0xff) return "a Vrask block whose crawl wish is not 0 or all ones";
    // Speeds and sequence lengths are divided by it.
    if (s.sequenceLength <= 0) return "a Vrask block whose sequence length is not positive";
    if (s.dynamics.Mass <= 0) return "a Vrask block whose dynamics have no mass";
    return nullptr;
}

// Writes the fields in the order ReadVraskSave takes them. Pointers would mean nothing in a later
// run, so modules go out as numbers, the attack as its code, and the target and generator as
// names.
void WriteSave(StrategyBlock* block, const VraskData& v, shell::ByteWriter& w) {
    world::WriteStrategyBlockSaveHeader(w, kVraskSaveSize, kKind, block->Name);
    w.I32(v.BodyKind);
    w.U8(static_cast<uint8_t>(v.NearByte));
    // Any nonzero toggle becomes 0xff, which loads as -1, so only zero or nonzero survives the
    // trip.
    w.U8(v.NearToggle != 0 ? 0xff : 0);
    // The added one leaves 0 free for "none". Index 299 is saved as 300, or 0x012c, giving the
    // bytes 0x2c and 0x01. An index above 65534 does not fit in 16 bits and is saved as none.
    const int32_t origin =
        v.ApproachModuleOrigin != nullptr && v.ApproachModuleOrigin->Index + 1 <= 0xffff ? v.ApproachModuleOrigin->Index + 1 : 0;
    w.U8(static_cast<uint8_t>(origin));
    w.U8(static_cast<uint8_t>(origin >> 8));
    for (int32_t x : {v.DeathSplash, v.LostSections, v.SequenceLength, v.State, v.HasLeapAttack, v.CanCrawl, v.LeapAllowed,
                      v.NearSwitch, v.RetargetTimer, v.NearMode, v.WeaveSide, v.WeaveLength, v.WeaveTimer, v.StateTimer,
                      v.DyingTimer, v.Crouched})
        w.I32(x);
    w.I32(v.NextAIModule != nullptr ? v.NextAIModule->Number : -1);
    w.I32(v.CurrentAttack != nullptr ? v.CurrentAttack->Code : -1);
    w.I32(v.Wander.ModuleIndex);
    w.I32(v.Wander.Point.x);
    w.I32(v.Wander.Point.y);
    w.I32(v.Wander.Point.z);
    WriteName(w, v.TargetName);
    WriteName(w, v.Generator != nullptr ? v.Generator->Name : world::SBName{});
    w.I32(block->BehaviourWord1);
    w.I32(block->Health);
    w.I32(block->Armour);
    w.U32(block->DamageFlags);
    w.I32(block->BehaviourWord2);
    // A block without dynamics still writes a default image, which keeps the save block at its
    // fixed size.
    world::DYNBLOCK empty;
    world::WriteDynamicsBlockImage(block->DynPtr != nullptr ? *block->DynPtr : empty, w);
}

// Makes a new Vrask for a save whose name no longer finds a block. Only the name, position and
// body kind are set here; LoadVraskBehaviour writes the rest over what the initialiser chose.
StrategyBlock* RecreateVrask(const VraskSave& s) {
    // Tested before allocating, so a position outside every module costs no strategy block.
    if (world::FindModuleContainingPoint(s.dynamics.Position, nullptr) == nullptr) return nullptr;
    StrategyBlock* block = world::AllocateStrategyBlock();
    if (block == nullptr) return nullptr;
    block->ShapeIndex = 0;
    block->NearFarManaged = 1;
    block->Name = s.header.Name;
    level::PlacedVraskSetup setup;
    setup.Position = s.dynamics.Position;
    setup.Body = s.bodyKind;
    world::InitialiseBehaviour(block, kKind, &setup);
    if (GetVraskData(block) == nullptr || block->DynPtr == nullptr) return nullptr;
    return block;
}

}  // namespace

// The order of the pieces is fixed: the Vrask block, its model, the burn sound, then the voice.
// LoadVraskBehaviour takes them in the same order. A block without Vrask data writes nothing.
void SaveVraskBehaviour(StrategyBlock* block) {
    const VraskData* v = GetVraskData(block);
    if (v == nullptr) return;
    shell::ByteWriter w;
    WriteSave(block, *v, w);
    world::AppendSaveBlock(w);
    world::SaveHModel(&v->Model);
    sound::Sound_Save(v->BurnSound);
    sound::Sound_Save(v->VoiceSound);
}

// Runs the same checks as a load but throws the result away, so a save can be judged before
// anything changes.
const char* CheckVraskSave(std::span<const uint8_t> saveBlock) {
    VraskSave saved;
    return ReadVraskSave(saveBlock, saved);
}

void LoadVraskBehaviour(std::span<const uint8_t> saveBlock) {
    VraskSave s;
    if (ReadVraskSave(saveBlock, s) != nullptr) return;
    StrategyBlock* block = world::FindStrategyBlockByName(&s.header.Name);
    // A block of another kind that bears the saved name is left alone, and no second one is made
    // beside it.
    if (block != nullptr && block->Kind != kKind) return;
    if (block == nullptr) block = RecreateVrask(s);
    VraskData* v = GetVraskData(block);
    if (v == nullptr) return;
    v->BodyKind = s.bodyKind;
    // This setting is not saved but follows from the body kind: 0 for kind 2, and 1 for kinds 0
    // and 1.
    v->BodyNearSetting = s.bodyKind == 2 ? 0 : 1;
    v->NearByte = s.nearByte;
    v->NearToggle = s.preferCrawl != 0 ? -1 : 0;
    v->DeathSplash = s.deathSplash;
    v->LostSections = s.lostSections;
    v->SequenceLength = s.sequenceLength;
    v->State = s.state;
    v->HasLeapAttack = s.hasLeapAttack;
    v->CanCrawl = s.canCrawl;
    v->LeapAllowed = s.leapAllowed;
    v->NearSwitch = s.nearSwitch;
    v->RetargetTimer = s.retargetTimer;
    v->NearMode = s.nearMode;
    v->WeaveSide = s.weaveSide;
    v->WeaveLength = s.weaveLength;
    v->WeaveTimer = s.weaveTimer;
    v->StateTimer = s.stateTimer;
    v->DyingTimer = s.dyingTimer;
    v->Crouched = s.crouched;
    v->Wander = s.wander;
    v->TargetName = s.targetName;
    // The name is looked up again because the old pointer is gone. When nothing bears it, the name
    // is cleared too, so that name and pointer agree.
    v->Target = world::FindStrategyBlockByName(&v->TargetName);
    if (v->Target == nullptr) v->TargetName = world::SBName{};
    // An index of -1, or one past the AI modules now loaded, gives null instead of a read outside
    // the list.
    v->NextAIModule = s.nextAIModule >= 0 && s.nextAIModule < world::NumAIModules()
                          ? world::AIModuleByIndex(s.nextAIModule)
                          : nullptr;
    world::Module** modules = world::CurrentModuleList();
    // Takes off the one added on saving: a saved 300 gives index 299, and 0 gives -1, which the
    // range test below turns into null.
    const int32_t origin = s.originModule - 1;
    v->ApproachModuleOrigin = modules != nullptr && origin >= 0 && origin < world::NumCurrentModules() ? modules[origin] : nullptr;
    v->CurrentAttack = s.attackCode != -1 ? FindAttackSequenceByCode(s.attackCode) : nullptr;
    block->BehaviourWord1 = s.word1;
    block->Health = s.health;
    block->Armour = s.armour;
    block->DamageFlags = s.damageFlags;
    block->BehaviourWord2 = s.word2;
    if (block->DynPtr != nullptr) {
        // The assignment replaces the whole dynamics block, so the live report pointer is set
        // aside and put back. Otherwise the block would take over the pointer from the decoded
        // image.
        world::CollisionReport* reports = block->DynPtr->CollisionReports;
        *block->DynPtr = s.dynamics;
        block->DynPtr->CollisionReports = reports;
    }
    // Must follow the copy above, since the module is found from the loaded position.
    if (block->DynPtr != nullptr)
        block->ContainingModule = world::FindModuleContainingPoint(block->DynPtr->Position, block->ContainingModule);
    // The generator is kept only if the block found by name really has generator data; another
    // block with that name gives null.
    StrategyBlock* generator = world::FindStrategyBlockByName(&s.generatorName);
    v->Generator = GetGeneratorData(generator) != nullptr ? generator : nullptr;
    // Without a model block the model stays as it is, and loading goes on to the sounds.
    const std::span<const uint8_t> model = world::ReadNextSaveBlockBytes(world::kSaveBlockHModelController);
    if (!model.empty()) world::LoadHModel(model, &v->Model);
    sound::Sound_Load(v->BurnSound);
    sound::Sound_Load(v->VoiceSound);
}

}  // namespace kov::npc
