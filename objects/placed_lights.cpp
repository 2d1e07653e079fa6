/*
 * Runs a level light as a behaviour with two state machines: a cycle (steady, fading, flickering)
 * and a switch (off, on and the changes between). One drives colour and the other brightness, and
 * kLightColourMode decides which. Each frame PlacedLightBehaviour adds the frame time to one
 * machine's clock, AdvancePlacedLightCycle turns elapsed time into new states, and
 * UpdatePlacedLightIntensity writes the result into the level's light block. Requests and damage
 * change the same state between frames, and kLightBroken ends it. The kind's hooks must be
 * registered first, since GetPlacedLightData finds the data through them.
 */
#include "objects/placed_lights.h"

#include <algorithm>
#include <new>

#include "level/setup_records.h"
#include "net/network_game.h"
#include "net/object_messages.h"
#include "objects/debris.h"
#include "objects/explosions.h"
#include "player/player_damage.h"
#include "render/tx_animation.h"
#include "render/view_transform.h"
#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/display_block.h"
#include "world/dynamics_block.h"
#include "world/engine_shape.h"
#include "world/near_far.h"
#include "world/polygon_walk.h"
#include "world/save_stream.h"
#include "world/world_objects.h"
#include "world/game_state.h"
#include "net/damage_messages.h"

