/*
 * Reads the text of a level into a LevelDescription and reports what is wrong with it by file and
 * line. ParseLevelSource splits the text and hands each line to a LevelReader, which picks a
 * method by the line's first word and fills in the description; a bad line is noted and reading
 * goes on. When every line could be read, checks over the whole level follow, and their errors are
 * sorted by line. Some names must already be known when a line uses them (textures, the rooms of
 * animate and station, the shapes of fragments); other references are kept as names and looked up
 * by the later checks, so their order is free.
 */
#include "tools/levelkit/level_source.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "tools/levelkit/geometry.h"

namespace kov::levelkit {

namespace {

// Coordinates stay well inside the range the game treats as placed (under a million units each way).
constexpr int64_t kCoordinateLimit = 900000;
// With the coordinate limit this keeps a box's far corner within 1,300,000, so adding a size to a
// position cannot overflow 32 bits.
constexpr int64_t kSizeLimit = 400000;
// The general limit; level and sprite names (16) and game-mode names (15) are held to less by
// their own methods.
constexpr size_t kMaxNameLength = 48;

// The order is the face numbering itself: two faces for each axis, the smaller side first, which
// FaceAxis and FaceIsMaxSide count on. The ceiling comes before the floor because y grows
// downward. The word lists for face= in ReadAnimation and ReadDecal repeat this order and must
// change with it.
const char* const kFaceNames[kFaceCount] = {"west", "east", "ceiling", "floor", "south", "north"};

// Starts a new item and records where it was written, which the later checks need for their
// messages. The reference points into the vector, so it holds only until something is next added
// to the same list.
template <class T>
T& Add(std::vector<T>& items, const SourceLine& line, const std::string& name) {
    T& item = items.emplace_back();
    item.name = name;
    item.file = line.File();
    item.line = line.Number();
    return item;
}

// Names are used inside comma-separated lists such as restricted= and linked=, where a name with a
// comma could not be written.
std::string NameWord(const SourceLine& line) {
    const std::string& name = line.Word(0, "name");
    if (name.size() > kMaxNameLength)
        line.Fail("the name '" + name + "' is longer than " + std::to_string(kMaxNameLength) + " characters");
    // The cast matters where char is signed: a byte above 127 would otherwise be negative and
    // count as a control character.
    for (char c : name)
        if (c == ',' || static_cast<unsigned char>(c) < 32) line.Fail("the name '" + name + "' holds a comma or a control character");
    return name;
}

Point3 ReadPoint(const SourceLine& line, const char* key) {
    const std::vector<int32_t> v = line.Ints(key, 3, -kCoordinateLimit, kCoordinateLimit);
    return {v[0], v[1], v[2]};
}

// The smallest side is 1, so a box read from the source never has zero or negative extent.
Point3 ReadSize(const SourceLine& line, const char* key) {
    const std::vector<int32_t> v = line.Ints(key, 3, 1, kSizeLimit);
    return {v[0], v[1], v[2]};
}

// The fallback applies only when the key is absent; a colour that is given must have its three
// values.
std::array<int32_t, 3> ReadColour(const SourceLine& line, const char* key, std::array<int32_t, 3> fallback) {
    const std::optional<std::vector<int32_t>> v = line.OptionalInts(key, 3, 0, 255);
    return v ? std::array<int32_t, 3>{(*v)[0], (*v)[1], (*v)[2]} : fallback;
}

// The count of 0 sets no fixed number of values, so the check for whole triples is made here: six
// numbers give two points, seven are refused. Without the key the list is empty.
std::vector<Point3> ReadPoints(const SourceLine& line, const char* key) {
    const std::optional<std::vector<int32_t>> v = line.OptionalInts(key, 0, -kCoordinateLimit, kCoordinateLimit);
    std::vector<Point3> points;
    if (!v) return points;
    if (v->size() % 3 != 0) line.Fail(std::string(key) + "= needs whole x,y,z triples");
    for (size_t i = 0; i < v->size(); i += 3) points.push_back({(*v)[i], (*v)[i + 1], (*v)[i + 2]});
    return points;
}

// Words add up, so species=marine,vrask sets both bits; the fallback is returned only when the key
// is missing.
uint32_t ReadSpecies(const SourceLine& line, uint32_t fallback) {
    if (!line.Has("species")) return fallback;
    uint32_t bits = 0;
    for (const std::string& word : line.List("species")) {
        if (word == "marine") bits |= kSpeciesMarine;
        else if (word == "zharkrin") bits |= kSpeciesZharkrin;
        else if (word == "vrask") bits |= kSpeciesVrask;
        else if (word == "all") bits |= kAllSpecies;
        else line.Fail("species: '" + word + "' is not marine, zharkrin, vrask or all");
    }
    return bits;
}

// Turns the listed difficulties into bits. 2 and 3 share one: absent=0,3 gives 0x500000, and so
// does absent=0,2. Without the key no bit is set.
uint32_t ReadAbsent(const SourceLine& line) {
    uint32_t bits = 0;
    for (int32_t difficulty : line.OptionalInts("absent", 0, 0, 3).value_or(std::vector<int32_t>{})) {
        bits |= difficulty == 0 ? 0x100000u : difficulty == 1 ? 0x200000u : 0x400000u;
    }
    return bits;
}

int32_t ReadYaw(const SourceLine& line, const char* key) {
    return line.Int(key, 0, -360, 360);
}

// The level being read and the texture names met so far (textures must be named before use).
class LevelReader {
public:
    // Keeps a reference, so the description has to outlive the reader.
    explicit LevelReader(LevelDescription& level) : level_(level) {}

