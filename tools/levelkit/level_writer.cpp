/*
 * Turns a level description into a tree of file chunks under one root, and lists the texture files
 * that go with the level. Build drives the class: it checks the pictures, then makes the
 * environment, modules, placed objects, sprites and special objects in that order. The steps share
 * the root, the environment and special-objects chunks made along the way, and two running
 * counters that number shapes and objects. The order matters because paths and decals refer to
 * rooms by object index, and because BuildSpecialObjects fills a chunk that BuildEnvironment
 * creates. A chunk is created with new and given its parent, which places it in the tree.
 */
#include "tools/levelkit/level_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "chunks/bitmap_names.h"
#include "chunks/fragment.h"
#include "chunks/game_mode.h"
#include "chunks/hierarchy.h"
#include "chunks/generator.h"
#include "chunks/lighting.h"
#include "chunks/palette.h"
#include "chunks/path.h"
#include "chunks/shape_anim.h"
#include "chunks/sound.h"
#include "chunks/sprite.h"
#include "chunks/start_position.h"
#include "chunks/strategy.h"
#include "chunks/subshape.h"
#include "tools/levelkit/chunk_tree.h"
#include "tools/levelkit/level_writer_internal.h"

namespace kov::levelkit {

using namespace chunks;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Packs the first component into the lowest byte, so {255, 128, 0} becomes 0x0080FF. Nothing is
// masked here: components have to lie in 0 to 255, or their bits run into the neighbouring ones.
uint32_t ColourWord(const std::array<int32_t, 3>& c) {
    return static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 | static_cast<uint32_t>(c[2]) << 16;
}

// Flattens the palette to three bytes an entry in r, g, b order. Callers store the number of
// colours as the width beside it, so the byte count is three times that width.
std::vector<uint8_t> PaletteBytes(const Palette& palette) {
    std::vector<uint8_t> bytes;
    for (const Rgb& c : palette) {
        bytes.push_back(c.r);
        bytes.push_back(c.g);
        bytes.push_back(c.b);
    }
    return bytes;
}

}  // namespace

SBName LevelThingName(const std::string& levelName, const std::string& name) {
    return MakeLevelSBName(levelName, name);
}

// The components are in x, y, z, w order, and a quaternion takes half the angle, hence the
// division by 360 instead of 180. A yaw of 90 gives (0, 0.7071, 0, 0.7071) and a yaw of 0 gives
// the identity (0, 0, 0, 1).
ChunkQuaternion YawQuaternion(int32_t degrees) {
    const double half = degrees * kPi / 360.0;
    return {0.0f, static_cast<float>(std::sin(half)), 0.0f, static_cast<float>(std::cos(half))};
}

// The same turn as a 3 by 3 matrix in 16.16 fixed point, for the start position, which stores a
// matrix where other chunks take a quaternion. A yaw of 90 gives {0, 0, -65536, 0, 65536, 0,
// 65536, 0, 0}; rounding brings the tiny non-zero cosine of 90 degrees to exactly 0.
std::array<int32_t, 9> YawMatrix(int32_t degrees) {
    const double a = degrees * kPi / 180.0;
    const auto fixed = [](double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); };
    return {fixed(std::cos(a)), 0, fixed(-std::sin(a)), 0, 65536, 0, fixed(std::sin(a)), 0, fixed(std::cos(a))};
}

// Both the environment's own palette and the scaled palettes of the game modes start from this
// one, so a change here reaches them together.
Palette LevelPalette() {
    return StandardPalette();
}

std::string LevelFilePath(const LevelDescription& level) {
    return "kov_rifs/" + level.name + ".rif";
}

// Gives two files, a .BM0 and a .PG0, for each distinct picture. Textures are separate names that
// may show one picture, so the set keeps a shared picture from being listed twice.
std::vector<TextureFile> TextureFilesFor(const std::string& owner, const std::vector<TextureDesc>& textures) {
    std::vector<TextureFile> files;
    std::set<std::string> done;
    for (const TextureDesc& texture : textures) {
        if (!done.insert(texture.picture).second) continue;
        files.push_back({"GenG-Tex/" + owner + "/" + texture.picture + ".BM0", texture.picture, false});
        files.push_back({"ToolsTex/" + owner + "/" + texture.picture + ".PG0", texture.picture, true});
    }
    return files;
}

// Adds to the plain texture files one .PG0 per picture and game mode, which carries the mode's
// brightness, and then the sprites' files. Three textures showing two pictures in a level with two
// modes give 4 plain files and 4 mode files.
std::vector<TextureFile> LevelTextureFiles(const LevelDescription& level) {
    std::vector<TextureFile> files = TextureFilesFor(level.name, level.textures);
    // TextureFilesFor keeps its own set to itself, so the repeated pictures have to be filtered
    // again for the mode files.
    std::set<std::string> done;
    for (const TextureDesc& texture : level.textures) {
        if (!done.insert(texture.picture).second) continue;
        for (const GameModeDesc& mode : level.gameModes)
            files.push_back({"game-tex/" + level.name + "/" + mode.name + "/" + texture.picture + ".PG0", texture.picture, true, mode.brightness});
    }
    // Sprite pictures are filed under the sprite's name, which BuildSprites also writes as the
    // name of the sprite's bitmap list. The .BM0 path does not include the level, so levels using
    // the same sprite name share that path.
    for (const SpriteDesc& sprite : level.sprites) {
        for (const std::string& picture : sprite.pictures) {
            files.push_back({"GenG-Tex/Sprites/" + sprite.name + "/" + picture + ".BM0", picture, false});
            files.push_back({"ToolsTex/" + level.name + "/Sprites/" + sprite.name + "/" + picture + ".PG0", picture, true});
        }
    }
    return files;
}

// ---- LevelWriter: shared ----

LevelWriter::LevelWriter(const LevelDescription& level, const PictureCatalogue& pictures) : level_(level), pictures_(pictures) {}

