/*
 * Turns the text source of one model into a ModelDescription, checking each line as it is read.
 * ParseModelSource hands the text to a ModelReader, which splits it into lines, follows includes
 * and sends each other line to a handler chosen by its keyword. Handlers append to the
 * description's lists and look up earlier entries by name, so most things must be defined above
 * the lines that use them. Lines such as section, key and sequence attach to the latest skeleton,
 * motion or hierarchy. A failed check leaves by exception, which ParseModelSource turns into false
 * and an error. Checks that need the whole source run after the last line.
 */
#include "tools/levelkit/model_source.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "tools/levelkit/output.h"

namespace kov::levelkit {

namespace {

// Bounds box sizes, placements and offsets, which keeps the 32-bit sums the writer makes of them
// far from overflow unless thousands are chained.
constexpr int64_t kModelCoordinateLimit = 100000;

// Scans from the front and gives the index of the first match, or -1. Callers test for a negative
// result before they cast it to an index.
template <class T>
int FindByName(const std::vector<T>& items, const std::string& name) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].name == name) return static_cast<int>(i);
    return -1;
}

// Appends an entry and stamps it with its name and source position, so that later checks can
// report the line it came from. The name is checked before the entry is added, otherwise it would
// find itself. The returned reference holds only until the same list grows again.
template <class T>
T& AddNamed(std::vector<T>& items, const SourceLine& line, const char* what) {
    const std::string& name = line.Word(0, "name");
    if (FindByName(items, name) >= 0) line.Fail(std::string("a second ") + what + " named '" + name + "'");
    T& item = items.emplace_back();
    item.name = name;
    item.file = line.File();
    item.line = line.Number();
    return item;
}

// The count of 3 passed to OptionalInts is what makes the three indexes valid. The fallback is
// used only when the key is absent, so an explicit 0 0 0 is kept as given.
Point3 Point(const SourceLine& line, const char* key, int64_t low, int64_t high, Point3 fallback) {
    const std::optional<std::vector<int32_t>> v = line.OptionalInts(key, 3, low, high);
    return v ? Point3{(*v)[0], (*v)[1], (*v)[2]} : fallback;
}

// Splits each entry at its first colon, so head:helmet gives head and helmet, and a:b:c gives a
// and b:c. An entry with nothing before or after the colon fails. Order and repeats are kept, and
// whether the names exist is left to the caller.
std::vector<std::pair<std::string, std::string>> Pairs(const SourceLine& line, const char* key) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& entry : line.List(key, false)) {
        const size_t colon = entry.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == entry.size())
            line.Fail(std::string(key) + "=: '" + entry + "' is not section:shape");
        pairs.emplace_back(entry.substr(0, colon), entry.substr(colon + 1));
    }
    return pairs;
}

class ModelReader {
public:
    explicit ModelReader(ModelDescription& model) : model_(model) {}

    // Included files are read by the same reader, so their lines act as if they stood in place of
    // the include line: a section in an included file joins the skeleton opened before it.
    void ReadFile(const std::string& text, const std::string& file, int depth) {
        for (const SourceLine& line : SplitSourceLines(text, file)) {
            if (line.Keyword() == "include") {
                const std::string name = line.Word(0, "file name");
                line.CheckUsed();
                // The top file has depth 0, so includes can go four levels down and an include
                // line in a file at depth 4 fails. This also ends a file that includes itself.
                if (depth >= 4) line.Fail("includes nest too deep");
                // The name is taken relative to the folder of the file holding the include line,
                // not that of the top file.
                const std::filesystem::path path = std::filesystem::path(file).parent_path() / name;
                std::string included;
                if (!ReadWholeHostFile(path, included)) line.Fail("cannot read '" + path.string() + "'");
                ReadFile(included, path.string(), depth + 1);
                continue;
            }
            Read(line);
            // This must follow Read, since the handler has to ask for its words and keys before
            // any can be counted as left over.
            line.CheckUsed();
        }
    }

private:
    void Read(const SourceLine& line) {
        const std::string& k = line.Keyword();
        // Include lines never reach this test, so a source may open with an include as long as the
        // first line read from it is the model line.
        if (!seenModel_ && k != "model") line.Fail("the first line must be 'model <name> file=<path>'");
        if (k == "model") ReadModel(line);
        else if (k == "texture") ReadTexture(line);
        else if (k == "shape") ReadShape(line);
        else if (k == "skeleton") AddNamed(model_.skeletons, line, "skeleton");
        else if (k == "section") ReadSection(line);
        else if (k == "motion") ReadMotion(line);
        else if (k == "key") ReadKey(line);
        else if (k == "hierarchy") ReadHierarchy(line);
        else if (k == "sequence") ReadSequence(line);
        else if (k == "shapeset") ReadShapeSet(line);
        else if (k == "collection") ReadCollection(line);
        else if (k == "detail") ReadDetail(line);
        else if (k == "distances") model_.distances = line.Ints("at", 0, 0, 10000000);
        else if (k == "sound") ReadSound(line);
        else line.Fail("unknown keyword '" + k + "'");
    }