namespace kov::objects {
namespace {

using world::StrategyBlock;

// The kind stands in three places that must agree: the hook table, the block's own Kind and the
// save header.
constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::PlacedLight);
constexpr int32_t kIntegrityRow = 11;
// Compared with greater-than, so an integrity of 20 can still be broken and 21 cannot.
constexpr int32_t kIndestructibleAbove = 20;
constexpr uint32_t kLampPolygon = 0x20000000;
constexpr int32_t kOne = shell::kFixedOne;

struct PlacedLightState {
    // Set while a received destroy message is applied: the light breaks without forwarding the damage.
    bool applyingReceivedDestroy = false;
};

PlacedLightState& State() {
    static PlacedLightState state;
    return state;
}

bool IsNetworkGame() {
    return world::GameState().NetworkMode != world::kNetworkModeSinglePlayer;
}

// LightWords[0] is the reference level. The fades write LightBright and leave this word alone, so
// the full level can be read again after the light has been dark.
int32_t FullBrightness(const PlacedLightData& data) {
    return data.Light != nullptr ? data.Light->LightWords[0] : 0;
}

void SetBrightness(PlacedLightData& data, int32_t brightness) {
    if (data.Light != nullptr) data.Light->LightBright = brightness;
}

// On colour + change * k, per component.
void SetColourAlong(PlacedLightData& data, int32_t k) {
    // A placed light may have no light block. The state machines still run then, and the switch,
    // the textures and the damage work without it.
    if (data.Light == nullptr) return;
    for (int i = 0; i < 3; ++i)
        data.Light->LightColour[i] = data.OnColour[i] + shell::MultiplyFixed(data.ColourChange[i], k);
}

void SetOnColour(PlacedLightData& data) {
    SetColourAlong(data, 0);
}

void SetOffColour(PlacedLightData& data) {
    SetColourAlong(data, kOne);
}

// In colour mode the switch moves the colour between on and off while the cycle scales the
// brightness. Otherwise the switch scales the brightness and the cycle moves the colour. A change
// to either machine has to handle both pairings.
bool ColourMode(const PlacedLightData& data) {
    return (data.Flags & kLightColourMode) != 0;
}

void ShowOff(PlacedLightData& data) {
    if (ColourMode(data)) {
        SetOffColour(data);
    } else {
        SetBrightness(data, 0);
    }
}

void ShowOn(PlacedLightData& data) {
    if (ColourMode(data)) {
        SetOnColour(data);
    } else {
        SetBrightness(data, FullBrightness(data));
    }
}

// numerator / duration as a 16.16 fraction in 0..1.0; a duration of no length counts as done.
int32_t Fraction(int32_t numerator, int32_t duration) {
    // Catches the zero durations that the setup allows, which would otherwise divide by 0. With a
    // duration of 4 seconds (262144) and 1 second gone (65536) the result is 16384, a quarter; a
    // time past the end is held at 1.0.
    if (duration <= 0) return kOne;
    return std::clamp(shell::DivideFixed(std::max(numerator, 0), duration), 0, kOne);
}

void RandomBrightness(PlacedLightData& data) {
    SetBrightness(data, shell::MultiplyFixed(FullBrightness(data), RandomFlickerLevel()));
}

// The letters do not follow the order of the cycle: it runs A (fading in), C (lit), B (fading
// out), D (dark). The switch borrows A for its fade on and B for its fade off.
int32_t PhaseDuration(const PlacedLightData& data, int32_t state) {
    switch (state) {
        case kLightFadingIn:
            return data.DurationA;
        case kLightLit:
            return data.DurationC;
        case kLightFadingOut:
            return data.DurationB;
        case kLightDark:
            return data.DurationD;
        default:
            return 0;
    }
}

int32_t NextPhase(int32_t state) {
    switch (state) {
        case kLightFadingIn:
            return kLightLit;
        case kLightLit:
            return kLightFadingOut;
        case kLightFadingOut:
            return kLightDark;
        default:
            return kLightFadingIn;
    }
}

// The mean of the vertices of the shape's lamp polygon, when it has one.
bool FindLampCentre(int32_t shapeIndex, shell::Vector3& centre) {
    const int32_t polygons = world::SelectShapeForPolygonWalk(shapeIndex);
    // The polygon walk keeps its own position, which NextShapePolygon moves in step with i. It
    // stands in the loop header so that the continues below advance it too; otherwise the flags of
    // one polygon would be paired with the vertices of another.
    for (int32_t i = 0; i < polygons; ++i, world::NextShapePolygon()) {
        if (!(world::GetPolygonFlags(i) & kLampPolygon)) continue;
        world::PolygonRecord polygon;
        world::ReadPolygonVertices(&polygon);
        if (polygon.VertexCount <= 0) continue;
        // Summed in 64 bits, as several large 32-bit coordinates could overflow before the
        // division.
        int64_t sum[3] = {};
        for (int32_t v = 0; v < polygon.VertexCount; ++v) {
            sum[0] += polygon.Vertices[v].x;
            sum[1] += polygon.Vertices[v].y;
            sum[2] += polygon.Vertices[v].z;
        }
        centre = {static_cast<int32_t>(sum[0] / polygon.VertexCount),
                  static_cast<int32_t>(sum[1] / polygon.VertexCount),
                  static_cast<int32_t>(sum[2] / polygon.VertexCount)};
        return true;
    }
    return false;
}

// Whether every animated polygon of the list has an off, an on and a broken frame.
bool HasBrokenFrames(int32_t shapeIndex, const world::TxAnimBlock* list) {
    if (list == nullptr) return false;
    const world::EngineShape* shape = world::GetShapeByIndex(shapeIndex);
    for (const world::TxAnimBlock* r = list; r != nullptr; r = r->Next) {
        // Sequence 0 is off, 1 on and 2 broken, so fewer than three on one polygon means the shape
        // cannot show a broken lamp. PlacedLightIsDamaged then breaks it into fragments instead.
        const world::TxAnimList* animations = world::GetShapePolygonTxAnim(shape, r->PolygonIndex);
        if (animations == nullptr || animations->SequenceCount < 3) return false;
    }
    return true;
}

// BehaviourWord1 becomes integrity times 100, so 5 gives 500. 0 gives 1 rather than 0, and an
// indestructible light gets a flat 100. Health is not touched here; the caller sets it.
void SetIntegrity(StrategyBlock* block, PlacedLightData& data, int32_t integrity) {
    data.Indestructible = integrity > kIndestructibleAbove ? 1 : 0;
    if (integrity > kIndestructibleAbove) {
        block->BehaviourWord1 = 100;
    } else {
        block->BehaviourWord1 = integrity < 1 ? 1 : integrity * 100;
    }
}

void TearDownPlacedLight(StrategyBlock* block) {
    PlacedLightData* data = GetPlacedLightData(block);
    if (data == nullptr) return;
    if (block->DisplayPtr != nullptr) {
        block->DisplayPtr->ObFlagsA = block->DisplayPtr->ObFlagsB = block->DisplayPtr->ObFlagsC = 0;
        // The display block borrows the list that is freed below, so the pointer is taken back
        // first. A different list on the display block is left alone.
        if (block->DisplayPtr->ObTxAnimList == data->TxAnims) block->DisplayPtr->ObTxAnimList = nullptr;
    }
    // The light belongs to the level: it is left as it was made.
    SetBrightness(*data, FullBrightness(*data));
    // Both brightness and colour are put back, since either may have been changed, depending on
    // the mode.
    SetOnColour(*data);
    world::FreeShapeTxAnimList(data->TxAnims);
    data->TxAnims = nullptr;
}

}  // namespace