// Turns a name from the description into the form stored in the file, for definitions and
// references alike, so that a switch's target matches the thing it names. The colon test comes
// first: "deck2:lift1" is split at its first colon and becomes lift1 of deck2, without a look at
// this level's sounds.
SBName LevelWriter::NameOf(const std::string& name) const {
    // "<level>:<name>": a thing of another level, named as that level names it.
    if (const size_t colon = name.find(':'); colon != std::string::npos)
        return LevelThingName(name.substr(0, colon), name.substr(colon + 1));
    // Placed sounds name their blocks by the object name alone.
    for (const SoundDesc& sound : level_.sounds)
        if (sound.name == name) return MakeSBNameFromText(name);
    return LevelThingName(level_.name, name);
}

// Needs a valid texture index, not the -1 of a face without polygons. The result of Find is used
// without a null check because Build has already refused a level with missing pictures; call this
// only after that check.
int32_t LevelWriter::TextureWidth(int texture) const {
    return pictures_.Find(level_.textures[static_cast<size_t>(texture)].picture)->width;
}

int32_t LevelWriter::TextureHeight(int texture) const {
    return pictures_.Find(level_.textures[static_cast<size_t>(texture)].picture)->height;
}

// Holds only as long as no object is created before BuildModules. Path points store the result, so
// an object made earlier would shift the rooms and send paths through the wrong ones.
int32_t LevelWriter::RoomObjectIndex(const std::string& name) const {
    // Modules are the file's first objects, in room order.
    return level_.FindRoom(name);
}

// Shapes take their index from a counter in the order they are created, separately from objects.
// New shapes should come through here so that no index is used twice.
ShapeChunk& LevelWriter::NewShape(const std::string& name, const ChunkShapeData& data, int32_t flags) {
    return AddShapeChunk(*root_, name, data, flags, nextShapeIndex_++);
}

// Objects are numbered in creation order by their own counter. The yaw in degrees is converted
// here, so callers pass the description's value unchanged.
ObjectChunk& LevelWriter::NewObject(const std::string& name, uint32_t flags, const Point3& position, int32_t yaw,
                                    ShapeChunk* shape) {
    return AddObjectChunk(*root_, name, flags, position, YawQuaternion(yaw), nextObjectIndex_++, shape);
}

// ---- Environment ----

void LevelWriter::BuildBitmapsAndPalettes(EnvironmentDataChunk& environment) {
    AddBitmapNames(environment, level_.textures);

    const Palette palette = LevelPalette();
    auto* environmentPalette = new EnvironmentPaletteChunk(&environment);
    // The width counts colours, not bytes: a palette of 256 colours would have a width of 256 and
    // 768 bytes of colour data.
    environmentPalette->width = static_cast<int32_t>(palette.size());
    environmentPalette->colours = PaletteBytes(palette);

    for (const GameModeDesc& mode : level_.gameModes) {
        auto* chunk = new GameModeChunk(&environment);
        (new GameModeHeaderChunk(chunk))->modeName = mode.name;
        // The shading and lookup tables below hold indices into this scaled palette, not into the
        // level's own, so they have to be worked out again for each mode.
        const Palette scaled = ScalePalette(palette, mode.brightness);
        auto* modePalette = new EnvironmentPaletteChunk(chunk);
        modePalette->width = static_cast<int32_t>(scaled.size());
        modePalette->colours = PaletteBytes(scaled);
        // Shading: for each of 32 light levels the palette index nearest each colour at that level.
        auto* lighting = new EnvironmentTextureLightingChunk(chunk);
        lighting->width = static_cast<int32_t>(scaled.size());
        lighting->height = 32;
        // The table is filled row by row, one row a light level, so the entry for colour n at a
        // given level lies at level * width + n.
        for (int level = 0; level < 32; ++level) {
            for (const Rgb& c : scaled) {
                // Level 0 is 1/32 of full light, not black, and level 31 is the colour itself. At
                // level 15 the factor is 0.5, so a red of 200 is looked up as 100.
                const double f = (level + 1) / 32.0;
                lighting->table.push_back(static_cast<uint8_t>(NearestColour(
                    scaled, {static_cast<uint8_t>(c.r * f), static_cast<uint8_t>(c.g * f), static_cast<uint8_t>(c.b * f)})));
            }
        }
        // The 15-bit colour of every entry to its nearest palette index.
        auto* lookup = new ColourLookupChunk(chunk);
        lookup->table.resize(kColourLookupTableBytes);
        // The table index is itself the colour, five bits each with red highest, then green, then
        // blue. Multiplying by 255 before dividing by 31 stretches 0 to 31 over 0 to 255: index
        // 0x7C00 is pure red (255, 0, 0), and a component of 16 becomes 131.
        for (int i = 0; i < kColourLookupTableBytes; ++i) {
            const Rgb c{static_cast<uint8_t>((i >> 10 & 31) * 255 / 31), static_cast<uint8_t>((i >> 5 & 31) * 255 / 31),
                        static_cast<uint8_t>((i & 31) * 255 / 31)};
            lookup->table[static_cast<size_t>(i)] = static_cast<uint8_t>(NearestColour(scaled, c));
        }
        auto* child = new RifChildChunk(chunk);
        child->rifName = level_.name;
        // Entries are added texture by texture, without skipping repeated pictures as the file
        // lists do.
        for (const TextureDesc& texture : level_.textures) {
            RifChildBitmap bitmap;
            bitmap.fileName = texture.picture + ".bmp";
            child->bitmaps.AddEntry(bitmap);
        }
    }
}

// Puts the level's standard lights and its ambience into a single light set. Lamps are not among
// them: a lamp's light hangs from its own object and is made in BuildPlacedObject.
void LevelWriter::BuildLights(EnvironmentDataChunk& environment) {
    auto* set = new LightSetChunk(&environment);
    (new LightSetHeaderChunk(set))->name = std::string(kNormalLightSetName);
    (new AmbienceChunk(set))->level = level_.ambience;
    for (const LightDesc& light : level_.lights) {
        auto* chunk = new StandardLightChunk(set);
        chunk->position = {light.position.x, light.position.y, light.position.z};
        chunk->brightness = light.brightness;
        chunk->range = light.range;
        chunk->colour = ColourWord(light.colour);
        chunk->lightFlags = 1;
        chunk->placementFlags = StandardLightChunk::kModuleLightPlacement;
    }
}

