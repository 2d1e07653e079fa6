/*
 * Makes marines and Vrasks during play from generator blocks placed in the level. A generator's
 * record is filled from its set-up when the block is created; InitialiseGenerators then finds each
 * one's module, counts them and copies the level settings into the global state, so the settings
 * must be given before it runs. In play, UpdateGenerators moves the shared spawn rate and retreat
 * phase on, while GeneratorBehaviour counts each generator down and, when it is due, checks
 * visibility and crowding before it spawns. Saves hold only the values that change in play.
 */
#include "npc/npc_generators.h"

#include <algorithm>
#include <new>

#include "level/setup_records.h"
#include "net/net_ghosts.h"
#include "npc/marine_create.h"
#include "npc/marine_data.h"
#include "npc/vrask_npc.h"
#include "shell/core/bytes.h"
#include "shell/core/call_log.h"
#include "shell/core/frametime.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "world/behaviour_kinds.h"
#include "world/game_state.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/save_stream.h"
#include "world/strategy_block.h"

namespace kov::npc {

using world::StrategyBlock;

namespace {

// Times are 16.16 fixed-point seconds, so 65536 is one second and frame times can be subtracted
// directly.
constexpr int32_t kOne = 1 << 16;
constexpr int32_t kMinute = 60 << 16;
constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::Generator);
constexpr int32_t kVrask = static_cast<int32_t>(world::BehaviourKind::VraskNPC);
constexpr int32_t kMarine = static_cast<int32_t>(world::BehaviourKind::MarineNPC);

// Kept apart from the running state so that InitialiseGenerators can wipe that state and still
// start from what the level asked for.
struct LevelSettings {
    int32_t populationLimit = 25;
    int32_t rate = 4;
    int32_t rateStep = 2;
    int32_t retreatPeriod = kMinute;
};

struct Generators {
    LevelSettings settings;
    GlobalGeneratorState state;
};

Generators& G() {
    static Generators g;
    return g;
}

bool NetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}
// A single-player game runs its NPCs in every case; a network game does so only where the flag is
// set.
bool RunsNPCs() {
    return !NetworkGame() || (world::GameFlags() & world::kGameRunsNetworkNPCs) != 0;
}

// Between 7/8 and 9/8 of the base; a base too small for a random part gives itself.
int32_t Jittered(int32_t base) {
    // For a base of 80 the fixed part is 70 and the random part 0 to 19, giving 70 to 89. Below 4
    // both divisions give 0, and the test keeps the remainder from dividing by zero.
    const int32_t range = base / 4;
    return base - base / 8 + (range > 0 ? shell::FastRandom() % range : 0);
}

// A period of 0 has no phases: the Vrasks never retreat.
void SetPhaseTimer() {
    GlobalGeneratorState& s = G().state;
    s.PhaseTimer = s.RetreatPeriod > 0 ? Jittered(s.RetreatPeriod) : 0;
}

bool IsGeneratedNPC(const StrategyBlock* b) {
    if (b->Kind == kVrask) {
        const VraskData* v = GetVraskData(b);
        return v != nullptr && v->Generator != nullptr;
    }
    return b->Kind == kMarine && MarineGenerator(b) != nullptr;
}

// Counts every Vrask and marine in the AI module, whether a generator made it or not.
int32_t NPCsInAIModule(const world::AIModule* aiModule) {
    int32_t count = 0;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        const StrategyBlock* b = world::ActiveStrategyBlock(i);
        if ((b->Kind == kVrask || b->Kind == kMarine) && b->ContainingModule != nullptr &&
            b->ContainingModule->AIModulePtr == aiModule)
            ++count;
    }
    return count;
}

// In a network game other machines' players may see a module that is hidden here, so the ghosts'
// modules are tested as well. Single player has none and answers false at once.
bool SeenByAGhost(const world::Module* module) {
    if (!NetworkGame()) return false;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        const StrategyBlock* b = world::ActiveStrategyBlock(i);
        if (b->Kind != 40 || b->ContainingModule == nullptr) continue;
        const int32_t ghosted = net::GhostedKind(b);
        if (ghosted >= 1 && ghosted <= 3 && world::IsModuleVisibleFromModule(b->ContainingModule, module)) return true;
    }
    return false;
}

