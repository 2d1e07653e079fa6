/*
 * Runs a transport chamber as a state machine, moved on once per call by the per-frame method.
 * Idle becomes armed when the player is near, then come three morphs, a fade to black, the
 * carrying of the player, a fade in, a clear pause and the morph back. Two things it changes are
 * shared with the rest of the program: the screen tint, whose Fade value is also the fade's own
 * counter, and the polygon list of shape S3, which is lent out and must be given back. Tear-down
 * therefore undoes both from whatever state it finds.
 */
#include "objects/morph_sequencers.h"

#include <new>

#include "objects/lift_doors.h"
#include "player/player_status.h"
#include "render/screen_tint.h"
#include "shell/core/memory.h"
#include "shell/core/frametime.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/engine_shape.h"
#include "world/world_objects.h"

namespace kov::objects {
namespace {

using world::StrategyBlock;

constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::MorphSequencer);
// 4.0 in 16.16, so the first morph plays 32 times as fast as the two slow ones.
constexpr int32_t kFirstMorphSpeed = 4 << 16;
constexpr int32_t kSlowMorphSpeed = 0x2000;  // 0.125
constexpr int32_t kReturnMorphSpeed = 0x8000;  // 0.5

// The order matters: the per-frame method steps from kMorphOne to kMorphThree by adding 1, and
// tear-down tests a range from kMorphThree to kFadingIn.
enum : int32_t {
    kIdle = 0,
    kArmed = 1,
    kMorphOne = 2,
    kMorphTwo = 3,
    kMorphThree = 4,
    kFadingOut = 5,
    kBlack = 6,
    kFadingIn = 7,
    kClear = 8,
    kMorphBack = 9,
};

MorphSequencerData* DataOf(const StrategyBlock* block) {
    return block != nullptr && block->Kind == kKind ? static_cast<MorphSequencerData*>(block->BehaviourData) : nullptr;
}

world::Module* Chamber(const StrategyBlock* block) {
    return static_cast<world::Module*>(block->OwnerModule);
}

bool Finished(const world::MorphController* morph) {
    // A null controller never counts as finished.
    return morph != nullptr && (morph->Flags & world::kMorphStopped);
}

// The morph set to one pair of frames at time 0, played once forwards.
void PlayFrames(world::MorphController* morph, int32_t from, int32_t to, int32_t speed) {
    if (morph == nullptr || morph->Header == nullptr || morph->Header->Frames == nullptr) return;
    // The one frame pair is overwritten for each stage, so a single controller serves all the
    // morphs. Position goes back to 0 because the stage before left it at its end.
    morph->Header->Frames[0] = world::MorphFrame{from, to};
    morph->Position = 0;
    world::PlayMorphForward(morph, speed);
}

void SetTint(int32_t active, int32_t fade) {
    render::ScreenTint& tint = render::GetScreenTint();
    tint.Active = active;
    tint.Fade = fade;
    // The scale is what remains of the picture's brightness: a fade of 0.25 (16384) gives 49152,
    // and a full fade gives 0.
    for (int32_t& scale : tint.Scale) scale = shell::kFixedOne - fade;
}

// S3 shows S0's polygons while the player is carried.
void BorrowPolygons(MorphSequencerData& data) {
    world::EngineShape* first = world::GetShapeByIndex(data.Shapes[0]);
    world::EngineShape* last = world::GetShapeByIndex(data.Shapes[3]);
    // A second loan would store S0's polygons as if they were S3's own and lose the real ones, so
    // Borrowed blocks it.
    if (data.Borrowed || first == nullptr || last == nullptr) return;
    data.SavedPolygonCount = last->PolygonCount;
    data.SavedPolygons = last->Polygons;
    last->PolygonCount = first->PolygonCount;
    last->Polygons = first->Polygons;
    // The swap is made in the shape itself, so until ReturnPolygons runs, whatever is drawn with
    // S3 shows S0's polygons.
    data.Borrowed = 1;
}

void ReturnPolygons(MorphSequencerData& data) {
    // Makes the call harmless when nothing is on loan, so tear-down and the reset state can call
    // it freely.
    if (!data.Borrowed) return;
    if (world::EngineShape* last = world::GetShapeByIndex(data.Shapes[3])) {
        last->PolygonCount = data.SavedPolygonCount;
        last->Polygons = data.SavedPolygons;
    }
    data.Borrowed = 0;
}

// The player near the chamber's middle: in it, the chamber seen, within reach (strictly, or not).
bool PlayerNear(const world::Module& chamber, bool strictly) {
    const StrategyBlock* player = player::PlayerStrategyBlock();
    if (player == nullptr || player->DynPtr == nullptr || chamber.DisplayPtr == nullptr) return false;
    // Being close is not enough: the camera has to be in this very module.
    if (world::CameraModule() != &chamber) return false;
    const shell::Vector3& p = player->DynPtr->Position;
    const shell::Vector3& c = chamber.DisplayPtr->ObWorld;
    // Height is left out. The sums are 64-bit because a difference of 50000 squared is 2500000000,
    // more than an int32_t holds.
    const int64_t dx = int64_t{p.x} - c.x;
    const int64_t dz = int64_t{p.z} - c.z;
    const int64_t d = dx * dx + dz * dz;
    // The reach is a squared distance, about 447 units. At dx 400 and dz 200 the sum is exactly
    // 200000: too far to arm the chamber, but near enough to start it once armed.
    return strictly ? d < kMorphSequencerReach : d <= kMorphSequencerReach;
}

bool PlayerStill() {
    const StrategyBlock* player = player::PlayerStrategyBlock();
    if (player == nullptr || player->DynPtr == nullptr) return false;
    const shell::Vector3& a = player->DynPtr->Position;
    const shell::Vector3& b = player->DynPtr->PrevPosition;
    // Only position is compared, and exactly; a player who turns on the spot still counts as
    // still.
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool MarineInChamber(const world::Module* chamber) {
    for (int32_t i = 0; i < world::NumActiveStrategyBlocks(); ++i) {
        const StrategyBlock* b = world::ActiveStrategyBlock(i);
        if ((b->Kind == static_cast<int32_t>(world::BehaviourKind::MarineNPC) ||
             b->Kind == static_cast<int32_t>(world::BehaviourKind::MarineNPCAlt)) &&
            b->ContainingModule == chamber)
            return true;
    }
    return false;
}

// The linked door is told to shut at once; the sequence may start only once it is shut.
bool DoorShut(MorphSequencerData& data) {
    // A sequencer with no linked door never has to wait for one.
    if (data.Door == nullptr) return true;
    if (data.Door->Kind == static_cast<int32_t>(world::BehaviourKind::SwitchDoor)) {
        if (auto* door = static_cast<SwitchDoorData*>(data.Door->BehaviourData)) door->OpenTimer = 1;
    }
    // The second int32_t of the door's data is read as its state whatever kind the door is, so a
    // linked door's data must keep its state there. A door without data counts as not shut and
    // holds the sequence back.
    const auto* words = static_cast<const int32_t*>(data.Door->BehaviourData);
    return words != nullptr && words[1] == kDoorStateShut;
}

// The player stands at the offset from the chamber, facing a quarter turn.
void CarryPlayer(const shell::Vector3& chamber) {
    StrategyBlock* player = player::PlayerStrategyBlock();
    if (player == nullptr || player->DynPtr == nullptr) return;
    world::DYNBLOCK& dyn = *player->DynPtr;
    dyn.Position = chamber;
    // A chamber at (1000, 0, 500) puts the player at (100, 1472, 500).
    shell::AddVector(kMorphSequencerOffset, dyn.Position);
    // The previous position is set as well, so the jump does not read as movement. The copies of
    // the orientation below come after the transpose for the same reason: old and new must be
    // equal.
    dyn.PrevPosition = dyn.Position;
    dyn.OrientEuler = shell::EulerAngles{0, kMorphSequencerFacing, 0};
    shell::CreateEulerMatrix(dyn.OrientEuler, dyn.OrientMat);
    shell::TransposeMatrix(dyn.OrientMat);
    dyn.PrevOrientMat = dyn.OrientMat;
    dyn.PrevOrientEuler = dyn.OrientEuler;
}

// Creation keeps just the door's name; this turns it into the pointer DoorShut uses.
void ResolveLinks(StrategyBlock* block) {
    MorphSequencerData* data = DataOf(block);
    if (data == nullptr) return;
    data->Door = data->DoorName.IsNull() ? nullptr : world::FindStrategyBlockByName(&data->DoorName);
}

void TearDown(StrategyBlock* block) {
    MorphSequencerData* data = DataOf(block);
    if (data == nullptr) return;
    // Whatever state it ends in, S3 gets its own polygons back and the screen is not left dark.
    ReturnPolygons(*data);
    // Only these states clear the tint, so a tint in force while the chamber is idle or morphing
    // back is left alone.
    if (data->State >= kMorphThree && data->State <= kFadingIn) SetTint(0, 0);
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObTxAnimList == data->TxAnims)
        block->DisplayPtr->ObTxAnimList = nullptr;
    world::FreeShapeTxAnimList(data->TxAnims);
    data->TxAnims = nullptr;
    world::FreeTwoShapeMorph(data->Morph, block);
    data->Morph = nullptr;
}

}  // namespace