// Null for a block of another kind, and also when the kind's per-frame hook is not
// PlacedLightBehaviour, because BehaviourData would then not be known to hold a PlacedLightData.
// The functions here that take a block from outside use this as their type check.
PlacedLightData* GetPlacedLightData(const StrategyBlock* block) {
    if (block == nullptr || block->Kind != kKind) return nullptr;
    if (world::GetBehaviourKindHooks(kKind).perFrame != PlacedLightBehaviour) return nullptr;
    return static_cast<PlacedLightData*>(block->BehaviourData);
}

// Builds the data from the level's setup record. It returns null when there is no setup, no block
// or no memory. If only the dynamics block fails, the data already hangs on the block, so it is
// returned while the block is flagged for destruction.
PlacedLightData* InitialisePlacedLightBehaviour(const level::PlacedLightSetup* setup, StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    void* memory = shell::AllocateMem(sizeof(PlacedLightData));
    if (memory == nullptr) {
        world::FlagStrategyBlockForDestruction(block);
        return nullptr;
    }
    auto* data = new (memory) PlacedLightData{};
    block->BehaviourData = data;
    block->Name = setup->Name;
    block->ShapeIndex = setup->ShapeIndex;
    const int32_t templateNumber =
        (setup->Flags & 1) ? world::DynamicsTemplate::StaticObject : world::DynamicsTemplate::InanimateHeavy;
    // A dynamics block that is already there is kept, and the template chosen above then has no
    // effect; mass, position and orientation are still overwritten below.
    if (block->DynPtr == nullptr) block->DynPtr = world::AllocateDynamicsBlock(templateNumber);
    if (block->DynPtr == nullptr) {
        world::FlagStrategyBlockForDestruction(block);
        return data;
    }
    world::DYNBLOCK& dyn = *block->DynPtr;
    dyn.Mass = std::max(1, setup->Mass);
    dyn.Position = dyn.PrevPosition = setup->Position;
    dyn.OrientEuler = dyn.PrevOrientEuler = setup->Angles;
    shell::CreateEulerMatrix(setup->Angles, dyn.OrientMat);
    shell::TransposeMatrix(dyn.OrientMat);
    dyn.PrevOrientMat = dyn.OrientMat;

    const int32_t integrity = std::clamp(setup->Integrity, 0, 255);
    const world::NPCData* row = world::FindNPCData(kIntegrityRow);
    // Health is 16.16: with the fallback of 10 per point, an integrity of 5 gives 50.0. The clamp
    // to 255 above keeps the fallback product within 32 bits after the shift.
    block->Health = ((row != nullptr ? row->Health : 10) * integrity) << 16;
    block->Armour = 2 << 16;
    block->DamageFlags = row != nullptr ? row->Flags : 43u;
    SetIntegrity(block, *data, integrity);

    data->Light = setup->Light;
    for (int i = 0; i < 3; ++i) {
        data->OnColour[i] = setup->Colour[i];
        data->ColourChange[i] = setup->ColourDifference[i];
    }
    // A time below 0 would run the cycle backwards; 0 is a phase passed at once.
    data->DurationA = std::max(0, setup->Times[0]);
    data->DurationB = std::max(0, setup->Times[1]);
    data->DurationC = std::max(0, setup->Times[2]);
    data->DurationD = std::max(0, setup->Times[3]);
    data->CycleTime = std::max(0, setup->Times[4]);
    data->CycleMode = std::clamp(setup->LightType, 0, 2);
    // A mode outside the range, or the broken state, starts as steady, so a light cannot begin its
    // life broken.
    data->CycleState =
        setup->Mode >= kLightSteady && setup->Mode <= kLightFlickering && setup->Mode != kLightBroken
            ? setup->Mode
            : kLightSteady;
    data->SwitchMode = std::clamp(setup->LightValue, 0, 2);
    data->SwitchState = setup->OnState ? kLightOn : kLightOff;
    // The setup's SwitchOn selects colour mode; whether the light starts switched on comes from
    // OnState.
    if (setup->SwitchOn) data->Flags |= kLightColourMode;
    data->TargetRequest = setup->Values[0];
    data->TargetName = world::SBName::FromHalves(setup->Values[1], setup->Values[2]);
    if (FindLampCentre(setup->ShapeIndex, data->LampCentre)) data->Flags |= kLightHasLamp;
    data->TxAnims = world::MakeShapeTxAnimList(setup->ShapeIndex);
    if (HasBrokenFrames(setup->ShapeIndex, data->TxAnims)) data->Flags |= kLightHasBrokenFrame;
    SetOnColour(*data);
    data->TextureSequence = std::clamp(setup->OnStateAgain, 0, 2);
    SetTxAnimListState(block->ShapeIndex, data->TxAnims, data->TextureSequence);
    // The setup's starting time may reach beyond the first phase, so the cycle is moved on once
    // now. This needs the durations and states set above. The switch starts as on or off, so its
    // half of the call does nothing.
    AdvancePlacedLightCycle(data, block);
    data->InitialHealth = block->Health;
    data->InitialArmour = block->Armour;
    return data;
}

