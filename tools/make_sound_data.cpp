// make_sound_data SOURCE OUTPUT [--corpus FOLDER]: makes the demo's sound data in OUTPUT from the text
// sources in SOURCE (the repository's data/sounds/ folder):
//   Dravost/fastfile/common.ffl  the common sound bank, from the numbered sounds of effects.txt
//   SOUND/<name>                 the other sounds of effects.txt (voice recordings), as WAV files
//   fastfile/<voice file>        the voice tables of voices.txt
//   music/track<nn>.wav          the music tracks of music.txt
//   CD Tracks.txt                the track lists, from cd_tracks.txt
// With --corpus, WAV images, the bank and the voice files also go to FOLDER/wav as fuzzing seeds.
// Everything written is read back with the game's own readers before the program succeeds.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/posix_files.h"
#include "shell/core/bytes.h"
#include "sound/voices.h"
#include "sound/wav_image.h"

namespace fs = std::filesystem;
using namespace kov;

namespace {

// Exits with code 1 at the first error, so whatever Output wrote before that stays on disk. The
// [[noreturn]] mark lets Wave finish on this call without returning a value.
[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "make_sound_data: %s\n", message.c_str());
    std::exit(1);
}

// Game paths ("\" separators) under a host folder, written whole or not at all.
class Output {
public:
    explicit Output(fs::path root) : root_(std::move(root)), files_(root_.string()) {}

    // The slash form of the path serves the folder creation and the messages, while the file
    // system object gets the game path as it came. Folders are made first, so "SOUND\a.wav" needs
    // no existing SOUND folder under the root.
    void Write(const std::string& gamePath, const std::vector<uint8_t>& bytes) {
        std::string host = gamePath;
        for (char& c : host) c = c == '\\' ? '/' : c;
        std::error_code error;
        fs::create_directories((root_ / host).parent_path(), error);
        if (error) Fail("cannot make the folder of " + gamePath + ": " + error.message());
        if (platform::WriteFileAtomically(files_, gamePath, bytes.data(), bytes.size()) !=
            platform::FileError::None)
            Fail("cannot write " + (root_ / host).string());
    }

private:
    // Must stay declared before files_: members are initialised in declaration order, and files_
    // is built from root_.string().
    fs::path root_;
    platform::PosixFileSystem files_;
};

std::string ReadText(const fs::path& path) {
    platform::PosixFileSystem files(path.parent_path().string());
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(files, path.filename().string(), bytes))
        Fail("cannot read " + path.string());
    return std::string(bytes.begin(), bytes.end());
}

// The lines of a source without comments and blank lines, each with its number for messages.
struct Line {
    // Counted from 1 over the raw text, dropped lines included, so it matches what an editor
    // shows.
    int number = 0;
    // Holds at least one word in each line that Lines returns, which is why the readers below take
    // words[0] without a check.
    std::vector<std::string> words;
};

std::vector<Line> Lines(const std::string& text) {
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        Line parsed{number, {}};
        for (std::string word; words >> word;) parsed.words.push_back(word);
        if (!parsed.words.empty()) lines.push_back(std::move(parsed));
    }
    return lines;
}

// Callers may ask for an index past the end, as a missing word fails here with the line number.
// strtod has to use up the whole word, so "12x" is refused instead of being read as 12.
double Number(const Line& line, size_t index, const char* source) {
    if (index >= line.words.size())
        Fail(std::string(source) + " line " + std::to_string(line.number) + ": too few values");
    char* end = nullptr;
    const double value = std::strtod(line.words[index].c_str(), &end);
    if (end == line.words[index].c_str() || *end != 0)
        Fail(std::string(source) + " line " + std::to_string(line.number) + ": \"" + line.words[index] +
             "\" is not a number");
    return value;
}

// ---- Synthesis ----

struct Layer {
    // "noise" or a name that Wave knows. The reader stores it unchecked, so an unknown name fails
    // at rendering.
    std::string wave;
    // from and to are frequencies in Hz, attack, start and end are seconds, and decay is a rate
    // per second: with decay 4 the level falls to 1/e a quarter second after the attack. A
    // negative end means the end of the sound.
    double from = 0, to = 0, amplitude = 0, attack = 0, decay = 0, start = 0, end = -1;
};