    // Runs the method that belongs to the line's first word. Several words share a method, which
    // then looks at the keyword again to tell them apart; a new word needs an entry here and, in a
    // shared method, a branch of its own.
    void Read(const SourceLine& line) {
        static const std::map<std::string, void (LevelReader::*)(const SourceLine&)> handlers = {
            {"level", &LevelReader::ReadLevel},
            {"start", &LevelReader::ReadStart},
            {"acoustics", &LevelReader::ReadAcoustics},
            {"sky", &LevelReader::ReadSky},
            {"equipment", &LevelReader::ReadEquipment},
            {"ambience", &LevelReader::ReadAmbience},
            {"generators", &LevelReader::ReadGeneratorSettings},
            {"randomtextures", &LevelReader::ReadRandomTextures},
            {"texture", &LevelReader::ReadTexture},
            {"gamemode", &LevelReader::ReadGameMode},
            {"room", &LevelReader::ReadRoom},
            {"door", &LevelReader::ReadRoom},
            {"lift", &LevelReader::ReadRoom},
            {"station", &LevelReader::ReadStation},
            {"alias", &LevelReader::ReadAlias},
            {"animate", &LevelReader::ReadAnimation},
            {"shape", &LevelReader::ReadShape},
            {"fragments", &LevelReader::ReadFragments},
            {"object", &LevelReader::ReadObject},
            {"pickup", &LevelReader::ReadObject},
            {"switch", &LevelReader::ReadObject},
            {"lamp", &LevelReader::ReadObject},
            {"light", &LevelReader::ReadLight},
            {"sound", &LevelReader::ReadSound},
            {"generator", &LevelReader::ReadGenerator},
            {"npc", &LevelReader::ReadGenerator},
            {"startpoint", &LevelReader::ReadGenerator},
            {"path", &LevelReader::ReadPath},
            {"decal", &LevelReader::ReadDecal},
            {"objective", &LevelReader::ReadVirtual},
            {"hook", &LevelReader::ReadVirtual},
            {"damage", &LevelReader::ReadVirtual},
            {"timer", &LevelReader::ReadVirtual},
            {"recharge", &LevelReader::ReadRecharge},
            {"particles", &LevelReader::ReadParticles},
            {"sprite", &LevelReader::ReadSprite},
            {"placedmodel", &LevelReader::ReadPlacedModel},
        };
        const auto found = handlers.find(line.Keyword());
        if (found == handlers.end()) line.Fail("unknown keyword '" + line.Keyword() + "'");
        // Tested before the method runs, so a line that comes too early changes nothing in the
        // description.
        if (!seenLevel_ && line.Keyword() != "level") line.Fail("the first line must be 'level <name>'");
        (this->*found->second)(line);
        // Has to come after the method, which is what asks for the line's keys.
        line.CheckUsed();
    }

    void Finish(const std::string& file) {
        if (!seenLevel_) FailSource(file, 0, "no 'level' line");
    }

private:
    // Searches the textures read so far, which is why they must be named first. 'none' gives -1: a
    // room's face may have it, while door panels, shapes and animations test for it and refuse it.
    int Texture(const SourceLine& line, const std::string& name) const {
        if (name == "none") return -1;
        const int index = level_.FindTexture(name);
        if (index < 0) line.Fail("no texture named '" + name + "' (name it on a 'texture' line first)");
        return index;
    }

    void ReadLevel(const SourceLine& line) {
        if (seenLevel_) line.Fail("a second 'level' line");
        seenLevel_ = true;
        // Set before the name is looked at. ParseLevelSource gives up on a failing line only while
        // this is still 0, so a level line with a bad name still lets the rest be read and its
        // errors be found in the same run.
        level_.nameLine = line.Number();
        level_.name = NameWord(line);
        if (level_.name.size() > 16) line.Fail("a level name takes at most 16 characters");
        // Choice gives the position of the word in the list, or the last argument when the key is
        // absent, so a level is compressed unless it says plain.
        level_.compressed = line.Choice("form", {"plain", "compressed"}, 1) == 1;
        const int species = line.Choice("species", {"marine", "zharkrin", "vrask"}, 0);
        level_.species = species == 0 ? kSpeciesMarine : species == 1 ? kSpeciesZharkrin : kSpeciesVrask;
        level_.scale = line.Real("scale", 1.0, 0.01, 100.0);
        // Falls back to the level's name, which must therefore be read first.
        level_.soundDirectory = line.Text("sounddir", level_.name);
        // Two numbers from 1 to 8, the samples per axis and then the depth, both handed to the
        // visibility calculation by AnalyseGeometry.
        if (const auto v = line.OptionalInts("visibility", 2, 1, 8)) {
            level_.visibilitySamples = (*v)[0];
            level_.visibilityDepth = (*v)[1];
        }
        // On unless switched off: leaving the key out counts as yes.
        level_.vertexLighting = !line.Has("lighting") || line.Flag("lighting");
    }

    void ReadStart(const SourceLine& line) {
        if (level_.start.given) line.Fail("a second 'start' line");
        level_.start.position = ReadPoint(line, "at");
        level_.start.yaw = ReadYaw(line, "yaw");
        // Marks that a start was read, since a position of 0,0,0 is a valid one and cannot serve
        // as the sign for none.
        level_.start.given = true;
        level_.start.line = line.Number();
    }

    void ReadAcoustics(const SourceLine& line) {
        level_.acousticKind = line.Int("kind", 0, 0, 1000);
        level_.acousticLevel = static_cast<float>(line.Real("level", 0.5, -1.0, 1.0));
    }

    void ReadSky(const SourceLine& line) {
        // The current value is the fallback, so a sky line that only gives stars keeps the colour
        // as it was.
        level_.sky = ReadColour(line, "colour", level_.sky);
        level_.stars = line.Flag("stars");
    }

    void ReadEquipment(const SourceLine& line) {
        level_.equipmentFlags = line.Int("flags", 0x17, 0, 0x7f);
        level_.equipmentAmount = line.Int("amount", 30, 0, 9999);
    }

    void ReadAmbience(const SourceLine& line) { level_.ambience = line.Int("level", 0, 255); }

    void ReadGeneratorSettings(const SourceLine& line) {
        level_.generatorSettings[0] = line.Choice("species", {"vrask", "marine"}, 0);
        level_.generatorSettings[1] = line.Int("alive", 25, 0, 255);
        level_.generatorSettings[2] = line.Int("perminute", 4, 0, 255);
        level_.generatorSettings[3] = line.Int("increase", 2, 0, 255);
        level_.generatorSettings[4] = line.Int("wave", 60, 1, 3600);
        // Tells a level that gave these settings from one that left them at their starting values.
        level_.generatorSettingsGiven = true;
    }

    void ReadRandomTextures(const SourceLine& line) {
        const int model = line.Choice("model", {"hnpcmarine", "hnpc_civvie"}, -1);
        // The -1 passed to Choice as its default is how a missing key is noticed; either model is
        // a valid answer, so neither can stand in for it.
        if (model < 0) line.Fail("randomtextures: missing model=hnpcmarine or model=hnpc_civvie");
        (model == 0 ? level_.marineTextureIds : level_.civilianTextureIds) = line.Ints("ids", 0, 0, 0xFFFF);
    }

    void ReadTexture(const SourceLine& line) {
        TextureDesc& texture = Add(level_.textures, line, NameWord(line));
        // The name is what the other lines of the source use; the picture is what the shapes refer
        // to, with .bmp added in MakeRoomShape. Two textures may show the same picture.
        texture.picture = line.Text("picture");
    }

