/*
 * Builds the chunk tree of a model file from a parsed ModelDescription. BuildModelTree runs a
 * ModelWriter, whose Build writes the file-wide chunks, then shapes and the objects that show
 * them, then hierarchies, and last the alternate shape sets and their collections. Hierarchies
 * refer to objects by name, so the names made for sections and those given to objects have to
 * agree. Every section carries its own keyframes for every sequence of its hierarchy. The code
 * relies on ParseModelSource having checked the names, and looks them up without testing the
 * result.
 */
#include "tools/levelkit/model_writer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "chunks/hierarchy.h"
#include "chunks/object_anim.h"
#include "chunks/sound.h"
#include "tools/levelkit/chunk_tree.h"
#include "tools/levelkit/mesh.h"

namespace kov::levelkit {

using namespace chunks;

namespace {

constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// Rotations about x, then y, then z, as one file quaternion.
ChunkQuaternion EulerQuaternion(const std::array<double, 3>& degrees) {
    // A quaternion holds half the angle of its turn. For 90 degrees about x alone, hx is 45
    // degrees, so x and w are both about 0.7071 and y and z are 0.
    const double hx = degrees[0] * kDegrees / 2, hy = degrees[1] * kDegrees / 2, hz = degrees[2] * kDegrees / 2;
    const double cx = std::cos(hx), sx = std::sin(hx), cy = std::cos(hy), sy = std::sin(hy), cz = std::cos(hz), sz = std::sin(hz);
    // q = qz * qy * qx
    const double w = cz * cy * cx + sz * sy * sx;
    const double x = cz * cy * sx - sz * sy * cx;
    const double y = cz * sy * cx + sz * cy * sx;
    const double z = sz * cy * cx - cz * sy * sx;
    // The sums are done in double and narrowed only here. A turn of 360 degrees gives w = -1,
    // which is the same orientation as no turn at all, so a full spin needs keys in between.
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)};
}

// Keeps references to the description and the catalogue, so both must outlive it. Chunks are made
// with new under a parent chunk, and nothing here deletes them.
class ModelWriter {
public:
    ModelWriter(const ModelDescription& model, const PictureCatalogue& pictures) : model_(model), pictures_(pictures) {}