    void ReadModel(const SourceLine& line) {
        if (seenModel_) line.Fail("a second 'model' line");
        seenModel_ = true;
        model_.name = line.Word(0, "name");
        if (model_.name.size() > 16) line.Fail("a model file's name takes at most 16 characters");
        model_.path = line.Text("file");
        // Two dots in a row are refused anywhere in the path, so a file name such as a..b fails as
        // well as a step up to a parent folder.
        if (model_.path.find("..") != std::string::npos || model_.path.front() == '/' || model_.path.find('\\') != std::string::npos)
            line.Fail("file= must be a path inside the data folder, with '/' separators");
        // Choice gives the position of the chosen word, so all is 0 and sets the flag, while lists
        // is 1 and clears it.
        model_.allSequences = line.Choice("sequences", {"all", "lists"}, 0) == 0;
        // Objects are on when the key is absent; the flag is read only when the line has it.
        model_.objects = !line.Has("objects") || line.Flag("objects");
    }

    void ReadTexture(const SourceLine& line) {
        TextureDesc& texture = AddNamed(model_.textures, line, "texture");
        texture.picture = line.Text("picture");
    }

    void ReadShape(const SourceLine& line) {
        ModelShapeDesc& shape = AddNamed(model_.shapes, line, "shape");
        if (shape.name.size() > 16) line.Fail("a shape name takes at most 16 characters");
        // The lower bound of 1 rules out a box that is flat along an axis.
        const std::vector<int32_t> size = line.Ints("size", 3, 1, kModelCoordinateLimit);
        shape.size = {size[0], size[1], size[2]};
        shape.at = Point(line, "at", -kModelCoordinateLimit, kModelCoordinateLimit, {});
        const std::string texture = line.Text("texture");
        // The texture is stored as an index rather than a name. Textures are only ever appended,
        // so the index stays right for the life of the description, but reordering the list would
        // break it.
        shape.texture = FindByName(model_.textures, texture);
        if (shape.texture < 0) line.Fail("no texture named '" + texture + "' (name it on a 'texture' line first)");
    }

    void ReadSection(const SourceLine& line) {
        if (model_.skeletons.empty()) line.Fail("a section before any 'skeleton' line");
        // A section joins the skeleton opened last, even if motion or shape lines stand between
        // them.
        SkeletonDesc& skeleton = model_.skeletons.back();
        SectionDesc& section = AddNamed(skeleton.sections, line, "section");
        // A missing shape= and shape=none both end as an empty string, which the writer tests to
        // skip the section when it makes objects.
        section.shape = line.Text("shape", "none");
        if (section.shape == "none") section.shape.clear();
        if (!section.shape.empty() && model_.FindShape(section.shape) < 0) line.Fail("no shape named '" + section.shape + "'");
        section.parent = line.Text("parent", "-");
        if (section.parent == "-") section.parent.clear();
        // The new section is in the list already, so a size of 1 means this is the first one. Any
        // later section without a parent would be a second root, and the writer starts only from
        // the first.
        if (section.parent.empty() && skeleton.sections.size() > 1) line.Fail("a skeleton has one root; name this section's parent=");
        if (!section.parent.empty() && skeleton.FindSection(section.parent) < 0)
            line.Fail("parent=: no section named '" + section.parent + "' before this line");
        if (skeleton.sections.size() == 1 && !section.parent.empty()) line.Fail("the first section of a skeleton is its root (parent=-)");
        section.offset = Point(line, "offset", -kModelCoordinateLimit, kModelCoordinateLimit, {});
    }

    void ReadMotion(const SourceLine& line) {
        MotionDesc& motion = AddNamed(model_.motions, line, "motion");
        const std::string skeleton = line.Text("skeleton");
        // The motion's skeleton is not stored with it. It is remembered here only so that the key
        // lines that follow can be checked against its sections.
        motionSkeleton_ = FindByName(model_.skeletons, skeleton);
        if (motionSkeleton_ < 0) line.Fail("skeleton=: no skeleton named '" + skeleton + "'");
        (void)motion;
    }