// The countdown to the next attempt, 3 s to 120 s. An own rate that has fallen to 0 waits the longest.
int32_t NextCountdown(const GeneratorData& g) {
    // An own rate is in hundredths per minute: 100 gives 60 s, and the largest, 25500, gives about
    // a quarter second that the clamp lifts to 3 s. The global rate is shared by all generators:
    // at 4 a minute with 4 generators each waits about 60 s, so together they still make about 4
    // tries a minute.
    const GlobalGeneratorState& s = G().state;
    if ((g.GeneratorFlags & kGeneratorOwnRate) && g.Rate <= 0) return 120 * kOne;
    int64_t base;
    if (g.GeneratorFlags & kGeneratorOwnRate) base = (6000LL << 16) / g.Rate;
    else base = static_cast<int64_t>(kMinute / std::max(s.GlobalRate, 1)) * std::max(s.GeneratorCount, 1);
    // The cap keeps the cast, and the extra eighth that Jittered may add, within 32 bits.
    base = std::min<int64_t>(base, 1LL << 30);
    return std::clamp(Jittered(static_cast<int32_t>(base)), 3 * kOne, 120 * kOne);
}

void Spawn(StrategyBlock* block, const GeneratorData& g) {
    // Draws a number below the total weight and walks the slots, taking each weight off until the
    // number falls inside one. With weights 2 in slot 0, 3 in slot 14 and 5 in slot 1, a draw of 4
    // leaves 2 after slot 0 and so picks slot 14. If the weights add up to less than the total, a
    // high draw runs off the end and nothing is made.
    if (g.TotalWeight <= 0) return;
    int32_t r = shell::FastRandom() % g.TotalWeight;
    static constexpr int32_t kOrder[kGeneratorWeights] = {0, 14, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    for (int32_t slot : kOrder) {
        // A negative weight counts as 0; subtracting it would raise the number and shift the later
        // slots.
        const int32_t w = std::max(g.Weights[slot], 0);
        if (r < w) {
            // Slots 11 to 13 give Vrask bodies 0 to 2. Slot 14 is a marine again and is passed on
            // as 11, while slots 0 to 10 pass their own number.
            if (slot >= 11 && slot <= 13) CreateGeneratedVrask(block, slot - 11);
            else CreateGeneratedMarine(block, slot == 14 ? 11 : slot);
            return;
        }
        r -= w;
    }
}

// The block is read into this copy first, so that a bad one is refused before the live record is
// touched.
struct GeneratorSave {
    world::StrategyBlockSaveHeader header;
    int32_t countdown = 0, active = 0, rate = 0, rateTimer = 0;
};

// Returns null for a good block, otherwise the reason for refusing it. Both the size in the header
// and the true length must match.
const char* ReadGeneratorSave(std::span<const uint8_t> bytes, GeneratorSave& out) {
    shell::ByteReader r(bytes);
    if (!world::ReadStrategyBlockSaveHeader(r, out.header) || out.header.Size != kGeneratorSaveSize ||
        bytes.size() != static_cast<size_t>(kGeneratorSaveSize))
        return "a generator block not of 36 bytes";
    out.countdown = r.I32();
    out.active = r.I32();
    out.rate = r.I32();
    out.rateTimer = r.I32();
    if (!r.Ok()) return "a generator block cut short";
    if (out.rate < 0 || out.rate > kMaxOwnRate) return "a generator block whose rate is out of range";
    // The timers have only an upper bound here, as one at or below 0 is simply due. 120 s is the
    // longest wait NextCountdown gives.
    if (out.countdown > 120 * kOne || out.rateTimer > kMinute) return "a generator block whose timers are out of range";
    return nullptr;
}

}  // namespace

const GlobalGeneratorState& GeneratorState() {
    return G().state;
}
void ResetGenerators() {
    G() = Generators{};
}

// Until the kind is registered its blocks keep their set-up records, which are no generator records.
GeneratorData* GetGeneratorData(const StrategyBlock* block) {
    if (block == nullptr || block->Kind != kKind || world::GetBehaviourKindHooks(kKind).perFrame != GeneratorBehaviour)
        return nullptr;
    return static_cast<GeneratorData*>(block->BehaviourData);
}
// The pointer leads into the generator's record, so it is good only while that record lives.
const shell::Vector3* GeneratorPosition(const StrategyBlock* generator) {
    const GeneratorData* g = GetGeneratorData(generator);
    return g != nullptr ? &g->Position : nullptr;
}