struct Effect {
    int slot = -1;  // -1: a plain file under "SOUND\"
    std::string name;
    int rate = 22050;
    int bits = 16;
    double seconds = 0;
    // Goes into the bank entry only; for a sound written as a plain file it has no effect.
    int pitch = 0;
    std::vector<Layer> layers;
};

// A small fixed generator, so that every build makes the same noise.
class Noise {
public:
    // The product wraps at 32 bits and puts neighbouring seeds far apart. Seed 0 starts from state
    // 1.
    explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    double Next() {
        state_ = state_ * 1664525u + 1013904223u;
        // Drops the low 8 bits, which vary least in a generator of this type. The 24 bits left
        // divided by 2^23 give 0 up to just under 2, so the result lies in -1 (included) to 1
        // (excluded).
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 23) - 1.0;
    }

private:
    uint32_t state_;
};

// Goes over unsigned bytes, so names with bytes above 127 hash alike whether or not char is
// signed. The value seeds the noise of a sound, so a change here alters each noise layer.
uint32_t Hash(const std::string& text) {
    uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

// The phase counts whole cycles, and only its fraction matters: 3.25 becomes 0.25, which gives 1
// for sine and square, -0.5 for saw and 0 for triangle.
double Wave(const std::string& wave, double phase) {
    const double f = phase - std::floor(phase);
    if (wave == "sine") return std::sin(2 * std::numbers::pi * f);
    if (wave == "square") return f < 0.5 ? 1.0 : -1.0;
    if (wave == "saw") return 2 * f - 1;
    if (wave == "triangle") return f < 0.5 ? 4 * f - 1 : 3 - 4 * f;
    Fail("unknown wave \"" + wave + "\"");
}

// Mixes one layer into out by adding to what earlier layers left there. Nothing is clamped at this
// stage, so the sum may leave -1..1 until Pcm limits it.
void AddLayer(std::vector<double>& out, int rate, const Layer& layer, uint32_t seed) {
    const size_t first = static_cast<size_t>(layer.start * rate);
    // Limits the end to the buffer, so a layer may be described as longer than its sound. At 22050
    // Hz a sound of 0.5 s has 11025 samples, and an end of 2.0 stops there.
    const size_t last =
        layer.end < 0 ? out.size() : std::min(out.size(), static_cast<size_t>(layer.end * rate));
    // An empty or reversed range counts as one sample to keep the division in the sweep valid; the
    // loop below then does nothing.
    const double length = static_cast<double>(last > first ? last - first : 1) / rate;
    Noise noise(seed);
    double phase = 0;
    double filtered = 0;
    for (size_t i = first; i < last; ++i) {
        const double t = static_cast<double>(i - first) / rate;
        // Linear sweep over the layer's own length, not the sound's: from 400 to 200 it stands at
        // 300 halfway through.
        const double frequency = layer.from + (layer.to - layer.from) * t / length;
        // Rises linearly during the attack, then decays exponentially from full level. With an
        // attack of 0 the first test is false at once, so there is no division by zero.
        const double envelope =
            t < layer.attack ? t / layer.attack : std::exp(-layer.decay * (t - layer.attack));
        double v = 0;
        if (layer.wave == "noise") {
            // White noise through a one-pole low-pass whose corner sweeps with the frequency.
            const double alpha = 1 - std::exp(-2 * std::numbers::pi * frequency / rate);
            filtered += alpha * (noise.Next() - filtered);
            v = std::clamp(filtered * 1.5 / std::sqrt(alpha), -1.0, 1.0);
        } else {
            // Adds up the phase step by step instead of computing frequency * t, so the wave stays
            // continuous while the frequency sweeps.
            phase += frequency / rate;
            v = Wave(layer.wave, phase);
        }
        out[i] += layer.amplitude * envelope * v;
    }
}

// Samples in -1..1 as 8-bit unsigned or 16-bit signed PCM; the last 5 ms fade out so nothing clicks.
std::vector<uint8_t> Pcm(std::vector<double> samples, int rate, int bits) {
    // 110 samples at 22050 Hz; a sound shorter than 5 ms fades over its whole length.
    const size_t fade = std::min(samples.size(), static_cast<size_t>(rate / 200));
    // Runs backwards from the end: i = 0 silences the last sample, and the factor grows towards 1
    // for earlier ones.
    for (size_t i = 0; i < fade; ++i) samples[samples.size() - 1 - i] *= static_cast<double>(i) / fade;
    shell::ByteWriter w;
    for (double v : samples) {
        v = std::clamp(v, -1.0, 1.0);
        if (bits == 8) {
            // Silence is 128 in 8-bit samples, and -1..1 maps to 1..255. The 16-bit branch maps to
            // -32767..32767, so both scales are symmetric and the clamp above keeps the casts in
            // range.
            w.U8(static_cast<uint8_t>(std::lround(128 + v * 127)));
        } else {
            w.I16(static_cast<int16_t>(std::lround(v * 32767)));
        }
    }
    return w.Take();
}

std::vector<uint8_t> Render(const Effect& effect) {
    std::vector<double> samples(static_cast<size_t>(effect.seconds * effect.rate));
    // Adding the layer index gives two noise layers of one sound different noise. Renaming a sound
    // or moving its noise layers changes what is heard.
    for (size_t i = 0; i < effect.layers.size(); ++i)
        AddLayer(samples, effect.rate, effect.layers[i], Hash(effect.name) + static_cast<uint32_t>(i));
    return sound::WriteWavImage({1, effect.bits, effect.rate},
                                Pcm(std::move(samples), effect.rate, effect.bits));
}

// Reads blocks that run from a "sound" line to "end", with one layer on each line between. Each
// fault ends the program, so a returned list is complete.
std::vector<Effect> ReadEffects(const std::string& text) {
    std::vector<Effect> effects;
    // Points into effects, whose growth would leave it dangling. A new element is added only while
    // this is null, because a sound inside a sound is refused first.
    Effect* open = nullptr;
    for (const Line& line : Lines(text)) {
        const std::string& word = line.words[0];
        if (word == "sound") {
            if (open) Fail("effects.txt line " + std::to_string(line.number) + ": a sound inside a sound");
            Effect& e = effects.emplace_back();
            // "-" marks a plain file; anything else must be a number. If the word is missing,
            // Number reports it, so this may come before the count check.
            e.slot = line.words.size() > 1 && line.words[1] == "-"
                         ? -1
                         : static_cast<int>(Number(line, 1, "effects.txt"));
            if (line.words.size() < 6)
                Fail("effects.txt line " + std::to_string(line.number) + ": too few values");
            e.name = line.words[2];
            e.rate = static_cast<int>(Number(line, 3, "effects.txt"));
            e.bits = static_cast<int>(Number(line, 4, "effects.txt"));
            e.seconds = Number(line, 5, "effects.txt");
            // Optional pair at the end of the line: the word "pitch" and its value, which is cut
            // to a whole number.
            if (line.words.size() > 7 && line.words[6] == "pitch")
                e.pitch = static_cast<int>(Number(line, 7, "effects.txt"));
            if (e.slot > 254 || (e.bits != 8 && e.bits != 16) || e.seconds <= 0)
                Fail("effects.txt line " + std::to_string(line.number) + ": a sound the game cannot take");
            open = &e;
        } else if (word == "end") {
            if (!open) Fail("effects.txt line " + std::to_string(line.number) + ": end without a sound");
            open = nullptr;
        } else {
            if (!open) Fail("effects.txt line " + std::to_string(line.number) + ": a layer outside a sound");
            Layer layer;
            layer.wave = word;
            layer.from = Number(line, 1, "effects.txt");
            layer.to = Number(line, 2, "effects.txt");
            layer.amplitude = Number(line, 3, "effects.txt");
            layer.attack = Number(line, 4, "effects.txt");
            layer.decay = Number(line, 5, "effects.txt");
            // The start and end times are taken only as a pair. Without them the layer keeps 0 and
            // -1 and spans the whole sound.
            if (line.words.size() > 7) {
                layer.start = Number(line, 6, "effects.txt");
                layer.end = Number(line, 7, "effects.txt");
            }
            open->layers.push_back(layer);
        }
    }
    if (open) Fail("effects.txt: the last sound has no end");
    return effects;
}

// ---- Voices ----

struct VoiceSource {
    std::string file;
    // Put directly in front of each entry name to form the sound's name, so it has to carry its
    // own trailing separator.
    std::string folder;
    sound::VoiceFile table;
};

std::vector<VoiceSource> ReadVoices(const std::string& text) {
    std::vector<VoiceSource> voices;
    VoiceSource* open = nullptr;
    for (const Line& line : Lines(text)) {
        const std::string where = "voices.txt line " + std::to_string(line.number);
        const std::string& word = line.words[0];
        if (word == "voices") {
            if (line.words.size() < 5) Fail(where + ": too few values");
            VoiceSource& v = voices.emplace_back();
            v.file = line.words[1];
            v.folder = line.words[2];
            v.table.categories = static_cast<int32_t>(Number(line, 3, "voices.txt"));
            v.table.variants = static_cast<int32_t>(Number(line, 4, "voices.txt"));
            // One flat array, a category after the other; cells that no line mentions stay empty.
            v.table.cells.resize(static_cast<size_t>(v.table.categories) *
                                 static_cast<size_t>(v.table.variants));
            open = &v;
        } else if (word == "cell") {
            if (!open) Fail(where + ": a cell outside a voice file");
            const int category = static_cast<int>(Number(line, 1, "voices.txt"));
            const int variant = static_cast<int>(Number(line, 2, "voices.txt"));
            if (category < 0 || category >= open->table.categories || variant < 0 ||
                variant >= open->table.variants)
                Fail(where + ": a cell outside the table");
            // Row by row: with 3 variants, category 2 and variant 1 is cell 2 * 3 + 1 = 7. The
            // bounds check before it matters because a variant that is too large would land in the
            // next category.
            auto& cell = open->table.cells[static_cast<size_t>(category * open->table.variants + variant)];
            for (size_t i = 3; i < line.words.size(); ++i) {
                std::istringstream fields(line.words[i]);
                // Starts with pitch offset 0 and volume 127, which stay when the word has no such
                // field. "a.wav:-20" changes the pitch alone, and "a.wav::90" gives pitch 0 and
                // volume 90.
                sound::VoiceFileEntry entry{"", 0, 127};
                std::string pitch, volume;
                std::getline(fields, entry.name, ':');
                if (std::getline(fields, pitch, ':')) entry.pitchOffset = std::atoi(pitch.c_str());
                if (std::getline(fields, volume, ':')) entry.volume = std::atoi(volume.c_str());
                // Appends, so several lines for the same cell add to its list.
                cell.push_back(entry);
            }
        } else if (word == "end") {
            open = nullptr;
        } else {
            Fail(where + ": unknown \"" + word + "\"");
        }
    }
    return voices;
}

// ---- Music ----

// A note name (C4, F#3, Bb5) as its frequency; 0 for a rest.
double NoteFrequency(const std::string& note) {
    if (note == "R") return 0;
    static const std::map<char, int> kSemitones = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                                   {'G', 7}, {'A', 9}, {'B', 11}};
    // An empty note is looked up as a space, which is not in the table, so it fails with the
    // message instead of reading past the string.
    auto letter = kSemitones.find(note.empty() ? ' ' : note[0]);
    if (letter == kSemitones.end()) Fail("not a note: \"" + note + "\"");
    int semitone = letter->second;
    size_t at = 1;
    if (at < note.size() && note[at] == '#') ++semitone, ++at;
    if (at < note.size() && note[at] == 'b') --semitone, ++at;
    const int octave = std::atoi(note.c_str() + at);
    // Numbers the notes so that C4 is 60 and A4 is 69, the 440 Hz reference. Bb5 gives 12 * 6 + 10
    // = 82, about 932 Hz.
    const int midi = 12 * (octave + 1) + semitone;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

struct Track {
    int number = 0;
    int rate = 11025;
    double beatsPerMinute = 120;
    // One note or rest for each beat; the count sets the length of the track.
    std::vector<std::string> melody;
    // One note for each bar of four beats, repeated from the start when the melody is longer. It
    // may be empty.
    std::vector<std::string> bass;
};

// Uses the layer synthesis of the effects with a constant frequency. At 120 beats a minute a beat
// is 0.5 s, so 16 melody notes make 8 s, or 88200 samples at 11025 Hz.
std::vector<uint8_t> RenderTrack(const Track& track) {
    const double beat = 60.0 / track.beatsPerMinute;
    std::vector<double> samples(
        static_cast<size_t>(beat * static_cast<double>(track.melody.size()) * track.rate));
    for (size_t i = 0; i < track.melody.size(); ++i) {
        const double frequency = NoteFrequency(track.melody[i]);
        // A rest has to be skipped: a triangle of frequency 0 stays at phase 0, where its value is
        // -1, and would add an offset instead of silence.
        if (frequency == 0) continue;
        Layer note{"triangle",
                   frequency,
                   frequency,
                   0.35,
                   0.01,
                   3.0,
                   beat * static_cast<double>(i),
                   beat * (static_cast<double>(i) + 0.95)};
        AddLayer(samples, track.rate, note, static_cast<uint32_t>(i));
    }
    // A bar that the melody fills only partly still gets its bass note, which AddLayer cuts at the
    // end of the samples.
    for (size_t bar = 0; !track.bass.empty() && bar * 4 < track.melody.size(); ++bar) {
        // A rest needs no test here, since a sine held at phase 0 adds nothing.
        const double frequency = NoteFrequency(track.bass[bar % track.bass.size()]);
        Layer note{"sine",
                   frequency,
                   frequency,
                   0.3,
                   0.02,
                   0.8,
                   beat * 4.0 * static_cast<double>(bar),
                   beat * 4.0 * (static_cast<double>(bar) + 0.98)};
        AddLayer(samples, track.rate, note, static_cast<uint32_t>(bar));
    }
    return sound::WriteWavImage({1, 16, track.rate}, Pcm(std::move(samples), track.rate, 16));
}

std::vector<Track> ReadMusic(const std::string& text) {
    std::vector<Track> tracks;
    Track* open = nullptr;
    for (const Line& line : Lines(text)) {
        const std::string& word = line.words[0];
        if (word == "track") {
            Track& t = tracks.emplace_back();
            t.number = static_cast<int>(Number(line, 1, "music.txt"));
            t.rate = static_cast<int>(Number(line, 2, "music.txt"));
            t.beatsPerMinute = Number(line, 3, "music.txt");
            // The upper limit fits the two-digit file name, and the tempo must be positive because
            // RenderTrack divides by it.
            if (t.number < 2 || t.number > 99 || t.beatsPerMinute <= 0)
                Fail("music.txt line " + std::to_string(line.number) + ": a track the game cannot take");
            open = &t;
        } else if (word == "melody" || word == "bass") {
            if (!open) Fail("music.txt line " + std::to_string(line.number) + ": notes outside a track");
            auto& notes = word == "melody" ? open->melody : open->bass;
            // Appends, so a long melody or bass may be spread over several lines.
            notes.insert(notes.end(), line.words.begin() + 1, line.words.end());
        } else if (word == "end") {
            open = nullptr;
        }
    }
    return tracks;
}

// ---- Reading back ----

void CheckImage(const std::string& name, const std::vector<uint8_t>& image) {
    sound::WavImage parsed;
    const sound::WavError error = sound::ParseWavImage(image, parsed);
    // Parsing without an error is not enough: the format must also be one that the game can play.
    if (error != sound::WavError::None || !sound::IsPlayableWavFormat(parsed))
        Fail(name + " does not read back: " + sound::WavErrorText(error));
}

// Walks the bank as a reader would, checking each image again. It passes only if the walk stops at
// the end mark, the count matches what was written and no bytes are left over.
void CheckBank(const std::vector<uint8_t>& bank, size_t entries) {
    shell::ByteReader reader(bank);
    sound::SoundBankEntry entry;
    size_t read = 0;
    sound::BankStep step;
    while ((step = sound::ReadSoundBankEntry(reader, entry)) == sound::BankStep::Entry) {
        CheckImage(std::string(entry.name), {entry.image.begin(), entry.image.end()});
        ++read;
    }
    if (step != sound::BankStep::End || read != entries || !reader.AtEnd())
        Fail("the bank does not read back");
}

}  // namespace