    void ReadKey(const SourceLine& line) {
        if (model_.motions.empty()) line.Fail("a key before any 'motion' line");
        KeyDesc key;
        key.section = line.Word(0, "section name");
        // The index is valid because a motion exists, and ReadMotion fails unless it found a
        // skeleton for it.
        const SkeletonDesc& skeleton = model_.skeletons[static_cast<size_t>(motionSkeleton_)];
        if (skeleton.FindSection(key.section) < 0)
            line.Fail("skeleton '" + skeleton.name + "' has no section named '" + key.section + "'");
        // Scales 0..1 to the 16-bit time of a keyframe, dropping the fraction: 0.1 gives 6553 and
        // 0.5 gives 32768. An at of 1.0 gives 65536, one too many, which the next line brings down
        // to 65535.
        key.time = static_cast<int32_t>(line.Real("at", 0.0, 0.0, 1.0) * 65536.0);
        key.time = std::min(key.time, 65535);
        if (const auto r = line.OptionalInts("rotate", 3, -720, 720)) key.rotate = {double((*r)[0]), double((*r)[1]), double((*r)[2])};
        // Left unset when absent, because the writer then uses the section's own offset; a stored
        // 0 0 0 would instead move the section onto its parent's origin.
        if (line.Has("offset")) key.offset = Point(line, "offset", -kModelCoordinateLimit, kModelCoordinateLimit, {});
        // Zero means no sound, which is why sound lines number from 1.
        key.sound = line.Int("sound", 0, 0, 127);
        key.value = line.Int("value", 0, 0, 0xFFFFFF);
        // The marks the game reads off the keyframe's flags: bit 0 the end of an attack, bits 1-3 its blows.
        if (line.Flag("end")) key.value |= kKeyframeEndMark;
        // Marks are ORed onto value=, so both can be given. Blows 1 and 3 add 2 and 8, and with
        // the end mark a value of 0 becomes 11.
        if (const auto blows = line.OptionalInts("blows", 0, 1, kKeyframeBlowMarks))
            for (int32_t blow : *blows) key.value |= KeyframeBlowMark(blow);
        key.base = line.Flag("base");
        key.file = line.File();
        key.line = line.Number();
        // Keys are kept in source order and may be written in any order of time; the writer sorts
        // them for each section.
        model_.motions.back().keys.push_back(key);
    }

    void ReadHierarchy(const SourceLine& line) {
        HierarchyDesc& hierarchy = AddNamed(model_.hierarchies, line, "hierarchy");
        hierarchy.skeleton = line.Text("skeleton");
        const int skeleton = FindByName(model_.skeletons, hierarchy.skeleton);
        if (skeleton < 0) line.Fail("skeleton=: no skeleton named '" + hierarchy.skeleton + "'");
        // Each swap changes what one section shows in this hierarchy alone, so several hierarchies
        // can share a skeleton. The word none is stored as it stands and passes the shape check;
        // the writer gives it its meaning.
        hierarchy.swaps = Pairs(line, "swap");
        for (const auto& [section, shape] : hierarchy.swaps) {
            if (model_.skeletons[static_cast<size_t>(skeleton)].FindSection(section) < 0)
                line.Fail("swap=: skeleton '" + hierarchy.skeleton + "' has no section named '" + section + "'");
            if (shape != "none" && model_.FindShape(shape) < 0) line.Fail("swap=: no shape named '" + shape + "'");
        }
    }

    void ReadSequence(const SourceLine& line) {
        if (model_.hierarchies.empty()) line.Fail("a sequence before any 'hierarchy' line");
        HierarchyDesc& hierarchy = model_.hierarchies.back();
        ModelSequenceDesc sequence;
        // A sequence does not go through AddNamed, as its name is optional and may repeat, so its
        // source position is filled in here.
        sequence.file = line.File();
        sequence.line = line.Number();
        sequence.type = line.Int("type", 0, 0xFFFF);
        sequence.subtype = line.Int("subtype", 0, 0, 0x7FFF);
        sequence.milliseconds = line.Int("time", 1000, 0, 65535);
        sequence.motion = line.Text("motion");
        sequence.name = line.Text("name", "");
        const int motion = FindByName(model_.motions, sequence.motion);
        if (motion < 0) line.Fail("motion=: no motion named '" + sequence.motion + "'");
        // Type and subtype together identify a sequence within its hierarchy; another hierarchy
        // may use the same pair.
        for (const ModelSequenceDesc& other : hierarchy.sequences)
            if (other.type == sequence.type && other.subtype == sequence.subtype)
                line.Fail("hierarchy '" + hierarchy.name + "' has sequence " + std::to_string(sequence.type) + "/" +
                          std::to_string(sequence.subtype) + " already");
        hierarchy.sequences.push_back(sequence);
    }

    void ReadShapeSet(const SourceLine& line) {
        ShapeSetDesc& set = AddNamed(model_.shapeSets, line, "shape set");
        set.id = line.Int("id", 0, 0xFFFF);
        // The new set is in the list already, with its id filled in, so it must be left out by
        // address or it would clash with itself.
        for (const ShapeSetDesc& other : model_.shapeSets)
            if (&other != &set && other.id == set.id) line.Fail("a second shape set with id " + std::to_string(set.id));
        set.pairs = Pairs(line, "pairs");
        if (set.pairs.empty()) line.Fail("shapeset: missing pairs=");
        // Only the shape half is looked up; the section half is stored as given. Unlike in swap=,
        // the word none has no special meaning here.
        for (const auto& [section, shape] : set.pairs)
            if (model_.FindShape(shape) < 0) line.Fail("pairs=: no shape named '" + shape + "'");
        set.passOn = line.Flag("passon");
    }

