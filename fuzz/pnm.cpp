// Fuzzes the image loader with binary portable anymaps (seeded from the demo data's images).
#include "fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kov::fuzz::LoadImageOneWay(data, size);
    return 0;
}