    std::unique_ptr<RifFileChunk> Build() {
        // Done before anything is built, because BuildShapes uses the result of the same lookup
        // without testing it for null.
        for (const TextureDesc& texture : model_.textures)
            if (!pictures_.Find(texture.picture)) texture.Fail("no picture named '" + texture.picture + "' in the picture catalogue");
        root_ = std::make_unique<RifFileChunk>();
        EnvironmentDataChunk& environment = AddEnvironment(*root_, model_.name);
        (new SoundDirectoryChunk(&environment))->directory = "models";
        AddBitmapNames(environment, model_.textures);
        (new RifVersionChunk(root_.get()))->version = 1;
        for (const ModelSoundDesc& sound : model_.sounds) {
            auto* chunk = new IndexedSoundChunk(root_.get());
            chunk->soundNumber = sound.number;
            chunk->soundName = sound.soundFile;
            chunk->innerRange = sound.inner;
            chunk->outerRange = sound.outer;
            chunk->volume = sound.volume;
            chunk->pitch = sound.pitch;
            chunk->flags = sound.looped ? IndexedSoundChunk::kFlagLooped : 0;
        }
        // The chunk is written only when the source gave distances; an empty list leaves it out
        // altogether.
        if (!model_.distances.empty()) (new HierarchyDegradationDistancesChunk(root_.get()))->distances = model_.distances;
        // Shapes come first so that the objects stand in the tree before the hierarchies that name
        // them.
        BuildShapes();
        for (const HierarchyDesc& hierarchy : model_.hierarchies) BuildHierarchy(hierarchy);
        for (const ShapeSetDesc& set : model_.shapeSets) {
            auto* chunk = new HierarchyAlternateShapeSetChunk(root_.get());
            chunk->setId = set.id;
            chunk->setName = set.name;
            // Pairs go in as section then shape, in source order, by name rather than by index.
            for (const auto& [section, shape] : set.pairs) chunk->pairs.AddEntry({section, shape});
            chunk->setFlags = set.passOn ? HierarchyAlternateShapeSetChunk::kPassedOnFlag : 0;
        }
        for (const CollectionDesc& collection : model_.collections) {
            auto* chunk = new HierarchyShapeSetCollectionChunk(root_.get());
            chunk->collectionIndex = collection.index;
            chunk->collectionName = collection.name;
            for (int32_t id : collection.sets) chunk->setIds.AddEntry(id);
            chunk->collectionValue = collection.value;
        }
        // Hands the tree to the caller and leaves root_ empty; another call of Build would start
        // with a new root.
        return std::move(root_);
    }

private:
    // Adds one shape chunk for each shape, then objects in three groups: one for each shape, one
    // for each section name that still needs its own, and one for each detail. The object index
    // runs on through all three, so with 3 shapes the first section object gets 3.
    void BuildShapes() {
        int32_t shapeIndex = 0, objectIndex = 0;
        const uint32_t flags = kObjectFlagPlacedObject | kObjectFlagSetUp | kAllSpecies;
        std::vector<ShapeChunk*> shapes;
        for (const ModelShapeDesc& shape : model_.shapes) {
            const PictureDesc* picture = pictures_.Find(model_.textures[static_cast<size_t>(shape.texture)].picture);
            // The picture's width and height are passed along with the box, so changing a
            // picture's size calls for building the model again.
            const ChunkShapeData data = MakeBoxShape(shape.size, shape.texture, picture->width, picture->height,
                                                     picture->name + ".bmp", shape.at);
            // The pointers are kept in the order of the description's shapes, so an index from
            // FindShape also picks the right chunk here.
            shapes.push_back(&AddShapeChunk(*root_, shape.name, data, 0, shapeIndex++));
        }
        // Without objects nothing below runs, which also leaves out the detail objects and the
        // check that section names agree between skeletons.
        if (!model_.objects) return;
        // Shapes are found by the names of their first objects; sections by the names of theirs.
        std::set<std::string> named;
        for (size_t i = 0; i < model_.shapes.size(); ++i) {
            AddObjectChunk(*root_, model_.shapes[i].name, flags, {}, {}, objectIndex++, shapes[i]);
            named.insert(model_.shapes[i].name);
        }
        std::map<std::string, std::string> sectionShapes;
        for (const SkeletonDesc& skeleton : model_.skeletons) {
            for (const SectionDesc& section : skeleton.sections) {
                if (section.shape.empty()) continue;
                // An object is found by name alone, so a section name can stand for one shape only
                // across all skeletons. emplace keeps the first entry: if hand shows fist in two
                // skeletons they share one object, but if the second shows palm the build fails.
                const auto [it, added] = sectionShapes.emplace(section.name, section.shape);
                if (!added && it->second != section.shape)
                    section.Fail("section '" + section.name + "' shows shape '" + it->second + "' in another skeleton");
                // A name that has an object already, from a shape or from an earlier skeleton,
                // gets no second one.
                if (!added || named.count(section.name)) continue;
                named.insert(section.name);
                AddObjectChunk(*root_, section.name, flags, {}, {}, objectIndex++,
                               shapes[static_cast<size_t>(model_.FindShape(section.shape))]);
            }
        }
        // Level-of-detail objects: "L<level>#<main object>" showing the simpler shape.
        for (const DetailDesc& detail : model_.details) {
            // A detail of level 2 for body gets the object name L2#body, and its object shows the
            // detail's own shape.
            const std::string name = "L" + std::to_string(detail.level) + "#" + detail.of;
            AddObjectChunk(*root_, name, flags, {}, {}, objectIndex++, shapes[static_cast<size_t>(model_.FindShape(detail.name))]);
        }
    }

    // The name a section goes by: its own, or the shape swapped in for it (whose object shows it).
    std::string ObjectNameOf(const HierarchyDesc& hierarchy, const SectionDesc& section) const {
        // The first swap for the section wins. With none, a section called hand goes by hand
        // (none), which keeps it apart from the object that shows its usual shape.
        for (const auto& [swapped, shape] : hierarchy.swaps)
            if (swapped == section.name) return shape == "none" ? section.name + " (none)" : shape;
        return section.name;
    }

    // Follows the same swaps as ObjectNameOf but gives the shape itself, which BuildHierarchy
    // needs for its size. Change the two together, or the box will no longer match what is shown.
    std::string ShapeOf(const HierarchyDesc& hierarchy, const SectionDesc& section) const {
        for (const auto& [swapped, shape] : hierarchy.swaps)
            if (swapped == section.name) return shape == "none" ? std::string() : shape;
        return section.shape;
    }

