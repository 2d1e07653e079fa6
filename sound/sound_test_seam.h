// Test-only view of the sound least forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kov::sound {

struct PlayedSound {
    int32_t number = 0;
    std::string options;
    friend bool operator==(const PlayedSound&, const PlayedSound&) = default;
};

// The sounds Sound_Play started since the last take, oldest first; empties the record.
std::vector<PlayedSound> TakeSoundsPlayedForTesting();

}  // namespace kov::sound
