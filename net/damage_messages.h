// Damage in a network game is applied by the machine that owns the damaged object: a hit on another
// machine's object hits only its ghost, which sends the damage to the owner; section damage and corpse
// break-ups the owner applies are repeated on the ghosts; breakable level objects are damaged on the
// host and destroyed everywhere; burning spreads back from a ghost to its owner's object.
//
// Damage from a peer never exceeds what the game's own weapons deal: a full profile it sends is cut,
// amount by amount, to the standard profile of its id (none for an id without one), and a multiplier to
// kMaxPeerDamageMultiplier.
#pragma once

#include <cstddef>
#include <cstdint>

#include "chunks/data_types.h"
#include "player/weapon_templates.h"
#include "shell/core/bytes.h"
#include "shell/core/maths.h"

namespace kov::world {
struct StrategyBlock;
}

namespace kov::net {

struct NetRecordContext;

// The three records that carry the damage encoding: which optional parts their flag bits 13-15 add.
enum class DamageForm : uint8_t {
    LocalObject,     // type 12: section, hit reaction (bit 14), direction (bit 15)
    Inanimate,       // type 15: profile and multiplier only
    GhostHierarchy,  // type 33: section, direction (bit 14)
};

inline constexpr uint16_t kDamageProfileIdMask = 0x7FF;
// The largest multiplier a peer's damage is applied with: a Vrask's strike from behind, the most any
// attack of the game hands on.
inline constexpr int32_t kMaxPeerDamageMultiplier = 2 * 65536;
// Profile ids the damage records treat apart.
inline constexpr int32_t kProfileIdFixed64 = 64;     // type 12 sends no profile for it either
inline constexpr int32_t kProfileIdNoAttacker1 = 54;  // damage that names no attacker
inline constexpr int32_t kProfileIdNoAttacker2 = 65;
inline constexpr int32_t kProfileIdSpear = 16;
inline constexpr int32_t kHighestStandardProfileId = 62;

// The flags word and the optional parts that follow it, decoded.
struct DamageParts {
    uint16_t flags = 0;              // bits 0-10 the profile id, 11-15 which parts follow
    player::DamageProfile profile;   // with kDamageFlagProfile
    int32_t multiplier = 65536;      // with kDamageFlagMultiplier
    int16_t section = -1;            // with kDamageFlagSection
    int8_t reactionType = -1;        // type 12 with bit 14
    int8_t reactionSubtype = 0;
    uint32_t direction = 0;          // type 12 bit 15, type 33 bit 14

    int32_t ProfileId() const { return flags & kDamageProfileIdMask; }
    bool Has(uint16_t bit) const { return (flags & bit) != 0; }
};

// The flag bit of a form's hit reaction and direction (0 when the form has none).
uint16_t DamageReactionFlag(DamageForm form);
uint16_t DamageDirectionFlag(DamageForm form);

// Builds the parts a writer sends: the profile only when it is not the standard one of its id, the
// multiplier only when not 1.0, the others when given (section -1 and a null direction leave them out;
// the direction also needs the object's orientation, already applied: `localDirection` is in the
// object's frame).
DamageParts MakeDamageParts(DamageForm form, const player::DamageProfile& profile, int32_t multiplier,
                            int32_t section, int32_t reactionType, int32_t reactionSubtype,
                            const shell::Vector3* localDirection);
// Bytes of the parts after the flags word.
size_t DamagePartsSize(uint16_t flags, DamageForm form);

// A 16.16 direction as three 10-bit fields (x bits 0-9, y 10-19, z 20-29), each component shifted right
// 7 and held to -512..511, so +1.0 is stored as 511 rather than wrapping to -512.
uint32_t PackDamageDirection(const shell::Vector3& direction);
// The unit vector of a packed direction; false for a word of all zeros (no direction).
bool UnpackDamageDirection(uint32_t word, shell::Vector3& direction);

// The profile a reader applies: a received full profile cut to the standard one of its id, or the
// standard one itself (id 64 of type 12: its fixed profile), at the reader's difficulty.
player::DamageProfile ReceivedDamageProfile(const DamageParts& parts, DamageForm form, int32_t difficulty);
// The multiplier a reader applies: held to 0..kMaxPeerDamageMultiplier.
int32_t ReceivedDamageMultiplier(const DamageParts& parts);
// The standard profile of an id at a difficulty; a profile of no damage for an id without one.
player::DamageProfile StandardDamageProfile(int32_t profileId, int32_t difficulty);

// ---- Writers ----

// Tells a ghost's owner that this machine damaged its object (section -1 none; the hit reaction's delta
// type and subtype, -1 and 255 none); the direction is in world space.
void AddNetMsg_LocalObjectDamaged(world::StrategyBlock* ghost, const player::DamageProfile* profile,
                                  int32_t multiplier, int32_t sectionId, int32_t deltaType, int32_t deltaSubtype,
                                  const shell::Vector3* direction);
// Tells a ghost's owner that its object caught fire here.
void AddNetMsg_LocalObjectOnFire(world::StrategyBlock* ghost);
// Tells the peers that a section of the block's model was struck, so its ghosts take the same hurt.
void AddNetMsg_GhostHierarchyDamaged(world::StrategyBlock* block, const player::DamageProfile* profile,
                                     int32_t multiplier, int32_t sectionId, const shell::Vector3* direction);
// A client's damage to a breakable level object, sent to the host; the host's word that one is destroyed.
void AddNetMsg_InanimateObjectDamaged(world::StrategyBlock* block, const player::DamageProfile* profile,
                                      int32_t multiplier);
void AddNetMsg_InanimateObjectDestroyed(world::StrategyBlock* block);
// The owner's corpse breaks up by the value, drawn from the seed, on every machine.
void AddNetMsg_Gibbing(world::StrategyBlock* corpse, int32_t value, int32_t seed);

// ---- The records ----

struct LocalObjectDamagedRecord {  // type 12
    int32_t ownerId = 0;
    int32_t objectId = 0;
    DamageParts parts;
};
struct InanimateObjectDamagedRecord {  // type 15
    chunks::SBName name;
    DamageParts parts;
};
struct GhostHierarchyDamagedRecord {  // type 33
    int32_t objectId = 0;
    DamageParts parts;
};
struct InanimateObjectDestroyedRecord {  // type 16
    chunks::SBName name;
};
struct LocalObjectOnFireRecord {  // type 27
    int32_t ownerId = 0;
    int32_t objectId = 0;
};
struct GibbingRecord {  // type 45
    int32_t objectId = 0;
    int32_t value = 0;
    int32_t seed = 0;
};

// Decoding: false when the payload does not hold the record (or holds more than it).
bool ReadLocalObjectDamaged(shell::ByteReader& in, LocalObjectDamagedRecord& r);
// The section index (of the object's model) named by the received damage being applied, -1 otherwise:
// the local player's body keeps where the killing blow struck.
int32_t NetworkHitSection();
bool ReadInanimateObjectDamaged(shell::ByteReader& in, InanimateObjectDamagedRecord& r);
bool ReadGhostHierarchyDamaged(shell::ByteReader& in, GhostHierarchyDamagedRecord& r);
// Encoding into the send buffer (dropped whole when it does not fit).
void WriteLocalObjectDamaged(const LocalObjectDamagedRecord& r);
void WriteInanimateObjectDamaged(const InanimateObjectDamagedRecord& r);
void WriteGhostHierarchyDamaged(const GhostHierarchyDamagedRecord& r);

}  // namespace kov::net