    // The keyframes of one section in one sequence: the motion's keys for it in time order, starting at
    // 0; a section the motion leaves alone holds its rest pose.
    std::vector<ObjectAnimKeyframe> Keyframes(const SectionDesc& section, const MotionDesc& motion) const {
        std::vector<KeyDesc> keys;
        for (const KeyDesc& key : motion.keys)
            if (key.section == section.name) keys.push_back(key);
        // The sort is stable, so keys at the same time stay in source order.
        std::stable_sort(keys.begin(), keys.end(), [](const KeyDesc& a, const KeyDesc& b) { return a.time < b.time; });
        // Every section needs a frame at time 0. If its first key comes later, that key's pose is
        // copied to the start and held: a single key at 32768 gives two equal poses, at 0 and
        // 32768. With no keys at all, the frame has no turn and the section's own offset.
        if (keys.empty() || keys.front().time != 0) {
            KeyDesc rest = keys.empty() ? KeyDesc{} : keys.front();
            rest.time = 0;
            // The copy takes only the pose. Keeping the sound, value or base mark would set them
            // at the start as well as at the key they were written for.
            rest.sound = 0;
            rest.value = 0;
            rest.base = false;
            keys.insert(keys.begin(), rest);
        }
        std::vector<ObjectAnimKeyframe> frames;
        for (const KeyDesc& key : keys) {
            ObjectAnimKeyframe frame;
            frame.orientation = EulerQuaternion(key.rotate);
            const Point3 offset = key.offset.value_or(section.offset);
            frame.offset = {offset.x, offset.y, offset.z};
            frame.time = key.time;
            // Packs three things into one word: the base flag, the sound number shifted to its
            // place, and the event value. Sound and value are masked so that neither can spill
            // into the other's bits, and the sound is made unsigned before the shift.
            frame.flags = (key.base ? kKeyframeBaseFlag : 0) | static_cast<uint32_t>(key.sound & kKeyframeSoundMask) << kKeyframeSoundShift |
                          (static_cast<uint32_t>(key.value) & kKeyframeValueMask);
            frames.push_back(frame);
        }
        return frames;
    }

    void AddSequences(ObjectHierarchyChunk& chunk, const HierarchyDesc& hierarchy, const SectionDesc& section) const {
        // The result of the search is used without a test, since ReadSequence has made sure the
        // motion exists.
        const auto motionOf = [&](const ModelSequenceDesc& s) -> const MotionDesc& {
            return *std::find_if(model_.motions.begin(), model_.motions.end(), [&](const MotionDesc& m) { return m.name == s.motion; });
        };
        // The same keyframes are written in one of two forms. The first puts all sequences of a
        // section in one chunk; the second gives each sequence its own chunk with a header, frames
        // and time. Only the second stores the sequence's name.
        if (model_.allSequences) {
            auto* all = new ObjectAnimAllSequencesChunk(&chunk);
            for (const ModelSequenceDesc& sequence : hierarchy.sequences) {
                ObjectAnimSequenceEntry entry;
                entry.sequenceType = sequence.type;
                entry.sequenceSubtype = sequence.subtype;
                entry.time = sequence.milliseconds;
                entry.keyframes = Keyframes(section, motionOf(sequence));
                all->sequences.push_back(std::move(entry));
            }
            return;
        }
        auto* list = new ObjectAnimSequenceListChunk(&chunk);
        for (const ModelSequenceDesc& sequence : hierarchy.sequences) {
            auto* one = new ObjectAnimSequenceChunk(list);
            auto* header = new ObjectAnimSequenceHeaderChunk(one);
            header->sequenceType = sequence.type;
            header->sequenceSubtype = sequence.subtype;
            header->name = sequence.name;
            // Frame numbers start again at 0 for each section and sequence, and follow the sorted
            // order from Keyframes.
            int32_t number = 0;
            for (const ObjectAnimKeyframe& key : Keyframes(section, motionOf(sequence))) {
                auto* frame = new ObjectAnimSequenceFrameChunk(one);
                frame->orientation = key.orientation;
                frame->offset = key.offset;
                frame->time = key.time;
                frame->frameNumber = number++;
                frame->flags = key.flags;
            }
            (new ObjectAnimSequenceTimeChunk(one))->time = sequence.milliseconds;
            new ObjectAnimSequenceSpChunk(one);
            new ObjectAnimSequenceFlagsChunk(one);
        }
    }

