// Placed hierarchical models (kind 59): animated models standing in the level as machinery and set
// pieces. Requests start a chosen sequence or stop it; keyframe flags passed during play fire lists of
// requests at other blocks; each sequence carries sounds that play within time windows of it, at the
// model's "SoundSource" section.
#pragma once

#include <cstdint>
#include <span>

#include "world/hmodel.h"
#include "world/strategy_block.h"

namespace kov::level {
struct PlacedHModelSetup;
struct PlacedModelSequence;
}  // namespace kov::level

namespace kov::objects {

struct TrackSound;

inline constexpr int32_t kPlacedHModelSaveFixedSize = 28;

// A sound of a sequence, between two times of the model's sequence timer.
struct PlacedModelSoundWindow {
    int32_t Start = 0;
    int32_t End = 0;
    int32_t Sound = -1;  // index into the model's sounds
};

struct PlacedModelSequenceEntry {
    int32_t Type = -1;  // -1: a number the level gives no sequence for
    int32_t Subtype = 0;
    int32_t Length = 0;  // 16.16 s
    int32_t Flags = 0;   // bit 0 loops
    int32_t WindowCount = 0;
    PlacedModelSoundWindow* Windows = nullptr;
};

struct PlacedModelTarget {
    world::SBName Name;
    int32_t Request = 0;
};

struct PlacedModelKeyframeList {
    int32_t Mask = 0;
    int32_t EntryCount = 0;
    PlacedModelTarget* Entries = nullptr;
};

struct PlacedHModelData {
    int32_t Kind = 59;
    world::HModelController Model;
    int32_t CurrentSequence = -1;  // index into the table, -1 none
    int32_t SequenceCount = 0;
    PlacedModelSequenceEntry* Sequences = nullptr;
    const shell::Vector3* SoundPosition = nullptr;
    int32_t SoundCount = 0;
    TrackSound* Sounds = nullptr;  // a sound without a loaded sound is silent
    int32_t KeyframeListCount = 0;
    PlacedModelKeyframeList* KeyframeLists = nullptr;
};

// An inert block (no model: its hierarchy is missing, with a debug-log line) has data without a model.
PlacedHModelData* InitialisePlacedHModelBehaviour(const level::PlacedHModelSetup* setup,
                                                  world::StrategyBlock* block);
void PlacedHModelBehaviour(world::StrategyBlock* block);
// Every keyframe list whose mask shares a bit with the flags sends its requests, in list order.
void FirePlacedHModelKeyframeLists(const PlacedHModelData* data, int32_t flags);
void MakePlacedHModelNear(world::StrategyBlock* block);
void DestroyPlacedHModel(PlacedHModelData* data);
void StopPlacedHModelSequence(PlacedHModelData* data);
// On: sequence (parameter >> 7) & 255 of the table; a number outside the table, or one the level gave no
// sequence, is ignored. Off: the sequence stops.
void HandlePlacedHModelRequest(world::StrategyBlock* block, int32_t on, int32_t parameter,
                               world::StrategyBlock* sender);
void SavePlacedHModelBehaviour(world::StrategyBlock* block);
int32_t LoadPlacedHModelBehaviour(std::span<const uint8_t> saveBlock);
const char* CheckPlacedHModelSave(std::span<const uint8_t> saveBlock);
PlacedHModelData* GetPlacedHModelData(const world::StrategyBlock* block);
void RegisterPlacedHModelKind();

}  // namespace kov::objects
