// A hierarchical model in a saved game: the owner's behaviour writes its own block, then SaveHModel
// writes the model's blocks right behind it; on loading, the behaviour reads its block and hands the
// model's controller block to LoadHModel, which reads the blocks that follow.
//
// The hierarchy itself is not saved: the controller block names it by rif name, hierarchy name and the
// index of the root section's template, and sections are matched by template index, so a model that had
// lost sections before the save loses them again. In the stream: block 5 (controller), a block 9 per
// delta sequence, then depth first for every section a block 6, a block 7 when it carries decals and a
// block 8 while it tweens. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "world/hmodel.h"

namespace kov::world {

inline constexpr int32_t kHModelControllerFixedSize = 76;
inline constexpr int32_t kHModelSectionSaveSize = 168;
inline constexpr int32_t kSectionTweenSaveSize = 92;
inline constexpr int32_t kSectionDecalRecordSize = 64;
inline constexpr int32_t kSectionDecalsHeaderSize = 16;
inline constexpr int32_t kDeltaSequenceFixedSize = 36;
// Names read from a save: longer ones make the block unusable.
inline constexpr size_t kMaxSavedNameLength = 255;

// Writes nothing for a null controller or one without a root template.
void SaveHModel(const HModelController* controller);
// Restores the controller from its block 5 and the blocks 9, 6, 7 and 8 that follow it in the loaded
// stream. A block whose fixed part is not 76 bytes, whose names are damaged, or whose hierarchy cannot
// be found leaves the controller as it was and the following blocks unread. A controller already holding
// a model of the same hierarchy and root keeps it; any other gets a new one.
void LoadHModel(std::span<const uint8_t> block, HModelController* controller);

// Null when a model block (types 5 to 9) holds what its loader takes, else why not: a controller's
// fixed part of 76 bytes, its names and size; a section of 168 bytes; decals counts (1..16, next index
// 0..15) that fit its size; a tween of 92 bytes; a delta sequence's name and size. Other types: null.
const char* CheckHModelSaveBlock(std::span<const uint8_t> block);

// The parts.
void SaveDeltaSequence(const DeltaSequence* delta);
// From a block 9: the delta of that name, made when the controller has none; the delta restored, or null.
DeltaSequence* LoadDeltaSequence(std::span<const uint8_t> block, HModelController* controller);
// The section's blocks, then its children's in ascending template index (the live tree is sorted too).
void SaveHModelSection(HModelSection* section);
// Restores the tree from the next blocks 6, 7 and 8: sections the save lacks are removed (never the
// model's root), saved sections the tree lacks are skipped.
void LoadHModelSections(HModelSection* root);
void SaveSectionDecals(const HModelSection* section);
// From a block 7: count (1..16) and next index (0..15) checked against the block's size; a damaged
// block leaves the section without decals. False then.
bool LoadSectionDecals(std::span<const uint8_t> block, HModelSection* section);
void SaveSectionTween(const HModelSection* section);
bool LoadSectionTween(std::span<const uint8_t> block, HModelSection* section);
// Reorders the section's children in place by ascending template index; equal indices keep their order.
void SortChildSectionsByIndex(HModelSection* section);

}  // namespace kov::world
