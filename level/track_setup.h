// Tracks and track sounds of moving level objects, built from their object chunks at set-up.
#pragma once

#include "objects/track_controller.h"

namespace kov::chunks {
class IndexedSoundChunk;
struct TrackSequenceValues;
class ObjectChunk;
}  // namespace kov::chunks
namespace kov::sound {
struct SoundCacheEntry;
}

namespace kov::level {

// A level sound by name, looked up in the level's sound folder when it names one; null when it cannot
// be had.
sound::SoundCacheEntry* FindOrLoadLevelSound(const char* name);
// The object's track ("OBJTRAK2"), or null without one.
objects::TrackController* MakeTrackControllerFromChunk(const chunks::ObjectChunk& object);
// The track sounds of the object's "TRAKSOUN" children by slot (0 moving, 1 start, 2 end); each out is
// optional and the first chunk of a slot whose sound loads fills it. Chunks of other slots name none.
void MakeTrackSoundFromChunk(const chunks::ObjectChunk& object, objects::TrackSound** start,
                             objects::TrackSound** moving, objects::TrackSound** end);

// A new track sound from a numbered sound whose sound loads; null without one.
objects::TrackSound* MakeTrackSoundFromIndexedSound(const chunks::IndexedSoundChunk* sound);

// The sequences of a track object or placed model's strategy, each entry's values 0 and 1 at its start
// and 2 and 3 at its end; numbers as they are, or as the bit 1 << (number & 31).
struct TrackSequenceRecord;
TrackSequenceRecord* CopyTrackSequences(const chunks::TrackSequenceValues& track, bool numberAsBit);

}  // namespace kov::level
