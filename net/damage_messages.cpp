#include "net/damage_messages.h"

#include <algorithm>

#include "net/net_fields.h"
#include "net/net_messages.h"
#include "player/player_damage.h"
#include "player/player_lifecycle.h"
#include "world/game_state.h"

namespace kov::net {
namespace {

constexpr uint32_t kProfileFlagBits = 0x7FF;  // the profile's own flag fields ride in bits 0-10
constexpr int32_t kDirectionFieldMin = -512;
constexpr int32_t kDirectionFieldMax = 511;
constexpr uint32_t kDirectionFieldMask = 0x3FF;
constexpr uint32_t kDirectionBits = 0x3FFFFFFF;
constexpr int32_t kFallingProfileId = 65;
constexpr int32_t kFireProfileId = 66;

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
    if (d.Has(kDamageFlagProfile)) DescribeProfile(io, d.profile);
    if (d.Has(kDamageFlagMultiplier)) io.I32(d.multiplier);
    if (form == DamageForm::Inanimate) return;
    if (d.Has(kDamageFlagSection)) io.I16(d.section);
    if (form == DamageForm::LocalObject) {
        if (d.Has(kDamageFlagBit14)) {
            io.I8(d.reactionType);
            io.I8(d.reactionSubtype);
        }
        if (d.Has(kDamageFlagBit15)) io.U32(d.direction);
    } else if (d.Has(kDamageFlagBit14)) {
        io.U32(d.direction);
    }
}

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
    r = R{};
    NetFieldIn io{in};
    describe(io, r);
    if (in.Ok() && in.AtEnd()) {
        r.parts.profile.ProfileId = r.parts.ProfileId();
        return true;
    }
    in.Fail();
    return false;
}

// Room for the largest form is asked first, as for every record whose size varies.
template <typename R, typename Describe>
void WriteRecord(uint8_t type, const R& r, Describe describe) {
    NetRecordWriter w(type, NetRecordMaxSize(type));
    if (!w) return;
    NetFieldOut io{w};
    describe(io, r);
    w.Finish();
}

int16_t CutAmount(int16_t received, int16_t standard) {
    return std::clamp<int16_t>(received, 0, std::max<int16_t>(standard, 0));
}

}  // namespace

uint16_t DamageReactionFlag(DamageForm form) {
    return form == DamageForm::LocalObject ? kDamageFlagBit14 : 0;
}

uint16_t DamageDirectionFlag(DamageForm form) {
    switch (form) {
        case DamageForm::LocalObject: return kDamageFlagBit15;
        case DamageForm::GhostHierarchy: return kDamageFlagBit14;
        case DamageForm::Inanimate: break;
    }
    return 0;
}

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
    const int32_t id = profile.ProfileId & kDamageProfileIdMask;
    d.flags = static_cast<uint16_t>(id);
    const bool standard = id <= kHighestStandardProfileId &&
                          player::AreDamageProfilesEqual(&profile, player::GetDamageProfileAt(
                                                                       id, world::GameState().Difficulty));
    const bool fixed = form == DamageForm::LocalObject && id == kProfileIdFixed64;
    if (!standard && !fixed) {
        d.flags |= kDamageFlagProfile;
        d.profile = profile;
        d.profile.DamageFlags &= kProfileFlagBits;
    }
    d.profile.ProfileId = id;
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
        if (d.direction != 0) d.flags |= DamageDirectionFlag(form);
    }
    return d;
}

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

uint32_t PackDamageDirection(const shell::Vector3& direction) {
    const auto field = [](int32_t component) {
        const int32_t v = std::clamp(component >> 7, kDirectionFieldMin, kDirectionFieldMax);
        return static_cast<uint32_t>(v) & kDirectionFieldMask;
    };
    return field(direction.x) | field(direction.y) << 10 | field(direction.z) << 20;
}

bool UnpackDamageDirection(uint32_t word, shell::Vector3& direction) {
    if ((word & kDirectionBits) == 0) return false;
    const auto field = [word](int shift) {
        const int32_t v = static_cast<int32_t>((word >> shift) & kDirectionFieldMask);
        return (v ^ 0x200) - 0x200;  // sign-extend 10 bits
    };
    direction = {field(0) << 7, field(10) << 7, field(20) << 7};
    shell::Normalise(direction);
    return true;
}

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
    p.DamageFlags &= kProfileFlagBits;
    p.ProfileId = id;
    return p;
}

int32_t ReceivedDamageMultiplier(const DamageParts& parts) {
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