    void ReadGameMode(const SourceLine& line) {
        GameModeDesc& mode = Add(level_.gameModes, line, NameWord(line));
        if (mode.name.size() > 15) line.Fail("a game-mode name takes at most 15 characters");
        mode.brightness = line.Real("brightness", 1.0, 0.05, 2.0);
    }

    // Reads rooms, doors and lifts: the box, the textures and the module settings are common, and
    // the keyword then decides the kind. A light-effect room is an ordinary 'room' line with
    // lightfx=.
    void ReadRoom(const SourceLine& line) {
        RoomDesc& room = Add(level_.rooms, line, NameWord(line));
        const Point3 at = ReadPoint(line, "at");
        const Point3 size = ReadSize(line, "size");
        // at= is the corner with the smallest coordinates, so at=0,0,0 size=4000,2000,3000 ends at
        // 4000,2000,3000. As y grows downward, this is a corner of the ceiling.
        room.box = {at, {at.x + size.x, at.y + size.y, at.z + size.z}};
        const std::string walls = line.Text("walls", "");
        const std::string floor = line.Text("floor", "");
        const std::string ceiling = line.Text("ceiling", "");
        for (int face = 0; face < kFaceCount; ++face) {
            // A face's own key wins over the common ones. With walls=brick and north=none, three
            // walls get brick and the north one gets -1 and no polygons.
            std::string name = line.Text(kFaceNames[face], "");
            if (name.empty()) name = face == kFloor ? floor : face == kCeiling ? ceiling : walls;
            // Leaving a face without a texture has to be written as none; an omission is taken for
            // a mistake.
            if (name.empty()) line.Fail(std::string("no texture for the ") + kFaceNames[face] + " (walls=, floor=, ceiling= or " + kFaceNames[face] + "=)");
            room.faceTexture[face] = Texture(line, name);
        }
        // The lower limit is more than taste: the tile is the divisor and the step when
        // MakeRoomShape cuts the faces, so it must never be 0, and a small one multiplies the
        // polygons.
        room.tile = line.Int("tile", 1024, 16, kSizeLimit);
        room.moduleFlags = line.Int("flags", 0, 0, 0x7fffffff);
        room.aiMaster = line.Text("ai", "");
        if (line.Has("restricted")) room.restricted = line.List("restricted", false);
        if (line.Has("acoustics")) {
            const std::optional<std::vector<int32_t>> values = line.OptionalInts("acoustics", 2, -1, 1000);
            // The second number is in hundredths, since the line holds whole numbers:
            // acoustics=3,50 stores 3 and 0.5. The Has test above makes sure there is a value to
            // read.
            room.acoustics = std::array<double, 2>{double((*values)[0]), double((*values)[1]) / 100.0};
        }
        if (line.Keyword() == "door") {
            // The positions in this list and the chain below belong together; without the key a
            // door is a proximity door.
            const int kind = line.Choice("kind", {"proximity", "strategy", "lift", "switch"}, 0);
            room.kind = kind == 0 ? ModuleKind::Door
                      : kind == 1 ? ModuleKind::StrategyDoor
                      : kind == 2 ? ModuleKind::LiftDoor
                                  : ModuleKind::SwitchDoor;
            room.doorPanelTexture = Texture(line, line.Text("panel"));
            // MakeRoomShape uses the panel's texture as an index without a test, so 'none' has to
            // stop here.
            if (room.doorPanelTexture < 0) line.Fail("a door needs a panel texture");
            room.openTime = line.Int("open", 10, 0, 255);
            room.closeTime = line.Int("close", 20, 0, 255);
            room.startsOpen = line.Flag("startsopen");
        } else if (line.Keyword() == "lift") {
            room.kind = ModuleKind::Lift;
            room.stations = line.List("stations", false);
        } else if (line.Has("lightfx")) {
            room.kind = ModuleKind::LightFx;
            // Reached only for 'room' lines, because the door and lift branches come first.
            // BuildModule copies the six values in this order.
            const std::vector<int32_t> values = line.Ints("lightfx", 6, -0x7fffffff, 0x7fffffff);
            std::copy(values.begin(), values.end(), room.lightFx.begin());
        }
    }

    // A lift room's settings as a station: index=, turn=, door=, switch=, inside=, here, leaveswitches,
    // remote=<level>:<lift>:<environment>:<index>[:<turn>],...
    void ReadStation(const SourceLine& line) {
        // The lift must already have been read. What the line gives is written onto that lift, and
        // keys left out change nothing, so a lift may have several station lines that add to each
        // other.
        const std::string& name = line.Word(0, "lift name");
        const int index = level_.FindRoom(name);
        if (index < 0) line.Fail("no lift named '" + name + "'");
        RoomDesc& room = level_.rooms[static_cast<size_t>(index)];
        if (room.kind != ModuleKind::Lift) line.Fail("'" + name + "' is not a lift");
        if (line.Has("index")) room.stationIndex = line.Int("index", 0, 255);
        if (line.Has("turn")) room.turn = line.Int("turn", -3, 3);
        if (line.Has("door")) room.liftDoor = line.Text("door");
        if (line.Has("switch")) room.callSwitch = line.Text("switch");
        if (line.Has("inside")) room.insideSwitch = line.Text("inside");
        // These flags can only be switched on: a later station line without them does not take
        // them back.
        if (line.Flag("here")) room.liftHere = true;
        if (line.Flag("leaveswitches")) room.leavesSwitches = true;
        for (const std::string& entry : line.List("remote", false)) {
            // Cut at the colons, with what follows the last one added after the loop:
            // "deck:lift:0:2" gives four parts. Two colons in a row give an empty part, refused
            // below for the first two and by number for the rest.
            std::vector<std::string> parts;
            size_t from = 0;
            for (size_t colon; (colon = entry.find(':', from)) != std::string::npos; from = colon + 1)
                parts.push_back(entry.substr(from, colon - from));
            parts.push_back(entry.substr(from));
            if (parts.size() < 4 || parts.size() > 5 || parts[0].empty() || parts[1].empty())
                line.Fail("remote=: '" + entry + "' is not <level>:<lift>:<environment>:<index>[:<turn>]");
            // Accepts a part only when strtoll used it up to its end. The test for empty text is
            // needed because strtoll reads that as 0 and reaches the end too. A number too large
            // for long long is returned as its limit, which falls outside the range.
            const auto number = [&](const std::string& text, int64_t low, int64_t high) {
                char* end = nullptr;
                const long long value = std::strtoll(text.c_str(), &end, 10);
                if (text.empty() || *end != '\0' || value < low || value > high)
                    line.Fail("remote=: '" + text + "' is not a number from " + std::to_string(low) + " to " +
                              std::to_string(high));
                return static_cast<int32_t>(value);
            };
            RoomDesc::RemoteStation remote;
            // The same "<level>:<name>" form that a switch's target= takes for something in
            // another level.
            remote.name = parts[0] + ":" + parts[1];
            remote.environment = number(parts[2], 0, 33);
            remote.index = number(parts[3], 0, 255);
            // The turn is the optional fifth part; with four parts it is 0.
            remote.turn = parts.size() == 5 ? number(parts[4], -3, 3) : 0;
            room.remoteStations.push_back(remote);
        }
    }

