// The queen's hangar: the pit she climbs out of and walks round, the airlock under it that sucks
// everything out when both its doors stand open, and the locker where the player shelters. The places
// come from the level's rooms named "pit" and "locker"; a hangar without them keeps the usual ones.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "npc/queen.h"
#include "objects/lift_doors.h"
#include "player/player_damage.h"
#include "player/player_status.h"
#include "player/weapon_templates.h"
#include "render/frame_render.h"
#include "render/view_transform.h"
#include "shell/core/frametime.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/module.h"

namespace kov::npc {

using shell::Vector3;
using world::StrategyBlock;

namespace {

// Holds the hangar's geometry and its two hazards. QueenHangarPlaces builds the layout from the
// named rooms, and the pit, locker and detour code read it from the shared QueenObjects.
// QueenHangarAirlock measures the doors each frame and drags loose things toward the pit, so it
// has to run before anything that relies on DoorAOpen and DoorBOpen. QueenHangarPitDetour only
// replaces the goal point; QueenBehaviour ends the detour. Y grows downward throughout, so deeper
// places have larger values.
constexpr int32_t kOne = 1 << 16;
// The distance along z at which a door counts as fully open for the strength of the suction.
constexpr int32_t kDoorTravel = 2500;

// The room's box in world units, when the level has a room of that name.
bool RoomBox(const char* name, int32_t& minX, int32_t& maxX, int32_t& minY, int32_t& minZ, int32_t& maxZ) {
    world::Module** list = world::CurrentModuleList();
    if (list == nullptr) return false;
    for (; *list != nullptr; ++list) {
        const world::Module* m = *list;
        if (m->Name == nullptr || std::string_view(m->Name) != name) continue;
        minX = m->Position.x + m->MinX;
        maxX = m->Position.x + m->MaxX;
        minY = m->Position.y + m->MinY;
        minZ = m->Position.z + m->MinZ;
        maxZ = m->Position.z + m->MaxZ;
        return true;
    }
    return false;
}

StrategyBlock* Named(const world::SBName& name) {
    return name.IsNull() ? nullptr : world::FindStrategyBlockByName(&name);
}

// Moves the value toward the goal by at most the step, never past it.
int32_t Toward(int32_t value, int32_t goal, int32_t step) {
    // Callers pass a step that is not negative. From 100 toward 50 by 30 gives 70, then 50.
    if (value < goal) return std::min(value + step, goal);
    return std::max(value - step, goal);
}

}  // namespace

QueenHangarLayout QueenHangarPlaces() {
    // The layout starts with its built-in places, and each room found replaces only its own part.
    QueenHangarLayout layout;
    int32_t minX, maxX, minY, minZ, maxZ;
    if (RoomBox("pit", minX, maxX, minY, minZ, maxZ)) {
        layout.PitMinX = minX, layout.PitMaxX = maxX, layout.PitMinZ = minZ, layout.PitMaxZ = maxZ;
        // The smallest y is the top of the pit room, which is the level of the hangar floor around
        // it.
        layout.FloorY = minY;
    }
    if (RoomBox("locker", minX, maxX, minY, minZ, maxZ)) {
        // The high x side is stored one unit short because IsInHangarLocker includes it; the
        // lining up in QueenBehaviour adds the unit back.
        layout.LockerMinX = minX, layout.LockerMaxX = maxX - 1, layout.LockerMinZ = minZ, layout.LockerMaxZ = maxZ;
    }
    return layout;
}

const QueenHangarLayout& QueenHangar() {
    return QueenObjects().Hangar;
}

bool IsInHangarPit(const Vector3& at) {
    const QueenHangarLayout& h = QueenHangar();
    // Depth counts as well as position: with the floor at 0, a body at y 900 over the pit is not
    // yet in it and one at 1000 is.
    return at.x > h.PitMinX && at.x < h.PitMaxX && at.z > h.PitMinZ && at.z < h.PitMaxZ && at.y > h.FloorY + 950;
}

bool IsInHangarLocker(const Vector3& at) {
    const QueenHangarLayout& h = QueenHangar();
    return at.x >= h.LockerMinX && at.x <= h.LockerMaxX && at.z >= h.LockerMinZ && at.z < h.LockerMaxZ;
}

bool QueenLockerShut() {
    StrategyBlock* door = Named(QueenObjects().LockerDoor);
    // A missing door gives no shelter: it counts as not shut.
    if (door == nullptr || door->BehaviourData == nullptr) return false;
    // A door's state is the word after its kind.
    if (door->Kind == static_cast<int32_t>(world::BehaviourKind::LiftDoor))
        return static_cast<const objects::LiftDoorData*>(door->BehaviourData)->State == objects::kDoorStateShut;
    if (door->Kind == static_cast<int32_t>(world::BehaviourKind::SwitchDoor))
        return static_cast<const objects::SwitchDoorData*>(door->BehaviourData)->State == objects::kDoorStateShut;
    return false;
}

void QueenHangarPitDetour(StrategyBlock* block) {
    QueenData* q = GetQueenData(block);
    QueenLevelObjects& o = QueenObjects();
    // The pit is an obstacle only once door A has moved. She goes straight on if the player is
    // below, if she is already leaving the pit, or in a lunge unless PitExitStarted is set.
    if (q == nullptr || !IsQueenLevel("hangar") || !o.DoorAOpen || o.PlayerBelow || q->Mode == kQueenLeavingPit ||
        (q->Move == kQueenLunging && !q->PitExitStarted))
        return;
    const QueenHangarLayout& h = o.Hangar;
    const Vector3 from = block->DynPtr->Position;
    const Vector3 to = q->GoalPoint;
    // Where the line from her to the goal meets the line x = edge (or z = edge), along the other axis.
    const auto crossX = [&](int32_t edge, int32_t& z) {
        // A product of zero or more means both ends are on the same side or one lies on the edge,
        // so there is no crossing. Past this test the divisor below cannot be zero.
        if ((from.x - edge) * static_cast<int64_t>(to.x - edge) >= 0 || from.x == to.x) return false;
        // The products are taken in 64 bits because level coordinates could overflow 32. From x
        // 10000, z 0 to x 0, z 4000, the edge at 5000 is met at z 2000.
        z = from.z + static_cast<int32_t>(static_cast<int64_t>(to.z - from.z) * (edge - from.x) / (to.x - from.x));
        return z > h.PitMinZ && z < h.PitMaxZ;
    };
    const auto crossZ = [&](int32_t edge, int32_t& x) {
        if ((from.z - edge) * static_cast<int64_t>(to.z - edge) >= 0 || from.z == to.z) return false;
        x = from.x + static_cast<int32_t>(static_cast<int64_t>(to.x - from.x) * (edge - from.z) / (to.z - from.z));
        return x > h.PitMinX && x < h.PitMaxX;
    };
    // Picks the closer of two corners; a tie goes to the first.
    const auto nearer = [](int32_t at, int32_t a, int32_t b) { return std::abs(at - a) <= std::abs(at - b) ? a : b; };
    int32_t across = 0;
    bool detour = false;
    // The tested edge lies 1000 inside the pit, so a path that only clips the rim is left alone.
    // Her side decides which edge is tested, and the goal becomes the nearer corner on that side.
    // A further corner is found by a later call.
    if (from.x > to.x && crossX(h.PitMaxX - 1000, across)) {
        q->GoalPoint.x = h.PitMaxX;
        q->GoalPoint.z = nearer(from.z, h.PitMinZ, h.PitMaxZ);
        detour = true;
    } else if (from.x < to.x && crossX(h.PitMinX + 1000, across)) {
        q->GoalPoint.x = h.PitMinX;
        q->GoalPoint.z = nearer(from.z, h.PitMinZ, h.PitMaxZ);
        detour = true;
    } else if (from.z < to.z && crossZ(h.PitMinZ + 1000, across)) {
        q->GoalPoint.z = h.PitMinZ;
        q->GoalPoint.x = nearer(from.x, h.PitMinX, h.PitMaxX);
        detour = true;
    } else if (from.z > to.z && crossZ(h.PitMaxZ - 1000, across)) {
        q->GoalPoint.z = h.PitMaxZ;
        q->GoalPoint.x = nearer(from.x, h.PitMinX, h.PitMaxX);
        detour = true;
    }
    if (!detour) return;
    // With the detour active, QueenBehaviour keeps this corner as the goal instead of the target
    // until she comes near it or the timer runs out.
    q->DetourActive = 1;
    q->DetourTimer = kOne;
    q->GoalUpToDate = 0;
}

void QueenHangarAirlock() {
    QueenLevelObjects& o = QueenObjects();
    const QueenHangarLayout& h = o.Hangar;
    const int32_t frame = shell::FrameTime();
    const auto opening = [](const world::SBName& name, const Vector3& start, int32_t& moved) {
        const StrategyBlock* door = Named(name);
        // A missing door counts as closed, so one absent door is enough to prevent any suction.
        if (door == nullptr || door->DynPtr == nullptr) {
            moved = 0;
            return 0;
        }
        const int32_t travel = door->DynPtr->Position.z - start.z;
        // Any movement at all marks the door as open, while the returned value tells how far: 1250
        // of 2500 gives half of kOne.
        moved = travel != 0;
        return shell::DivideFixed(travel, kDoorTravel);
    };
    const int32_t a = opening(o.DoorA, o.DoorAStart, o.DoorAOpen);
    const int32_t b = opening(o.DoorB, o.DoorBStart, o.DoorBOpen);
    // The openings multiply, so two half-open doors give a quarter of the pull. The absolute value
    // allows the doors to slide in opposite directions, and the cap stops a longer travel from
    // pulling harder.
    const int32_t e = std::min(std::abs(shell::MultiplyFixed(a, b)), kOne);
    // Counts only unbroken time with both doors fully open; closing either one a little starts it
    // again.
    if (e >= kOne) o.AirlockTimer += frame;
    else o.AirlockTimer = 0;
    if (!o.DoorAOpen || !o.DoorBOpen) return;
    const bool lockerShut = QueenLockerShut();
    const Vector3 centre{(h.PitMinX + h.PitMaxX) / 2, 0, (h.PitMinZ + h.PitMaxZ) / 2};
    const auto inPitBox = [&](const Vector3& at) {
        return at.x > h.PitMinX && at.x < h.PitMaxX && at.z > h.PitMinZ && at.z < h.PitMaxZ;
    };
    // Below this depth a thing has left through the airlock and is damaged instead of pulled.
    const int32_t blownOut = h.FloorY + 16001;
    // What is drawn this frame, and the player, whose own body the view does not draw.
    StrategyBlock* player = player::PlayerStrategyBlock();
    const int32_t drawn = render::NumDrawnDisplayBlocks();
    // The extra pass at i equal to drawn handles the player.
    for (int32_t i = 0; i <= drawn; ++i) {
        world::DisplayBlock* display = i < drawn ? render::DrawnDisplayBlock(i) : player != nullptr ? player->DisplayPtr : nullptr;
        StrategyBlock* sb = display != nullptr ? display->SBptr : nullptr;
        if (i == drawn && sb != nullptr) {
            // If the player's block was drawn after all, the extra pass is dropped, so the player
            // is not pulled and hurt twice in one frame.
            for (int32_t j = 0; j < drawn; ++j)
                if (render::DrawnDisplayBlock(j) == display) sb = nullptr;
        }
        // Fixed things, and things their own tracks carry, stay where they are.
        if (sb == nullptr || sb->DynPtr == nullptr || (sb->DynPtr->DynFlags & (world::kDynStatic | world::kDynKinematicPusher)))
            continue;
        world::DYNBLOCK& dyn = *sb->DynPtr;
        const bool isQueen = GetQueenData(sb) != nullptr;
        if (dyn.Position.y >= blownOut) {
            // Damage scales with frame time so that it does not depend on the frame rate. The
            // queen takes thirty times as much.
            player::CauseDamageToObject(sb, &QueenSuctionProfile(), isQueen ? 30 * frame : frame, nullptr);
            if (dyn.Position.y > h.FloorY + 17000) dyn.DynFlags &= ~world::kDynGravity;
            continue;
        }
        // The locker protects only while its door is shut; inside it with the door open, things
        // are pulled like the rest.
        if (lockerShut && IsInHangarLocker(dyn.Position)) continue;
        if (o.AirlockTimer > 10 * kOne) {
            // Once 10 has passed the timer jumps to 30, so the damage begins at full frame
            // strength, (30 - 10) / 20 = 1, and doubles when the timer reaches 50. Repeating this
            // for the next object in the same frame changes nothing.
            if (o.AirlockTimer <= 30 * kOne) o.AirlockTimer = 30 * kOne;
            const int32_t strength = shell::MultiplyFixed(frame, (o.AirlockTimer - 10 * kOne) / 20);
            player::CauseDamageToObject(sb, &QueenSuctionProfile(), strength, nullptr);
        }
        Vector3 pull{centre.x - dyn.Position.x, 0, centre.z - dyn.Position.z};
        const bool inPit = inPitBox(dyn.Position);
        // Round the pit's near edge rather than into its wall.
        if (!inPit && pull.x < 0 && std::abs(2 * static_cast<int64_t>(pull.z)) < -static_cast<int64_t>(pull.x))
            pull.z += pull.z > 0 ? -12000 : 12000;
        shell::Normalise(pull);
        // The sideways pull is half a unit vector whatever the distance. Only inside the pit is
        // there a downward pull.
        pull = {pull.x / 2, inPit ? 30000 : 0, pull.z / 2};
        if (e < kOne) pull = {shell::MultiplyFixed(pull.x, e), shell::MultiplyFixed(pull.y, e), shell::MultiplyFixed(pull.z, e)};
        // The step is the pull times the frame time, so an impulse at rest takes one kOne of frame
        // time to reach it, and an overshoot is drawn back. Outside the pit the y pull and its
        // step are zero, which leaves the vertical impulse as it was.
        dyn.LinImpulse.x = Toward(dyn.LinImpulse.x, pull.x, std::abs(shell::MultiplyFixed(pull.x, frame)));
        dyn.LinImpulse.y = Toward(dyn.LinImpulse.y, pull.y, std::abs(shell::MultiplyFixed(pull.y, frame)));
        dyn.LinImpulse.z = Toward(dyn.LinImpulse.z, pull.z, std::abs(shell::MultiplyFixed(pull.z, frame)));
        // The lowest point of the thing is compared with the floor: only something already more
        // than 50 above it gets the upward push, in proportion to how far the doors are open.
        if (!inPit && dyn.Position.y + display->ObExtents.MaxY < h.FloorY - 50) {
            const int32_t lift = (dyn.DynFlags & world::kDynWorldDownGravity) ? 30000 : 5000;
            dyn.LinImpulse.y -= shell::MultiplyFixed(shell::MultiplyFixed(lift, frame), e);
        }
    }
}

}  // namespace kov::npc
