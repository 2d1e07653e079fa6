// dump_rif FILE [--payloads]: prints the chunk tree of a level or model file (plain or compressed) as
// the game's chunk library reads it: one line per chunk with its size, raw chunks marked.
#include <cstdio>
#include <cstring>
#include <string>

#include "chunks/registry.h"
#include "chunks/rif_file.h"
#include "tools/chunkkit/chunk_dump.h"
#include "tools/levelkit/output.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--payloads") != 0)) {
        std::fprintf(stderr, "usage: dump_rif FILE [--payloads]\n");
        return 2;
    }
    std::string bytes;
    if (!kov::levelkit::ReadWholeHostFile(argv[1], bytes)) {
        std::fprintf(stderr, "dump_rif: cannot read %s\n", argv[1]);
        return 1;
    }
    kov::chunks::RegisterAllChunkClasses();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    std::unique_ptr<kov::chunks::RifFileChunk> file = kov::chunks::RifFileChunk::FromImage({data, bytes.size()}, argv[1]);
    if (!file || file->ErrorCode() != 0) {
        std::fprintf(stderr, "dump_rif: %s does not read (error %d)\n", argv[1], file ? file->ErrorCode() : 0);
        return 1;
    }
    std::fputs(kov::chunks::DescribeChunkTree(*file, argc == 3).c_str(), stdout);
    return 0;
}