// A 16.16 factor for the full brightness that is mostly dim with bright flashes. About a third of
// the draws get 0xa000 set, giving 0.625 to just under 1.0; the rest keep 12 bits and stay below
// 1/16. A draw of 0x1234 is 4660, which leaves 4 when divided by 24, so it becomes 0xb234, about
// 0.70.
int32_t RandomFlickerLevel() {
    int32_t r = shell::FastRandom() & 0xffff;
    if (r % 24 < 8) {
        r |= 0xa000;
    } else {
        r &= 0xfff;
    }
    return r;
}

// Puts the whole list on one sequence. The control is set up again for each record after its index
// changes, since it is the index that selects what to play.
void SetTxAnimListState(int32_t shapeIndex, world::TxAnimBlock* list, int32_t sequence) {
    for (world::TxAnimBlock* r = list; r != nullptr; r = r->Next) {
        r->SequenceIndex = sequence;
        render::SetupTxAnimControl(r, shapeIndex);
    }
}

// Turns the time gathered in CycleTime and SwitchTime into state changes; it adds no time itself.
// The cycle part changes state without writing to the light, while the switch part writes the end
// value when a change completes.
void AdvancePlacedLightCycle(PlacedLightData* data, StrategyBlock*) {
    if (data == nullptr) return;
    if (data->CycleState >= kLightFadingIn && data->CycleState <= kLightDark) {
        // Added in 64 bits, because four level-supplied times could overflow 32.
        const int64_t whole = int64_t{data->DurationA} + data->DurationB + data->DurationC + data->DurationD;
        if (whole <= 0) {
            // Nothing to move through: the light holds its phase.
            data->CycleTime = 0;
        } else {
            // Whole cycles bring it back to the same phase; what is left passes at most four phases.
            if (data->CycleTime >= whole) data->CycleTime = static_cast<int32_t>(data->CycleTime % whole);
            // With A 1, B 2, C 3 and D 4 seconds, a light fading in with 5 seconds on its clock
            // spends 1 there and 3 lit, and ends 1 second into fading out. Phases of length 0 are
            // passed in the same call.
            for (int step = 0; step < 4; ++step) {
                const int32_t duration = PhaseDuration(*data, data->CycleState);
                if (data->CycleTime < duration) break;
                data->CycleTime -= duration;
                data->CycleState = NextPhase(data->CycleState);
            }
        }
    }
    switch (data->SwitchState) {
        case kLightSwitchingOff:
            if (data->SwitchTime >= data->DurationB) {
                data->SwitchTime = 0;
                ShowOff(*data);
                data->SwitchState = kLightOff;
            }
            break;
        case kLightSwitchingOn:
            if (data->SwitchTime >= data->DurationA) {
                data->SwitchTime = 0;
                ShowOn(*data);
                data->SwitchState = kLightOn;
            }
            break;
        case kLightFlickeringOn:
            if (data->SwitchTime > kFlickerOnTime) {
                data->SwitchTime = 0;
                data->SwitchState = kLightOn;
                // In colour mode the on state writes the colour alone, so without this a steady
                // light would keep the last random brightness of its flicker.
                SetBrightness(*data, FullBrightness(*data));
            }
            break;
        default:
            break;
    }
}