void GetGeneratorPath(const StrategyBlock* generator, int32_t& pathIndex, int32_t& pathPosition) {
    const GeneratorData* g = GetGeneratorData(generator);
    pathIndex = g != nullptr ? g->PathNumber : -1;
    pathPosition = g != nullptr ? g->PathStart : -1;
}

void* InitialiseGeneratorBehaviour(const level::GeneratorSetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    auto* g = static_cast<GeneratorData*>(shell::AllocateMem(sizeof(GeneratorData)));
    // A generator without its record would be read as one: it goes instead.
    if (g == nullptr) {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    // Runs the default initialisers on the allocated memory, which among other things leaves
    // Module null until InitialiseGenerators finds it.
    new (g) GeneratorData{};
    std::copy(std::begin(setup->Weights), std::end(setup->Weights), g->Weights);
    // A sum below 1 becomes 1, so that Spawn has a range to draw from.
    g->TotalWeight = std::max(setup->WeightSum, 1);
    g->PathNumber = setup->PathNumber;
    g->PathStart = setup->FirstPathIndex;
    g->Position = setup->Position;
    g->Active = setup->Active;
    // The rate starts at 1 or more, but a negative step can later bring it down to 0.
    g->Rate = std::clamp(setup->OwnRate, 1, kMaxOwnRate);
    g->RateStep = setup->OwnRateIncrease;
    g->RateTimer = kMinute;
    g->OwnLimit = setup->OwnLimit;
    g->GeneratorFlags = setup->Flags;
    g->Countdown = 0;
    return g;
}

// The generated kind is ignored. The values wait in the settings and reach the running state at
// the next InitialiseGenerators.
void SetGlobalGeneratorData(int32_t, int32_t largestAlive, int32_t perMinute, int32_t increasePerMinute,
                            int32_t wavePeriod) {
    shell::LogServiceCall("SetGlobalGeneratorData");
    G().settings = {largestAlive, perMinute, increasePerMinute, std::max(wavePeriod, 0)};
}

void InitialiseGenerators() {
    shell::LogServiceCall("InitialiseGenerators");
    GlobalGeneratorState& s = G().state;
    // The count and the body marks are built up again below, so a second call does not add to the
    // first.
    s = GlobalGeneratorState{};
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        StrategyBlock* b = world::ActiveStrategyBlock(i);
        GeneratorData* g = GetGeneratorData(b);
        if (g == nullptr) continue;
        // A generator that lies in no module keeps null here, and GeneratorBehaviour then never
        // spawns from it.
        g->Module = world::FindModuleContainingPoint(g->Position, nullptr);
        b->ContainingModule = g->Module;
        ++s.GeneratorCount;
        // The first attempt comes after one second of play; later waits are drawn by
        // NextCountdown.
        g->Countdown = kOne;
        // A weight in slots 11 to 13 marks that Vrask body as one this level may make.
        for (int32_t k = 0; k < 3; ++k)
            if (g->Weights[11 + k] != 0) s.BodyUsed[k] = 1;
    }
    const LevelSettings& l = G().settings;
    s.PopulationLimit = std::clamp(l.populationLimit, 0, 255);
    s.GlobalRate = std::clamp(l.rate, 0, 255);
    s.GlobalRateStep = std::clamp(l.rateStep, 0, 255);
    s.RetreatPeriod = l.retreatPeriod;
    s.GlobalRateTimer = kMinute;
    SetPhaseTimer();
}