// Sets environment_ and special_ for the later steps. The special-objects chunk is created here,
// empty, and filled by BuildSpecialObjects once the modules and placed objects exist.
void LevelWriter::BuildEnvironment() {
    environment_ = &AddEnvironment(*root_, level_.name);
    (new EnvironmentScaleChunk(environment_))->scale = level_.scale;
    auto* acoustics = new EnvironmentAcousticsChunk(environment_);
    acoustics->kind = level_.acousticKind;
    acoustics->level = level_.acousticLevel;
    (new SoundDirectoryChunk(environment_))->directory = level_.soundDirectory;
    // Pairs a model name with the level's list of texture ids for it. A model whose list is empty
    // gets no chunk at all, not an empty one.
    for (const auto& [model, ids] : {std::pair{"hnpcmarine", &level_.marineTextureIds}, std::pair{"hnpc_civvie", &level_.civilianTextureIds}}) {
        if (ids->empty()) continue;
        auto* chunk = new RandomTextureIdChunk(environment_);
        chunk->modelName = model;
        for (int32_t id : *ids) chunk->ids.AddEntry(id);
    }
    BuildBitmapsAndPalettes(*environment_);
    BuildLights(*environment_);
    // The description holds default settings even when the source gives none, so the flag decides,
    // and not the values, whether the chunk is written.
    if (level_.generatorSettingsGiven) {
        auto* settings = new GlobalGeneratorDataChunk(environment_);
        for (size_t i = 0; i < level_.generatorSettings.size(); ++i) settings->values[i] = level_.generatorSettings[i];
    }
    auto* game = new GameEnvironmentChunk(environment_);
    game->SetWord(1, level_.sky[0]);
    game->SetWord(2, level_.sky[1]);
    game->SetWord(3, level_.sky[2]);
    // Stars have no word of their own but are bit 0x40 of the equipment flags: the default 0x17
    // becomes 0x57 in a level with stars.
    game->SetWord(4, level_.equipmentFlags | (level_.stars ? 0x40 : 0));
    game->SetWord(5, level_.equipmentAmount);
    special_ = new SpecialObjectsChunk(environment_);
}

// ---- Special objects ----

void LevelWriter::BuildGenerators(SpecialObjectsChunk& special) {
    // Writes up to two sibling chunks for an entry: the base one with position, type and flags,
    // and an extra one with settings, alternate places and strategy. The two carry the same name,
    // so keep both names equal.
    for (const GeneratorDesc& g : level_.generators) {
        auto* chunk = new GeneratorChunk(&special);
        chunk->position = {g.position.x, g.position.y, g.position.z};
        // Converts degrees to 4096 units a turn. C++ keeps the sign of a remainder, so 360 is
        // added and the remainder taken again: -90 becomes 270 and then 3072. The result stays
        // below 4096, as 359 degrees gives 4084.
        chunk->facing = ((g.facing % 360 + 360) % 360) * 4096 / 360;
        chunk->type = g.type;
        chunk->flags = g.flags;
        std::copy(g.bytes.begin(), g.bytes.end(), chunk->bytes);
        chunk->name = g.name;
        // A network start point is complete with its base chunk and has no settings, alternates or
        // strategy. The bare flag test comes before anything that would create the extra chunk.
        if (g.flags & GeneratorChunk::kStartPointFlag) continue;

        // A rate increase alone does not call for settings, since it is stored only together with
        // a rate.
        const bool settings = !g.weights.empty() || g.rate || g.limit;
        auto* extra = new GeneratorExtraChunk(&special);
        (new GeneratorExtraNameChunk(extra))->name = g.name;
        if (settings) {
            // The flags on the base chunk announce what the settings block holds, so whoever adds
            // a value to the block has to set the matching flag here too.
            chunk->flags |= GeneratorChunk::kSettingsFlag;
            auto* block = new GeneratorExtraSettingsChunk(extra);
            if (g.rate) {
                chunk->flags |= GeneratorChunk::kOwnRateFlag;
                block->ownRate = *g.rate;
                block->ownRateIncrease = g.rateIncrease;
            }
            if (g.limit) {
                chunk->flags |= GeneratorChunk::kOwnLimitFlag;
                // The limit is stored in one byte, so it has to lie in 0 to 255.
                block->ownLimit = static_cast<uint8_t>(*g.limit);
            }
            // Weight i goes to byte 4 * (i + 1), which leaves the first four bytes of the block
            // untouched. With 15 weights the first lies at byte 4 and the last fills bytes 56 to
            // 59.
            for (size_t i = 0; i < g.weights.size(); ++i) {
                shell::ByteWriter word;
                word.I32(g.weights[i]);
                std::copy(word.Buffer().begin(), word.Buffer().end(), block->block.begin() + static_cast<std::ptrdiff_t>(4 * (i + 1)));
            }
        }
        // A choice needs at least two places, so a single alternate writes nothing and the
        // generator stays at its own position.
        if (g.alternates.size() >= 2) {
            auto* locations = new AlternateLocationsChunk(extra);
            for (const Point3& p : g.alternates) {
                AlternateLocation location;
                location.position = {p.x, p.y, p.z};
                locations->locations.push_back(location);
            }
        }
        // The path number goes into the low 16 bits and its first point into the high 16: path 3
        // from point 2 is 0x20003. The 0 for no path does not reach the file, because the two
        // branches below handle that case themselves.
        const int32_t path = g.path >= 0 ? (g.path & 0xFFFF) | (g.pathStart << 16) : 0;
        // A generator without a path needs no strategy chunk, while a placed NPC gets one in
        // either case because it also holds the mission. There, -1 stands for no path, as 0 would
        // be read as path 0.
        if (g.type == 0) {
            if (g.path >= 0) {
                auto data = std::make_unique<GeneratorStrategyData>();
                data->SetValue(GeneratorStrategyData::kMode, 1);
                data->SetValue(GeneratorStrategyData::kPath, path);
                (new ObjectStrategyChunk(extra))->SetData(std::move(data));
            }
        } else {
            auto data = std::make_unique<NPCStrategyData>();
            data->SetValue(NPCStrategyData::kMission, g.mission);
            data->SetValue(NPCStrategyData::kPath, g.path >= 0 ? path : -1);
            (new ObjectStrategyChunk(extra))->SetData(std::move(data));
        }
    }
}

