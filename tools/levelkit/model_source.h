// The description of one model file (HUD models, characters, thrown weapons), read from its text
// source (data/models/*.mdl, documented in data/README.md): box shapes, skeletons of named sections,
// motions of keyframes, hierarchies that put a skeleton's sections on shapes and play motions as
// numbered sequences, alternate shape sets and their collections, level-of-detail shapes and the
// file's numbered sounds.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "tools/levelkit/level_source.h"

namespace kov::levelkit {

struct ModelShapeDesc : Named {
    Point3 size{100, 100, 100};
    Point3 at;  // where the centre of the box's base lies, from the shape's origin
    int texture = 0;
};

struct SectionDesc : Named {
    std::string shape;   // empty: the section shows no shape
    std::string parent;  // empty: the root
    Point3 offset;       // from the parent's origin
};

struct SkeletonDesc : Named {
    std::vector<SectionDesc> sections;  // parents before children
    int FindSection(const std::string& section) const;
};

// The attack marks of a keyframe's value: the end marker and the blows 1 to 3.
inline constexpr int32_t kKeyframeEndMark = 1;
inline constexpr int32_t kKeyframeBlowMarks = 3;
constexpr int32_t KeyframeBlowMark(int32_t blow) {
    return 1 << blow;
}

struct KeyDesc {
    std::string section;
    int32_t time = 0;  // 0 to 65535 of the sequence
    std::array<double, 3> rotate{};  // degrees about x, y, z, in that order
    std::optional<Point3> offset;    // replaces the section's offset
    int32_t sound = 0;
    int32_t value = 0;  // the keyframe's event flags, its marks ORed in
    bool base = false;  // the keyframe the sequence's others are relative to
    std::string file;
    int line = 0;
};

struct MotionDesc : Named {
    std::vector<KeyDesc> keys;
};

struct ModelSequenceDesc : Named {
    int32_t type = 0;
    int32_t subtype = 0;
    int32_t milliseconds = 1000;
    std::string motion;
};

struct HierarchyDesc : Named {
    std::string skeleton;
    std::vector<std::pair<std::string, std::string>> swaps;  // section, shape
    std::vector<ModelSequenceDesc> sequences;
};

struct ShapeSetDesc : Named {
    int32_t id = 0;
    std::vector<std::pair<std::string, std::string>> pairs;  // section, shape
    bool passOn = false;
};

struct CollectionDesc : Named {
    int32_t index = 0;
    std::vector<int32_t> sets;
    int32_t value = 0;
};

struct DetailDesc : Named {
    std::string of;  // the main shape
    int level = 1;   // 1 to 9
};

struct ModelSoundDesc : Named {
    int32_t number = 1;
    std::string soundFile;
    int32_t inner = 1000, outer = 8000, volume = 127, pitch = 0;
    bool looped = false;
};

struct ModelDescription {
    std::string name;        // the file's own name ("RIFFNAME"), by which hierarchies are found
    std::string path;        // in the data folder
    std::string source;      // the source it came from
    bool allSequences = true;  // sequences as "OBANALLS" (else the older "OBANSEQS" lists)
    bool objects = true;       // a placed object per shape (without: the shapes stand alone)
    std::vector<TextureDesc> textures;
    std::vector<ModelShapeDesc> shapes;
    std::vector<SkeletonDesc> skeletons;
    std::vector<MotionDesc> motions;
    std::vector<HierarchyDesc> hierarchies;
    std::vector<ShapeSetDesc> shapeSets;
    std::vector<CollectionDesc> collections;
    std::vector<DetailDesc> details;
    std::vector<int32_t> distances;
    std::vector<ModelSoundDesc> sounds;

    int FindShape(const std::string& shape) const;
};

// Reads a model source; `include` lines read files beside it (errors name the included file's lines).
bool ParseModelSource(const std::string& text, const std::string& file, ModelDescription& model, SourceError& error);

}  // namespace kov::levelkit