// Where this machine runs no NPCs, the timers and the rate stand still.
void UpdateGenerators() {
    shell::LogServiceCall("UpdateGenerators");
    if (!RunsNPCs()) return;
    GlobalGeneratorState& s = G().state;
    if (s.RetreatPeriod > 0) {
        s.PhaseTimer -= shell::FrameTime();
        if (s.PhaseTimer <= 0) {
            // The phase flips between 0 and 1, and a fresh period is drawn for each phase.
            s.RetreatPhase = !s.RetreatPhase;
            SetPhaseTimer();
        }
    }
    s.GlobalRateTimer -= shell::FrameTime();
    if (s.GlobalRateTimer <= 0) {
        // With the defaults the rate goes from 4 to 6 after a minute and to 8 after two, and stops
        // at 255. A negative step takes it down to 0 at the lowest.
        s.GlobalRate = std::clamp(s.GlobalRate + s.GlobalRateStep, 0, 255);
        s.GlobalRateTimer = kMinute;
    }
}

void GeneratorBehaviour(StrategyBlock* block) {
    GeneratorData* g = GetGeneratorData(block);
    const GlobalGeneratorState& s = G().state;
    // A global rate of 0 stops every generator, those with their own rate included.
    if (g == nullptr || !RunsNPCs() || s.GlobalRate <= 0 || g->Active == 0) return;
    if (g->GeneratorFlags & kGeneratorOwnRate) {
        g->RateTimer -= shell::FrameTime();
        if (g->RateTimer < 0) {
            g->RateTimer = kMinute;
            g->Rate = std::clamp(g->Rate + g->RateStep, 0, kMaxOwnRate);
        }
    }
    g->Countdown -= shell::FrameTime();
    if (g->Countdown > 0) return;
    // The countdown restarts before the checks below, so an attempt they turn down costs a full
    // wait instead of being tried again on the next frame.
    g->Countdown = NextCountdown(*g);
    // An own rate of 0 makes nothing; the long wait only spaces out the checks.
    if ((g->GeneratorFlags & kGeneratorOwnRate) && g->Rate <= 0) return;
    // Only a module that is not visible may receive a new NPC, so that none appears in view.
    if (g->Module == nullptr || world::ModuleVisibility(g->Module) != world::kNotVisible) return;
    if (SeenByAGhost(g->Module)) return;
    // Five NPCs in the AI module are enough to hold this generator back, even if they came from
    // elsewhere.
    if (g->Module->AIModulePtr != nullptr && NPCsInAIModule(g->Module->AIModulePtr) >= 5) return;
    // A generator with its own limit counts only the NPCs it made and passes over the global
    // population limit.
    if (g->GeneratorFlags & kGeneratorOwnLimit) {
        if (CountGeneratorNPCs(block) >= g->OwnLimit) return;
    } else if (CountGeneratedNPCs() >= s.PopulationLimit) {
        return;
    }
    Spawn(block, *g);
}

// An NPC counts as near while it has a display block, whoever made it.
int32_t CountNearNPCs() {
    int32_t count = 0;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        const StrategyBlock* b = world::ActiveStrategyBlock(i);
        if ((b->Kind == kVrask || b->Kind == kMarine) && b->DisplayPtr != nullptr) ++count;
    }
    return count;
}

// Only what the generators made counts: a network game renames its level NPCs, and bots are no one's.
int32_t CountGeneratedNPCs() {
    int32_t count = 0;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i)
        if (IsGeneratedNPC(world::ActiveStrategyBlock(i))) ++count;
    return count;
}

// Pass a real generator: null would match the NPCs that have none.
int32_t CountGeneratorNPCs(const StrategyBlock* generator) {
    int32_t count = 0;
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        const StrategyBlock* b = world::ActiveStrategyBlock(i);
        if (b->Kind == kVrask) {
            const VraskData* v = GetVraskData(b);
            if (v != nullptr && v->Generator == generator) ++count;
        } else if (b->Kind == kMarine && MarineGenerator(b) == generator) {
            ++count;
        }
    }
    return count;
}

// Makes the first generator still waiting due at its next update, where the usual checks still
// apply. One already at 0 is passed over, so a second call in the same frame reaches the next.
void GiveGeneratorASpawn() {
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        GeneratorData* g = GetGeneratorData(world::ActiveStrategyBlock(i));
        if (g != nullptr && g->Countdown > 0) {
            g->Countdown = 0;
            return;
        }
    }
}

int32_t VraskRetreatPhase() {
    return G().state.RetreatPhase;
}