void LevelWriter::BuildVirtualObjects(SpecialObjectsChunk& special) {
    for (const VirtualDesc& v : level_.virtuals) {
        auto* chunk = new VirtualObjectChunk(&special);
        std::unique_ptr<StrategyData> data;
        // Each case builds the strategy type of its kind and moves it into the common pointer,
        // which the chunk takes over after the switch. A new kind needs its own case, or the chunk
        // would be handed a null pointer.
        switch (v.kind) {
            case VirtualKind::Objective: {
                auto objective = std::make_unique<ObjectiveStrategyData>();
                objective->descriptionText = v.text;
                objective->completionText = v.doneText;
                objective->order = v.order;
                objective->mode = v.completesLevel ? ObjectiveStrategyData::kModeCompletesLevel : 0;
                data = std::move(objective);
                break;
            }
            case VirtualKind::MessageHook: {
                auto hook = std::make_unique<MessageHookStrategyData>();
                hook->SetValue(MessageHookStrategyData::kHookValue, v.text);
                data = std::move(hook);
                break;
            }
            case VirtualKind::DamageVolume: {
                auto volume = std::make_unique<DamageVolumeStrategyData>();
                const int32_t corners[6] = {v.volume.min.x, v.volume.min.y, v.volume.min.z, v.volume.max.x, v.volume.max.y, v.volume.max.z};
                // Fills six values in a row from kCornerX: x, y and z of the smaller corner, then
                // of the larger. This relies on the corner values being numbered consecutively in
                // that order.
                for (int i = 0; i < 6; ++i) volume->SetValue(DamageVolumeStrategyData::kCornerX + i, corners[i]);
                volume->SetValue(DamageVolumeStrategyData::kDamage, v.damage);
                data = std::move(volume);
                break;
            }
            case VirtualKind::Timer: {
                auto timer = std::make_unique<DestructTimerStrategyData>();
                timer->SetValue(DestructTimerStrategyData::kTime, v.seconds);
                data = std::move(timer);
                break;
            }
        }
        (new ObjectStrategyChunk(chunk))->SetData(std::move(data));
        auto* properties = new VirtualObjectPropertiesChunk(chunk);
        properties->name = v.name;
        // Switch targets go through the same conversion, so a switch can refer to an objective,
        // hook, volume or timer by the name given in the source.
        properties->sbName = NameOf(v.name);
    }
}

void LevelWriter::BuildDecals(SpecialObjectsChunk& special) {
    if (level_.decals.empty()) return;
    // The number of records is given at construction and the records are then set by index, so the
    // count has to match the loop below.
    auto* chunk = new DecalChunk(&special, static_cast<int32_t>(level_.decals.size()));
    for (size_t i = 0; i < level_.decals.size(); ++i) {
        const DecalDesc& decal = level_.decals[i];
        const int room = level_.FindRoom(decal.room);
        // The index found by name serves twice: for the room's box here and as the module's object
        // index in the record. It must be a known room, since the cast would turn a negative index
        // into a huge one.
        const Box& box = boxes_[static_cast<size_t>(room)];
        const int axis = FaceAxis(decal.face);
        const Rect face = FaceRect(box, axis);
        // The offset and size are measured from the face's corner, so the test compares lengths,
        // not coordinates. On a face 8000 wide, u = 7900 with width 256 ends at 8156 and stops the
        // build with an error at the decal's line.
        if (decal.u + decal.width > face.u1 - face.u0 || decal.v + decal.height > face.v1 - face.v0)
            decal.Fail("the decal runs off its face");
        // Just off the face, toward the room, so it is not hidden in the face itself.
        const int32_t plane = FaceIsMaxSide(decal.face) ? box.Max(axis) - 1 : box.Min(axis) + 1;
        DecalRecord record;
        record.kind = decal.kind;
        record.moduleObjectIndex = room;
        // The two lists together walk round the rectangle, so neighbouring corners share an edge.
        // Listing them in another order could give a crossed, bow-tie quad.
        const int32_t us[4] = {decal.u, decal.u + decal.width, decal.u + decal.width, decal.u};
        const int32_t vs[4] = {decal.v, decal.v, decal.v + decal.height, decal.v + decal.height};
        for (int k = 0; k < 4; ++k) {
            // The face's axis and its u and v axes are three different ones, so each coordinate is
            // set exactly once. For a floor at y = 0 the axis is y and c[1] is -1 at all four
            // corners.
            int32_t c[3];
            c[axis] = plane;
            c[PlaneUAxis(axis)] = face.u0 + us[k];
            c[PlaneVAxis(axis)] = face.v0 + vs[k];
            record.corners[k] = {c[0], c[1], c[2]};
        }
        chunk->SetRecord(static_cast<int32_t>(i), record);
    }
}

