// make_demo_data SOURCE OUTPUT [--corpus FOLDER]: makes the demo data set in OUTPUT from the text sources in
// SOURCE (the repository's data/ folder):
//   Dravost/language.txt             the language texts, from texts/language.txt
//   Dravost/language_compressed.txt  the same file compressed, for the tests of the compressed path
//   fastfile/ffinfo.txt              the fast-file index, and one archive per "archive" of
//   fastfile/<archive>               fastfile/archives.txt
//   Dravost/default.cfg              the default keys of the three species, from config/default_keys.txt
//   credits.txt                      the credits the menus scroll, from texts/credits.txt after the four
//                                    bytes "KOV\n" the game skips
// With --corpus, copies of the outputs also go to FOLDER/fastfile and FOLDER/language as fuzzing seeds.
// Everything written is read back with the game's own readers before the program succeeds.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "player/key_config.h"
#include "shell/core/fastfile.h"
#include "shell/core/fastfile_writer.h"
#include "shell/core/huffman.h"
#include "shell/core/language.h"

namespace fs = std::filesystem;
using namespace kov::shell;

namespace {

// Ends the whole program with status 1, which is why the helpers below return plain results and no
// error values.
[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "make_demo_data: %s\n", message.c_str());
    std::exit(1);
}

// istreambuf_iterator takes raw characters, so blanks are kept, and binary mode keeps line ends as
// they are. An empty file gives an empty vector and is not an error here.
std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path.string());
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const fs::path& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Writes beside the target and renames over it, so a failed run never leaves a short file behind.
void WriteFile(const fs::path& path, const void* data, size_t size) {
    // The filesystem calls that take an error_code report through it instead of throwing, so their
    // failures reach Fail with the path.
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) Fail("cannot make " + path.parent_path().string() + ": " + error.message());
    // In the same folder as the target, so the rename stays within one file system.
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
        // Closing writes out what is still buffered, so the check after it also catches errors
        // that appear only then. The file is closed before the rename as well.
        out.close();
        if (!out) Fail("cannot write " + temporary.string());
    }
    fs::rename(temporary, path, error);
    if (error) Fail("cannot replace " + path.string() + ": " + error.message());
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    WriteFile(path, bytes.data(), bytes.size());
}
void WriteFile(const fs::path& path, const std::string& text) {
    WriteFile(path, text.data(), text.size());
}

// Hexadecimal byte pairs; blanks, line breaks and '#' comments to the end of the line are ignored.
std::vector<uint8_t> ParseHex(const std::string& text, const std::string& sourceName) {
    std::vector<uint8_t> bytes;
    // The first digit of a pair waits here; -1 means none is waiting. For "4F", high becomes 4,
    // then 4 * 16 + 15 = 79 is stored. Blanks and comments leave it alone, so they may stand
    // between the two digits.
    int high = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') ++i;
            // i now stands on the line break or at the end of the text; the loop's own step moves
            // past it.
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        int value = -1;
        if (c >= '0' && c <= '9') value = c - '0';
        if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
        if (value < 0) Fail(sourceName + ": not a hexadecimal digit: '" + std::string(1, c) + "'");
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<uint8_t>(high * 16 + value));
            high = -1;
        }
    }
    if (high >= 0) Fail(sourceName + ": an odd number of hexadecimal digits");
    return bytes;
}

// One archive to build: fileName is the file written under fastfile/, prefix goes into its index
// line, and subfiles keep the order of the list.
struct Archive {
    std::string fileName;
    std::string prefix;
    std::vector<FastFileSubfile> subfiles;
};

