/*
 * Keeps each game mode's pointer to its header current and finds modes through that header's name.
 * A header writes itself into its parent on construction, and the parent picks a replacement when
 * that child is unlinked.
 */
#include "chunks/game_mode.h"

#include "chunks/registry.h"

namespace kov::chunks {

const std::string* GameModeChunk::ModeName() const {
    return header_ ? &header_->modeName : nullptr;
}

void GameModeChunk::ChildUnlinked(Chunk* child) {
    if (static_cast<Chunk*>(header_) != child) return;
    // The header is going: the last remaining one takes its place.
    header_ = nullptr;
    // Walking backwards keeps the constructor's rule that the latest header wins. The departing
    // child must already be out of the list, or it could be picked again.
    for (Chunk* c = LastChild(); c; c = c->PreviousSibling()) {
        if (!c->HasId(GameModeHeaderChunk::kIdentifier)) continue;
        if (auto* header = dynamic_cast<GameModeHeaderChunk*>(c)) {
            header_ = header;
            return;
        }
    }
}

GameModeHeaderChunk::GameModeHeaderChunk(ParentChunk* parent) : FieldChunk(parent) {
    // A later header replaces an earlier one; under any other kind of parent nothing is recorded.
    if (auto* mode = dynamic_cast<GameModeChunk*>(parent)) mode->header_ = this;
}

bool RifChildChunk::IsSearchedFor(std::optional<std::string_view> directory) const {
    if (!directory) return true;
    return EqualIgnoringCase(*directory, rifName) || (directory->empty() && secondName.empty());
}

void RegisterGameModeChunkClasses() {
    RegisterChunkClass<GameModeChunk>();
    RegisterChunkClass<GameModeHeaderChunk>();
    RegisterChunkClass<RifChildChunk>();
}

GameModeChunk* FindGameMode(const ParentChunk& environment, std::string_view name) {
    for (Chunk* c = environment.FirstChild(); c; c = c->NextSibling()) {
        if (!c->HasId(GameModeChunk::kIdentifier)) continue;
        auto* mode = dynamic_cast<GameModeChunk*>(c);
        if (!mode) continue;
        const std::string* modeName = mode->ModeName();
        if (modeName && EqualIgnoringCase(*modeName, name)) return mode;
    }
    return nullptr;
}

ParentChunk* SelectGameModeChunk(ParentChunk* environment, const char* gameModeName) {
    if (!environment) return nullptr;
    // Only a null name skips the search: an empty one is still compared and can match a mode whose
    // name is empty.
    if (gameModeName)
        if (GameModeChunk* mode = FindGameMode(*environment, gameModeName)) return mode;
    return environment;
}

}  // namespace kov::chunks