// Runs last in Build, as it needs special_ from BuildEnvironment and refers to rooms by object
// index.
void LevelWriter::BuildSpecialObjects() {
    SpecialObjectsChunk& special = *special_;
    auto* start = new StartPositionChunk(&special);
    start->position = {level_.start.position.x, level_.start.position.y, level_.start.position.z};
    const std::array<int32_t, 9> matrix = YawMatrix(level_.start.yaw);
    std::copy(matrix.begin(), matrix.end(), start->orientation);

    BuildGenerators(special);
    for (const PathDesc& p : level_.paths) {
        auto* chunk = new PathChunk(&special);
        chunk->name = p.name;
        chunk->number = p.number;
        chunk->flags = p.backAndForth ? PathChunk::kBackAndForthFlag : 0;
        for (const std::string& room : p.rooms) {
            PathPoint point;
            // A path stores the rooms it passes through as object indices, not as names or
            // positions.
            point.objectIndex = RoomObjectIndex(room);
            chunk->points.push_back(point);
        }
    }
    for (const SoundDesc& s : level_.sounds) {
        auto* chunk = new SoundObjectChunk(&special);
        chunk->position = {s.position.x, s.position.y, s.position.z};
        chunk->innerRange = static_cast<uint32_t>(s.inner);
        chunk->outerRange = static_cast<uint32_t>(s.outer);
        chunk->volume = s.volume;
        chunk->pitch = s.pitch;
        chunk->flags = (s.off ? SoundObjectChunk::kFlagOffAtStart : 0) | (s.once ? SoundObjectChunk::kFlagPlaysOnce : 0);
        // The sound's plain name is stored here without the level's, which is why NameOf treats
        // sounds apart from everything else.
        chunk->objectName = s.name;
        chunk->soundName = s.soundFile;
    }
    BuildVirtualObjects(special);
    for (const RechargeDesc& r : level_.recharges) {
        auto* chunk = new CableChunk(&special);
        chunk->position = {r.position.x, r.position.y, r.position.z};
        chunk->sbName = NameOf(r.name);
        chunk->flags = CableChunk::kDefaultValuesFlag;
        chunk->name = r.name;
    }
    for (const ParticleDesc& p : level_.particles) {
        auto* chunk = new ParticleGeneratorChunk(&special);
        auto* data = new ParticleGeneratorDataChunk(chunk);
        // The file holds the rate in 16 signed bits, so larger rates are capped: 40000 is written
        // as 32767 instead of wrapping to a negative number.
        data->rateValue = static_cast<int16_t>(std::min<int32_t>(p.rate, 32767));
        data->value10 = 100;
        data->value12 = 10;
        data->period = 1;
        data->sbName = NameOf(p.name);
        data->position = {p.position.x, p.position.y, p.position.z};
        // The fourth component is w, so this is the orientation of something not turned, the same
        // as YawQuaternion(0).
        data->orientation[3] = 1.0f;
        data->name = p.name;
    }
    BuildDecals(special);
    for (const PlacedModelDesc& m : level_.placedModels) {
        auto* chunk = new PlacedHierarchyChunk(&special);
        auto* data = new PlacedHierarchyDataChunk(chunk);
        data->name = m.name;
        data->modelNumber = m.model;
        data->position = {m.position.x, m.position.y, m.position.z};
        data->orientation = YawQuaternion(m.yaw);
        data->sbName = NameOf(m.name);
        auto strategy = std::make_unique<PlacedHierarchyStrategyData>();
        // Each sequence is entered twice under the same number, as a chunk of the model and as a
        // track sequence in its strategy. The two lists have to stay in step. Sequence 0 is the
        // one flagged to start with.
        for (size_t i = 0; i < m.sequences.size(); ++i) {
            auto* sequence = new PlacedHierarchySequenceChunk(chunk);
            sequence->sequenceNumber = static_cast<int32_t>(i);
            sequence->sequenceType = m.sequences[i].type;
            sequence->subSequence = m.sequences[i].subtype;
            sequence->duration = m.sequences[i].milliseconds;
            sequence->sequenceFlags = i == 0 ? PlacedHierarchySequenceChunk::kFlagStartsWith : 0;
            // The sound plays through the whole of the first sequence (timer 0 to 1.0).
            if (i == 0 && !m.sound.empty()) sequence->soundCues.push_back({0, {0, 65536}});
            TrackSequence track;
            track.number = static_cast<int32_t>(i);
            strategy->track.sequences.push_back(track);
        }
        if (!m.sound.empty()) {
            auto* sound = new IndexedSoundChunk(chunk);
            sound->soundNumber = 0;
            sound->soundName = m.sound;
            sound->innerRange = 2000;
            sound->outerRange = 20000;
            sound->volume = 127;
        }
        (new ObjectStrategyChunk(chunk))->SetData(std::move(strategy));
    }
}

// ---- Placed objects ----

