/*
 * Turns the host's set-up into a configuration file and back, and keeps the list of stored
 * configurations with their shown names and descriptions. Saving gathers the live settings and the
 * set-up's texts into a MultiplayerConfig and encodes it; loading starts from default settings,
 * decodes into a copy and takes it over only when the whole file passes. Both directions run
 * through the same Walk templates, so the field order stands in one place. One static ConfigState
 * holds the texts, the list, the last error and a one-entry description cache. The calls by index
 * use the list of the last ScanMultiplayerConfigs, so a scan comes first.
 */
#include "frontend/multiplayer_configs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/multiplayer_levels.h"
#include "frontend/user_profiles.h"
#include "platform/platform.h"
#include "shell/core/bytes.h"
#include "shell/core/language.h"
#include "shell/core/dx_log.h"

namespace kov::frontend {
namespace {

constexpr int kConfigShownTextBase = 1237;  // + the digit's character code: 1286..1292
constexpr int kConfigDescribedTextBase = 1244;  // 1293..1299
// Must equal the bytes that stand before the description's length: the 13-byte session name and
// the four-byte fields of WalkFixedHead and WalkAfterSessionName (169 - 13 = 156 bytes, 39
// fields). A field added to either of them moves it.
constexpr size_t kDescriptionLengthOffset = 169;
constexpr int32_t kLowestSendRate = 15;
constexpr int32_t kHighestSendRate = 127;

// names and shown run in parallel, one entry each per listed file. cachedDescription belongs to
// cachedName and counts only while cached is set.
struct ConfigState {
    char sessionName[kSessionNameSize] = {};
    char description[kConfigDescriptionSize] = {};
    char customLevel[kConfigCustomLevelSize] = {};
    std::vector<std::string> names;
    std::vector<std::string> shown;
    std::string cachedName;
    std::string cachedDescription;
    bool cached = false;
    std::string lastError;
};

ConfigState& State() {
    static ConfigState state;
    return state;
}

// One description of the stored layout serves both directions. The two texts stand between the fixed
// runs, so the walker is told where they go.
template <typename Io>
void WalkFixedHead(Io& io, net::NetGameSettings& s) {
    // The order of the calls in the four Walk functions is the file format: moving, adding or
    // dropping one makes the stored files unreadable.
    io.I32(s.gameType);
    io.I32(s.levelNumber);
    io.I32(s.scoreLimit);
    io.I32(s.timeLimit);
    io.I32(s.invulnerableTime);
    for (int32_t& v : s.killValueBySpecies) io.I32(v);
    io.I32(s.baseKillValue);
    io.I32(s.useSkillFactor);
    io.I32(s.useSpeciesKillValues);
    io.I32(s.maxMarines);
    io.I32(s.maxVrask);
    io.I32(s.maxZharkrin);
    // Only the first 7 class limits and 10 weapon flags stand here; elements 7 and 8, and 10 and
    // 11, follow the description in WalkAfterDescription.
    for (int i = 0; i < 7; ++i) io.I32(s.marineClassLimit[i]);
    for (int i = 0; i < 10; ++i) io.I32(s.weaponAllowed[i]);
}

template <typename Io>
void WalkAfterSessionName(Io& io, net::NetGameSettings& s) {
    io.I32(s.lives);
    io.I32(s.sharedLives);
    io.I32(s.pickupRespawnScore);
    io.I32(s.pickupRespawnTime);
    for (int32_t& v : s.npcKillValue) io.I32(v);
    io.I32(s.gameSpeed);
}

template <typename Io>
void WalkAfterDescription(Io& io, net::NetGameSettings& s) {
    io.I32(s.breakableLights);
    io.I32(s.noFriendlyFire);
    io.I32(s.fallingDamage);
    io.I32(s.marineClassLimit[7]);
    io.I32(s.marineClassLimit[8]);
    io.I32(s.weaponAllowed[10]);
    io.I32(s.weaponAllowed[11]);
    io.I32(s.weaponOption);
    io.I32(s.startKitOption);
}

template <typename Io>
void WalkTail(Io& io, net::NetGameSettings& s) {
    io.I32(s.storedWeaponAllowed12);
    io.I32(s.storedClassLimit9);
    io.I32(s.storedReservedOption);
    // taggedSession and sendRate pass DecodeMultiplayerConfig with any value;
    // LoadMultiplayerConfig brings them into range.
    io.I32(s.taggedSession);
    io.I32(s.networkDecals);
    io.I32(s.sendRate);
    io.I32(s.limitSendRate);
}

// I32 takes a non-const reference, though it changes nothing, so that the Walk templates accept
// writer and reader alike. EncodeMultiplayerConfig therefore walks a copy of the settings.
struct ConfigWriter {
    shell::ByteWriter out;
    // Through Bytes, which stays out of line: GCC's inlined insert into the empty buffer warns wrongly.
    void I32(int32_t& v) { out.Bytes(&v, sizeof v); }
};

// A file that ends early does not stop the walk; it shows in in.Failed(), which
// DecodeMultiplayerConfig asks before it uses a length and again at the end.
struct ConfigReader {
    shell::ByteReader in;
    void I32(int32_t& v) { v = in.I32(); }
};

// A stored text of `length` bytes (its NUL counted) into a string; false when it does not fit the field
// or is not ended by its NUL.
bool ReadStoredText(shell::ByteReader& in, uint32_t length, size_t field, std::string& text) {
    // The length comes from the file, so it is held against the field before any bytes are taken
    // by it.
    if (length > field) return false;
    const std::span<const uint8_t> bytes = in.View(length);
    if (in.Failed()) return false;
    if (length == 0) {
        text.clear();
        return true;
    }
    // The text ends at its first NUL, even when the stored length runs on: five bytes "ab", NUL,
    // "xy" give "ab".
    const void* end = std::memchr(bytes.data(), 0, bytes.size());
    if (!end) return false;
    text.assign(reinterpret_cast<const char*>(bytes.data()),
                static_cast<size_t>(static_cast<const uint8_t*>(end) - bytes.data()));
    return true;
}

// The stored length counts the NUL and never exceeds the field, so ReadStoredText accepts what is
// written here: a description of 250 characters is cut to 207 and stored with length 208.
void WriteStoredText(shell::ByteWriter& out, const std::string& text, size_t field) {
    const std::string cut = text.substr(0, std::min(text.size(), field - 1));
    out.U32(static_cast<uint32_t>(cut.size() + 1));
    out.Bytes(cut.c_str(), cut.size() + 1);
}

// The field is zeroed first and strncpy gets one byte less than its size, so the last byte stays 0
// and a long text is cut, not left open. A null text empties the field.
void CopyField(char* field, size_t size, const char* text) {
    std::memset(field, 0, size);
    std::strncpy(field, text ? text : "", size - 1);
}

// True for "Config1" to "Config7" exactly; "Config8" and "Config10" are ordinary names. digit
// receives the character, not its value, because the text bases are set for character codes, and
// it means something only on true.
bool IsNumberedConfig(const std::string& name, char& digit) {
    if (name.size() != 7 || name.compare(0, 6, "Config") != 0) return false;
    digit = name[6];
    return digit >= '1' && digit <= '7';
}

// Follows the skirmish flag at the moment of the call. A list scanned for one kind has to be
// scanned again once the flag changes, or its names lead to files of the other kind.
std::string ConfigKindExtension() {
    return net::GetNetGameSettings().skirmish ? ".skirmish_cfg" : ".cfg";
}

}  // namespace

std::vector<uint8_t> EncodeMultiplayerConfig(const MultiplayerConfig& config) {
    net::NetGameSettings s = config.settings;
    ConfigWriter w;
    WalkFixedHead(w, s);
    char name[kConfigSessionNameField] = {};
    // Copies 12 of the 13 bytes; the last one keeps its 0, so the stored name is always
    // terminated.
    std::memcpy(name, config.sessionName, kConfigSessionNameField - 1);
    w.out.Bytes(name, sizeof name);
    WalkAfterSessionName(w, s);
    WriteStoredText(w.out, config.description, kConfigDescriptionSize);
    WalkAfterDescription(w, s);
    WriteStoredText(w.out, config.customLevel, kConfigCustomLevelSize);
    WalkTail(w, s);
    return w.out.Take();
}

std::string DecodeMultiplayerConfig(std::span<const uint8_t> bytes, MultiplayerConfig& config) {
    // All reading goes into this copy, so a refused file leaves config as it was, and fields the
    // file does not hold keep the caller's values.
    MultiplayerConfig read = config;
    net::NetGameSettings& s = read.settings;
    ConfigReader r{shell::ByteReader(bytes)};
    WalkFixedHead(r, s);
    r.in.Bytes(read.sessionName, kConfigSessionNameField);
    // Ten characters are all the set-up lets one type; the stored field always gets its end here.
    read.sessionName[kConfigSessionNameField - 1] = 0;
    WalkAfterSessionName(r, s);
    const uint32_t descriptionLength = r.in.U32();
    // Checked before the length is used, so that a short file is reported as such and not as a
    // text that does not fit.
    if (r.in.Failed()) return "the file ends inside its fixed fields";
    if (!ReadStoredText(r.in, descriptionLength, kConfigDescriptionSize, read.description))
        return "its description (" + std::to_string(descriptionLength) + " bytes) does not fit";
    WalkAfterDescription(r, s);
    const uint32_t levelLength = r.in.U32();
    if (r.in.Failed()) return "the file ends after its description";
    if (!ReadStoredText(r.in, levelLength, kConfigCustomLevelSize, read.customLevel))
        return "its custom level name (" + std::to_string(levelLength) + " bytes) does not fit";
    WalkTail(r, s);
    if (r.in.Failed()) return "the file ends inside its last fields";
    // The file must end exactly here; a longer one has another layout and is refused.
    if (!r.in.AtEnd()) return "bytes follow its last field";
    // Comes before the level check, which picks its list by game type.
    if (s.gameType < 0 || s.gameType > net::kHighestGameType)
        return "its game type " + std::to_string(s.gameType) + " is not one of 0..5";
    // A custom level is found again by its name, wherever this machine lists it.
    const size_t levels = MultiplayerLevelList(s.gameType).size();
    // Without a custom name the number alone names the level. With game type 4 and no custom
    // levels the list has 13 entries, so 12 passes and 13 is refused.
    if (read.customLevel.empty() && (s.levelNumber < 0 || static_cast<size_t>(s.levelNumber) >= levels))
        return "its level " + std::to_string(s.levelNumber) + " is not in the game type's list";
    if (s.gameSpeed < 0 || s.gameSpeed > net::kHighestGameSpeed)
        return "its game speed " + std::to_string(s.gameSpeed) + " is not one of 0..3";
    config = read;
    return {};
}

// The three set-up buffers are part of the static state, so their addresses stay the same through
// loading and ResetMultiplayerConfigs; only the contents change.
char* SetupSessionName() {
    return State().sessionName;
}
char* SetupDescription() {
    return State().description;
}
char* SetupCustomLevelName() {
    return State().customLevel;
}

std::string MultiplayerConfigPath(const std::string& name) {
    return std::string(kMultiplayerConfigFolder) + "\\" + SanitiseProfileFileStem(name) + ConfigKindExtension();
}

bool LoadMultiplayerConfig(const std::string& name) {
    ConfigState& st = State();
    // Defaults go live before the file is opened, so each failure below leaves them in force. The
    // set-up's texts are not touched until the file has passed.
    net::SetDefaultNetGameSettings();
    st.lastError.clear();
    std::vector<uint8_t> bytes;
    // A file that cannot be read returns false with an empty lastError; only a refused one leaves
    // a reason.
    if (!platform::ReadWholeFile(platform::Files(), MultiplayerConfigPath(name), bytes)) return false;
    MultiplayerConfig config;
    config.settings = net::GetNetGameSettings();
    const std::string error = DecodeMultiplayerConfig(bytes, config);
    if (!error.empty()) {
        st.lastError = "The multiplayer configuration \"" + name + "\" is refused: " + error + ".";
        shell::LogDxFormatted("%s", st.lastError.c_str());
        return false;
    }
    net::NetGameSettings& live = net::GetNetGameSettings();
    // Taken after SetDefaultNetGameSettings, so these are the values that call left, not those
    // from before the load.
    const net::NetGameSettings defaults = live;
    live = config.settings;
    // The session's own state is not the configuration's.
    live.netState = defaults.netState;
    live.clientFlags = defaults.clientFlags;
    live.skirmish = defaults.skirmish;
    live.providersPresent = defaults.providersPresent;
    live.providerChoice = defaults.providerChoice;
    live.lobbyJoinStatus = defaults.lobbyJoinStatus;
    live.NetProtocolLevel = defaults.NetProtocolLevel;
    if (live.taggedSession != 0 && live.taggedSession != 1) live.taggedSession = 0;
    // Brought into range instead of refused: a stored 0 becomes 15, a stored 200 becomes 127.
    live.sendRate = std::clamp(live.sendRate, kLowestSendRate, kHighestSendRate);
    CopyField(st.sessionName, sizeof st.sessionName, config.sessionName);
    CopyField(st.description, sizeof st.description, config.description.c_str());
    // Emptied first, so a built-in level and a custom level not found here both leave no custom
    // name behind.
    CopyField(st.customLevel, sizeof st.customLevel, "");
    if (!config.customLevel.empty()) {
        // The stored level number is ignored for a custom level, as its place depends on the
        // custom levels this machine lists.
        const int32_t index = FindCustomLevelIndex(config.customLevel, live.gameType);
        // A custom level that is no longer here falls back to the first level.
        if (index < 0) {
            live.levelNumber = 0;
        } else {
            live.levelNumber = index;
            CopyField(st.customLevel, sizeof st.customLevel, config.customLevel.c_str());
        }
    }
    return true;
}

bool SaveMultiplayerConfig(const std::string& name) {
    ConfigState& st = State();
    platform::FileSystem& fs = platform::Files();
    // The parent folder has to exist before the one inside it. A failure here is not looked at; it
    // shows when the file is written.
    if (!fs.IsDirectory("Dravost")) fs.MakeDirectory("Dravost");
    if (!fs.IsDirectory(kMultiplayerConfigFolder)) fs.MakeDirectory(kMultiplayerConfigFolder);
    MultiplayerConfig config;
    config.settings = net::GetNetGameSettings();
    // Takes the first 12 characters of the 36-byte buffer; the 13th byte of config.sessionName is
    // already 0.
    std::memcpy(config.sessionName, st.sessionName, kConfigSessionNameField - 1);
    config.description = st.description;
    // Derived from the live level number, not from the set-up's customLevel buffer; empty for a
    // built-in level.
    config.customLevel = GetCustomLevelName(config.settings.levelNumber, config.settings.gameType);
    const std::vector<uint8_t> bytes = EncodeMultiplayerConfig(config);
    // The description asked last may be the one this save replaces.
    st.cached = false;
    st.cachedName.clear();
    st.cachedDescription.clear();
    return platform::WriteFileAtomically(fs, MultiplayerConfigPath(name), bytes.data(), bytes.size()) ==
           platform::FileError::None;
}

const std::string& LastMultiplayerConfigError() {
    return State().lastError;
}

// Replaces the whole list, so indexes from an earlier scan no longer hold. Saving and deleting do
// not change the list; a new scan does.
bool ScanMultiplayerConfigs() {
    ConfigState& st = State();
    st.names.clear();
    st.shown.clear();
    platform::FileSystem& fs = platform::Files();
    const std::string folder = std::string(kMultiplayerConfigFolder) + "\\";
    // "*.cfg" does not pick up skirmish files, whose names end in "_cfg".
    for (const std::string& file : fs.List(folder + "*" + ConfigKindExtension())) {
        if (file.empty() || file[0] == '.' || fs.IsDirectory(folder + file)) continue;
        const std::string name = file.substr(0, file.find('.'));
        st.names.push_back(name);
        char digit = 0;
        // Numbered configurations show a language text; when that is missing, the plain name
        // stands in.
        const char* shown = IsNumberedConfig(name, digit) ? shell::GetTextString(kConfigShownTextBase + digit) : nullptr;
        st.shown.push_back(shown ? shown : name);
    }
    return !st.names.empty();
}

const std::vector<std::string>& MultiplayerConfigNames() {
    return State().names;
}
const std::vector<std::string>& MultiplayerConfigShownNames() {
    return State().shown;
}

// The pointer leads into the cache and holds until another entry is asked for, a configuration is
// saved or the state is reset. A description that cannot be read is an empty text, not null.
const char* GetMultiplayerConfigDescription(int32_t index) {
    ConfigState& st = State();
    if (index < 0 || static_cast<size_t>(index) >= st.names.size()) return nullptr;
    const std::string& name = st.names[static_cast<size_t>(index)];
    if (st.cached && st.cachedName == name) return st.cachedDescription.c_str();
    st.cachedDescription.clear();
    char digit = 0;
    if (IsNumberedConfig(name, digit)) {
        const char* text = shell::GetTextString(kConfigDescribedTextBase + digit);
        st.cachedDescription = text ? text : "";
    } else {
        std::vector<uint8_t> bytes;
        if (platform::ReadWholeFile(platform::Files(), MultiplayerConfigPath(name), bytes)) {
            shell::ByteReader in(bytes);
            // Goes straight to the description instead of decoding the file, so a configuration
            // that loading would refuse can still show one.
            in.Seek(kDescriptionLengthOffset);
            const uint32_t length = in.U32();
            // A length that does not fit leaves the description empty.
            if (!in.Failed() && !ReadStoredText(in, length, kConfigDescriptionSize, st.cachedDescription))
                st.cachedDescription.clear();
        }
    }
    // An empty result is cached too, so a file that gave none is not read again on each call.
    st.cachedName = name;
    st.cached = true;
    return st.cachedDescription.c_str();
}

// An index outside the list changes nothing, not even to the defaults. The result of the load is
// dropped, but a refusal can still be read from LastMultiplayerConfigError.
void LoadMultiplayerConfigByIndex(int32_t index) {
    const std::vector<std::string>& names = State().names;
    if (index < 0 || static_cast<size_t>(index) >= names.size()) return;
    LoadMultiplayerConfig(names[static_cast<size_t>(index)]);
}

// The entry stays in the list, so the other indexes do not shift until the next scan.
void DeleteMultiplayerConfig(int32_t index) {
    ConfigState& st = State();
    if (index < 0 || static_cast<size_t>(index) >= st.names.size()) return;
    platform::Files().Remove(MultiplayerConfigPath(st.names[static_cast<size_t>(index)]));
    st.cached = false;
}

void ResetMultiplayerConfigs() {
    State() = ConfigState{};
}

}  // namespace kov::frontend
