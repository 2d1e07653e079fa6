/*
 * Carries damage, destruction, fire and gibbing between the machines of a network game. On the
 * sending side a hit is reduced to DamageParts, which leave out whatever the receiver can work out
 * itself, and is written as a record. On the receiving side the record must match its layout
 * exactly, its amounts and multiplier are limited, and the hit goes to the ordinary damage code.
 * One set of Describe templates serves both reading and writing, so the field order cannot drift
 * apart. Directions travel in the object's own frame. HitSection holds the section index while a
 * received hit on a local object is applied.
 */
#include "net/damage_messages.h"

#include <algorithm>

#include <climits>

#include "net/net_game_settings.h"
#include "net/net_fields.h"
#include "net/net_ghosts.h"
#include "net/net_messages.h"
#include "net/network_game.h"
#include "net/object_messages.h"
#include "net/session.h"
#include "objects/corpses.h"
#include "objects/inanimate_objects.h"
#include "objects/placed_lights.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "shell/core/random.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/game_state.h"
#include "world/hmodel.h"
#include "world/hmodel_sections.h"
#include "world/strategy_block.h"

namespace kov::net {
namespace {

constexpr uint32_t kProfileFlagBits = 0x7FF;  // the profile's own flag fields ride in bits 0-10
// The range of a signed 10-bit number; three such fields fill the low 30 bits of the direction
// word.
constexpr int32_t kDirectionFieldMin = -512;
constexpr int32_t kDirectionFieldMax = 511;
constexpr uint32_t kDirectionFieldMask = 0x3FF;
constexpr uint32_t kDirectionBits = 0x3FFFFFFF;
constexpr int32_t kFallingProfileId = 65;
constexpr int32_t kFireProfileId = 66;

// Six amounts of two bytes and a four-byte flags word make the 16 bytes that DamagePartsSize
// counts, so the two must change together. The profile id is not among them, because it travels in
// the record's flags word.
template <typename Io, typename Profile>
void DescribeProfile(Io& io, Profile& p) {
    io.I16(p.Amount1);
    io.I16(p.Amount2);
    io.I16(p.Amount3);
    io.I16(p.Amount4);
    io.I16(p.Amount5);
    io.I16(p.Amount6);
    io.U32(p.DamageFlags);
}

// The parts after the flags word, in the order of their bits.
template <typename Io, typename Parts>
void DescribeDamageParts(Io& io, Parts& d, DamageForm form) {
    // This order is the wire layout for both directions. A part added or resized here needs the
    // same change in DamagePartsSize.
    if (d.Has(kDamageFlagProfile)) DescribeProfile(io, d.profile);
    if (d.Has(kDamageFlagMultiplier)) io.I32(d.multiplier);
    // Level objects have no section, reaction or direction in their record, so those bits are not
    // looked at for this form.
    if (form == DamageForm::Inanimate) return;
    if (d.Has(kDamageFlagSection)) io.I16(d.section);
    if (form == DamageForm::LocalObject) {
        // Bit 14 depends on the form: here it announces the two reaction bytes and bit 15 the
        // direction, while in a ghost hierarchy record bit 14 itself announces the direction.
        if (d.Has(kDamageFlagBit14)) {
            io.I8(d.reactionType);
            io.I8(d.reactionSubtype);
        }
        if (d.Has(kDamageFlagBit15)) io.U32(d.direction);
    } else if (d.Has(kDamageFlagBit14)) {
        io.U32(d.direction);
    }
}

// The flags word goes first because on reading the parts are chosen by the flags just read.
template <typename Io, typename Parts>
void DescribeFlagsAndParts(Io& io, Parts& d, DamageForm form) {
    io.U16(d.flags);
    DescribeDamageParts(io, d, form);
}

template <typename Io, typename R>
void DescribeLocal(Io& io, R& r) {
    io.I32(r.ownerId);
    io.I32(r.objectId);
    DescribeFlagsAndParts(io, r.parts, DamageForm::LocalObject);
}
template <typename Io, typename R>
void DescribeInanimate(Io& io, R& r) {
    io.Name(r.name);
    DescribeFlagsAndParts(io, r.parts, DamageForm::Inanimate);
}
template <typename Io, typename R>
void DescribeHierarchy(Io& io, R& r) {
    io.I32(r.objectId);
    DescribeFlagsAndParts(io, r.parts, DamageForm::GhostHierarchy);
}

template <typename R, typename Describe>
bool ReadWhole(shell::ByteReader& in, R& r, Describe describe) {
    // Starting from a fresh record gives each part that is absent from the message its default,
    // whatever the caller's record held before.
    r = R{};
    NetFieldIn io{in};
    describe(io, r);
    // The payload must end exactly where the last announced part ends; a short record and one with
    // bytes left over are both refused.
    if (in.Ok() && in.AtEnd()) {
        // The id comes from the flags word, since DescribeProfile does not carry it.
        r.parts.profile.ProfileId = r.parts.ProfileId();
        return true;
    }
    // Marks the reader as failed even when every field was read well but bytes remained.
    in.Fail();
    return false;
}

// Room for the largest form is asked first, as for every record whose size varies.
template <typename R, typename Describe>
void WriteRecord(uint8_t type, const R& r, Describe describe) {
    NetRecordWriter w(type, NetRecordMaxSize(type));
    // Without room the record is dropped and the caller is not told.
    if (!w) return;
    NetFieldOut io{w};
    describe(io, r);
    w.Finish();
}

// Against a standard of 30, a received 200 becomes 30, 10 stays 10 and -5 becomes 0. A negative
// standard counts as 0, which also keeps the lower bound of the clamp from passing the upper one.
int16_t CutAmount(int16_t received, int16_t standard) {
    return std::clamp<int16_t>(received, 0, std::max<int16_t>(standard, 0));
}

}  // namespace

uint16_t DamageReactionFlag(DamageForm form) {
    return form == DamageForm::LocalObject ? kDamageFlagBit14 : 0;
}

// Gives the bit that announces a direction in this form, or 0 for a form that has none. Senders
// and receivers both ask here, because bit 14 means a reaction in one form and a direction in
// another.
uint16_t DamageDirectionFlag(DamageForm form) {
    switch (form) {
        case DamageForm::LocalObject: return kDamageFlagBit15;
        case DamageForm::GhostHierarchy: return kDamageFlagBit14;
        case DamageForm::Inanimate: break;
    }
    return 0;
}

// Falling and fire have profiles of their own; other ids go to the ammunition profiles, which
// depend on the difficulty. The id asked for is then stamped on the copy.
player::DamageProfile StandardDamageProfile(int32_t profileId, int32_t difficulty) {
    switch (profileId) {
        case kFallingProfileId: return player::FallingDamageProfile();
        case kFireProfileId: return player::FireDamageProfile();
        default: break;
    }
    player::DamageProfile p = player::AmmunitionDamageProfile(profileId, difficulty);
    p.ProfileId = profileId;
    return p;
}

DamageParts MakeDamageParts(DamageForm form, const player::DamageProfile& profile, int32_t multiplier,
                            int32_t section, int32_t reactionType, int32_t reactionSubtype,
                            const shell::Vector3* localDirection) {
    DamageParts d;
    // The id shares the flags word with the part bits, so it is masked to keep it from switching
    // parts on.
    const int32_t id = profile.ProfileId & kDamageProfileIdMask;
    d.flags = static_cast<uint16_t>(id);
    // The range test comes first so that a higher id is not used to look up a standard profile. A
    // profile equal to the standard one is sent as its id alone.
    const bool standard = id <= kHighestStandardProfileId &&
                          player::AreDamageProfilesEqual(&profile, player::GetDamageProfileAt(
                                                                       id, world::GameState().Difficulty));
    // This id also goes without its values for a local object, even where they differ from a
    // standard profile; ReceivedDamageProfile fills in the ammunition profile of the same id.
    const bool fixed = form == DamageForm::LocalObject && id == kProfileIdFixed64;
    if (!standard && !fixed) {
        d.flags |= kDamageFlagProfile;
        d.profile = profile;
        d.profile.DamageFlags &= kProfileFlagBits;
    }
    // Set after the copy above, which would otherwise bring back the unmasked id.
    d.profile.ProfileId = id;
    // A multiplier of one changes nothing and is left out, which saves four bytes.
    if (multiplier != shell::kFixedOne) {
        d.flags |= kDamageFlagMultiplier;
        d.multiplier = multiplier;
    }
    if (form == DamageForm::Inanimate) return d;
    if (section != -1) {
        d.flags |= kDamageFlagSection;
        d.section = static_cast<int16_t>(section);
    }
    if (form == DamageForm::LocalObject && reactionType != -1) {
        d.flags |= kDamageFlagBit14;
        d.reactionType = static_cast<int8_t>(reactionType);
        d.reactionSubtype = static_cast<int8_t>(reactionSubtype);
    }
    if (localDirection) {
        d.direction = PackDamageDirection(*localDirection);
        // A direction too small to survive packing gives 0, which the reader takes as no
        // direction, so it is not announced at all.
        if (d.direction != 0) d.flags |= DamageDirectionFlag(form);
    }
    return d;
}

// Bytes that follow the flags word. A local object record with profile, section, reaction and
// direction takes 16 + 2 + 2 + 4 = 24; a multiplier makes it 28.
size_t DamagePartsSize(uint16_t flags, DamageForm form) {
    size_t size = 0;
    if (flags & kDamageFlagProfile) size += 16;
    if (flags & kDamageFlagMultiplier) size += 4;
    if (form == DamageForm::Inanimate) return size;
    if (flags & kDamageFlagSection) size += 2;
    if (form == DamageForm::LocalObject) {
        if (flags & kDamageFlagBit14) size += 2;
        if (flags & kDamageFlagBit15) size += 4;
    } else if (flags & kDamageFlagBit14) {
        size += 4;
    }
    return size;
}

// Each component loses its low seven bits, is clamped to ten signed bits and takes its place: x
// from bit 0, y from bit 10, z from bit 20. For example 12800 becomes 100, while 65536 becomes 512
// and is clamped to 511.
uint32_t PackDamageDirection(const shell::Vector3& direction) {
    const auto field = [](int32_t component) {
        const int32_t v = std::clamp(component >> 7, kDirectionFieldMin, kDirectionFieldMax);
        return static_cast<uint32_t>(v) & kDirectionFieldMask;
    };
    return field(direction.x) | field(direction.y) << 10 | field(direction.z) << 20;
}

bool UnpackDamageDirection(uint32_t word, shell::Vector3& direction) {
    // Three zero fields have no direction to normalise, so the output is left untouched and the
    // caller must not use it. The top two bits of the word are ignored.
    if ((word & kDirectionBits) == 0) return false;
    const auto field = [word](int shift) {
        const int32_t v = static_cast<int32_t>((word >> shift) & kDirectionFieldMask);
        // For example 0x3FF becomes 0x1FF - 0x200 = -1, 0x200 becomes -512, and 100 stays 100.
        return (v ^ 0x200) - 0x200;  // sign-extend 10 bits
    };
    direction = {field(0) << 7, field(10) << 7, field(20) << 7};
    // Packing rounds and clamps the components, so the length has to be restored.
    shell::Normalise(direction);
    return true;
}

// The receiver's own profile for the id is the measure. It is used as it is when the record brings
// no values; otherwise each received amount is limited by its counterpart, so a record can lower
// the damage of an id but not raise it above the standard.
player::DamageProfile ReceivedDamageProfile(const DamageParts& parts, DamageForm form, int32_t difficulty) {
    const int32_t id = parts.ProfileId();
    const player::DamageProfile standard =
        (form == DamageForm::LocalObject && id == kProfileIdFixed64)
            ? player::AmmunitionDamageProfile(kProfileIdFixed64, difficulty)
            : StandardDamageProfile(id, difficulty);
    if (!parts.Has(kDamageFlagProfile)) return standard;
    player::DamageProfile p = parts.profile;
    p.Amount1 = CutAmount(p.Amount1, standard.Amount1);
    p.Amount2 = CutAmount(p.Amount2, standard.Amount2);
    p.Amount3 = CutAmount(p.Amount3, standard.Amount3);
    p.Amount4 = CutAmount(p.Amount4, standard.Amount4);
    p.Amount5 = CutAmount(p.Amount5, standard.Amount5);
    p.Amount6 = CutAmount(p.Amount6, standard.Amount6);
    // The same cut as in MakeDamageParts, repeated because the word arrives from another machine.
    p.DamageFlags &= kProfileFlagBits;
    p.ProfileId = id;
    return p;
}

int32_t ReceivedDamageMultiplier(const DamageParts& parts) {
    // A negative multiplier becomes 0 and a large one stops at the limit for peers.
    return std::clamp(parts.multiplier, 0, kMaxPeerDamageMultiplier);
}

bool ReadLocalObjectDamaged(shell::ByteReader& in, LocalObjectDamagedRecord& r) {
    return ReadWhole(in, r, [](NetFieldIn& io, LocalObjectDamagedRecord& x) { DescribeLocal(io, x); });
}
bool ReadInanimateObjectDamaged(shell::ByteReader& in, InanimateObjectDamagedRecord& r) {
    return ReadWhole(in, r, [](NetFieldIn& io, InanimateObjectDamagedRecord& x) { DescribeInanimate(io, x); });
}
bool ReadGhostHierarchyDamaged(shell::ByteReader& in, GhostHierarchyDamagedRecord& r) {
    return ReadWhole(in, r, [](NetFieldIn& io, GhostHierarchyDamagedRecord& x) { DescribeHierarchy(io, x); });
}

void WriteLocalObjectDamaged(const LocalObjectDamagedRecord& r) {
    WriteRecord(NetMT_LocalObjectDamaged, r,
                [](NetFieldOut& io, const LocalObjectDamagedRecord& x) { DescribeLocal(io, x); });
}
void WriteInanimateObjectDamaged(const InanimateObjectDamagedRecord& r) {
    WriteRecord(NetMT_InanimateObjectDamaged, r,
                [](NetFieldOut& io, const InanimateObjectDamagedRecord& x) { DescribeInanimate(io, x); });
}
void WriteGhostHierarchyDamaged(const GhostHierarchyDamagedRecord& r) {
    WriteRecord(NetMT_GhostHierarchyDamaged, r,
                [](NetFieldOut& io, const GhostHierarchyDamagedRecord& x) { DescribeHierarchy(io, x); });
}

}  // namespace kov::net