    void ReadCollection(const SourceLine& line) {
        CollectionDesc& collection = AddNamed(model_.collections, line, "collection");
        collection.index = line.Int("index", 0, 255);
        collection.sets = line.Ints("sets", 0, 0, 0xFFFF);
        collection.value = line.Int("value", 0, 0, 0x7FFFFFFF);
        // Sets are named by id, not by name, and must stand above the collection that lists them.
        for (int32_t id : collection.sets) {
            if (std::none_of(model_.shapeSets.begin(), model_.shapeSets.end(), [id](const ShapeSetDesc& s) { return s.id == id; }))
                line.Fail("sets=: no shape set with id " + std::to_string(id));
        }
    }

    void ReadDetail(const SourceLine& line) {
        DetailDesc& detail = AddNamed(model_.details, line, "detail");
        // A detail goes by the name of the simpler shape, while of= names the shape it stands in
        // for. Since AddNamed refuses repeats, one shape can serve as a detail only once.
        if (model_.FindShape(detail.name) < 0) line.Fail("no shape named '" + detail.name + "'");
        detail.of = line.Text("of");
        if (model_.FindShape(detail.of) < 0) line.Fail("of=: no shape named '" + detail.of + "'");
        detail.level = line.Int("level", 1, 9);
    }

    void ReadSound(const SourceLine& line) {
        ModelSoundDesc& sound = AddNamed(model_.sounds, line, "sound");
        // Only the name is checked for repeats here; repeated numbers are found once the whole
        // source is read.
        sound.number = line.Int("number", 1, 127);
        sound.soundFile = line.Text("file");
        sound.inner = line.Int("inner", 1000, 0, 1000000);
        sound.outer = line.Int("outer", 8000, 0, 1000000);
        sound.volume = line.Int("volume", 127, 0, 127);
        sound.pitch = line.Int("pitch", 0, -32768, 32767);
        sound.looped = line.Flag("loop");
    }

    ModelDescription& model_;
    bool seenModel_ = false;
    // Index into the skeletons of the latest motion's skeleton, or -1 before the first motion
    // line.
    int motionSkeleton_ = -1;
};

}  // namespace

int SkeletonDesc::FindSection(const std::string& section) const {
    return FindByName(sections, section);
}

int ModelDescription::FindShape(const std::string& shape) const {
    return FindByName(shapes, shape);
}

bool ParseModelSource(const std::string& text, const std::string& file, ModelDescription& model, SourceError& error) {
    try {
        // Clears whatever the caller's description held. After a failure it is left partly filled,
        // so it should be used only when the result is true.
        model = ModelDescription();
        model.source = file;
        ModelReader(model).ReadFile(text, file, 0);
        // Read refuses other lines before the model line, so this mainly catches a source with no
        // lines to read. There is no line to blame, hence the 0.
        if (model.name.empty()) FailSource(file, 0, "no 'model' line");
        // This has to wait for the end, since sequences follow the hierarchy line they belong to.
        for (const HierarchyDesc& h : model.hierarchies)
            if (h.sequences.empty()) h.Fail("hierarchy '" + h.name + "' has no sequence (the library would pass it over)");
        std::set<int32_t> numbers;
        for (const ModelSoundDesc& s : model.sounds)
            if (!numbers.insert(s.number).second) s.Fail("a second sound numbered " + std::to_string(s.number));
        // A keyframe's sound must be one of the file's numbered sounds.
        for (const HierarchyDesc& h : model.hierarchies) {
            // Sounds may stand below the keys that use them, so the check waits until all numbers
            // are known. It goes through the sequences, so the keys of a motion that no sequence
            // plays are not checked. The motion lookup cannot give -1, as ReadSequence checked the
            // name.
            for (const ModelSequenceDesc& sequence : h.sequences) {
                const MotionDesc& motion = model.motions[static_cast<size_t>(FindByName(model.motions, sequence.motion))];
                for (const KeyDesc& key : motion.keys)
                    if (key.sound && !numbers.count(key.sound))
                        FailSource(key.file, key.line, "sound=" + std::to_string(key.sound) + ": model '" + model.name +
                                                           "' has no sound numbered so (motion '" + motion.name + "' played by sequence at line " +
                                                           std::to_string(sequence.line) + ")");
            }
        }
        return true;
    } catch (const SourceFailure& failure) {
        error = failure.Error();
        return false;
    }
}

}  // namespace kov::levelkit