MorphSequencerData* InitialiseMorphSequencerBehaviour(const MorphSequencerSetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    void* memory = shell::AllocateMem(sizeof(MorphSequencerData));
    world::MorphController* morph = world::MakeTwoShapeMorph(setup->Shapes[0], setup->Shapes[1]);
    // Both allocations are tried before the block is touched. If either fails, the other is
    // released and the block stays as it was.
    if (memory == nullptr || morph == nullptr) {
        if (memory != nullptr) shell::DeallocateMem(memory);
        world::FreeTwoShapeMorph(morph, nullptr);
        return nullptr;
    }
    auto* data = new (memory) MorphSequencerData{};
    for (int i = 0; i < 4; ++i) data->Shapes[i] = setup->Shapes[i];
    data->Morph = morph;
    data->DoorName = setup->DoorName;
    block->Name = setup->Name;
    if (world::Module* module = world::FindModuleByName(setup->ModuleName, world::CurrentModuleList())) {
        world::BindStrategyBlockToModule(block, module);
        if (module->MapBlockPtr != nullptr) {
            // The shape index must be set before the texture animation list is made from it
            // further down.
            block->ShapeIndex = module->MapBlockPtr->ShapeIndex;
            // The map block shares the controller's own header, so the frame pairs PlayFrames
            // writes are seen through both.
            module->MapBlockPtr->MorphHeader = morph->Header;
        }
    }
    block->MorphCtrl = morph;
    data->TxAnims = world::MakeShapeTxAnimList(block->ShapeIndex);
    SetTint(0, 0);
    return data;
}