// fastfile/archives.txt: "archive <file name> <prefix>" starts an archive; "text <name> <source>" and
// "hex <name> <source>" add a subfile from a file beside the list, copied or converted from hexadecimal.
std::vector<Archive> ReadArchiveList(const fs::path& listPath) {
    std::vector<Archive> archives;
    std::istringstream lines(ReadText(listPath));
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string keyword, first, second, extra;
        // Extraction fails on a blank line, which is skipped, and otherwise gives a non-empty
        // keyword, so keyword[0] exists. A '#' starts a comment only at the beginning of the first
        // word.
        if (!(words >> keyword) || keyword[0] == '#') continue;
        const std::string where = listPath.string() + ":" + std::to_string(number);
        // Exactly three words are accepted: a fourth, even a trailing comment, is an error, and
        // names cannot hold blanks.
        if (!(words >> first >> second) || (words >> extra))
            Fail(where + ": expected a keyword and two words");
        if (keyword == "archive") {
            archives.push_back({first, second, {}});
            continue;
        }
        if (archives.empty()) Fail(where + ": a subfile before any archive");
        const fs::path source = listPath.parent_path() / second;
        if (keyword == "text") {
            archives.back().subfiles.push_back({first, ReadFile(source)});
        } else if (keyword == "hex") {
            archives.back().subfiles.push_back({first, ParseHex(ReadText(source), source.string())});
        } else {
            Fail(where + ": unknown keyword " + keyword);
        }
    }
    if (archives.empty()) Fail(listPath.string() + ": no archive");
    return archives;
}

// Parses the source, writes it in the game's file form and scans the result again. The number of
// texts must equal kLanguageTextCount exactly, since the scan is asked for that many and the
// comparison goes by position.
std::string MakeLanguageFile(const fs::path& sourcePath) {
    LanguageSourceError error;
    const std::optional<std::vector<std::string>> texts =
        ParseLanguageTextSource(ReadText(sourcePath), &error);
    if (!texts) Fail(sourcePath.string() + ":" + std::to_string(error.line) + ": " + error.message);
    if (texts->size() != static_cast<size_t>(kLanguageTextCount)) {
        Fail(sourcePath.string() + ": " + std::to_string(texts->size()) + " texts where " +
             std::to_string(kLanguageTextCount) + " are needed");
    }
    const std::optional<std::string> file = WriteLanguageFile(*texts);
    if (!file) Fail(sourcePath.string() + ": a text holds a double quote");

    // Read back the way the game reads it.
    std::string copy = *file;
    // The scan gets writable characters and fills starts with pointers into copy. So copy has to
    // live, unchanged by anything else, until the comparison is done, while *file is returned as
    // it was written.
    std::vector<char*> starts(kLanguageTextCount);
    if (ScanLanguageTexts(copy.data(), copy.size(), starts.data(), kLanguageTextCount) !=
        kLanguageTextCount) {
        Fail("the language file does not read back");
    }
    for (int i = 0; i < kLanguageTextCount; ++i) {
        if ((*texts)[static_cast<size_t>(i)] != starts[static_cast<size_t>(i)]) {
            Fail("text " + std::to_string(i + 1) + " does not read back");
        }
    }
    return *file;
}

// Encodes the parsed tables, then decodes the bytes into a second set. Success from the decoder is
// not enough: the two sets must also be equal, so a value lost in encoding stops the run.
std::vector<uint8_t> MakeKeyConfig(const fs::path& sourcePath) {
    kov::player::KeyConfigTables tables;
    std::string error;
    if (!kov::player::ParseKeyConfigSource(ReadText(sourcePath), tables, error))
        Fail(sourcePath.string() + ": " + error);
    std::vector<uint8_t> bytes = kov::player::EncodeKeyConfig(tables);
    kov::player::KeyConfigTables back;
    const kov::player::KeyConfigResult read = kov::player::DecodeKeyConfig(bytes, back);
    if (!read.ok() || back != tables)
        Fail(sourcePath.string() + ": the key file does not read back (" + kov::player::KeyConfigErrorText(read) + ")");
    return bytes;
}

// Packs the text and unpacks it again; the packed bytes are returned only if the result equals the
// input byte for byte.
std::vector<uint8_t> Compress(const std::string& text) {
    std::optional<std::vector<uint8_t>> packed =
        HuffmanCompress(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!packed) Fail("the language file cannot be compressed");
    const std::optional<std::vector<uint8_t>> back = HuffmanDecompress(*packed);
    if (!back || std::string(back->begin(), back->end()) != text)
        Fail("the compressed language file does not read back");
    // Moves the bytes out of the optional, which is not used again, and so avoids a copy.
    return std::move(*packed);
}

