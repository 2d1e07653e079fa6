/*
 * Turns a pending save slot into a file and a pending load slot back into the running level, and
 * keeps the count of saves left. A save spends one from the count, has the systems append their
 * blocks to a shared buffer, then compresses and writes it. A load parses and checks the file
 * first, then restarts the level and hands the blocks to their readers in stream order. Those
 * readers share one read position with the loop that calls them, so a reader may take the blocks
 * that follow its own.
 */
#include "world/save_game.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/level_statistics.h"
#include "frontend/save_slots.h"
#include "npc/marine_save.h"
#include "npc/npc_generators.h"
#include "objects/explosions.h"
#include "objects/particles.h"
#include "objects/trails.h"
#include "platform/platform.h"
#include "player/hud_gadgets.h"
#include "player/message_log.h"
#include "player/player_status.h"
#include "player/weapon_save.h"
#include "player/zharkrin_hud.h"
#include "render/decals.h"
#include "render/lights.h"
#include "shell/core/dx_log.h"
#include "shell/core/language.h"
#include "shell/core/frametime.h"
#include "shell/win_main.h"
#include "sound/sound_system.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics.h"
#include "world/dynamics_block.h"
#include "world/game_options.h"
#include "world/hmodel_save.h"
#include "world/loader_imports.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/save_stream.h"
#include "world/strategy_block.h"
#include "world/world_test_seam.h"
#include "world/game_state.h"