// Works out the light's appearance from the current states and clocks and changes neither, so it
// can be called outside the frame pass, as loading and coming near do. The cycle is applied first
// and the switch second, which lets the switch have the last word where both write the same value.
void UpdatePlacedLightIntensity(PlacedLightData* data) {
    if (data == nullptr || data->Light == nullptr) return;
    const bool colourMode = ColourMode(*data);
    const int32_t full = FullBrightness(*data);
    switch (data->CycleState) {
        case kLightSteady:
            if (data->SwitchState != kLightOff) SetOnColour(*data);
            break;
        case kLightFadingIn: {
            // k is the distance from the lit end. Half a second into a 2 second fade gives k =
            // 0.75: a quarter of full brightness in colour mode, otherwise the on colour plus
            // three quarters of the change.
            const int32_t k = kOne - Fraction(data->CycleTime, data->DurationA);
            if (colourMode) {
                SetBrightness(*data, shell::MultiplyFixed(full, kOne - k));
            } else {
                SetColourAlong(*data, k);
            }
            break;
        }
        case kLightFadingOut: {
            const int32_t k = Fraction(data->CycleTime, data->DurationB);
            if (colourMode) {
                SetBrightness(*data, shell::MultiplyFixed(full, kOne - k));
            } else {
                SetColourAlong(*data, k);
            }
            break;
        }
        case kLightLit:
            if (colourMode) {
                SetBrightness(*data, full);
            } else {
                SetOnColour(*data);
            }
            break;
        case kLightDark:
            if (colourMode) {
                SetBrightness(*data, 0);
            } else {
                SetOffColour(*data);
            }
            break;
        case kLightFlickering:
            // The timer reaches the step only in a frame that crosses it, so a new level is drawn
            // then and held in between. A light that is off or changing over leaves the brightness
            // to the switch part below.
            if (data->SwitchState == kLightOn && data->FlickerTimer >= kCycleFlickerStep)
                RandomBrightness(*data);
            break;
        default:
            break;
    }
    switch (data->SwitchState) {
        case kLightOff:
            ShowOff(*data);
            break;
        case kLightOn:
            // A flickering light has just had its brightness chosen above; writing the full level
            // here would wipe out the flicker.
            if (data->CycleState == kLightFlickering) break;
            if (colourMode) {
                SetOnColour(*data);
            } else {
                SetBrightness(*data, full);
            }
            break;
        case kLightSwitchingOff: {
            // k is the part of the light still left, the reverse of the fade on below.
            // SetColourAlong takes the distance from the on colour, hence kOne - k there and k for
            // the brightness.
            const int32_t k = kOne - Fraction(data->SwitchTime, data->DurationB);
            if (colourMode) {
                SetColourAlong(*data, kOne - k);
            } else {
                SetBrightness(*data, shell::MultiplyFixed(full, k));
            }
            break;
        }
        case kLightSwitchingOn: {
            const int32_t k = Fraction(data->SwitchTime, data->DurationA);
            if (colourMode) {
                SetColourAlong(*data, kOne - k);
            } else {
                SetBrightness(*data, shell::MultiplyFixed(full, k));
            }
            break;
        }
        case kLightFlickeringOn:
            if (data->FlickerTimer >= kSwitchFlickerStep) RandomBrightness(*data);
            break;
        default:
            break;
    }
}

// The frame step: clocks, then states, then the light. The order matters, as the intensity is
// computed from a clock already brought within its phase.
void PlacedLightBehaviour(StrategyBlock* block) {
    PlacedLightData* data = GetPlacedLightData(block);
    if (data == nullptr) return;
    if (IsNetworkGame() && net::GetNetGameSettings().breakableLights && !data->Indestructible && block->NearFarManaged)
        RemovePlacedLightDisplayBlock(block);
    // A display block without an animation list, such as one made after the light was far away, is
    // given the light's own.
    if (block->DisplayPtr != nullptr && block->DisplayPtr->ObTxAnimList == nullptr)
        block->DisplayPtr->ObTxAnimList = data->TxAnims;
    // A broken light gets no more time, so the zero brightness set when it broke is not
    // overwritten from here.
    if (data->CycleState == kLightBroken) return;
    const int32_t t = shell::FrameTime();
    // A switch change has priority, and the cycle clock stands still until it is over. The cycle
    // then goes on from the phase where it stopped.
    if (data->SwitchState == kLightSwitchingOff || data->SwitchState == kLightSwitchingOn ||
        data->SwitchState == kLightFlickeringOn) {
        data->SwitchTime += t;
        // The remainder keeps the time past the last step, so flicker steps do not drift with the
        // frame rate. Both kinds of flicker share this timer, each with its own step.
        data->FlickerTimer = (data->FlickerTimer % kSwitchFlickerStep) + t;
    } else if (data->CycleState >= kLightFadingIn && data->CycleState <= kLightDark) {
        data->CycleTime += t;
    } else if (data->CycleState == kLightFlickering) {
        data->FlickerTimer = (data->FlickerTimer % kCycleFlickerStep) + t;
    }
    AdvancePlacedLightCycle(data, block);
    // The clocks run on while the light has no display block, so it comes back in the right phase.
    // Just the writing to the light is saved.
    if (block->DisplayPtr != nullptr) UpdatePlacedLightIntensity(data);
}

// The light block is attached to the new display block, and the intensity is set at once rather
// than at the next frame, as the stored level may date from before the light went far.
void MakePlacedLightNear(StrategyBlock* block) {
    PlacedLightData* data = GetPlacedLightData(block);
    world::DisplayBlock* display = world::MakeObjectNear(block);
    if (display == nullptr || data == nullptr) return;
    if (data->Light != nullptr) world::AttachLightBlock(display, data->Light);
    UpdatePlacedLightIntensity(data);
}