    void ReadAlias(const SourceLine& line) {
        const std::string& name = line.Word(0, "file name");
        // Separators, colons and dots are refused, so an alias can name neither a folder nor an
        // extension.
        if (name.empty() || name.size() > 16 || name.find_first_of("/\\:.") != std::string::npos)
            line.Fail("an alias is a plain file name of at most 16 characters");
        level_.aliases.push_back(name);
    }

    // A room has room for one animation, so a second line for it is refused instead of replacing
    // the first. Textures are resolved at once and kept as indexes.
    void ReadAnimation(const SourceLine& line) {
        const std::string& roomName = line.Word(0, "room name");
        const int index = level_.FindRoom(roomName);
        if (index < 0) line.Fail("no room named '" + roomName + "' before this line");
        RoomDesc& room = level_.rooms[static_cast<size_t>(index)];
        if (room.animation) line.Fail("room '" + roomName + "' is animated already");
        AnimationDesc animation;
        animation.face = line.Choice("face", {"west", "east", "ceiling", "floor", "south", "north"}, -1);
        if (animation.face < 0) line.Fail("animate: missing face=");
        for (const std::string& name : line.List("textures")) {
            const int texture = Texture(line, name);
            if (texture < 0) line.Fail("an animation cannot show 'none'");
            animation.textures.push_back(texture);
        }
        if (animation.textures.size() < 2) line.Fail("an animation needs at least two textures");
        // Fixed point with 65536 as 1.0: speed=0.5 is stored as 32768.
        animation.speed = static_cast<int32_t>(line.Real("speed", 1.0, 0.01, 100.0) * 65536.0);
        // A face textured 'none' adds no polygons in MakeRoomShape, so there would be nothing to
        // animate.
        if (room.faceTexture[animation.face] < 0) line.Fail("the animated face has no polygons");
        room.animation = animation;
    }

    void ReadShape(const SourceLine& line) {
        ShapeDesc& shape = Add(level_.shapes, line, NameWord(line));
        shape.size = ReadSize(line, "size");
        shape.texture = Texture(line, line.Text("texture"));
        if (shape.texture < 0) line.Fail("a shape needs a texture");
        // Read for each shape and left for the code that writes it to act on; nothing here depends
        // on it.
        shape.shared = line.Flag("shared");
        if (const auto animation = line.OptionalInts("animate", 2, 1, kSizeLimit)) {
            shape.animationFrames = (*animation)[0];
            shape.animationRise = (*animation)[1];
            // The two values share one range, wide enough for the rise, so the number of frames
            // gets its own limit.
            if (shape.animationFrames > 64) line.Fail("animate= takes at most 64 frames");
        }
    }

    // fragments <shape> pieces=<shape>:<count>,...: the pieces a broken object of the shape throws.
    void ReadFragments(const SourceLine& line) {
        // Shape and pieces must all have been read earlier; they are kept as indexes into the
        // shapes, not as names.
        const std::string name = NameWord(line);
        const int shape = level_.FindShape(name);
        if (shape < 0) line.Fail("no shape named '" + name + "' before this line");
        // The reference stays good through the loop, because nothing is added to the shapes while
        // it runs.
        ShapeDesc& desc = level_.shapes[static_cast<size_t>(shape)];
        if (!desc.fragments.empty()) line.Fail("shape '" + name + "' has its fragments already");
        for (const std::string& entry : line.List("pieces")) {
            const size_t colon = entry.find(':');
            if (colon == std::string::npos) line.Fail("pieces= takes <shape>:<count> entries, not '" + entry + "'");
            const std::string pieceName = entry.substr(0, colon);
            const int piece = level_.FindShape(pieceName);
            if (piece < 0) line.Fail("no shape named '" + pieceName + "' before this line");
            if (piece == shape) line.Fail("a shape cannot break into itself");
            const std::string countText = entry.substr(colon + 1);
            // At most two characters, digits alone: after this stoi can neither throw nor
            // overflow. "0" and "21" get past it and are refused by the range test below.
            if (countText.empty() || countText.size() > 2 ||
                countText.find_first_not_of("0123456789") != std::string::npos)
                line.Fail("the count of '" + pieceName + "' must be 1 to 20");
            const int count = std::stoi(countText);
            if (count < 1 || count > 20) line.Fail("the count of '" + pieceName + "' must be 1 to 20");
            desc.fragments.emplace_back(piece, count);
        }
    }