// The order matters: the effects come first because the voice tables are checked against the plain
// sounds collected there. Files are written as each stage goes, so a fault in a later source
// leaves the earlier output in place.
int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--corpus")) {
        std::fprintf(stderr, "usage: make_sound_data SOURCE OUTPUT [--corpus FOLDER]\n");
        return 2;
    }
    const fs::path source = argv[1];
    Output out(argv[2]);
    std::optional<Output> corpus;
    if (argc == 5) corpus.emplace(fs::path(argv[4]));
    // Does nothing without --corpus, so callers need no test of their own.
    auto seed = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        if (corpus) corpus->Write("wav\\" + name, bytes);
    };

    // The effects: the numbered ones into the bank, the rest as files.
    const std::vector<Effect> effects = ReadEffects(ReadText(source / "effects.txt"));
    std::map<std::string, bool> plainSounds;
    shell::ByteWriter bank;
    size_t banked = 0;
    for (const Effect& effect : effects) {
        const std::vector<uint8_t> image = Render(effect);
        CheckImage(effect.name, image);
        if (effect.slot >= 0) {
            sound::WriteSoundBankEntry(bank, effect.slot, effect.pitch, effect.name, image);
            ++banked;
        } else {
            out.Write("SOUND\\" + effect.name, image);
            plainSounds[effect.name] = true;
        }
        // The seed is named by what follows the last backslash. For a name without one,
        // find_last_of returns npos, and npos + 1 wraps to 0, which keeps the whole name.
        if (banked == 1 || plainSounds.size() == 1)
            seed(effect.name.substr(effect.name.find_last_of('\\') + 1), image);
    }
    sound::WriteSoundBankEnd(bank);
    const std::vector<uint8_t> bankBytes = bank.Take();
    CheckBank(bankBytes, banked);
    out.Write("Dravost\\fastfile\\common.ffl", bankBytes);
    seed("common.ffl", bankBytes);

    // The voice tables, every recording one of the plain sounds.
    for (const VoiceSource& voice : ReadVoices(ReadText(source / "voices.txt"))) {
        // Looks up folder and name joined, exactly as effects.txt spells them, so a difference in
        // case or separator counts as missing.
        for (const auto& cell : voice.table.cells)
            for (const sound::VoiceFileEntry& entry : cell)
                if (!plainSounds.count(voice.folder + entry.name))
                    Fail(voice.file + " names " + voice.folder + entry.name +
                         ", which effects.txt does not make");
        const std::vector<uint8_t> bytes = sound::WriteVoiceFile(voice.table);
        sound::VoiceFile back;
        if (sound::ParseVoiceFile(bytes, back) != sound::VoiceFileError::None)
            Fail(voice.file + " does not read back");
        out.Write("fastfile\\" + voice.file, bytes);
        seed(voice.file, bytes);
    }

    // The music and the lists that name its tracks.
    for (const Track& track : ReadMusic(ReadText(source / "music.txt"))) {
        const std::vector<uint8_t> image = RenderTrack(track);
        sound::WavImage parsed;
        // Tracks are longer than a game sound may be; only their header is the game's format.
        if (sound::ParseWavImage(image, parsed) != sound::WavError::DataTooLarge &&
            sound::ParseWavImage(image, parsed) != sound::WavError::None)
            Fail("track " + std::to_string(track.number) + " does not read back");
        char name[32];
        // Pads to two digits: track 2 becomes track02.wav.
        std::snprintf(name, sizeof name, "music\\track%02d.wav", track.number);
        out.Write(name, image);
    }
    const std::string lists = ReadText(source / "cd_tracks.txt");
    out.Write("CD Tracks.txt", std::vector<uint8_t>(lists.begin(), lists.end()));
    return 0;
}
