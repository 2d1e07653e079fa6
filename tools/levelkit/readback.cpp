/*
 * Checks finished files by reading them back and listing what is wrong; an empty list means that
 * no problem was found. CheckChunkFileImage parses the image into a second chunk tree, compares
 * its chunk counts with those of the written tree, and looks at raw chunks, objects, shapes and,
 * on request, the names that strategy data refers to. Walk carries the passes over whole trees,
 * calling back for each chunk. CheckImageFile decodes an image file and compares it with its
 * picture.
 */
#include "tools/levelkit/readback.h"

#include <cstring>
#include <functional>
#include <set>

#include "chunks/generator.h"
#include "chunks/hierarchy.h"
#include "chunks/object.h"
#include "chunks/registry.h"
#include "chunks/shape.h"
#include "chunks/sound.h"
#include "chunks/start_position.h"
#include "chunks/strategy.h"
#include "chunks/texture_anim.h"

namespace kov::levelkit {

using namespace chunks;

namespace {

// Visits a chunk before its children and takes the children in sibling order. A chunk that is no
// ParentChunk ends its branch.
void Walk(const Chunk& chunk, const std::function<void(const Chunk&)>& visit) {
    visit(chunk);
    if (const auto* parent = dynamic_cast<const ParentChunk*>(&chunk))
        for (const Chunk* c = parent->FirstChild(); c; c = c->NextSibling()) Walk(*c, visit);
}

// The length is passed explicitly so that a zero byte does not cut the name short; keys compare
// over the full field.
std::string Key(const SBName& name) {
    return std::string(reinterpret_cast<const char*>(name.bytes), sizeof name.bytes);
}

// The strategy-block names the file gives to things, and the names its strategy data refers to.
void CollectNames(const Chunk& root, std::set<std::string>& given, std::vector<std::pair<std::string, std::string>>& wanted) {
    // Names given and names wanted are gathered in one pass and matched only by the caller
    // afterwards, because a switch may stand in the tree before its target.
    Walk(root, [&](const Chunk& c) {
        if (const auto* object = dynamic_cast<const ObjectChunk*>(&c)) given.insert(Key(object->ObjectData().sbName));
        if (const auto* generator = dynamic_cast<const GeneratorChunk*>(&c)) given.insert(Key(generator->ComputeUniqueName()));
        if (const auto* sound = dynamic_cast<const SoundObjectChunk*>(&c)) given.insert(Key(sound->ComputeUniqueName()));
        if (const auto* properties = dynamic_cast<const VirtualObjectPropertiesChunk*>(&c)) given.insert(Key(properties->sbName));
        if (const auto* placed = dynamic_cast<const PlacedHierarchyDataChunk*>(&c)) given.insert(Key(placed->sbName));
        const auto* strategy = dynamic_cast<const ObjectStrategyChunk*>(&c);
        if (!strategy) return;
        // The identifier two levels up says in the message what kind of thing holds the strategy;
        // a chunk with no grandparent gives "?".
        const std::string owner = c.Parent() && c.Parent()->Parent() ? c.Parent()->Parent()->Identifier() : "?";
        if (auto* binary = strategy->DataAs<BinarySwitchStrategyData>())
            wanted.emplace_back(Key(binary->switchValues.target), owner + " switch target");
        if (auto* link = strategy->DataAs<LinkSwitchStrategyData>()) {
            wanted.emplace_back(Key(link->switchValues.target), owner + " switch target");
            for (const SBName& name : link->linkedSwitches) wanted.emplace_back(Key(name), owner + " linked switch");
        }
        if (auto* lift = strategy->DataAs<LiftStrategyData>()) {
            for (const SBName& name : lift->stations) wanted.emplace_back(Key(name), owner + " lift station");
            // The stations in other levels become blocks of this one.
            for (const LiftStrategyData::Entry& entry : lift->entries)
                given.insert(Key(SBName::FromHalves(entry.words[0], entry.words[1])));
        }
    });
}

}  // namespace

std::map<std::string, int> CountChunks(const Chunk& root) {
    std::map<std::string, int> counts;
    // Raw chunks count under a key of their own. A chunk written as a known class but read back
    // raw thus shows twice: one fewer under its identifier and one new under "raw ".
    Walk(root, [&](const Chunk& c) { ++counts[(c.IsRawChunk() ? "raw " : "") + std::string(c.Identifier())]; });
    return counts;
}

std::vector<std::string> ListRawChunks(const Chunk& root) {
    std::vector<std::string> raw;
    Walk(root, [&](const Chunk& c) {
        // The form is parent/chunk; a raw chunk without a parent has nothing before the slash.
        if (c.IsRawChunk()) raw.push_back(std::string(c.Parent() ? c.Parent()->Identifier() : "") + "/" + c.Identifier());
    });
    return raw;
}

std::vector<std::string> CheckChunkFileImage(std::span<const uint8_t> image, const RifFileChunk& written,
                                             const ReadBackOptions& options) {
    std::vector<std::string> problems;
    // Must come before the reading, or chunks would find no class and come back raw.
    RegisterAllChunkClasses();
    // The size is tested first so that memcmp does not read beyond a short image.
    if (image.size() < 8 ||
        std::memcmp(image.data(), options.expectCompressed ? "TSLCRIF1" : "TSLINFF2", 8) != 0) {
        problems.push_back(std::string("the file does not start with ") + (options.expectCompressed ? "TSLCRIF1" : "TSLINFF2"));
        return problems;
    }
    std::unique_ptr<RifFileChunk> read = RifFileChunk::FromImage(image);
    if (!read || read->ErrorCode() != kChunkErrorNone) {
        problems.push_back("the file does not read (error " + std::to_string(read ? read->ErrorCode() : 0) + ")");
        return problems;
    }
    for (const std::string& raw : ListRawChunks(*read)) problems.push_back("an unregistered (raw) chunk " + raw);
    const std::map<std::string, int> before = CountChunks(written), after = CountChunks(*read);
    if (before != after) {
        for (const auto& [id, count] : before) {
            // An identifier absent from the read tree counts as 0. This loop covers what was
            // written, and the next one only the identifiers that appear solely in the file.
            const auto found = after.find(id);
            const int now = found == after.end() ? 0 : found->second;
            if (now != count) problems.push_back(id + ": " + std::to_string(count) + " written, " + std::to_string(now) + " read");
        }
        for (const auto& [id, count] : after)
            if (!before.count(id)) problems.push_back(id + ": none written, " + std::to_string(count) + " read");
    }

    shell::List<ObjectChunk*> objects;
    read->ListObjectChunks(objects);
    for (ObjectChunk* object : objects) {
        // Runs on the tree that was read, so it tests whether the link from object to shape
        // survived the writing.
        if (!object->GetShapeChunk()) problems.push_back("object '" + object->ObjectData().name + "' shows no shape");
    }
    shell::List<ShapeChunk*> shapes;
    read->ListShapeChunks(shapes);
    for (ShapeChunk* shape : shapes) {
        std::string why;
        const char* name = shape->GetName();
        if (!ValidateChunkShapeData(shape->ShapeData(), &why))
            problems.push_back(std::string("shape '") + (name ? name : "?") + "': " + why);
        if (const auto* animation = shape->FindChild<TextureAnimationChunk>()) {
            if (!TextureAnimationFitsShape(*animation, shape->ShapeData(), &why))
                problems.push_back(std::string("shape '") + (name ? name : "?") + "' animation: " + why);
        }
    }
    // The names are compared within this one file, so the option has to be off where targets may
    // lie elsewhere.
    if (options.checkReferences) {
        std::set<std::string> given;
        std::vector<std::pair<std::string, std::string>> wanted;
        CollectNames(*read, given, wanted);
        for (const auto& [name, what] : wanted)
            if (!given.count(name)) problems.push_back("a " + what + " names no block of the file");
    }
    return problems;
}

// Stops at the first difference and returns one message, unlike the chunk check, which gathers
// them.
std::vector<std::string> CheckImageFile(std::span<const uint8_t> file, const Picture& picture, bool exact, int colourLimit) {
    std::string why;
    const std::optional<DecodedImage> decoded = DecodeImage(file, why, colourLimit);
    if (!decoded) return {why};
    // The sizes must agree before the pixels are compared, because the loop below uses one index
    // for both pictures.
    if (decoded->picture.width != picture.width || decoded->picture.height != picture.height) {
        return {"decodes as " + std::to_string(decoded->picture.width) + "x" + std::to_string(decoded->picture.height) +
                " instead of " + std::to_string(picture.width) + "x" + std::to_string(picture.height)};
    }
    if (exact) {
        if (decoded->picture != picture) return {"pixels differ from the picture"};
        return {};
    }
    // A palette image must show each pixel as the palette's nearest colour to the picture's.
    const std::vector<uint8_t> expected = QuantisePicture(picture, decoded->palette);
    for (size_t i = 0; i < expected.size(); ++i) {
        // Compares colours and not indices: if a palette holds the same colour at 3 and 9, either
        // index passes.
        if (decoded->palette[expected[i]] != decoded->picture.pixels[i]) return {"pixel " + std::to_string(i) + " differs"};
    }
    return {};
}

}  // namespace kov::levelkit