// Clearing NearFarManaged also stops PlacedLightBehaviour from repeating the removal on later
// frames while the field stays 0.
void RemovePlacedLightDisplayBlock(StrategyBlock* block) {
    if (block == nullptr) return;
    block->NearFarManaged = 0;
    world::MakeObjectFar(block);
}

// Reacts to damage but subtracts nothing: it reads block->Health as it finds it, and a light with
// health left goes on unchanged.
KOV_DAMAGE_HOOK(PlacedLightIsDamaged) {
    (void)woundFlags;
    (void)section;
    (void)direction;
    (void)debris;
    PlacedLightData* data = GetPlacedLightData(block);
    if (data == nullptr || data->CycleState == kLightBroken) return;
    const int32_t mode = world::GameState().NetworkMode;
    // A client does not decide the outcome. It passes the damage on and waits for the destroy
    // message, which arrives through ApplyReceivedPlacedLightDestroyed with the flag raised.
    if (mode == world::kNetworkModeClient && !State().applyingReceivedDestroy) {
        net::AddNetMsg_InanimateObjectDamaged(block, profile, multiplier);
        return;
    }
    if (mode == world::kNetworkModeHost && block->Health <= 0) net::AddNetMsg_InanimateObjectDestroyed(block);
    if (data->Indestructible || block->Health > 0) return;
    // The state is set before the target is told. If that request leads back to this light, the
    // request and damage handlers see it as broken and return, so it cannot break twice.
    data->CycleState = kLightBroken;
    data->SwitchState = kLightOff;
    data->TextureSequence = 2;
    SetBrightness(*data, 0);
    world::RequestBehaviourState(world::FindStrategyBlockByName(&data->TargetName), data->TargetRequest,
                                 nullptr);
    if (block->DisplayPtr != nullptr)
        MakeSparkShower(block->DisplayPtr->ObMatrix, block->DisplayPtr->ObWorld);
    // With a broken frame the fixture stays in the world showing sequence 2. Without one it flies
    // to pieces, and then a network game hides it but keeps the block, while single player
    // destroys the block.
    if (data->Flags & kLightHasBrokenFrame) {
        SetTxAnimListState(block->ShapeIndex, data->TxAnims, 2);
        return;
    }
    MakeFragments(block);
    if (IsNetworkGame()) {
        RemovePlacedLightDisplayBlock(block);
    } else {
        world::FlagStrategyBlockForDestruction(block);
    }
}