// Builds the archive image in memory and loads it with the game's FastFile. Each subfile is then
// looked up by name and compared in length and content, so a missing, shortened or altered entry
// stops the run before the image is written.
std::vector<uint8_t> MakeArchive(const Archive& archive) {
    std::vector<uint8_t> image = WriteFastFile(archive.subfiles);
    if (image.empty()) Fail(archive.fileName + ": the archive cannot be written");
    FastFile check;
    const FastFileError error = check.LoadFromImage(image);
    if (error != FastFileError::None) Fail(archive.fileName + ": " + FastFileErrorText(error));
    for (const FastFileSubfile& subfile : archive.subfiles) {
        size_t length = 0;
        const uint8_t* data = check.FindSubfile(subfile.name.c_str(), &length);
        if (!data || std::vector<uint8_t>(data, data + length) != subfile.bytes) {
            Fail(archive.fileName + ": " + subfile.name + " does not read back");
        }
    }
    return image;
}

}  // namespace

// The credits source as it stands; it must end with the line of "#" that ends the credits.
std::string ReadCredits(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read the credits source");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Looks for a '#' right after a line break, so a '#' on the first line alone does not count.
    if (text.find("\n#") == std::string::npos) Fail("the credits source has no \"#\" line to end it");
    return text;
}

int main(int argc, char** argv) {
    // argv[3] is read only when argc is 5, so it exists. Wrong usage returns 2, while Fail ends
    // with 1.
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--corpus") == 0)) {
        std::fprintf(stderr, "usage: make_demo_data SOURCE OUTPUT [--corpus FOLDER]\n");
        return 2;
    }
    const fs::path source = argv[1];
    const fs::path output = argv[2];

    // The language, key, archive and index data are built and checked in memory first, so a
    // failure in one of them ends the run before any output is touched.
    const std::string language = MakeLanguageFile(source / "texts" / "language.txt");
    const std::vector<uint8_t> compressed = Compress(language);
    const std::vector<uint8_t> keys = MakeKeyConfig(source / "config" / "default_keys.txt");

    const std::vector<Archive> archives = ReadArchiveList(source / "fastfile" / "archives.txt");
    std::vector<FastFileIndexLine> indexLines;
    std::vector<std::vector<uint8_t>> images;
    for (const Archive& archive : archives) {
        // images[i] belongs to archives[i]; the writing loops below pair them by index, so both
        // must keep the same order and length.
        images.push_back(MakeArchive(archive));
        indexLines.push_back({archive.prefix, archive.fileName});
    }
    const std::string index =
        WriteFastFileIndex(indexLines, "Fast-file archives of the demo data: folder prefix;archive");
    // The index must parse back to the same lines, so a prefix or file name that does not survive
    // the index format is caught here.
    if (index.empty() || ParseFastFileIndex(index).lines != indexLines)
        Fail("the fast-file index does not read back");

    WriteFile(output / "Dravost" / "language.txt", language);
    WriteFile(output / "Dravost" / "language_compressed.txt", compressed);
    WriteFile(output / "Dravost" / "default.cfg", keys);
    WriteFile(output / "credits.txt", "KOV\n" + ReadCredits(source / "texts" / "credits.txt"));
    WriteFile(output / "fastfile" / "ffinfo.txt", index);
    for (size_t i = 0; i < archives.size(); ++i)
        WriteFile(output / "fastfile" / archives[i].fileName, images[i]);

    if (argc == 5) {
        // The seeds are the same bytes as the outputs, sorted into the folders language,
        // key_config and fastfile; the credits are not among them.
        const fs::path corpus = argv[4];
        WriteFile(corpus / "language" / "language.txt", language);
        WriteFile(corpus / "language" / "language_compressed.txt", compressed);
        WriteFile(corpus / "key_config" / "default.cfg", keys);
        WriteFile(corpus / "fastfile" / "ffinfo.txt", index);
        for (size_t i = 0; i < archives.size(); ++i)
            WriteFile(corpus / "fastfile" / archives[i].fileName, images[i]);
    }
    return 0;
}