    // Reads the keys shared by the four keywords first, then those of the one at hand. 'object' is
    // the last branch and covers the remaining kinds, so a new keyword sent here needs its branch
    // before it.
    void ReadObject(const SourceLine& line) {
        ObjectDesc& object = Add(level_.objects, line, NameWord(line));
        // Kept as a name and looked up by CheckLevelDescription, so the shape may stand further
        // down in the source.
        object.shape = line.Text("shape");
        object.position = ReadPoint(line, "at");
        object.yaw = ReadYaw(line, "yaw");
        object.species = ReadSpecies(line, kAllSpecies);
        object.difficultyBits = ReadAbsent(line);
        object.alternates = ReadPoints(line, "alternates");
        // One alternate is refused, none is fine: the list is either left out or a real choice.
        if (object.alternates.size() == 1) line.Fail("alternates= needs at least two places");
        const std::string& keyword = line.Keyword();
        if (keyword == "pickup") {
            object.kind = ObjectKind::Pickup;
            const int item = line.Choice("item", {"weapon", "ammo", "health", "armour"}, -1);
            if (item < 0) line.Fail("pickup: missing item=weapon, ammo, health or armour");
            // The stored kinds start at 2: weapon 2, ammo 3, health 4, armour 5. Reordering the
            // words changes what is written.
            object.itemKind = item + 2;
            object.itemId = line.Int("id", 0, 0, 255);
            object.amount = line.Int("amount", 1, 1, 1000);
        } else if (keyword == "switch") {
            object.kind = ObjectKind::Switch;
            object.target = line.Text("target");
            object.request = line.Int("request", 1, -1000, 1000);
            object.linked = line.List("linked", false);
            // The stored values skip 3, so the word's position cannot be used as it is: delayed is
            // the fourth word and is stored as 4. The default, position 2, is toggle.
            static const int32_t modes[] = {0, 1, 2, 4};
            object.switchMode = modes[line.Choice("mode", {"timed", "onoff", "toggle", "delayed"}, 2)];
            // Seconds in fixed point with 65536 to the second: 1.5 becomes 98304. The limit of 600
            // gives 39,321,600, well inside 32 bits.
            object.onTime = static_cast<int32_t>(line.Real("time", 0.0, 0.0, 600.0) * 65536.0);
            object.offRepeats = line.Flag("repeat");
            object.startsOn = line.Flag("on");
            object.box = line.OptionalInts("box", 6, -kCoordinateLimit, kCoordinateLimit).value_or(std::vector<int32_t>{});
        } else if (keyword == "lamp") {
            object.kind = ObjectKind::Lamp;
            object.colour = ReadColour(line, "colour", object.colour);
            // Falls back to the first colour, so that one has to be read before it; a lamp without
            // colour2= has the same colour twice.
            object.secondColour = ReadColour(line, "colour2", object.colour);
            object.range = line.Int("range", 4000, 1, kSizeLimit);
            object.brightness = line.Int("brightness", 65536, 0, 1 << 20);
            object.lampMode = line.Choice("mode", {"steady", "flicker", "pulse"}, 0);
        } else {
            const int kind =
                line.Choice("kind", {"scenery", "breakable", "plain", "fan", "track", "platform", "barrel", "crate"}, 0);
            // Must stay in step with the word list above. The message for a missing track= also
            // relies on position 4 being track.
            static const ObjectKind kinds[] = {ObjectKind::Scenery, ObjectKind::Breakable, ObjectKind::Plain,
                                               ObjectKind::Fan,     ObjectKind::Track,     ObjectKind::Platform,
                                               ObjectKind::Barrel,  ObjectKind::Crate};
            object.kind = kinds[kind];
            // Asks whether the key was written and not what it holds, since a blast= equal to the
            // default would otherwise slip through on another kind.
            if (line.Has("blast") && object.kind != ObjectKind::Barrel) line.Fail("blast= is only for kind=barrel");
            object.blast = line.Int("blast", 1, 1, 3);
            if ((line.Has("mass") || line.Has("integrity")) && object.kind != ObjectKind::Crate)
                line.Fail("mass= and integrity= are only for kind=crate");
            object.mass = line.Int("mass", 20, 1, 10000);
            object.integrity = line.Int("integrity", 5, 0, 255);
            object.speed = line.Int("speed", 100, -1000, 1000);
            object.trackPoints = ReadPoints(line, "track");
            object.legTime = static_cast<int32_t>(line.Real("legtime", 2.0, 0.05, 600.0) * 65536.0);
            object.loop = !line.Has("loop") || line.Flag("loop");
            object.stopped = line.Flag("stopped");
            // The track is tied to the kind in both directions: moving kinds cannot do without
            // points, and points on any other kind are refused instead of being ignored.
            const bool moves = object.kind == ObjectKind::Track || object.kind == ObjectKind::Platform;
            if (moves && object.trackPoints.empty()) line.Fail("a " + std::string(kind == 4 ? "track" : "platform") + " object needs track=");
            if (!moves && !object.trackPoints.empty()) line.Fail("track= is only for kind=track and kind=platform");
        }
    }

    void ReadLight(const SourceLine& line) {
        LightDesc& light = Add(level_.lights, line, NameWord(line));
        light.position = ReadPoint(line, "at");
        light.colour = ReadColour(line, "colour", light.colour);
        // Never 0, because AddVertexLighting divides the distance by it.
        light.range = line.Int("range", 6000, 1, kSizeLimit);
        // 65536 is full strength, so the upper limit lets a light be 16 times as bright.
        light.brightness = line.Int("brightness", 65536, 0, 1 << 20);
    }

    void ReadSound(const SourceLine& line) {
        SoundDesc& sound = Add(level_.sounds, line, NameWord(line));
        sound.position = ReadPoint(line, "at");
        sound.soundFile = line.Text("file");
        sound.inner = line.Int("inner", 2000, 0, kSizeLimit);
        sound.outer = line.Int("outer", 8000, 0, kSizeLimit);
        // Compared after the defaults are in place: inner=9000 alone is refused, because outer is
        // then 8000. Equal values are allowed.
        if (sound.outer < sound.inner) line.Fail("outer= is below inner=");
        sound.volume = line.Int("volume", 127, 0, 127);
        sound.pitch = line.Int("pitch", 0, -32768, 32767);
        sound.once = line.Flag("once");
        sound.off = line.Flag("off");
    }