void LevelWriter::BuildPlacedObject(const ObjectDesc& o, ShapeChunk* shape) {
    // The species and difficulty bits go straight into the object's flags. Light, track and
    // alternate places are attached to the object itself, while the strategy names and data go
    // under its project data chunk.
    const uint32_t flags = kObjectFlagPlacedObject | kObjectFlagSetUp | o.species | o.difficultyBits;
    ObjectChunk& object = NewObject(o.name, flags, o.position, o.yaw, shape);
    auto* project = new ObjectProjectDataChunk(&object);
    auto* strategyName = new StrategyChunk(project);
    strategyName->firstName = "object";

    // Common strategy data for the kinds that are inanimate objects. The mass is passed in tenths,
    // so a crate of mass 20 passes 200. The integrity shares a word with the current-form bit and
    // must be small enough not to reach it.
    const auto inanimate = [](int32_t type, int32_t subtype, int32_t mass10, int32_t integrity) {
        auto data = std::make_unique<InanimateObjectStrategyData>();
        data->SetValue(InanimateObjectStrategyData::kObjectType, type);
        data->SetValue(InanimateObjectStrategyData::kObjectSubtype, subtype);
        data->SetValue(InanimateObjectStrategyData::kValueC, mass10);
        data->SetValue(InanimateObjectStrategyData::kFlagWord, static_cast<int32_t>(kStrategyCurrentFormBit | static_cast<uint32_t>(integrity)));
        return data;
    };
    // Track points are offsets from the object's place, visited in turn.
    const auto addTrack = [&](const std::vector<Point3>& offsets, uint32_t trackFlags, const ChunkQuaternion& endTurn) {
        auto* track = new ObjectTrackChunk(&object);
        // Each leg starts where the last one ended, but its end is counted from the object's
        // place. From x = 1000, offsets of 500 and 800 give the legs 1000 to 1500 and 1500 to
        // 1800, not 2300.
        Point3 from = o.position;
        for (const Point3& offset : offsets) {
            TrackPoint point;
            point.startPosition = {from.x, from.y, from.z};
            const Point3 to{o.position.x + offset.x, o.position.y + offset.y, o.position.z + offset.z};
            point.endPosition = {to.x, to.y, to.z};
            // The object's reference point is the path point itself.
            point.thirdPoint = {0, 0, 0};
            // Every leg turns from the object's own yaw to endTurn, so a turn makes sense for a
            // single leg only. Tracks of several legs pass the same yaw for both and do not turn.
            point.startOrientation = YawQuaternion(o.yaw);
            point.endOrientation = endTurn;
            point.duration = o.legTime;
            track->points.push_back(point);
            from = to;
        }
        track->flags = kTrackFlagCurrentOrder | trackFlags;
    };
    // Looping and playing are independent: a stopped loop has just the loop flag and waits for a
    // request, while a running track without loop has just the playing flag.
    const uint32_t playing = o.stopped ? 0 : kTrackFlagPlaying;
    const uint32_t looping = o.loop ? kTrackFlagLoop | playing : playing;

    std::unique_ptr<StrategyData> data;
    // The kind settles the second strategy name and the data. A plain object leaves the data null
    // and so gets no strategy chunk below, which is what makes it plain.
    switch (o.kind) {
        case ObjectKind::Plain:
            strategyName->secondName = "inanimate";
            break;
        case ObjectKind::Scenery:
            strategyName->secondName = "scenery";
            data = inanimate(14, 0, 50, 2);
            break;
        case ObjectKind::Breakable:
            strategyName->secondName = "breakable";
            data = inanimate(9, 0, 50, 5);
            break;
        case ObjectKind::Barrel: {
            // Bits 4 and 5 of the first extra value name the explosion; integrity 1 breaks at 10 damage.
            strategyName->secondName = "barrel";
            // Shifting by 4 puts the values 1, 2 and 3 at 16, 32 and 48, which fit exactly into
            // those two bits.
            auto barrel = inanimate(0, 0, 50, 1);
            barrel->SetValue(InanimateObjectStrategyData::kE0, o.blast << 4);
            data = std::move(barrel);
            break;
        }
        case ObjectKind::Crate:
            strategyName->secondName = "crate";
            data = inanimate(1, 0, o.mass * 10, o.integrity);
            break;
        case ObjectKind::Pickup:
            strategyName->secondName = "pickup";
            // For a pickup the item kind and id take the places of the object type and subtype.
            data = inanimate(o.itemKind, o.itemId, 10, 2);
            break;
        case ObjectKind::Lamp: {
            strategyName->secondName = "lamp";
            data = inanimate(14, 0, 20, 3);
            auto* light = new PlacedObjectLightChunk(&object);
            light->brightness = o.brightness;
            light->range = o.range;
            light->firstColour = ColourWord(o.colour);
            light->secondColour = ColourWord(o.secondColour);
            light->lightFlags = 1;
            for (int32_t& d : light->durations) d = 500;
            // The file's light modes: 1 runs the timed cycle (a pulse), 2 flickers.
            light->mode = o.lampMode == 1 ? 2 : o.lampMode == 2 ? 1 : 0;
            break;
        }
        case ObjectKind::Switch: {
            strategyName->secondName = "switch";
            // These values are common to the three forms of switch. A trigger box decides first,
            // so a switch with both a box and linked switches becomes a volume switch that carries
            // the links; links alone give a link switch, and neither gives a plain binary one.
            BinarySwitchValues values;
            values.target = NameOf(o.target);
            values.targetRequest = o.request;
            // Values: the mode, the on time, no player bit needed. Flag bit 0 starts the switch on, bit 1
            // repeats the request at the off edge.
            values.values[0] = o.switchMode;
            values.values[1] = o.onTime;
            values.switchFlags = (o.startsOn ? 1 : 0) | (o.offRepeats ? 2 : 0);
            if (!o.box.empty()) {
                // A trigger box makes a volume switch, whose off-edge bits live in its flag word.
                auto volume = std::make_unique<VolumeSwitchStrategyData>();
                std::copy(std::begin(values.values), std::end(values.values), volume->switches.values);
                volume->switches.switchFlags = o.startsOn ? 1 : 0;
                volume->switches.targets.push_back({values.target, values.targetRequest});
                for (const std::string& name : o.linked) volume->switches.linkedSwitches.push_back(NameOf(name));
                volume->switches.flagWord = kStrategyCurrentFormBit | (o.offRepeats ? 2u : 0u);
                // The box needs six numbers, x, y and z of one corner and then of the opposite
                // one. Only emptiness is tested above.
                volume->corner = {o.box[0], o.box[1], o.box[2]};
                volume->oppositeCorner = {o.box[3], o.box[4], o.box[5]};
                data = std::move(volume);
            } else if (o.linked.empty()) {
                auto binary = std::make_unique<BinarySwitchStrategyData>();
                binary->switchValues = values;
                data = std::move(binary);
            } else {
                auto link = std::make_unique<LinkSwitchStrategyData>();
                link->switchValues = values;
                for (const std::string& name : o.linked) link->linkedSwitches.push_back(NameOf(name));
                data = std::move(link);
            }
            break;
        }
        case ObjectKind::Fan: {
            strategyName->secondName = "fan";
            auto fan = std::make_unique<FanStrategyData>();
            fan->SetValue(FanStrategyData::kFirstRate, 65536);
            fan->SetValue(FanStrategyData::kSecondRate, 65536);
            fan->SetValue(FanStrategyData::kSpeed, o.speed);
            data = std::move(fan);
            // A fan is a track of one leg that goes nowhere: its offset is zero, and just the
            // orientation changes, by 90 degrees over the leg time.
            addTrack({{0, 0, 0}}, looping, YawQuaternion(o.yaw + 90));
            break;
        }
        case ObjectKind::Track: {
            strategyName->secondName = "track";
            auto track = std::make_unique<TrackObjectStrategyData>();
            TrackSequence sequence;
            sequence.entries.push_back({});
            track->track.sequences.push_back(sequence);
            data = std::move(track);
            // Smoothing is asked for from three points on; a track of one or two points keeps
            // straight legs.
            addTrack(o.trackPoints, looping | (o.trackPoints.size() > 2 ? kTrackFlagSmooth : 0), YawQuaternion(o.yaw));
            break;
        }
        case ObjectKind::Platform: {
            strategyName->secondName = "platform lift";
            data = std::make_unique<PlatformLiftStrategyData>();
            // A platform uses the first track point alone and needs at least one, since front() on
            // an empty list is undefined. No play or loop flag is passed, so the description's
            // loop and stopped settings have no effect on it.
            addTrack({o.trackPoints.front()}, 0, YawQuaternion(o.yaw));
            break;
        }
    }
    if (data) (new ObjectStrategyChunk(project))->SetData(std::move(data));
    // As with generators, fewer than two places write nothing. The object keeps its own yaw
    // wherever it appears.
    if (o.alternates.size() >= 2) {
        auto* locations = new AlternateLocationsChunk(&object);
        for (const Point3& p : o.alternates) {
            AlternateLocation location;
            location.position = {p.x, p.y, p.z};
            location.orientation = YawQuaternion(o.yaw);
            locations->locations.push_back(location);
        }
    }
}