// ---- Writers and readers ----

namespace kov::net {
namespace {

bool Playing() {
    return GetNetGameSettings().netState == kNetStatePlaying;
}

// The model whose sections a record's index names: Vrask NPCs, corpses and Sentinels only.
world::HModelController* SectionModelOf(world::StrategyBlock* block) {
    if (!block) return nullptr;
    switch (block->Kind) {
        case 4:
        case 72:
            return block->DisplayPtr ? static_cast<world::HModelController*>(block->DisplayPtr->ObHModel) : nullptr;
        case 57:
            // A corpse keeps its model inside its own data, while the kinds above reach theirs
            // through the display block.
            if (objects::CorpseData* corpse = objects::GetCorpseData(block)) return &corpse->Model;
            return nullptr;
        default:
            return nullptr;
    }
}

world::HModelSection* SectionOf(world::HModelController* model, int32_t index) {
    // A negative index, a missing model or one without a root all give null, which the callers
    // treat as no section.
    if (!model || index < 0 || !model->RootSection) return nullptr;
    return world::GetSectionByIndex(model->RootSection, index);
}

// The direction in the object's frame, from world space.
shell::Vector3 ToObjectFrame(const world::StrategyBlock* block, const shell::Vector3& world) {
    shell::Vector3 local = world;
    // Without a dynamics block there is no orientation, and the direction comes back unchanged.
    if (block && block->DynPtr) shell::RotateVector(local, block->DynPtr->OrientMat);
    return local;
}

// A received direction back to world space through the object's own orientation.
shell::Vector3 ToWorld(const world::StrategyBlock* block, const shell::Vector3& local) {
    shell::Vector3 v = local;
    if (block && block->DynPtr) {
        shell::Matrix3 m = block->DynPtr->OrientMat;
        // The transpose of a rotation is its inverse, so this undoes ToObjectFrame. It works on a
        // copy, because transposing in place would turn the object itself.
        shell::TransposeMatrix(m);
        shell::RotateVector(v, m);
    }
    return v;
}

}  // namespace

// Reports a hit on another player's object, named by its owner and the owner's id for it, so that
// the owner can apply the damage.
void AddNetMsg_LocalObjectDamaged(world::StrategyBlock* ghost, const player::DamageProfile* profile,
                                  int32_t multiplier, int32_t sectionId, int32_t deltaType, int32_t deltaSubtype,
                                  const shell::Vector3* direction) {
    const NetGhostData* g = GetNetGhostData(ghost);
    if (!Playing() || !g || !profile) return;
    shell::Vector3 local;
    // The direction is sent relative to the object, so the receiver can turn it back with the
    // orientation the object has there, even if the two machines differ a little.
    const bool hasDirection = direction && ghost->DynPtr;
    if (hasDirection) local = ToObjectFrame(ghost, *direction);
    LocalObjectDamagedRecord r{g->ownerId, g->objectId,
                               MakeDamageParts(DamageForm::LocalObject, *profile, multiplier, sectionId,
                                               deltaType, deltaSubtype, hasDirection ? &local : nullptr)};
    WriteLocalObjectDamaged(r);
}

// Reports a hit on a section of one of this machine's own objects. The record holds no owner,
// because receivers look for the ghost under the sender's id.
void AddNetMsg_GhostHierarchyDamaged(world::StrategyBlock* block, const player::DamageProfile* profile,
                                     int32_t multiplier, int32_t sectionId, const shell::Vector3* direction) {
    if (!Playing() || !block || !profile) return;
    shell::Vector3 local;
    const bool hasDirection = direction && block->DynPtr;
    if (hasDirection) local = ToObjectFrame(block, *direction);
    GhostHierarchyDamagedRecord r{NetObjectId(block),
                                  MakeDamageParts(DamageForm::GhostHierarchy, *profile, multiplier, sectionId, -1,
                                                  0, hasDirection ? &local : nullptr)};
    WriteGhostHierarchyDamaged(r);
}

void AddNetMsg_InanimateObjectDamaged(world::StrategyBlock* block, const player::DamageProfile* profile,
                                      int32_t multiplier) {
    if (!Playing() || !block || !profile) return;
    // Level objects are named and not numbered, and neither a section nor a direction goes with
    // the hit.
    InanimateObjectDamagedRecord r{block->Name,
                                   MakeDamageParts(DamageForm::Inanimate, *profile, multiplier, -1, -1, 0, nullptr)};
    WriteInanimateObjectDamaged(r);
}

void AddNetMsg_InanimateObjectDestroyed(world::StrategyBlock* block) {
    if (!Playing() || !block) return;
    NetRecordWriter w(NetMT_InanimateObjectDestroyed, kNetRecordSize[NetMT_InanimateObjectDestroyed]);
    if (!w) return;
    w.Name(block->Name);
    w.Finish();
}

void AddNetMsg_LocalObjectOnFire(world::StrategyBlock* ghost) {
    const NetGhostData* g = GetNetGhostData(ghost);
    if (!Playing() || !g) return;
    NetRecordWriter w(NetMT_LocalObjectOnFire, kNetRecordSize[NetMT_LocalObjectOnFire]);
    if (!w) return;
    // Owner first, then object: ProcessNetMsg_LocalObjectOnFire reads them in this order.
    w.I32(g->ownerId);
    w.I32(g->objectId);
    w.Finish();
}

void AddNetMsg_Gibbing(world::StrategyBlock* corpse, int32_t value, int32_t seed) {
    if (!corpse || GetNetGameSettings().netState != kNetStatePlaying) return;
    NetRecordWriter w(NetMT_Gibbing, kNetRecordSize[NetMT_Gibbing]);
    if (!w) return;
    w.I32(NetObjectId(corpse));
    // A positive value is a number of sections to detach, a negative one a number of sections
    // whose health is zeroed, and 0 does neither. The seed lets receivers repeat the same random
    // choice.
    w.I32(value);
    w.I32(seed);
    w.Finish();
}

namespace {
// The value is -1 except while ProcessNetMsg_LocalObjectDamaged applies a hit that names a
// section.
int32_t& HitSection() {
    static int32_t section = -1;
    return section;
}
}  // namespace

int32_t NetworkHitSection() {
    return HitSection();
}

// The owner of the object applies the damage; other machines at most play a reaction on their
// ghost of it. The section index and the sender's id are published for the length of the damage
// call and put back afterwards.
void ProcessNetMsg_LocalObjectDamaged(NetRecordContext& ctx, shell::ByteReader& payload) {
    LocalObjectDamagedRecord r;
    if (!NetCheck(ctx, ReadLocalObjectDamaged(payload, r), "damage record of the wrong size") || !Playing()) return;
    const uint32_t local = LocalNetPlayerId();
    if (static_cast<uint32_t>(r.ownerId) != local) {
        // Someone else's object: only the ghost's hit reaction is shown here.
        if (r.parts.Has(DamageReactionFlag(DamageForm::LocalObject)) && r.parts.reactionType > 0 &&
            r.parts.reactionSubtype > 0) {
            if (NetGhostData* g = GetNetGhostData(FindNetGhost(r.ownerId, r.objectId)))
                PlayGhostHitDelta(*g, r.parts.reactionType, r.parts.reactionSubtype);
        }
        return;
    }
    // A hit on this player's own body needs a sender that passes the live check; hits on the
    // player's other objects do not.
    if (r.objectId == kNetObjectIdOwnBody && !NetCheckLiveSender(ctx)) return;
    NetGameData& d = GetNetGameData();
    const int32_t id = r.parts.ProfileId();
    // Set before the damage is applied, so that code running under it finds the sender here. Two
    // profile ids leave the field as it was, and the end of the handler puts the local player's id
    // back.
    if (id != kProfileIdNoAttacker1 && id != kProfileIdNoAttacker2) d.lastAttackerId = ctx.senderId;
    if (world::StrategyBlock* block = FindNetObjectById(r.objectId)) {
        const player::DamageProfile profile =
            ReceivedDamageProfile(r.parts, DamageForm::LocalObject, world::GameState().Difficulty);
        const int32_t multiplier = ReceivedDamageMultiplier(r.parts);
        shell::Vector3 localDirection, worldDirection;
        // The flag is tested before unpacking, and a word of zero also counts as no direction. The
        // world direction is filled only when all three tests pass, and a null pointer is handed
        // on otherwise.
        const bool hasDirection = block->DynPtr && r.parts.Has(DamageDirectionFlag(DamageForm::LocalObject)) &&
                                  UnpackDamageDirection(r.parts.direction, localDirection);
        if (hasDirection) worldDirection = ToWorld(block, localDirection);
        world::HModelController* model = SectionModelOf(block);
        world::HModelSection* section =
            r.parts.Has(kDamageFlagSection) ? SectionOf(model, r.parts.section) : nullptr;
        // Keeps the index from the record even when no section was found for it, as for objects
        // whose kind SectionModelOf does not cover.
        HitSection() = r.parts.Has(kDamageFlagSection) ? r.parts.section : -1;
        if (section) {
            player::CauseDamageToHModel(model, block, &profile, multiplier, section,
                                        hasDirection ? &worldDirection : nullptr, nullptr, 0);
        } else {
            // Without a section the hit counts against the object as a whole instead of being
            // dropped.
            player::CauseDamageToObject(block, &profile, multiplier, hasDirection ? &worldDirection : nullptr);
        }
        // Must follow the damage call on both paths, or later damage would seem to come from this
        // hit.
        HitSection() = -1;
    }
    d.lastAttackerId = local;
}

void ProcessNetMsg_InanimateObjectDamaged(NetRecordContext& ctx, shell::ByteReader& payload) {
    InanimateObjectDamagedRecord r;
    if (!NetCheck(ctx, ReadInanimateObjectDamaged(payload, r), "damage record of the wrong size") || !Playing())
        return;
    // Only the host applies damage to level objects; it announces their destruction separately.
    if (world::GameState().NetworkMode != world::kNetworkModeHost) return;
    world::StrategyBlock* block = FindNetObjectByName(r.name);
    if (!block) return;
    const player::DamageProfile profile =
        ReceivedDamageProfile(r.parts, DamageForm::Inanimate, world::GameState().Difficulty);
    player::CauseDamageToObject(block, &profile, ReceivedDamageMultiplier(r.parts), nullptr);
}

void ProcessNetMsg_InanimateObjectDestroyed(NetRecordContext& ctx, shell::ByteReader& payload) {
    chunks::SBName name;
    payload.Bytes(name.bytes, sizeof name.bytes);
    if (!payload.Ok() || !Playing()) return;
    // Breakable objects are destroyed by the host's word only.
    if (!NetCheck(ctx, ctx.senderIsHost, "only the host destroys level objects")) return;
    world::StrategyBlock* block = FindNetObjectByName(name);
    if (!block) return;
    // The two kinds have their own destruction routines; a name that leads to an object of another
    // kind changes nothing.
    if (block->Kind == 39) {
        objects::ApplyReceivedInanimateObjectDestroyed(block);
    } else if (block->Kind == 60) {
        objects::ApplyReceivedPlacedLightDestroyed(block);
    }
}

void ProcessNetMsg_LocalObjectOnFire(NetRecordContext& ctx, shell::ByteReader& payload) {
    const int32_t ownerId = payload.I32();
    const int32_t objectId = payload.I32();
    // Only the owner sets its object alight, so the other machines drop the record here.
    if (!payload.Ok() || !Playing() || static_cast<uint32_t>(ownerId) != LocalNetPlayerId()) return;
    if (objectId == kNetObjectIdOwnBody && !NetCheckLiveSender(ctx)) return;
    world::StrategyBlock* block = FindNetObjectById(objectId);
    if (!block) return;
    // Added to the flags already there, so the block's other damage bits stay as they are.
    block->DamageFlags |= player::kBlockOnFire;
}

void ProcessNetMsg_GhostHierarchyDamaged(NetRecordContext& ctx, shell::ByteReader& payload) {
    GhostHierarchyDamagedRecord r;
    if (!NetCheck(ctx, ReadGhostHierarchyDamaged(payload, r), "damage record of the wrong size") || !Playing())
        return;
    // This record acts on a section of the model and has no whole-object fallback, so one without
    // a usable index is ignored.
    if (!r.parts.Has(kDamageFlagSection) || r.parts.section < 0) return;
    // The sender's id is used as the owner, so a record can reach only ghosts of the sender's own
    // objects.
    world::StrategyBlock* ghost = FindNetGhost(static_cast<int32_t>(ctx.senderId), r.objectId);
    NetGhostData* g = GetNetGhostData(ghost);
    if (!g) return;
    world::HModelSection* section = SectionOf(&g->model, r.parts.section);
    if (!section) return;
    const player::DamageProfile profile =
        ReceivedDamageProfile(r.parts, DamageForm::GhostHierarchy, world::GameState().Difficulty);
    shell::Vector3 localDirection, worldDirection;
    const bool hasDirection = ghost->DynPtr && r.parts.Has(DamageDirectionFlag(DamageForm::GhostHierarchy)) &&
                              UnpackDamageDirection(r.parts.direction, localDirection);
    if (hasDirection) worldDirection = ToWorld(ghost, localDirection);
    player::CauseDamageToHModel(&g->model, ghost, &profile, ReceivedDamageMultiplier(r.parts), section,
                                hasDirection ? &worldDirection : nullptr, nullptr, 1);
}

void ProcessNetMsg_Gibbing(NetRecordContext& ctx, shell::ByteReader& payload) {
    const int32_t objectId = payload.I32();
    const int32_t value = payload.I32();
    const int32_t seed = payload.I32();
    if (!payload.Ok() || !Playing()) return;
    world::StrategyBlock* ghost = FindNetGhost(static_cast<int32_t>(ctx.senderId), objectId);
    NetGhostData* g = GetNetGhostData(ghost);
    // Only the ghost of a corpse that has a section tree can come apart; other ghosts are left
    // alone.
    if (!g || g->ghostKind != kGhostTypeCorpse || !g->model.RootSection) return;
    // Set directly before the random choice: another draw in between would make this machine pick
    // other sections than the seed stands for.
    shell::SetSeededFastRandom(seed);
    if (value > 0) {
        world::DetachSectionsAtRandom(ghost, g->model.RootSection, value);
    } else if (value < 0 && value != INT32_MIN) {
        world::ZeroSectionHealthAtRandom(g->model.RootSection, -value);
    }
}

}  // namespace kov::net