    // Reads generators, start points and NPCs into one list. The type tells the last two apart
    // from each other no further than this: a generator is type 0 and an NPC 1 to 10, while a
    // start point is marked by a flag.
    void ReadGenerator(const SourceLine& line) {
        GeneratorDesc& generator = Add(level_.generators, line, NameWord(line));
        generator.position = ReadPoint(line, "at");
        generator.facing = ReadYaw(line, "facing");
        // The difficulty bits go in first, and everything below adds to the word with |=, so they
        // are kept.
        generator.flags = ReadAbsent(line);
        generator.alternates = ReadPoints(line, "alternates");
        if (const auto path = line.OptionalInts("path", 2, 0, 0xFFFF)) {
            generator.path = (*path)[0];
            generator.pathStart = (*path)[1];
        }
        const std::string& keyword = line.Keyword();
        if (keyword == "startpoint") {
            // Bit 30 marks a start point. The species bits go into the same word as well as into
            // their own field.
            generator.flags |= 1u << 30;
            generator.species = ReadSpecies(line, kAllSpecies);
            generator.flags |= generator.species;
        } else if (keyword == "generator") {
            generator.type = 0;
            // Bit 31 means inactive for a generator and dormant for an NPC, below.
            if (line.Flag("inactive")) generator.flags |= 1u << 31;
            if (line.Has("weights")) generator.weights = line.Ints("weights", 15, 0, 1000);
            if (line.Has("rate")) generator.rate = line.Int("rate", 1, 25500);
            generator.rateIncrease = line.Int("increase", 0, 0, 25500);
            if (line.Has("limit")) generator.limit = line.Int("limit", 0, 255);
        } else {
            // The stored type is the position in this list plus one, so vrask is 1 and sentinel
            // 10, and 0 is left for generators. The tests on generator.type below count on this
            // order.
            static const char* const types[] = {"vrask", "zharkrin", "faceklemth", "kurvanth", "vrask-runner",
                                                "queen", "marine", "vrask-crawler", "autogun", "sentinel"};
            const int type = line.Choice("type", {types[0], types[1], types[2], types[3], types[4], types[5],
                                                  types[6], types[7], types[8], types[9]},
                                         -1);
            if (type < 0) line.Fail("npc: missing type= (vrask, zharkrin, faceklemth, kurvanth, vrask-runner, queen, marine, vrask-crawler, autogun or sentinel)");
            generator.type = type + 1;
            generator.mission = line.Int("mission", 0, 0, 255);
            generator.bytes[0] = static_cast<uint8_t>(line.Int("value", 0, 0, 255));
            // The bytes after the first mean different things for different types: byte 1 is the
            // variety of a marine (7) or the weapons of a zharkrin (2).
            if (generator.type == 7) generator.bytes[1] = static_cast<uint8_t>(line.Int("variety", 0, 0, 255));
            if (generator.type == 2) generator.bytes[1] = static_cast<uint8_t>(line.Int("weapons", 0, 0, 63));
            if (generator.type == 9) {
                const int32_t rounds = line.Int("rounds", 500, 1, 65535);
                // Two bytes, the high one first: 500 rounds are stored as 1 and 244. The limit of
                // 65535 is what fits.
                generator.bytes[2] = static_cast<uint8_t>(rounds >> 8);
                generator.bytes[3] = static_cast<uint8_t>(rounds & 0xFF);
            }
            // The division drops what is over a multiple of 5, so idle=12 is stored as 2, meaning
            // 10 seconds; 1275 / 5 = 255 is the most a byte holds. Bytes 2 and 3 are the autogun's
            // rounds in type 9, which never comes here.
            if (generator.type == 4 || generator.type == 10) {
                // Idle limit in seconds (a multiple of 5) and leash in AI modules; 0 keeps 20 s and 7.
                generator.bytes[2] = static_cast<uint8_t>(line.Int("idle", 0, 0, 1275) / 5);
                generator.bytes[3] = static_cast<uint8_t>(line.Int("leash", 0, 0, 255));
            }
            if (line.Flag("dormant")) generator.flags |= 1u << 31;
        }
    }

    void ReadPath(const SourceLine& line) {
        PathDesc& path = Add(level_.paths, line, NameWord(line));
        // Paths are found by this number, which a generator's path= gives. The room names are
        // looked up later, so a path may come before its rooms.
        path.number = line.Int("number", 0, 0xFFFF);
        path.rooms = line.List("rooms");
        path.backAndForth = line.Flag("backandforth");
    }

    void ReadDecal(const SourceLine& line) {
        DecalDesc& decal = Add(level_.decals, line, NameWord(line));
        decal.room = line.Text("room");
        decal.face = line.Choice("face", {"west", "east", "ceiling", "floor", "south", "north"}, -1);
        if (decal.face < 0) line.Fail("decal: missing face=");
        // Measured on the face from its corner with the smallest in-plane coordinates, so neither
        // value can be negative. Whether the decal fits is checked once the room is known.
        const std::vector<int32_t> at = line.Ints("at", 2, 0, kSizeLimit);
        const std::vector<int32_t> size = line.Ints("size", 2, 1, kSizeLimit);
        decal.u = at[0];
        decal.v = at[1];
        decal.width = size[0];
        decal.height = size[1];
        decal.kind = line.Int("kind", 0, 0, 255);
    }

    // Reads four kinds of things that stand for no shape in a room. Each branch asks for its own
    // keys, and 'timer' is the last one, taken without a further test of the keyword.
    void ReadVirtual(const SourceLine& line) {
        VirtualDesc& item = Add(level_.virtuals, line, NameWord(line));
        const std::string& keyword = line.Keyword();
        if (keyword == "objective") {
            item.kind = VirtualKind::Objective;
            item.text = line.Int("text", 0, 9999);
            item.doneText = line.Int("done", 0, 0, 9999);
            item.order = line.Int("order", 0, 0, 1000);
            item.completesLevel = line.Flag("completes");
        } else if (keyword == "hook") {
            item.kind = VirtualKind::MessageHook;
            item.text = line.Int("text", 0, 9999);
        } else if (keyword == "damage") {
            item.kind = VirtualKind::DamageVolume;
            const Point3 at = ReadPoint(line, "at");
            const Point3 size = ReadSize(line, "size");
            // The same corner-and-size form as a room's box, but it is not checked against the
            // rooms.
            item.volume = {at, {at.x + size.x, at.y + size.y, at.z + size.z}};
            item.damage = line.Int("damage", 1, 1, 100000);
        } else {
            item.kind = VirtualKind::Timer;
            item.seconds = line.Int("seconds", 1, 3600);
        }
    }

    void ReadRecharge(const SourceLine& line) {
        // A recharge point is a name and a place and nothing more.
        Add(level_.recharges, line, NameWord(line)).position = ReadPoint(line, "at");
    }

    void ReadParticles(const SourceLine& line) {
        ParticleDesc& particles = Add(level_.particles, line, NameWord(line));
        particles.position = ReadPoint(line, "at");
        particles.rate = line.Int("rate", 100, 1, 30000);
    }

    void ReadSprite(const SourceLine& line) {
        SpriteDesc& sprite = Add(level_.sprites, line, NameWord(line));
        if (sprite.name.size() > 16) line.Fail("a sprite name takes at most 16 characters");
        sprite.pictures = line.List("pictures");
        const std::vector<int32_t> size = line.Ints("size", 2, 1, kSizeLimit);
        sprite.width = size[0];
        sprite.height = size[1];
        // A lower limit of 1 keeps the time of a frame from being zero.
        sprite.frameTime = line.Int("frametime", 125, 1, 10000);
    }

    void ReadPlacedModel(const SourceLine& line) {
        PlacedModelDesc& placed = Add(level_.placedModels, line, NameWord(line));
        placed.model = line.Int("model", 0, 2);
        placed.position = ReadPoint(line, "at");
        placed.yaw = ReadYaw(line, "yaw");
        const std::vector<int32_t> values = line.Ints("sequences", 0, 0, 65535);
        // The empty list is tested apart, since 0 is a multiple of 3 and would pass as whole
        // triples.
        if (values.empty() || values.size() % 3) line.Fail("sequences= needs type,subtype,milliseconds triples");
        for (size_t i = 0; i < values.size(); i += 3) placed.sequences.push_back({values[i], values[i + 1], values[i + 2]});
        placed.sound = line.Text("sound", "");
    }