// Weights, position, path and limits are left out because they come from the level set-up.
void SaveGeneratorBehaviour(StrategyBlock* block) {
    const GeneratorData* g = GetGeneratorData(block);
    if (g == nullptr) return;
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kGeneratorSaveSize, kKind, block->Name);
    w.I32(g->Countdown);
    w.I32(g->Active);
    w.I32(g->Rate);
    w.I32(g->RateTimer);
    world::AppendSaveBlock(w);
}

const char* CheckGeneratorSave(std::span<const uint8_t> saveBlock) {
    GeneratorSave saved;
    return ReadGeneratorSave(saveBlock, saved);
}

// The record is found by the saved name, so the block must already exist. A bad block or an
// unknown name changes nothing.
void LoadGeneratorBehaviour(std::span<const uint8_t> saveBlock) {
    GeneratorSave saved;
    if (ReadGeneratorSave(saveBlock, saved) != nullptr) return;
    GeneratorData* g = GetGeneratorData(world::FindStrategyBlockByName(&saved.header.Name));
    if (g == nullptr) return;
    g->Countdown = saved.countdown;
    g->Active = saved.active;
    g->Rate = saved.rate;
    g->RateTimer = saved.rateTimer;
}

// CheckGlobalGeneratorState and LoadGlobalGeneratorState read these four words in the same order,
// so a change here must be made in all three.
void SaveGlobalGeneratorState() {
    shell::LogServiceCall("SaveGlobalGeneratorState");
    const GlobalGeneratorState& s = G().state;
    shell::ByteWriter w;
    world::WriteSaveBlockHeader(w, world::kSaveBlockGeneratorState, kGlobalGeneratorSaveSize);
    w.I32(s.RetreatPhase);
    w.I32(s.PhaseTimer);
    w.I32(s.GlobalRateTimer);
    w.I32(s.GlobalRate);
    world::AppendSaveBlock(w);
}

const char* CheckGlobalGeneratorState(std::span<const uint8_t> block) {
    world::SaveBlockHeader header;
    if (!world::ReadSaveBlockHeader(block, header) || header.Type != world::kSaveBlockGeneratorState ||
        header.Size != kGlobalGeneratorSaveSize || block.size() != static_cast<size_t>(kGlobalGeneratorSaveSize))
        return "a generator state block not of 24 bytes";
    shell::ByteReader r(block.subspan(world::kSaveBlockHeaderSize));
    const int32_t phase = r.I32();
    // The two timers are read only to reach the rate behind them.
    r.I32();
    r.I32();
    const int32_t rate = r.I32();
    if (phase != 0 && phase != 1) return "a generator state block whose retreat phase is neither 0 nor 1";
    if (rate < 0 || rate > 255) return "a generator state block whose rate is out of range";
    return nullptr;
}

// Call this after InitialiseGenerators, which would reset the loaded values. The limit, step and
// period are not in the block and stay as the level set them.
void LoadGlobalGeneratorState(std::span<const uint8_t> block) {
    shell::LogServiceCall("LoadGlobalGeneratorState");
    if (CheckGlobalGeneratorState(block) != nullptr) return;
    shell::ByteReader r(block.subspan(world::kSaveBlockHeaderSize));
    GlobalGeneratorState& s = G().state;
    s.RetreatPhase = r.I32();
    s.PhaseTimer = r.I32();
    s.GlobalRateTimer = r.I32();
    s.GlobalRate = r.I32();
}

// GetGeneratorData knows a registered kind by its per-frame hook, so until this has run it returns
// null for every block.
void RegisterGeneratorKind() {
    world::BehaviourKindHooks hooks;
    hooks.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseGeneratorBehaviour(static_cast<const level::GeneratorSetup*>(setup), b);
    };
    hooks.perFrame = GeneratorBehaviour;
    hooks.request = [](StrategyBlock* b, int32_t on, int32_t, StrategyBlock*) {
        // Only the lowest bit counts: 3 switches the generator on and 2 switches it off.
        if (GeneratorData* g = GetGeneratorData(b)) g->Active = on & 1;
    };
    hooks.save = SaveGeneratorBehaviour;
    hooks.load = LoadGeneratorBehaviour;
    hooks.checkSave = CheckGeneratorSave;
    world::RegisterBehaviourKindHooks(kKind, hooks);
}

}  // namespace kov::npc