// A parameter of 0 works the switch. Any other value is a set of bits that changes the light's
// settings, and those take effect only when `on` is set. A broken light ignores both.
void HandlePlacedLightRequest(StrategyBlock* block, int32_t on, int32_t parameter, StrategyBlock*) {
    PlacedLightData* data = GetPlacedLightData(block);
    if (data == nullptr || data->CycleState == kLightBroken) return;
    if (parameter == 0) {
        if (on) {
            if (data->SwitchState != kLightOn) {
                if (data->SwitchMode == kSwitchInstant) {
                    // Nothing is written to the light here; the next intensity update shows it.
                    // Repeated requests while it is on, fading on or flickering on change nothing.
                    data->SwitchState = kLightOn;
                } else if (data->SwitchMode == kSwitchFading) {
                    if (data->SwitchState == kLightOff) {
                        data->SwitchTime = 0;
                        data->SwitchState = kLightSwitchingOn;
                    } else if (data->SwitchState == kLightSwitchingOff) {
                        // The brightness carries on from where it is.
                        data->SwitchTime = shell::MultiplyFixed(
                            kOne - Fraction(data->SwitchTime, data->DurationB), data->DurationA);
                        data->SwitchState = kLightSwitchingOn;
                    }
                } else if (data->SwitchState != kLightFlickeringOn) {
                    data->SwitchState = kLightFlickeringOn;
                    data->SwitchTime = 0;
                    if (block->DynPtr != nullptr) {
                        shell::Vector3 at = block->DynPtr->Position;
                        sound::Sound_Play(kFlickerOnSound, "d", &at);
                    }
                }
            }
        } else if (data->SwitchState != kLightOff) {
            // Instant and flickering lights both go out at once; only the fading mode has a
            // gradual way off.
            if (data->SwitchMode != kSwitchFading) {
                data->SwitchState = kLightOff;
                ShowOff(*data);
            } else if (data->SwitchState == kLightOn) {
                data->SwitchTime = 0;
                data->SwitchState = kLightSwitchingOff;
            } else if (data->SwitchState == kLightSwitchingOn) {
                // Keeps the level when a fade is turned round. With A 2 and B 4 seconds, half a
                // second of fading on is a quarter of full; the new time is 0.75 * 4 = 3 seconds,
                // at which the fade off also leaves a quarter.
                data->SwitchTime =
                    shell::MultiplyFixed(kOne - Fraction(data->SwitchTime, data->DurationA), data->DurationB);
                data->SwitchState = kLightSwitchingOff;
            }
        }
    }
    if (on && (parameter & 1)) {
        // Bits 7 to 14 hold the new integrity. A parameter of 641 is 5 * 128 + 1, so n is 5,
        // Health 50.0 and BehaviourWord1 500.
        const int32_t n = (parameter >> 7) & 255;
        block->Health = n * (10 << 16);
        block->BehaviourWord1 = n * 100;
        data->Indestructible = n > kIndestructibleAbove ? 1 : 0;
        // Integrity 0 means break now. The return matters: the texture update at the end would
        // replace the broken sequence, and the block may already be flagged for destruction.
        if (n == 0) {
            player::CauseDamageToObject(block, &player::LethalDamageProfile(), kOne, nullptr);
            return;
        }
    }
    if (on && parameter != 0) {
        if (parameter & (2 | 8)) {
            // Time since the last start of fading out, so that a later cycle picks up its phase.
            switch (data->CycleState) {
                case kLightFadingIn:
                    data->CycleTime += data->DurationD + data->DurationB;
                    break;
                case kLightLit:
                    data->CycleTime += data->DurationA + data->DurationD + data->DurationB;
                    break;
                case kLightDark:
                    data->CycleTime += data->DurationB;
                    break;
                default:
                    break;
            }
        }
        if (parameter & 2) {
            data->CycleMode = kCycleSteady;
            data->CycleState = kLightSteady;
        }
        if (parameter & 8) {
            data->CycleMode = kCycleFlickering;
            data->CycleState = kLightFlickering;
        }
        // CycleTime was converted to count from the start of fading out and stands still outside
        // the cycle. With A 1, B 2 and D 4 seconds, a light stopped 1 second into lit stores 8;
        // the next advance takes off 2, 4 and 1 and is again 1 second into lit. A light already
        // cycling is not restarted.
        if ((parameter & 4) && data->CycleMode != kCycleCycling) {
            data->CycleMode = kCycleCycling;
            data->CycleState = kLightFadingOut;
        }
        if (parameter & 16) {
            for (int i = 0; i < 3; ++i) {
                // Swaps the on and off colours. A component of 65536 with a change of -49152
                // becomes 16384 with a change of +49152, whose far end is 65536 again. The sum
                // must come before the sign change, and a second request restores the first state.
                data->OnColour[i] += data->ColourChange[i];
                data->ColourChange[i] = -data->ColourChange[i];
            }
        }
    }
    // A light on its way on or off shows the on texture; just the finished off state shows
    // sequence 0.
    data->TextureSequence = data->SwitchState != kLightOff ? 1 : 0;
    SetTxAnimListState(block->ShapeIndex, data->TxAnims, data->TextureSequence);
}

// The flag makes a client carry out the break instead of sending the damage back to the host. It
// is raised only around this one call, so later local damage is forwarded again.
void ApplyReceivedPlacedLightDestroyed(StrategyBlock* block) {
    if (GetPlacedLightData(block) == nullptr) return;
    State().applyingReceivedDestroy = true;
    player::CauseDamageToObject(block, &player::LethalDamageProfile(), kOne, nullptr);
    State().applyingReceivedDestroy = false;
}

// ---- Save and load ----

void SavePlacedLightBehaviour(StrategyBlock* block) {
    const PlacedLightData* data = GetPlacedLightData(block);
    if (data == nullptr) return;
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kPlacedLightSaveSize, kKind, block->Name);
    w.I32(data->Indestructible);
    w.I32(data->CycleMode);
    w.I32(data->CycleState);
    w.I32(data->SwitchState);
    w.I32(data->TextureSequence);
    for (int32_t c : data->OnColour) w.I32(c);
    for (int32_t c : data->ColourChange) w.I32(c);
    w.I32(data->CycleTime);
    w.I32(data->SwitchTime);
    w.I32(data->FlickerTimer);
    w.I32(block->BehaviourWord1);
    w.I32(block->Health);
    w.I32(block->Armour);
    w.I32(block->BehaviourWord2);
    w.U32(block->DamageFlags);
    world::AppendSaveBlock(w);
}