    LevelDescription& level_;
    // Set by the first 'level' line, even when that line then turns out bad; a second one is
    // refused from then on.
    bool seenLevel_ = false;
};

}  // namespace

// Boxes that only touch do not overlap: 0 to 1000 and 1000 to 2000 share a face, which is how
// neighbouring rooms meet. One axis on which they are apart is enough to decide.
bool Overlap(const Box& a, const Box& b) {
    for (int axis = 0; axis < 3; ++axis)
        if (a.Max(axis) <= b.Min(axis) || b.Max(axis) <= a.Min(axis)) return false;
    return true;
}

// Faces count as inside, unlike in Overlap, so a point on the face between two rooms is in both,
// and an object standing exactly on the floor is in its room.
bool PointInRooms(const LevelDescription& level, const Point3& p) {
    return std::any_of(level.rooms.begin(), level.rooms.end(), [&p](const RoomDesc& r) {
        return p.x >= r.box.min.x && p.x <= r.box.max.x && p.y >= r.box.min.y && p.y <= r.box.max.y &&
               p.z >= r.box.min.z && p.z <= r.box.max.z;
    });
}

const char* FaceName(int face) {
    // A number outside the range gives "?" instead of reading past the table, so messages can be
    // built from any value.
    return face >= 0 && face < kFaceCount ? kFaceNames[face] : "?";
}

// Faces come in pairs in the order x, y, z: 2 and 3, ceiling and floor, give axis 1.
int FaceAxis(int face) {
    return face / 2;
}

// Odd numbers are the larger side: east, floor and north. The floor is among them because y grows
// downward.
bool FaceIsMaxSide(int face) {
    return face % 2 == 1;
}

// Gives the first item of that name, or -1. Of two items with one name the second is never found;
// CheckLevelDescription reports such pairs for textures, rooms and shapes.
template <class T>
static int FindNamed(const std::vector<T>& items, const std::string& name) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].name == name) return static_cast<int>(i);
    return -1;
}

int LevelDescription::FindTexture(const std::string& textureName) const {
    return FindNamed(textures, textureName);
}
int LevelDescription::FindRoom(const std::string& roomName) const {
    return FindNamed(rooms, roomName);
}
int LevelDescription::FindShape(const std::string& shapeName) const {
    return FindNamed(shapes, shapeName);
}

// For callers that want a single error. The list is sure to hold one when the parse fails, because
// false is returned only after an error was added; on success the caller's error is left
// untouched.
bool ParseLevelSource(std::string_view text, const std::string& file, LevelDescription& level, SourceError& error) {
    std::vector<SourceError> errors;
    if (ParseLevelSource(text, file, level, errors)) return true;
    error = errors.front();
    return false;
}

bool ParseLevelSource(std::string_view text, const std::string& file, LevelDescription& level,
                      std::vector<SourceError>& errors) {
    // The caller's list may already hold errors. Success is judged by whether this call added any,
    // not by whether the list is empty.
    const size_t before = errors.size();
    // Starts from a fresh description, so nothing from an earlier read survives. After a failure
    // it holds what had been read up to then.
    level = LevelDescription();
    level.file = file;
    LevelReader reader(level);
    try {
        // Two levels of catching: the inner one notes a bad line and goes on with the next, the
        // outer one ends the read when the text cannot be split into lines or has no 'level' line.
        for (const SourceLine& line : SplitSourceLines(text, file)) {
            try {
                reader.Read(line);
            } catch (const SourceFailure& failure) {
                errors.push_back(failure.Error());
                // Without its 'level' line nothing after it can be read.
                if (level.nameLine == 0) return false;
            }
        }
        // The whole-level checks are skipped after a bad line. The room or shape it would have
        // named is missing or half read, and the checks would blame the good lines that refer to
        // it.
        if (errors.size() > before) return false;
        reader.Finish(file);
    } catch (const SourceFailure& failure) {
        errors.push_back(failure.Error());
        return false;
    }
    // The whole-level checks and the layout's together, in the order of the lines they name.
    std::vector<SourceError> found = CheckLevelDescription(level);
    for (SourceError& e : CheckLevelLayout(level)) found.push_back(std::move(e));
    std::stable_sort(found.begin(), found.end(), [](const SourceError& a, const SourceError& b) { return a.line < b.line; });
    for (SourceError& e : found) errors.push_back(std::move(e));
    return errors.size() == before;
}