void LevelWriter::BuildPlacedObjects() {
    // Holds the shapes already made for shared descriptions, by shape index. A shared shape is
    // created when the first object using it comes up, so a shape that no object shows gets no
    // chunk here.
    std::vector<ShapeChunk*> sharedShapes(level_.shapes.size(), nullptr);
    for (const ObjectDesc& o : level_.objects) {
        // The shape must exist in the description: the result is used as an index straight away,
        // and a negative one would become huge through the cast.
        const size_t s = static_cast<size_t>(level_.FindShape(o.shape));
        const ShapeDesc& desc = level_.shapes[s];
        ShapeChunk* shape = desc.shared ? sharedShapes[s] : nullptr;
        if (!shape) {
            const std::string& picture = level_.textures[static_cast<size_t>(desc.texture)].picture;
            const ChunkShapeData data = MakeBoxShape(desc.size, desc.texture, TextureWidth(desc.texture),
                                                     TextureHeight(desc.texture), picture + ".bmp");
            // A shared shape goes by the description's name, while an unshared one takes the
            // object's name, because several objects may each have their own copy of the same
            // description.
            shape = &NewShape(desc.shared ? desc.name : o.name, data, desc.shared ? ShapeHeaderChunk::kSharedShapeFlag : 0);
            // Animation and fragments belong to the shape chunk, so they are added once when it is
            // made. Objects reusing a shared shape must not add them again.
            if (desc.animationFrames > 0) AddVertexAnimation(*shape, data, desc);
            if (!desc.fragments.empty()) AddFragments(*shape, desc);
            if (desc.shared) sharedShapes[s] = shape;
        }
        BuildPlacedObject(o, shape);
    }
}

// The pieces as sub-shapes of the shape's "SHPFRAGS", each with its number of copies ("FRAGDATA").
void LevelWriter::AddFragments(ShapeChunk& shape, const ShapeDesc& desc) {
    auto* fragments = new ShapeFragmentsChunk(&shape);
    int32_t index = 0;
    // The pieces are themselves shapes of the level, referred to by index, and each is written as
    // a full box with its own texture. The count does not repeat the geometry; it is stored as a
    // number beside the piece.
    for (const auto& [pieceIndex, count] : desc.fragments) {
        const ShapeDesc& piece = level_.shapes[static_cast<size_t>(pieceIndex)];
        const std::string& picture = level_.textures[static_cast<size_t>(piece.texture)].picture;
        auto* sub = new SubShapeChunk(fragments);
        auto* header = new SubShapeHeaderChunk(sub);
        // The increment comes before the name is made below, so the index starts at 0 and the
        // name's number at 1: the first piece of "crate" made of "plank" has index 0 and the name
        // "crate_plank1".
        header->subShapeIndex = index++;
        // These chunks are created empty, and the Assign below supplies the box's data. Keep them
        // ahead of it.
        new ShapeVerticesChunk(sub);
        new ShapeVertexNormalsChunk(sub);
        new ShapePolygonsChunk(sub);
        new ShapePolygonNormalsChunk(sub);
        new ShapeUVCoordinatesChunk(sub);
        new ShapeTextureFileNamesChunk(sub);
        auto* name = new ShapeFileNameChunk(sub);
        name->name = desc.name + "_" + piece.name + std::to_string(index);
        sub->GetShapeData().Assign(MakeBoxShape(piece.size, piece.texture, TextureWidth(piece.texture),
                                                TextureHeight(piece.texture), picture + ".bmp"));
        (new FragmentDataChunk(sub))->words[0] = count;
    }
}

// Writes a full set of vertices for each frame, derived from the same base shape, so frames do not
// build on one another and rounding does not add up.
void LevelWriter::AddVertexAnimation(ShapeChunk& shape, const ChunkShapeData& data, const ShapeDesc& desc) {
    auto* sequence = new ShapeAnimSequenceChunk(&shape);
    auto* description = new ShapeAnimSequenceDataChunk(sequence);
    description->name = desc.name;
    for (int f = 0; f < desc.animationFrames; ++f) {
        auto* frame = new ShapeAnimFrameChunk(sequence);
        auto* frameData = new ShapeAnimFrameDataChunk(frame);
        frameData->words[0] = f;
        frameData->name = desc.name + std::to_string(f);
        // The top (y below 0, as y grows downwards) rises a step each frame.
        const int32_t rise = static_cast<int32_t>(int64_t{desc.animationRise} * f / desc.animationFrames);
        auto* points = new ShapeVerticesChunk(frame);
        // Points are copied by value, which leaves the base shape as it was for the next frame.
        // The base of the box lies at y = 0, so the test moves just the top corners.
        for (ChunkIntVector p : data.points) {
            if (p.y < 0) p.y -= rise;
            points->Entries().push_back(p);
        }
        (new ShapePolygonNormalsChunk(frame))->Entries() = data.polygonNormals;
    }
}