void MorphSequencerBehaviour(StrategyBlock* block) {
    MorphSequencerData* data = DataOf(block);
    world::Module* chamber = block != nullptr ? Chamber(block) : nullptr;
    if (data == nullptr || chamber == nullptr) return;
    render::ScreenTint& tint = render::GetScreenTint();
    // Fades move at half the frame time, so 0 to 1.0 takes two seconds: at 1092 raw a frame the
    // step is 546, about 120 frames.
    const int32_t half = shell::FrameTime() / 2;
    switch (data->State) {
        case kIdle:
            if (PlayerNear(*chamber, true)) data->State = kArmed;
            break;
        case kArmed: {
            // Asked first in each armed frame, because the call also tells the door to shut; a
            // test placed before it could keep the door open.
            const bool shut = DoorShut(*data);
            if (chamber->DisplayPtr == nullptr) {
                data->State = kIdle;
                break;
            }
            // The chamber stays armed and tries again next frame. The same holds if the player
            // walks off or moves; only a missing display block leads back to idle.
            if (!shut || MarineInChamber(chamber)) break;
            if (PlayerNear(*chamber, false) && PlayerStill()) {
                PlayFrames(data->Morph, data->Shapes[0], data->Shapes[1], kFirstMorphSpeed);
                data->State = kMorphOne;
            }
            break;
        }
        case kMorphOne:
        case kMorphTwo:
            world::UpdateMorphController(data->Morph);
            if (Finished(data->Morph)) {
                // The end of S0 to S1 starts S1 to S2, and the end of that starts S2 to S3.
                const int next = data->State == kMorphOne ? 1 : 2;
                PlayFrames(data->Morph, data->Shapes[next], data->Shapes[next + 1], kSlowMorphSpeed);
                ++data->State;
            }
            break;
        case kMorphThree:
            world::UpdateMorphController(data->Morph);
            if (Finished(data->Morph)) {
                // Switches the tint on but keeps its Fade, which is where the fade-out counts on
                // from.
                SetTint(1, tint.Fade);
                data->State = kFadingOut;
            }
            break;
        case kFadingOut: {
            const int32_t fade = tint.Fade + half;
            if (fade >= shell::kFixedOne) {
                SetTint(1, shell::kFixedOne);
                // The same timer serves the black and the clear pause, so it is zeroed on entry to
                // each.
                data->HoldTimer = 0;
                data->State = kBlack;
            } else {
                SetTint(1, fade);
            }
            break;
        }
        case kBlack: {
            data->HoldTimer += shell::FrameTime();
            // The chamber and player are changed at the end of the 8 s, while the screen is still
            // fully black, so the swap is not seen.
            if (data->HoldTimer < kMorphSequencerBlackTime) break;
            world::DisplayBlock* shown = block->DisplayPtr;
            if (shown != nullptr) {
                BorrowPolygons(*data);
                // The morph controller is taken off so that the display block shows a plain shape,
                // S3, now with S0's polygons.
                shown->ObMorphCtrl = nullptr;
                shown->ObTxAnimList = data->TxAnims;
                shown->ObShapeIndex = data->Shapes[3];
                CarryPlayer(shown->ObWorld);
            } else {
                // The chamber out of view: the player is carried all the same, so the black ends.
                CarryPlayer(chamber->Position);
            }
            data->State = kFadingIn;
            break;
        }
        case kFadingIn: {
            const int32_t fade = tint.Fade - half;
            // Fade can step below 0 on the last frame; the tint is then switched off at exactly 0.
            if (fade <= 0) {
                SetTint(0, 0);
                data->HoldTimer = 0;
                data->State = kClear;
            } else {
                SetTint(1, fade);
            }
            break;
        }
        case kClear:
            data->HoldTimer += shell::FrameTime();
            if (data->HoldTimer < kMorphSequencerClearTime) break;
            if (world::DisplayBlock* shown = block->DisplayPtr) {
                shown->ObShapeIndex = data->Shapes[0];
                // Gives the display block its morph controller again before the S3 to S0 run
                // starts. S3's own polygons stay on loan until that run has finished.
                shown->ObMorphCtrl = data->Morph;
            }
            PlayFrames(data->Morph, data->Shapes[3], data->Shapes[0], kReturnMorphSpeed);
            data->State = kMorphBack;
            break;
        case kMorphBack:
            world::UpdateMorphController(data->Morph);
            if (Finished(data->Morph)) {
                if (block->DisplayPtr != nullptr && block->DisplayPtr->ObTxAnimList == data->TxAnims)
                    block->DisplayPtr->ObTxAnimList = nullptr;
                ReturnPolygons(*data);
                data->State = kIdle;
            }
            break;
        // An unknown state returns the loan and starts over from idle.
        default:
            ReturnPolygons(*data);
            data->State = kIdle;
            break;
    }
}

void RegisterMorphSequencerKind() {
    world::BehaviourKindHooks hooks;
    hooks.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseMorphSequencerBehaviour(static_cast<const MorphSequencerSetup*>(setup), b);
    };
    hooks.resolveLinks = ResolveLinks;
    hooks.perFrame = MorphSequencerBehaviour;
    // No request hook is set here: the sequence is started by where the player stands, not by a
    // switch.
    hooks.tearDown = TearDown;
    world::RegisterBehaviourKindHooks(kKind, hooks);
}

void ClearMorphScreenFade() {
    // Leaves Active alone. Called during a fade-out, this makes the fade count from 0 again;
    // during a fade-in, the next frame finishes it.
    SetTint(render::GetScreenTint().Active, 0);
}

}  // namespace kov::objects
