// Which track plays: "CD Tracks.txt" gives a list per species and per single-player level; whenever
// nothing plays, the level's list (in a single-player game) or the species' list plays its next track,
// in a rotation shared by all lists.
#include <array>
#include <map>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "shell/core/call_log.h"
#include "shell/core/dx_log.h"
#include "shell/core/list.h"
#include "sound/cd_audio.h"
#include "world/game_state.h"

namespace kov::sound {
namespace {

constexpr int32_t kTrackListCount = kSpeciesTrackLists + kLevelTrackLists;

using CDTrackList = shell::List<int32_t>;

struct SelectionState {
    std::array<CDTrackList, kTrackListCount> lists;
    uint32_t rotation = 0;
    int32_t lastSpecies = -1;
    int32_t lastTrack = -1;
};

SelectionState& State() {
    static SelectionState state;
    return state;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the music folder has the track, asked once per number per reading.
class TrackChecker {
public:
    // Without a disc there is nothing to check against: CD audio stays off, and the lists as read.
    TrackChecker() : disc_(platform::GetMusic().TrackCount() > 0) {}

    bool Exists(int64_t track) {
        if (!disc_) return true;
        if (track < 1 || track > platform::kMaxMusicTracks) return false;
        auto found = known_.find(track);
        if (found == known_.end())
            found = known_.emplace(track, platform::GetMusic().TrackLength(static_cast<int32_t>(track)) >= 0)
                        .first;
        return found->second;
    }

private:
    bool disc_;
    std::map<int64_t, bool> known_;
};

void LogSkipped(const char* format, int line, int64_t value) {
    shell::LogDxFileLine(__LINE__, __FILE_NAME__);
    shell::LogDxFormatted(format, kCDTracksFileName, line, static_cast<long long>(value));
}

// The numbers of one "#" line, after the "#" up to a ';' or the end: runs of digits, everything else
// skipped. Tracks the music folder does not have are left out.
void ReadTrackLine(std::string_view line, int lineNumber, CDTrackList& list, TrackChecker& tracks) {
    const size_t stop = line.find(';');
    const std::string_view numbers =
        line.substr(1, stop == std::string_view::npos ? std::string_view::npos : stop - 1);
    for (size_t i = 0; i < numbers.size();) {
        if (!IsDigit(numbers[i])) {
            ++i;
            continue;
        }
        int64_t value = 0;
        for (; i < numbers.size() && IsDigit(numbers[i]); ++i) {
            if (value <= 1000000) value = value * 10 + (numbers[i] - '0');
        }
        if (tracks.Exists(value)) {
            list.AddEntry(static_cast<int32_t>(value));
        } else {
            LogSkipped("%s line %d: there is no track %lld; skipped", lineNumber, value);
        }
    }
}

void ParseTrackLists(std::string_view text) {
    SelectionState& s = State();
    TrackChecker tracks;
    int32_t list = 0;
    int lineNumber = 0;
    size_t at = 0;
    while (list < kTrackListCount && at < text.size()) {
        size_t end = text.find('\n', at);
        const bool lastLine = end == std::string_view::npos;
        if (lastLine) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        ++lineNumber;
        at = lastLine ? text.size() : end + 1;
        // A carriage return right after the line feed belongs to the line before.
        if (at < text.size() && text[at] == '\r') ++at;
        if (line.empty() || line.front() != '#') continue;
        // An over-long line still takes its list's place, so that the lists after it keep theirs.
        if (line.size() > kMaxCDTrackLineLength) {
            LogSkipped("%s line %d: longer than %lld characters; skipped", lineNumber,
                       static_cast<int64_t>(kMaxCDTrackLineLength));
        } else {
            ReadTrackLine(line, lineNumber, s.lists[static_cast<size_t>(list)], tracks);
        }
        ++list;
    }
}

bool ListHolds(const CDTrackList& list, int32_t track) {
    return list.Contains(track);
}

void ClearLists() {
    for (auto& list : State().lists) {
        while (list.Count() > 0) list.DeleteLastEntry();
    }
}

}  // namespace

void LoadCDTrackLists() {
    shell::LogServiceCall("LoadCDTrackLists");
    ClearLists();
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(platform::Files(), kCDTracksFileName, bytes)) {
        shell::LogDxFileLine(__LINE__, __FILE_NAME__);
        shell::LogDxFormatted("Failed to open %s", kCDTracksFileName);
        return;
    }
    ParseTrackLists(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void ClearCDTrackLists() {
    ClearLists();
}

std::vector<int32_t> CDTrackListContents(int32_t list) {
    std::vector<int32_t> tracks;
    if (list < 0 || list >= kTrackListCount) return tracks;
    for (int32_t track : State().lists[static_cast<size_t>(list)]) tracks.push_back(track);
    return tracks;
}

int32_t PlayNextTrackFromList(int32_t list) {
    SelectionState& s = State();
    if (list < 0 || list >= kTrackListCount) return 0;
    CDTrackList& tracks = s.lists[static_cast<size_t>(list)];
    if (tracks.Count() == 0) return 0;
    const int32_t i = static_cast<int32_t>(s.rotation % static_cast<uint32_t>(tracks.Count()));
    ++s.rotation;
    const int32_t track = tracks.GetEntryAt(i);
    StopCDAudio();
    CDDA_Play(track);
    s.lastTrack = track;
    return 1;
}

void UpdateCDTrackSelection(int32_t currentLevelIndex) {
    shell::LogServiceCall("UpdateCDTrackSelection");
    SelectionState& s = State();
    if (!CDDA_IsOn()) return;
    const world::GameStateRecord& game = world::GameState();
    const bool network = game.NetworkMode != world::kNetworkModeSinglePlayer;
    const int32_t species = game.Species;
    if (species < 0 || species >= kSpeciesTrackLists) return;
    if (CDDA_IsPlaying()) {
        if (!network) return;
        if (species == s.lastSpecies) return;
        if (ListHolds(s.lists[static_cast<size_t>(species)], s.lastTrack)) return;
    }
    if (!network) {
        const int32_t level = currentLevelIndex;
        if (level >= 0 && level < kLevelTrackLists && PlayNextTrackFromList(kSpeciesTrackLists + level))
            return;
    }
    s.lastSpecies = species;
    PlayNextTrackFromList(species);
}

void ResetCDTrackSelection() {
    shell::LogServiceCall("ResetCDTrackSelection");
    CDDA_CheckNumberOfTracks();
    State().rotation = 0;
    StopCDAudio();
}

void ResetCDAudio() {
    ResetCDAudioDevice();
    ClearLists();
    State().rotation = 0;
    State().lastSpecies = -1;
    State().lastTrack = -1;
}

}  // namespace kov::sound