// Checks what no single line can show: unique names, references between items, overlaps and places
// outside the rooms. It changes nothing and does not stop at the first error, so later tests must
// cope with names that earlier ones found missing.
std::vector<SourceError> CheckLevelDescription(const LevelDescription& level) {
    std::vector<SourceError> errors;
    const auto fault = [&errors](const Named& item, std::string message) {
        errors.push_back(SourceError{item.file, item.line, std::move(message)});
    };
    const auto levelFault = [&errors, &level](std::string message) {
        errors.push_back(SourceError{level.file, 0, std::move(message)});
    };
    if (level.rooms.empty()) levelFault("the level has no room");
    if (!level.start.given) levelFault("the level has no 'start' line");

    // Names of everything that becomes a named thing of the level must be unique.
    std::map<std::string, const Named*> names;
    const auto enter = [&names, &fault](const Named& item) {
        // emplace leaves the first holder in place, so each further use is reported against the
        // same one. Rooms are entered before objects, and so on down, so the line in the message
        // can lie after the faulty one.
        const auto [it, added] = names.emplace(item.name, &item);
        if (!added) fault(item, "the name '" + item.name + "' is used already (line " + std::to_string(it->second->line) + ")");
    };
    for (const RoomDesc& room : level.rooms) enter(room);
    for (const ObjectDesc& object : level.objects) enter(object);
    for (const GeneratorDesc& generator : level.generators) enter(generator);
    for (const SoundDesc& sound : level.sounds) enter(sound);
    for (const VirtualDesc& item : level.virtuals) enter(item);
    for (const RechargeDesc& item : level.recharges) enter(item);
    for (const ParticleDesc& item : level.particles) enter(item);
    for (const PlacedModelDesc& item : level.placedModels) enter(item);
    // The kind goes in front of the name, so a texture and a shape may both be called "crate",
    // while two textures may not. These names are also free to repeat those of rooms and objects.
    std::set<std::string> otherNames;
    for (const TextureDesc& t : level.textures)
        if (!otherNames.insert("texture " + t.name).second) fault(t, "a second texture named '" + t.name + "'");
    for (const ShapeDesc& s : level.shapes)
        if (!otherNames.insert("shape " + s.name).second) fault(s, "a second shape named '" + s.name + "'");
    for (const SpriteDesc& s : level.sprites)
        if (!otherNames.insert("sprite " + s.name).second) fault(s, "a second sprite named '" + s.name + "'");
    for (const GameModeDesc& m : level.gameModes)
        if (!otherNames.insert("mode " + m.name).second) fault(m, "a second game mode named '" + m.name + "'");
    // Paths are told apart by number. The set is used again below to check the path= of
    // generators.
    std::set<int32_t> pathNumbers;
    for (const PathDesc& p : level.paths) {
        if (!pathNumbers.insert(p.number).second) fault(p, "a second path numbered " + std::to_string(p.number));
        for (const std::string& room : p.rooms)
            if (level.FindRoom(room) < 0) fault(p, "path '" + p.name + "': no room named '" + room + "'");
    }

    const auto isRoom = [&level](const std::string& name) { return level.FindRoom(name) >= 0; };
    for (const RoomDesc& room : level.rooms) {
        for (const std::string& other : room.restricted)
            if (level.FindRoom(other) < 0) fault(room, "restricted=: no room named '" + other + "'");
        // Membership goes one step deep: the master must exist, be another room and have no master
        // itself. AddModuleData depends on this, as it writes either the member's chunk or the
        // master's for a room, never both.
        if (!room.aiMaster.empty()) {
            const int master = level.FindRoom(room.aiMaster);
            if (master < 0) fault(room, "ai=: no room named '" + room.aiMaster + "'");
            else if (room.aiMaster == room.name) fault(room, "a room cannot be its own AI master");
            else if (!level.rooms[static_cast<size_t>(master)].aiMaster.empty())
                fault(room, "ai=: '" + room.aiMaster + "' is itself a member of another room's AI module");
        }
        // A name that is not found counts as the wrong kind, so one message covers both cases.
        const auto isKind = [&level](const std::string& name, ModuleKind kind) {
            const int found = level.FindRoom(name);
            return found >= 0 && level.rooms[static_cast<size_t>(found)].kind == kind;
        };
        // The first object of that name decides; a room or generator with the name is not a
        // switch.
        const auto isSwitch = [&level](const std::string& name) {
            for (const ObjectDesc& object : level.objects)
                if (object.name == name) return object.kind == ObjectKind::Switch;
            return false;
        };
        if (!room.liftDoor.empty() && !isKind(room.liftDoor, ModuleKind::LiftDoor))
            fault(room, "door=: '" + room.liftDoor + "' is not a lift door");
        // An empty name means the key was not given, which is allowed: a lift can do without
        // either switch.
        for (const std::string* name : {&room.callSwitch, &room.insideSwitch})
            if (!name->empty() && !isSwitch(*name)) fault(room, "'" + *name + "' is not a switch");
        for (const std::string& station : room.stations) {
            const int other = level.FindRoom(station);
            if (other < 0) fault(room, "stations=: no room named '" + station + "'");
            else if (level.rooms[static_cast<size_t>(other)].kind != ModuleKind::Lift)
                fault(room, "stations=: '" + station + "' is not a lift");
        }
    }
    for (size_t i = 0; i < level.rooms.size(); ++i) {
        // Starting at i + 1 looks at each pair once and never compares a room with itself; the
        // error goes to the room written later.
        for (size_t j = i + 1; j < level.rooms.size(); ++j) {
            if (Overlap(level.rooms[i].box, level.rooms[j].box)) {
                fault(level.rooms[j], "room '" + level.rooms[j].name + "' overlaps room '" + level.rooms[i].name +
                                          "' (line " + std::to_string(level.rooms[i].line) + ")");
            }
        }
    }
    for (const ObjectDesc& object : level.objects) {
        if (level.FindShape(object.shape) < 0) fault(object, "no shape named '" + object.shape + "'");
        if (object.kind == ObjectKind::Switch) {
            // "<level>:<name>" is something of another level (a lift's station there).
            if (object.target.find(':') == std::string::npos && names.find(object.target) == names.end())
                fault(object, "target=: nothing named '" + object.target + "'");
            for (const std::string& linked : object.linked)
                if (names.find(linked) == names.end()) fault(object, "linked=: nothing named '" + linked + "'");
        }
    }
    // Everything placed stands in a room (a box's faces count as inside it); the start's room is the
    // layout check's.
    const auto placed = [&level, &fault](const Named& item, const char* what, const Point3& p) {
        // The message gives the coordinates as well, because an object with alternate places can
        // be reported several times under one name.
        if (!PointInRooms(level, p)) {
            fault(item, std::string(what) + " '" + item.name + "' at " + std::to_string(p.x) + "," + std::to_string(p.y) + "," +
                            std::to_string(p.z) + " stands in no room");
        }
    };
    for (const ObjectDesc& o : level.objects) {
        placed(o, "object", o.position);
        for (const Point3& p : o.alternates) placed(o, "an alternate place of object", p);
    }
    for (const LightDesc& l : level.lights) placed(l, "light", l.position);
    for (const SoundDesc& s : level.sounds) placed(s, "sound", s.position);
    for (const GeneratorDesc& g : level.generators) placed(g, "generator", g.position);
    for (const RechargeDesc& r : level.recharges) placed(r, "recharge point", r.position);
    for (const ParticleDesc& p : level.particles) placed(p, "particle generator", p.position);
    for (const PlacedModelDesc& m : level.placedModels) placed(m, "placed model", m.position);
    for (const DecalDesc& decal : level.decals) {
        // The test comes first, since the face is worked out from the room's box and there is no
        // room to index when the name is unknown.
        if (!isRoom(decal.room)) {
            fault(decal, "decal: no room named '" + decal.room + "'");
            continue;
        }
        const Rect face = FaceRect(level.rooms[static_cast<size_t>(level.FindRoom(decal.room))].box, FaceAxis(decal.face));
        // Place and size are compared with the face's own width and height: on a face 4000 wide, u
        // 3500 with width 500 just fits, and 501 does not.
        if (decal.u + decal.width > face.u1 - face.u0 || decal.v + decal.height > face.v1 - face.v0)
            fault(decal, "the decal runs off its face");
    }
    for (const GeneratorDesc& generator : level.generators) {
        // A negative path means that none was given; 0 is an ordinary path number and is looked up
        // like the others.
        if (generator.path >= 0 && pathNumbers.count(generator.path) == 0)
            fault(generator, "path=: no path numbered " + std::to_string(generator.path));
    }
    if (level.rooms.size() + level.objects.size() > 30000) levelFault("more than 30000 rooms and objects");
    if (level.textures.size() > 0x7FFF) levelFault("more textures than a polygon can name");
    return errors;
}

}  // namespace kov::levelkit
