// The small world the save-file fuzz target and its seed maker share: a three-section hierarchy with two
// sequences, the placed-model kind (59) whose load hook reads its model's blocks into one controller, and
// a sample save file written through the game's own writers.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "frontend/save_slots.h"
#include "shell/core/bytes.h"
#include "world/behaviour_kinds.h"
#include "world/hmodel.h"
#include "world/hmodel_save.h"
#include "world/save_game.h"
#include "world/save_stream.h"

namespace kov::fuzz {

inline constexpr int32_t kModelKind = static_cast<int32_t>(world::BehaviourKind::PlacedHModel);

// root (0) -> arm (1) -> hand (2); two sequences of two keyframes on each.
struct FuzzHierarchy {
    world::SectionTemplate sections[3];
    world::SectionTemplate* children[2][2] = {};
    world::SequenceTemplate sequences[3][2];
    world::KeyframeData keyframes[3][2][2];

    FuzzHierarchy() {
        const char* names[3] = {"root", "arm", "hand"};
        for (int s = 0; s < 3; ++s) {
            world::SectionTemplate& t = sections[s];
            t.SectionName = names[s];
            t.HierarchyName = "Template";
            t.RifName = "fuzzmodel";
            t.StartHealth = 10;
            t.Index = s;
            for (int q = 0; q < 2; ++q) {
                world::KeyframeData* k = keyframes[s][q];
                for (int i = 0; i < 2; ++i) {
                    world::SetKeyframeOffset(k[i], {100 * (s + 1), 20 * q, 10 * i});
                    world::PackQuaternion({65536, 0, 0, 0}, k[i]);
                    k[i].Duration = 32768;
                }
                k[0].Next = &k[1];
                k[1].Next = &k[0];
                k[1].OmegaFlags |= world::kKeyframeLast;
                sequences[s][q] = {world::MakeSequenceId(q, 0), &k[0], &k[1], 65536};
                world::PreprocessSequenceKeyframes(&sequences[s][q]);
            }
            t.Sequences = sequences[s];
            t.NumSequences = 2;
        }
        for (int s = 0; s < 2; ++s) {
            children[s][0] = &sections[s + 1];
            sections[s].Children = children[s];
        }
        sections[0].Flags |= world::kTemplateRoot;
    }
};

inline FuzzHierarchy& Hierarchy() {
    static FuzzHierarchy hierarchy;
    return hierarchy;
}

// The model the kind's load hook restores, made afresh from the hierarchy before every load.
inline world::HModelController& Model() {
    static world::HModelController model;
    return model;
}

inline void ResetModel() {
    world::DestroyHModel(&Model());
    world::CreateHModel(&Model(), &Hierarchy().sections[0]);
    world::SetHModelSequence(&Model(), 0, 0, 65536);
}

// Kind 59's load hook reads the model blocks that follow its block.
inline void RegisterModelKind() {
    world::BehaviourKindHooks hooks;
    hooks.load = [](std::span<const uint8_t>) {
        ResetModel();
        world::LoadHModel(world::ReadNextSaveBlockBytes(world::kSaveBlockHModelController), &Model());
    };
    world::RegisterBehaviourKindHooks(kModelKind, hooks);
}

inline std::vector<uint8_t> HeaderBlock() {
    frontend::SaveGameHeader header;
    header.Species = 2;
    header.Difficulty = 1;
    header.SavesLeft = 3;
    header.VersionMajor = 1;
    const auto bytes = frontend::EncodeSaveGameHeader(header);
    return {bytes.begin(), bytes.end()};
}

// A save file of a destroyed block, a placed model mid-sequence with a delta sequence, decals and a
// tween, and the game state.
inline std::vector<uint8_t> SampleSaveFile() {
    ResetModel();
    world::HModelController& m = Model();
    m.SequenceTimer = 40000;
    world::AddDeltaSequence(&m, "aim", 1, 0, 65536);
    m.RootSection->FirstChild->NumObjectDecals = 2;
    world::SetupSectionTween(m.RootSection->FirstChild->FirstChild, 1, 0, 16384, false);

    world::ResetSaveBuffer();
    world::AppendSaveBlock(HeaderBlock());
    shell::ByteWriter destroyed;
    world::WriteSaveBlockHeader(destroyed, world::kSaveBlockDestroyedBlock, world::kDestroyedBlockSaveSize);
    destroyed.Bytes("destroy!", 8);
    world::AppendSaveBlock(destroyed);
    shell::ByteWriter placed;
    world::SBName name;
    name.bytes[0] = 'M';
    world::WriteStrategyBlockSaveHeader(placed, world::kStrategyBlockSaveHeaderSize + 4, kModelKind, name);
    placed.I32(7);
    world::AppendSaveBlock(placed);
    world::SaveHModel(&m);
    world::SaveGameState();
    const std::span<const uint8_t> buffer = world::SaveBufferContents();
    return world::BuildSaveFile(buffer);
}

}  // namespace kov::fuzz