namespace {

// Holds the raw words between reading and use, so that a block can be judged whole before the live
// light is touched.
struct PlacedLightSave {
    world::StrategyBlockSaveHeader header;
    int32_t words[5] = {};
    int32_t onColour[3] = {};
    int32_t change[3] = {};
    int32_t times[3] = {};
    int32_t blockWords[5] = {};
};

// Returns null for a good block, otherwise the reason for refusing it. The size is compared with
// both the header and the span, so neither a wrong header nor a trailing remainder passes.
const char* ReadPlacedLightSave(std::span<const uint8_t> saveBlock, PlacedLightSave& out) {
    shell::ByteReader r(saveBlock);
    if (!world::ReadStrategyBlockSaveHeader(r, out.header) || out.header.Size != kPlacedLightSaveSize ||
        saveBlock.size() != static_cast<size_t>(kPlacedLightSaveSize) || out.header.Kind != kKind)
        return "a placed light block not of 96 bytes";
    for (int32_t& w : out.words) w = r.I32();
    for (int32_t& c : out.onColour) c = r.I32();
    for (int32_t& c : out.change) c = r.I32();
    for (int32_t& t : out.times) t = r.I32();
    for (int32_t& w : out.blockWords) w = r.I32();
    if (!r.Ok()) return "a placed light block cut short";
    // words[1] to words[4] are the cycle mode, cycle state, switch state and texture sequence. The
    // tests use the first and last enumerators as bounds, so a new state has to lie between them
    // to be loadable.
    if (out.words[1] < kCycleSteady || out.words[1] > kCycleFlickering || out.words[2] < kLightSteady ||
        out.words[2] > kLightFlickering || out.words[3] < kLightOff || out.words[3] > kLightFlickeringOn ||
        out.words[4] < 0 || out.words[4] > 2)
        return "a placed light block with a state out of range";
    if (out.times[0] < 0 || out.times[1] < 0) return "a placed light block with a time below 0";
    return nullptr;
}

}  // namespace

const char* CheckPlacedLightSave(std::span<const uint8_t> saveBlock) {
    PlacedLightSave saved;
    return ReadPlacedLightSave(saveBlock, saved);
}

// Restores onto a light the level has already created, found by name; it does not make one.
// Returns 1 when applied and 0 for a refused block or a name that leads to no placed light, with
// nothing changed.
int32_t LoadPlacedLightBehaviour(std::span<const uint8_t> saveBlock) {
    PlacedLightSave saved;
    if (ReadPlacedLightSave(saveBlock, saved) != nullptr) return 0;
    StrategyBlock* block = world::FindStrategyBlockByName(&saved.header.Name);
    PlacedLightData* data = GetPlacedLightData(block);
    if (data == nullptr) return 0;
    data->Indestructible = saved.words[0];
    data->CycleMode = saved.words[1];
    data->CycleState = saved.words[2];
    data->SwitchState = saved.words[3];
    data->TextureSequence = saved.words[4];
    for (int i = 0; i < 3; ++i) {
        data->OnColour[i] = saved.onColour[i];
        data->ColourChange[i] = saved.change[i];
    }
    data->CycleTime = saved.times[0];
    data->SwitchTime = saved.times[1];
    data->FlickerTimer = saved.times[2];
    block->BehaviourWord1 = saved.blockWords[0];
    block->Health = saved.blockWords[1];
    block->Armour = saved.blockWords[2];
    block->BehaviourWord2 = saved.blockWords[3];
    block->DamageFlags = static_cast<uint32_t>(saved.blockWords[4]);
    // The texture sequence and the light are derived from the restored fields, so both are
    // refreshed after the last field is in.
    SetTxAnimListState(block->ShapeIndex, data->TxAnims, data->TextureSequence);
    UpdatePlacedLightIntensity(data);
    return 1;
}

void RegisterPlacedLightKind() {
    world::BehaviourKindHooks hooks;
    hooks.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialisePlacedLightBehaviour(static_cast<const level::PlacedLightSetup*>(setup), b);
    };
    // GetPlacedLightData compares this very pointer. Wrapping it in a lambda, as is done for
    // create and load, would make the lookup return null for each placed light.
    hooks.perFrame = PlacedLightBehaviour;
    hooks.request = HandlePlacedLightRequest;
    hooks.makeNear = MakePlacedLightNear;
    hooks.makeFar = world::MakeObjectFar;
    hooks.tearDown = TearDownPlacedLight;
    hooks.save = SavePlacedLightBehaviour;
    hooks.load = [](std::span<const uint8_t> saveBlock) { LoadPlacedLightBehaviour(saveBlock); };
    hooks.checkSave = CheckPlacedLightSave;
    world::RegisterBehaviourKindHooks(kKind, hooks);
}

}  // namespace kov::objects