void LevelWriter::BuildSprites() {
    // A level without sprites has no sprite list at all, not an empty one.
    if (level_.sprites.empty()) return;
    auto* list = new SpriteListChunk(root_.get());
    (new SpriteListHeaderChunk(list))->SetName("sprites");
    for (const SpriteDesc& sprite : level_.sprites) {
        auto* chunk = new SpriteChunk(list);
        // The sprite's bitmaps are its own list, found under the sprite's name.
        (new RifNameChunk(chunk))->name = sprite.name;
        auto* bitmaps = new ExternalBitmapListChunk(chunk);
        for (size_t i = 0; i < sprite.pictures.size(); ++i) {
            BitmapNameEntry entry(sprite.pictures[i] + ".bmp");
            // The bitmap's index is its place in the sprite's picture list, and the action frames
            // below refer to bitmaps by the same number.
            entry.index = static_cast<int32_t>(i);
            bitmaps->entries.AddEntry(entry);
            bitmaps->highestIndex = entry.index;
        }
        bitmaps->GetExtension()->flags = BitmapNameExtension::kFlagBit1;
        auto* size = new SpriteSizeChunk(chunk);
        size->halfWidth = sprite.width / 2.0;
        size->halfHeight = sprite.height / 2.0;
        // Half the diagonal, so a circle of this radius about the centre reaches the corners: 1000
        // by 1000 gives 707.
        size->radius = static_cast<int32_t>(std::hypot(sprite.width, sprite.height) / 2);
        (new SpriteVersionChunk(chunk))->version = 1;
        auto* scales = new SpriteBitmapScaleChunk(chunk);
        auto* extents = new SpriteExtentsChunk(chunk);
        extents->minX = -sprite.width / 2.0;
        extents->maxX = sprite.width / 2.0;
        extents->minY = -sprite.height / 2.0;
        extents->maxY = sprite.height / 2.0;
        auto* pc = new SpritePCDataChunk(chunk);
        auto* action = new SpriteActionChunk(pc);
        action->directions = 1;
        action->subViews = 1;
        action->frameCount = static_cast<int32_t>(sprite.pictures.size());
        action->frameTime = sprite.frameTime;
        for (size_t i = 0; i < sprite.pictures.size(); ++i) {
            const PictureDesc* picture = pictures_.Find(sprite.pictures[i]);
            // Build has already checked the sprites' pictures, so this guards the uses of the
            // pointer below should that check change.
            if (!picture) sprite.Fail("no picture named '" + sprite.pictures[i] + "' in the picture catalogue");
            // File units per picture pixel, taken from the width alone: a sprite 1000 wide with a
            // picture of 64 pixels has a scale of 15.625. The list holds integers, so the float's
            // bits are copied unchanged, here 0x417A0000, and not converted to 15.
            const float scale = static_cast<float>(sprite.width) / static_cast<float>(picture->width);
            uint32_t bits;
            std::memcpy(&bits, &scale, sizeof bits);
            scales->scales.push_back(bits);
            SpriteActionFrame frame;
            frame.bitmap = static_cast<int32_t>(i);
            // The hotspot is the middle of the picture in pixels, in line with the extents above,
            // which lie evenly about zero.
            frame.hotspotX = picture->width / 2;
            frame.hotspotY = picture->height / 2;
            const int32_t corners[4][2] = {{0, 0}, {picture->width, 0}, {picture->width, picture->height}, {0, picture->height}};
            // Copies the four x, y pairs as raw bytes, so the frame's corners must have the same
            // layout of eight 32-bit integers.
            std::memcpy(frame.corners, corners, sizeof corners);
            action->frames.push_back(frame);
        }
    }
}

// Missing pictures are refused before anything is built, because the texture sizes are later read
// without a check. The error thrown is the first in line order.
std::unique_ptr<RifFileChunk> LevelWriter::Build() {
    const std::vector<SourceError> missing = MissingLevelPictures(level_, pictures_);
    if (!missing.empty()) throw SourceFailure(missing.front());
    root_ = std::make_unique<RifFileChunk>();
    // The geometry comes first, ahead of the steps that use room boxes, such as the decals.
    AnalyseGeometry();
    BuildEnvironment();
    (new RifVersionChunk(root_.get()))->version = 1;
    // Modules have to come before placed objects, so that the rooms take the first object indices.
    BuildModules();
    BuildPlacedObjects();
    BuildSprites();
    BuildSpecialObjects();
    // Ownership passes to the caller and root_ is left null, while environment_ and special_ still
    // point into the tree given away. The counters are not reset here, so use a new writer for
    // each build.
    return std::move(root_);
}

// Collects every missing picture instead of stopping at the first, so a caller can report them
// together. A sprite lacking two pictures gives two errors on the same line.
std::vector<SourceError> MissingLevelPictures(const LevelDescription& level, const PictureCatalogue& pictures) {
    std::vector<SourceError> missing;
    const auto lacks = [&](const Named& item, const std::string& picture) {
        if (!pictures.Find(picture))
            missing.push_back({item.file, item.line, "no picture named '" + picture + "' in the picture catalogue"});
    };
    for (const TextureDesc& texture : level.textures) lacks(texture, texture.picture);
    for (const SpriteDesc& sprite : level.sprites)
        for (const std::string& picture : sprite.pictures) lacks(sprite, picture);
    // Textures and sprites were gathered in two passes, and sorting brings them back into source
    // order. The stable sort keeps errors of one line in the order their pictures are listed.
    std::stable_sort(missing.begin(), missing.end(), [](const SourceError& a, const SourceError& b) { return a.line < b.line; });
    return missing;
}

// The writer is a temporary that ends with this call; the tree outlives it because Build hands
// over its ownership.
std::unique_ptr<RifFileChunk> BuildLevelTree(const LevelDescription& level, const PictureCatalogue& pictures) {
    return LevelWriter(level, pictures).Build();
}

}  // namespace kov::levelkit