    // Calls itself for each child, so the chunks nest as the sections do. A section's name comes
    // first, then its children, then its own sequences.
    void AddSection(ParentChunk& parent, const HierarchyDesc& hierarchy, const SkeletonDesc& skeleton, const SectionDesc& section) const {
        auto* chunk = new ObjectHierarchyChunk(&parent);
        (new ObjectHierarchyDataChunk(chunk))->objectName = ObjectNameOf(hierarchy, section);
        // The whole section list is scanned for children of this one, so siblings are written in
        // source order.
        for (const SectionDesc& child : skeleton.sections)
            if (child.parent == section.name) AddSection(*chunk, hierarchy, skeleton, child);
        AddSequences(*chunk, hierarchy, section);
    }

    void BuildHierarchy(const HierarchyDesc& hierarchy) {
        const SkeletonDesc& skeleton = *std::find_if(model_.skeletons.begin(), model_.skeletons.end(),
                                                     [&](const SkeletonDesc& s) { return s.name == hierarchy.skeleton; });
        auto* top = new ObjectHierarchyChunk(root_.get());
        (new ObjectHierarchyNameChunk(top))->name = hierarchy.name;
        // The first section is the root, as the reader refuses a parent on it. It sits one level
        // below the top chunk, which carries the hierarchy's name.
        AddSection(*top, hierarchy, skeleton, skeleton.sections.front());
        // A box about every section's place, wide enough for the shapes they show.
        auto* box = new HierarchyBoundingBoxChunk(top);
        std::map<std::string, Point3> place;
        // Starting from 0 keeps the hierarchy's origin inside the box even when all sections lie
        // to one side of it.
        int32_t lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        for (const SectionDesc& section : skeleton.sections) {
            // Places add up down the chain: a root at 0 0 100 with a child offset by 0 50 0 puts
            // the child at 0 50 100. The lookup counts on the parent's place being stored already,
            // so the order of the sections matters. Only the sections' own offsets are summed, not
            // those in keys.
            const Point3 base = section.parent.empty() ? Point3{} : place[section.parent];
            const Point3 at{base.x + section.offset.x, base.y + section.offset.y, base.z + section.offset.z};
            place[section.name] = at;
            int32_t reach = 0;
            if (const int s = model_.FindShape(ShapeOf(hierarchy, section)); s >= 0) {
                const ModelShapeDesc& shape = model_.shapes[static_cast<size_t>(s)];
                // One reach serves all three axes, so it is generous: a box of 100 by 200 by 50
                // placed at 0 -30 0 reaches 200 + 30 = 230 each way. A section that shows no shape
                // keeps a reach of 0 and adds just its point.
                reach = std::max({shape.size.x, shape.size.y, shape.size.z}) + std::max({std::abs(shape.at.x), std::abs(shape.at.y), std::abs(shape.at.z)});
            }
            const int32_t c[3] = {at.x, at.y, at.z};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], c[k] - reach);
                hi[k] = std::max(hi[k], c[k] + reach);
            }
        }
        for (int k = 0; k < 3; ++k) {
            // Values 0 to 2 hold the low corner and 3 to 5 the high one, each in the order x, y,
            // z.
            box->values[k] = lo[k];
            box->values[k + 3] = hi[k];
        }
    }

    const ModelDescription& model_;
    const PictureCatalogue& pictures_;
    // Owns the tree while it is being built, so the root is released if a check fails halfway.
    std::unique_ptr<RifFileChunk> root_;
};

}  // namespace

// Failures found while building, such as a missing picture, are not caught here; they leave as
// exceptions, unlike those of ParseModelSource.
std::unique_ptr<RifFileChunk> BuildModelTree(const ModelDescription& model, const PictureCatalogue& pictures) {
    return ModelWriter(model, pictures).Build();
}

// Takes the same model name and texture list that Build passes on for the tree's environment and
// bitmap names, so both should be made from the same description.
std::vector<TextureFile> ModelTextureFiles(const ModelDescription& model) {
    return TextureFilesFor(model.name, model.textures);
}

}  // namespace kov::levelkit