namespace kov::world {
namespace {

// The slots hold requests until the frame's save point acts on them; a load for another level
// stays pending across the change of level. savesLeft can hold a count out of range for a while,
// which IsSavingAllowed corrects before it spends one.
struct SaveGameRecord {
    int32_t savesLeft = 0;
    int32_t pendingSaveSlot = kNoPendingSlot;
    int32_t pendingLoadSlot = kNoPendingSlot;
    void (*restartLevel)() = nullptr;  // the loader's restart unless a test gives another
};

// Built on first use and kept for the life of the program; ResetSaveGame puts the defaults back.
SaveGameRecord& State() {
    static SaveGameRecord state;
    return state;
}

// Far beyond any zoom the Zharkrin view offers.
constexpr float kMaxZoomFactor = 1000.0f;

// The saves a fresh level allows at a difficulty.
int32_t SavesForDifficulty(int32_t difficulty) {
    // A negative difficulty counts as 0 and one above 2 as 2: difficulty 0 gives 8 saves, 1 gives
    // 4 and 3 gives 2.
    if (difficulty <= 0) return 8;
    return difficulty == 1 ? 4 : 2;
}

void PostText(int id) {
    player::PostHUDMessage(shell::GetTextString(id));
}

// Guards the slot table lookup and the file name: 0 to 7 pass, while kNoPendingSlot (-1) and 8 do
// not.
bool IsSlot(int32_t slot) {
    return slot >= 0 && slot < kSaveSlots;
}

// Makes every folder on the way to the file, so a first save finds its folder.
void MakeFoldersOf(platform::FileSystem& files, const std::string& path) {
    // Each backslash ends one folder, taken from the left so that a parent exists before its
    // child: "a\b\c.sav" makes "a", then "a\b", and leaves the last part to the file write. A
    // leading backslash gives an empty name, which is skipped.
    for (size_t at = path.find('\\'); at != std::string::npos; at = path.find('\\', at + 1)) {
        const std::string folder = path.substr(0, at);
        if (!folder.empty() && !files.IsDirectory(folder)) files.MakeDirectory(folder);
    }
}

// The offset counts from the start of the decompressed blocks and stays 0 when the file was
// refused before their contents were checked.
void LogRefusedSave(const std::string& fileName, const char* reason, size_t offset = 0) {
    shell::LogDxFileLine(__LINE__, __FILE__);
    shell::LogDxFormatted("Saved game %s refused: %s (at byte %zu of its blocks)", fileName.c_str(), reason,
                          offset);
}

}  // namespace

// ---- Saves left ----

int32_t SavesLeft() {
    return State().savesLeft;
}

// Takes the count as given; the limits of the difficulty are applied by IsSavingAllowed at the
// next save.
void SetSavesLeft(int32_t count) {
    State().savesLeft = count;
}

void ResetSavesLeft() {
    State().savesLeft = SavesForDifficulty(world::GameState().Difficulty);
}

// Asking is not free: a true answer has already spent the save, so call it once for each real save
// and after the other tests that could refuse it. SavePendingGame puts the count back when the
// write fails.
bool IsSavingAllowed() {
    if (world::GameState().NetworkMode != world::kNetworkModeSinglePlayer) return false;
    // Tested before the refusals that post a text, so a dead or held player gets no message even
    // in a bonus mode.
    if (player::PlayerStrategyBlock() == nullptr || !player::IsPlayerAlive() ||
        player::GetPlayerStatus().ClingingFaceklemth != nullptr)
        return false;
    if (world::DebugOption() || world::BonusMode() != world::kBonusModeNone) {
        PostText(kTextCannotSaveHere);
        return false;
    }
    // A reference into the shared record, so a corrected count is kept even when the answer is no.
    int32_t& left = State().savesLeft;
    if (left < 0) left = 0;
    // A count above what the difficulty allows (a save of another difficulty) is cut down to it.
    const int32_t allowed = SavesForDifficulty(world::GameState().Difficulty);
    if (left > allowed) {
        // The save being made comes off the reduced count at once: 7 left at difficulty 2, which
        // allows 2, becomes 1.
        left = allowed - 1;
        return true;
    }
    if (left > 0) {
        --left;
        return true;
    }
    PostText(kTextNoSavesLeft);
    return false;
}

bool IsSaveForCurrentLevel(const frontend::SaveSlotInfo& slot) {
    const world::GameStateRecord& g = world::GameState();
    // Species is the index into the level table below, so a value outside the range has to be
    // turned away first.
    if (g.Species < world::kSpeciesMarine || g.Species > world::kSpeciesVrask) return false;
    return slot.Species == g.Species && world::BonusMode() == world::kBonusModeNone &&
           slot.EpisodeLevel == frontend::CurrentSpeciesLevelIndex()[static_cast<size_t>(g.Species)] &&
           g.NetworkMode == world::kNetworkModeSinglePlayer;
}

void SAVESLEFT() {
    char text[256];
    std::snprintf(text, sizeof text, "%s: %d", shell::GetTextString(kTextSavesLeft), State().savesLeft);
    player::PostHUDMessage(text);
}

// ---- The world's own blocks ----

void SaveDestroyedBlockNames() {
    for (int32_t i = 0; i < kMaxStrategyBlocks; ++i) {
        // The whole record table is walked, not the active list, looking for destroyed records
        // that were kept. The name is what a load finds the block by, so a record without one is
        // left out.
        const StrategyBlock* block = StrategyBlockRecord(i);
        if (!(block->Flags & kSBDestroyedButKept) || block->Name.IsNull()) continue;
        shell::ByteWriter w;
        WriteSaveBlockHeader(w, kSaveBlockDestroyedBlock, kDestroyedBlockSaveSize);
        w.Bytes(block->Name.bytes, sizeof block->Name.bytes);
        AppendSaveBlock(w);
    }
}

void LoadDestroyedBlockName(std::span<const uint8_t> block) {
    shell::ByteReader r(block);
    SaveBlockHeader header;
    header.Type = r.I32();
    header.Size = r.I32();
    SBName name;
    r.Bytes(name.bytes, sizeof name.bytes);
    if (!r.Ok() || header.Size != kDestroyedBlockSaveSize) return;
    // This just marks the block. The removal waits for ProcessFlaggedStrategyBlocks, which
    // LoadPendingGame calls after the whole stream is applied.
    if (StrategyBlock* found = FindStrategyBlockByName(&name)) FlagStrategyBlockForDestruction(found);
}

void SaveStrategyBlocks() {
    // A save hook may make blocks (none should): the count is read after each one.
    for (int32_t i = 0; i < NumActiveStrategyBlocks(); ++i) {
        StrategyBlock* block = ActiveStrategyBlock(i);
        // A kind without a save hook adds nothing to the stream.
        if (auto hook = GetBehaviourKindHooks(block->Kind).save) hook(block);
    }
}

void LoadStrategyBlock(std::span<const uint8_t> block) {
    shell::ByteReader r(block);
    StrategyBlockSaveHeader header;
    // The header is read here to find the kind; the hook is then given the whole block, header
    // included.
    if (!ReadStrategyBlockSaveHeader(r, header)) return;
    if (auto hook = GetBehaviourKindHooks(header.Kind).load) hook(block);
}

// Order and widths must match LoadGameState field for field, and the sum must be
// kGameStateSaveSize: 8 bytes of header, 4 for the counter and 24 after the statistics leave 388
// for the statistics. ValidateSaveBlockStream refuses a file where the block states another size.
void SaveGameState() {
    shell::ByteWriter w;
    WriteSaveBlockHeader(w, kSaveBlockGameState, kGameStateSaveSize);
    w.U32(SBNameCounter());
    frontend::WriteLevelStatistics(frontend::GetLevelStatistics(), w);
    w.I32(PlayerFallReference());
    // Already one lower for the save in progress, since SavePendingGame spends it before the
    // blocks are written.
    w.I32(State().savesLeft);
    // LoadGameState skips these 8 bytes; they hold the zoom at its place in the block.
    w.Zeros(8);
    const player::ZharkrinZoom& zoom = player::GetZharkrinZoom();
    w.F32(zoom.Factor);
    w.I32(zoom.Level);
    AppendSaveBlock(w);
}

void LoadGameState(std::span<const uint8_t> block) {
    shell::ByteReader r(block);
    r.I32();
    if (r.I32() != kGameStateSaveSize || block.size() < static_cast<size_t>(kGameStateSaveSize)) return;
    // Everything is read into locals and the globals are set after the last check, so a short
    // block changes nothing.
    const uint32_t counter = r.U32();
    frontend::LevelStatistics statistics;
    frontend::ReadLevelStatistics(r, statistics);
    const int32_t fallReference = r.I32();
    const int32_t savesLeft = r.I32();
    r.Skip(8);
    player::ZharkrinZoom zoom;
    zoom.Factor = r.F32();
    zoom.Level = r.I32();
    if (!r.Ok()) return;
    // The factor scales view distances: one that is not a plain positive number falls back to none.
    if (!std::isfinite(zoom.Factor) || zoom.Factor <= 0.0f || zoom.Factor > kMaxZoomFactor) zoom.Factor = 1.0f;
    SetSBNameCounter(counter);
    frontend::GetLevelStatistics() = statistics;
    SetPlayerFallReference(fallReference);
    // Replaces the count that the level start set from the difficulty.
    State().savesLeft = savesLeft;
    player::GetZharkrinZoom() = zoom;
}

AIModule* GetAIModuleByIndex(int32_t index) {
    return AIModuleByIndex(index);
}

int32_t GetAIModuleIndex(const AIModule* module) {
    const AIModule* first = AIModuleByIndex(0);
    if (module == nullptr || first == nullptr) return -1;
    // Addresses are compared as integers because the pointer may lie outside the table. One below
    // the base or off a record boundary is refused; one two records past the base gives index 2,
    // which must still be below NumAIModules().
    const auto address = reinterpret_cast<uintptr_t>(module);
    const auto base = reinterpret_cast<uintptr_t>(first);
    if (address < base || (address - base) % sizeof(AIModule) != 0) return -1;
    const uintptr_t index = (address - base) / sizeof(AIModule);
    return index < static_cast<uintptr_t>(NumAIModules()) ? static_cast<int32_t>(index) : -1;
}

// ---- The whole stream ----

void WriteSaveGameBlocks() {
    ResetSaveBuffer();
    // The header has to be the first block: BuildSaveFile looks for it at the start of the buffer
    // and splits it off from the part it compresses.
    frontend::WriteSaveGameHeader();
    SaveDestroyedBlockNames();
    SaveStrategyBlocks();
    npc::SaveGlobalGeneratorState();
    npc::SaveMarineSquadState();
    SaveGameState();
    sound::SaveUnhandledSounds();
    render::SaveDecals();
    objects::SaveParticles();
    objects::SaveExplosionRecords();
    objects::SaveTrailSegments();
    render::SaveLightElements();
    player::SaveMessageHistory();
    player::SaveWeaponState();
}

namespace {

// A block of {type, size, count} and count records of a fixed size, as decals and light elements are
// kept: refused whole by their loaders unless the count is positive and the size agrees with it.
bool CountedRecordsFit(std::span<const uint8_t> block, int64_t headerSize, int64_t recordSize) {
    shell::ByteReader r(block);
    r.I32();
    // 64-bit values keep the product from overflowing when the count is huge. With a headerSize of
    // 12 and a recordSize of 20, a count of 3 needs a size of 72.
    const int64_t size = r.I32();
    const int64_t count = r.I32();
    return r.Ok() && count > 0 && size == count * recordSize + headerSize;
}

// Null means the block is taken; otherwise the text is the reason that goes to the log. The caller
// has cut the span to exactly header.Size bytes.
const char* CheckSaveBlock(std::span<const uint8_t> block, const SaveBlockHeader& header) {
    switch (header.Type) {
        case kSaveBlockHeader: {
            frontend::SaveGameHeader values;
            if (!frontend::ReadSaveGameHeader(block, values))
                return "a header block with values out of range";
            return nullptr;
        }
        case kSaveBlockStrategyBlock: {
            shell::ByteReader r(block);
            StrategyBlockSaveHeader common;
            if (!ReadStrategyBlockSaveHeader(r, common)) return "a strategy block's block cut short";
            // What follows the common header depends on the kind, so the test is passed on to it;
            // a kind without a check takes the block as it is.
            const auto check = GetBehaviourKindHooks(common.Kind).checkSave;
            return check != nullptr ? check(block) : nullptr;
        }
        case kSaveBlockHModelController:
        case kSaveBlockHModelSection:
        case kSaveBlockSectionDecals:
        case kSaveBlockSectionTween:
        case kSaveBlockDeltaSequence:
            // Model blocks are tested here one by one wherever they stand, although in a load they
            // are read by their owners and not by the top-level loop.
            return CheckHModelSaveBlock(block);
        case kSaveBlockDecals:
            if (!CountedRecordsFit(block, render::kDecalBlockHeaderSize, render::kDecalRecordSize))
                return "a decals block whose count and size disagree";
            return nullptr;
        case kSaveBlockLightElements:
            if (!CountedRecordsFit(block, render::kLightElementBlockHeaderSize,
                                   render::kLightElementRecordSize))
                return "a light elements block whose count and size disagree";
            return nullptr;
        case kSaveBlockSound:
            return sound::CheckSoundSaveBlock(block);
        case kSaveBlockMarineSquad:
            return npc::CheckMarineSquadSave(block);
        // A type not listed is taken as it is; a game state block, for one, is judged by
        // LoadGameState when it is applied.
        default:
            return nullptr;
    }
}

}  // namespace

// Stops at the first refusal with the offset at that block's start; when every block passes, the
// offset is the length of the stream.
const char* CheckSaveBlockContents(std::span<const uint8_t> blocks, size_t* offset) {
    size_t at = 0;
    while (at < blocks.size()) {
        SaveBlockHeader header;
        const std::span<const uint8_t> rest = blocks.subspan(at);
        // The lower limit on Size keeps the walk moving, since a size of 0 would leave it at the
        // same block forever. It is tested before the cast, so a negative size never becomes a
        // huge unsigned one.
        if (!ReadSaveBlockHeader(rest, header) || header.Size < kSaveBlockHeaderSize ||
            static_cast<size_t>(header.Size) > rest.size()) {
            if (offset != nullptr) *offset = at;
            return "a block past the end of the stream";
        }
        if (const char* refused = CheckSaveBlock(rest.first(static_cast<size_t>(header.Size)), header)) {
            if (offset != nullptr) *offset = at;
            return refused;
        }
        at += static_cast<size_t>(header.Size);
    }
    if (offset != nullptr) *offset = at;
    return nullptr;
}

void ApplyLoadedSaveBlocks() {
    // The read position is moved past a block before its reader runs, so a load hook can take the
    // sub-blocks behind it and the loop goes on from where the hook stopped. An empty span ends
    // the loop: the end of the stream, or a header that does not fit.
    for (std::span<const uint8_t> block = ReadAnySaveBlock(); !block.empty(); block = ReadAnySaveBlock()) {
        SaveBlockHeader header;
        ReadSaveBlockHeader(block, header);
        switch (header.Type) {
            case kSaveBlockHeader:
                // The file's own header is kept outside the blocks and LoadPendingGame restores
                // the play time from it; this case serves a header met inside them.
                frontend::RestorePlayTimeFromSaveHeader(block);
                break;
            case kSaveBlockDestroyedBlock:
                LoadDestroyedBlockName(block);
                break;
            case kSaveBlockStrategyBlock:
                LoadStrategyBlock(block);
                break;
            case kSaveBlockGeneratorState:
                npc::LoadGlobalGeneratorState(block);
                break;
            case kSaveBlockGameState:
                LoadGameState(block);
                break;
            case kSaveBlockMarineSquad:
                npc::LoadMarineSquadState(block);
                break;
            case kSaveBlockParticles:
                objects::LoadParticles(block);
                break;
            case kSaveBlockDecals:
                render::LoadDecals(block);
                break;
            case kSaveBlockTrailSegments:
                objects::LoadTrailSegments(block);
                break;
            case kSaveBlockExplosionRecords:
                objects::LoadExplosionRecords(block);
                break;
            case kSaveBlockLightElements:
                render::LoadLightElements(block);
                break;
            case kSaveBlockMessageHistory:
                player::LoadMessageHistory(block);
                break;
            case kSaveBlockWeaponState:
                player::LoadWeaponState(block);
                break;
            case kSaveBlockSound:
                sound::LoadUnhandledSound(block);
                break;
            default:
                // Track controllers and model blocks belong to their owners' blocks.
                break;
        }
    }
}

// ---- The save point ----

int32_t PendingSaveSlot() {
    return State().pendingSaveSlot;
}
int32_t PendingLoadSlot() {
    return State().pendingLoadSlot;
}
void SetPendingSaveSlot(int32_t slot) {
    State().pendingSaveSlot = slot;
}
void SetPendingLoadSlot(int32_t slot) {
    State().pendingLoadSlot = slot;
}

void SavePendingGame() {
    SaveGameRecord& s = State();
    const int32_t slot = s.pendingSaveSlot;
    // Taken before IsSavingAllowed, which may cut the count as well as spend one.
    const int32_t savesBefore = s.savesLeft;
    // The slot is tested first, so a frame with no request neither spends a save nor posts a
    // refusal.
    if (!IsSlot(slot) || !IsSavingAllowed()) {
        s.pendingSaveSlot = kNoPendingSlot;
        return;
    }
    WriteSaveGameBlocks();
    const std::string fileName = frontend::MakeSaveFileName(slot);
    // Cleared before the write, so a failed save is reported once and not tried again in the next
    // frame.
    s.pendingSaveSlot = kNoPendingSlot;

    const std::vector<uint8_t> file = BuildSaveFile(SaveBufferContents());
    // Stays Io when BuildSaveFile gives back nothing, so that case is reported like a failed
    // write.
    platform::FileError error = platform::FileError::Io;
    if (!file.empty()) {
        platform::FileSystem& files = platform::Files();
        MakeFoldersOf(files, fileName);
        error = platform::WriteFileAtomically(files, fileName, file.data(), file.size());
    }
    if (error != platform::FileError::None) {
        // The old save is whole and the save is not used up.
        s.savesLeft = savesBefore;
        char text[256];
        std::snprintf(text, sizeof text, "The game could not be saved: %s", platform::FileErrorText(error));
        player::PostHUDMessage(text);
        return;
    }
    PostText(kTextGameSaved);
    SAVESLEFT();
}

void LoadPendingGame() {
    SaveGameRecord& s = State();
    const int32_t slot = s.pendingLoadSlot;
    if (!IsSlot(slot)) {
        s.pendingLoadSlot = kNoPendingSlot;
        return;
    }
    frontend::ReadAllSaveSlotHeaders();
    const frontend::SaveSlotInfo& info = frontend::SaveSlotTable()[static_cast<size_t>(slot)];
    if (!info.Valid || !info.Loadable) {
        // Nothing to load: said once, and nothing stays pending to be tried every frame.
        s.pendingLoadSlot = kNoPendingSlot;
        if (!info.Valid) {
            char text[256];
            std::snprintf(text, sizeof text, "%d. %s", slot + 1, shell::GetTextString(kTextEmptySlot));
            player::PostHUDMessage(text);
        } else {
            PostText(kTextLoadFailed);
        }
        return;
    }
    if (!IsSaveForCurrentLevel(info)) {
        // The game ends; the front end starts the save's level and the load is carried out there.
        world::ClearGameFlagBits(world::kGameRunning);
        // The slot stays pending, which is how the load is found again once the save's level is
        // running.
        return;
    }
    // With no player block yet the slot also stays pending, and the next save point tries again.
    if (player::PlayerStrategyBlock() == nullptr) return;

    const std::string fileName = frontend::MakeSaveFileName(slot);
    s.pendingLoadSlot = kNoPendingSlot;
    // The whole file is read and checked before anything of the running game changes.
    std::vector<uint8_t> bytes;
    SaveFileContents contents;
    // A file that cannot be read keeps this value and is logged as empty.
    SaveFileError error = SaveFileError::Empty;
    if (platform::ReadWholeFile(platform::Files(), fileName, bytes)) error = ParseSaveFile(bytes, contents);
    bytes = {};
    frontend::SaveGameHeader header;
    // ParseSaveFile has already tested these values; they are read again here because the
    // difficulty is needed below.
    if (error == SaveFileError::None && !frontend::ReadSaveGameHeader(contents.header, header))
        error = SaveFileError::BadHeaderValues;
    const char* refused = error != SaveFileError::None ? SaveFileErrorText(error) : nullptr;
    size_t where = 0;
    if (refused == nullptr) refused = CheckSaveBlockContents(contents.blocks, &where);
    if (refused != nullptr) {
        LogRefusedSave(fileName, refused, where);
        PostText(kTextLoadFailed);
        return;
    }

    // Set before the restart, because the level start takes the saves left from the difficulty.
    world::GameState().Difficulty = header.Difficulty;
    (s.restartLevel != nullptr ? s.restartLevel : GetLoaderImports().restartCurrentLevel)();
    frontend::RestorePlayTimeFromSaveHeader(contents.header);
    // The stream makes its own copy of the blocks, so contents can be dropped before they are
    // applied; its header has been used by then.
    BeginLoadingSaveBlocks(contents.blocks);
    contents = SaveFileContents{};
    ApplyLoadedSaveBlocks();
    EndLoadingSaveBlocks();

    // Order matters: links are resolved after every saved block has been applied and the blocks
    // flagged as destroyed have been processed.
    ProcessFlaggedStrategyBlocks();
    ResolveStrategyBlockLinks();
    for (int32_t i = 0; i < NumActiveStrategyBlocks(); ++i) {
        StrategyBlock* block = ActiveStrategyBlock(i);
        if (!block->NearFarManaged || block->DynPtr == nullptr) continue;
        // A loaded position may lie in another module than the one recorded for the block. When no
        // module contains the point, the old one stays. This is done before the visibility and
        // near/far updates below.
        if (Module* module = FindModuleContainingPoint(block->DynPtr->Position, block->ContainingModule))
            block->ContainingModule = module;
    }
    UpdateVisibleModules();
    UpdateNearFarBlocks();
    shell::ResetFrameCounter();
    PostText(kTextGameLoaded);
    SAVESLEFT();
}

// Null brings back the loader's own restart.
void SetLevelRestartForTesting(void (*restart)()) {
    State().restartLevel = restart;
}

// Drops the pending slots, the count and a test's restart, and empties both the save buffer and
// the loaded stream.
void ResetSaveGame() {
    State() = SaveGameRecord{};
    ResetSaveBuffer();
    EndLoadingSaveBlocks();
}

}  // namespace kov::world
