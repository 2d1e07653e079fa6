/*
 * Manages lights from two sources, the light blocks attached to active display blocks and a table
 * of short-lived light elements, and picks from both the ones that reach a block.
 * UpdateLightEffects lights burning blocks, refreshes the attached lights and steps the elements;
 * ProcessFrameLights takes off the attached lights flagged for one frame. CollectLightsInRange
 * filters both sources for one block and passes the result to the shading through SetShapeLights.
 * All of it shares one static LightsState, whose gathered list is a cache that must be dropped
 * when attached lights change unseen.
 */
#include "render/lights.h"

#include <array>
#include <vector>

#include "render/cameras.h"
#include "render/depth_sort.h"
#include "render/frame_render.h"
#include "render/render_imports.h"
#include "render/shape_pipeline.h"
#include "render/view_transform.h"
#include "render/vision_modes.h"
#include "shell/core/bytes.h"
#include "shell/core/call_log.h"
#include "shell/core/random.h"
#include "shell/core/trig_tables.h"
#include "shell/core/frametime.h"
#include "world/save_stream.h"
#include "world/strategy_block.h"
#include "world/game_state.h"

namespace kov::render {
namespace {

constexpr int32_t kOne = shell::kFixedOne;

// The in-range list points into `elements` as well as at attached light blocks, so removing an
// element can change what an entry refers to until the next collection.
struct LightsState {
    int32_t lightScale = kOne;
    std::array<LightElement, kMaxLightElements> elements{};
    int32_t elementCount = 0;
    std::array<world::LightBlock*, kMaxLightsInRange> inRange{};
    int32_t inRangeCount = 0;
    // The lights of every active block in list order, gathered once and reused by every block drawn
    // until a light or block comes or goes.
    std::vector<world::LightBlock*> gathered;
    bool gatheredValid = false;
    int32_t gatheredFreeLights = -1;
    int32_t gatheredActiveBlocks = -1;
    bool shoulderLamp = false;
};

LightsState& State() {
    static LightsState state;
    return state;
}

void SetColour(world::LightBlock& light, int32_t red, int32_t green, int32_t blue) {
    light.LightColour[0] = red;
    light.LightColour[1] = green;
    light.LightColour[2] = blue;
}

// One row of the presets AttachLightOfKind sets up.
struct LightKindPreset {
    int32_t kind;
    int32_t flags;
    int32_t radius;
    int32_t red, green, blue;
};

// Kinds 11 and 12 have no row, yet AttachLightOfKind accepts them and leaves their light unset.
// Brightness is not a column because some kinds roll it at random; PresetBrightness supplies it.
constexpr LightKindPreset kLightKindPresets[] = {
    {1, 4, 15000, 0xFF00, 0x7800, 0},       {2, 12, 10000, 0xFF00, 0xE600, 0xC800},
    {3, 12, 10000, 0xFF00, 0x2000, 0},      {4, 5, 5000, 0xFF00, 0xFF00, 0x8000},
    {5, 4, 10000, 0xFF00, 0xC800, 0xFF00},  {6, 4, 15000, 0xFF00, 0x7800, 0},
    {7, 12, 5000, 0xFF00, 0x4000, 0xFF00},  {8, 5, 10000, 0xC800, 0xFF00, 0xFF00},
    {9, 0x200C, 10000, 0xFF00, 0x6E00, 0x3200}, {10, 5, 10000, 0xFF00, 0xFF00, 0xFF00},
    {13, 12, 100, 0x5000, 0x8C00, 0xFF00},
};

// The brightness of a preset kind: some flicker by a random term each time one is made.
int32_t PresetBrightness(int32_t kind) {
    switch (kind) {
        case 1:
        case 6:
            return 4 * kOne;
        case 2:
        case 3:
            return kOne - (shell::FastRandom() & 0x7FFF);
        case 4:
            return 0xC000;
        case 7:
            return 0x37334;
        case 8:
        case 10:
            return 0x4000;
        case 9:
            // Lies between 12389 and 16484, as the mask leaves a random term of 0 to 4095.
            return 16484 - (shell::FastRandom() & 4095);
        case 13:
            return 500000 + (shell::FastRandom() & 0x30D40);
        default:
            return 0;  // kind 5: the caller sets it
    }
}

const LightKindPreset* FindPreset(int32_t kind) {
    for (const LightKindPreset& row : kLightKindPresets)
        if (row.kind == kind) return &row;
    return nullptr;
}

// Refuses kind 2 and numbers outside 1 to 9. LoadLightElements uses this to drop records, while
// SaveLightElements writes whatever kinds the table holds.
bool IsElementKind(int32_t kind) {
    return kind == 1 || (kind >= 3 && kind <= 9);
}

// The field order is the save format: ReadLightRecord reads the same sequence, and
// LoadLightElements checks the block against kLightElementRecordSize, so a change here has to be
// made in all three places.
void WriteLightRecord(shell::ByteWriter& out, const world::LightBlock& light) {
    out.I32(GetLightFlags(light));
    out.I32(light.LightType);
    for (const shell::Vector3* v : {&light.LightWorld, &light.LightFrame}) {
        out.I32(v->x);
        out.I32(v->y);
        out.I32(v->z);
    }
    out.I32(light.LightBright);
    out.I32(light.LightRange);
    out.I32(light.LightBrightPerRadius);
    for (int32_t c : light.LightColour) out.I32(c);
    out.I32(0);
}

void ReadLightRecord(shell::ByteReader& in, world::LightBlock& light) {
    SetLightFlags(light, in.I32());
    light.LightType = in.I32();
    for (shell::Vector3* v : {&light.LightWorld, &light.LightFrame}) {
        v->x = in.I32();
        v->y = in.I32();
        v->z = in.I32();
    }
    light.LightBright = in.I32();
    light.LightRange = in.I32();
    light.LightBrightPerRadius = in.I32();
    for (int32_t& c : light.LightColour) c = in.I32();
    in.I32();  // unused
}

// The explosion's shake of the view while the player is alive and near.
void ShakeViewForExplosion(const LightElement& element) {
    const VDB* view = ActiveVDB();
    if (view == nullptr || !GetRenderImports().playerAlive()) return;
    shell::Vector3 d;
    shell::MakeVectorDifference(element.Light.LightWorld, view->CameraPosition, d);
    const int32_t distance = shell::ApproximateMagnitude(d);
    if (distance >= 65536) return;
    // The shake's span falls with distance and with the element's remaining strength. At distance
    // 32768 and strength kOne, g is 64, so a remainder of 10 gives 10 - 32 = -22, stored as 4074
    // because angles run from 0 to 4095. Within 512 units of the limit the shift gives 0, and
    // returning then keeps the remainder below from dividing by zero.
    const int32_t g = shell::MultiplyFixed((65536 - distance) >> 9, element.Strength);
    if (g <= 0) return;
    shell::EulerAngles& shake = ViewShakeAngles();
    // The angles are overwritten, not added to, so with several explosions near the player the
    // last one stepped sets the shake.
    for (int32_t* angle : {&shake.x, &shake.y, &shake.z}) {
        *angle = (shell::FastRandom() % g) - g / 2;
        if (*angle < 0) *angle += 4096;
    }
}

// One element's step; false when it has run out.
bool StepLightElement(LightElement& e, int32_t frameTime, int32_t phase) {
    world::LightBlock& light = e.Light;
    // A reference, so the cases run the element's strength down in place. Colour, brightness and
    // range are worked out before this step's time comes off, and a strength of exactly kOne marks
    // the first step for the kinds that test for it.
    int32_t& s = e.Strength;
    switch (e.Kind) {
        case kLightElementImpactFlash:
            SetLightFlags(light, kLightFlagMadeHere);
            light.LightRange = 15000;
            if (s == kOne) {
                light.LightBright = 4 * kOne;
                SetColour(light, 0, 0xFF00, 0xFF00);
            } else {
                light.LightBright = s / 2;
                // The added 1 keeps the radius above zero as the strength nears its end;
                // BrightnessPerRadius gives 0 for a radius of zero.
                light.LightRange = shell::MultiplyFixed(15000, s) + 1;
                SetColour(light, 0xFF00, 0x7800, 0);
            }
            s -= 4 * frameTime;
            break;
        // The strength is never run down here, so this light stays until it is removed or the
        // table is emptied. When no player position is to be had, it keeps its last place.
        case kLightElementPlayerLight: {
            SetLightFlags(light, kLightFlagMadeHere);
            light.LightBright = kOne / 2;
            SetColour(light, kOne, kOne, kOne);
            light.LightRange = 10000;
            shell::Vector3 position;
            if (GetRenderImports().playerWorldPosition(position)) {
                position.y -= 2200;
                light.LightWorld = position;
            }
            break;
        }
        case kLightElementExplosion:
            SetLightFlags(light, kLightFlagMadeHere);
            SetColour(light, 0xFF00, 0x7800, 0);
            // Full size and brightness hold until a quarter of the strength is left, then both
            // fade in proportion. At s = kOne / 4 the fading brightness, 32 * s, is still 8 *
            // kOne, so there is no jump; at kOne / 8 the range is 7501 and the brightness 4 *
            // kOne.
            if (4 * static_cast<int64_t>(s) < kOne) {
                light.LightRange = shell::MultiplyFixed(15000, 4 * s) + 1;
                light.LightBright = 32 * s;
            } else {
                light.LightRange = 15000;
                light.LightBright = 8 * kOne;
            }
            ShakeViewForExplosion(e);
            s -= frameTime;
            break;
        case kLightElementBlastFlash: {
            SetLightFlags(light, kLightFlagFlash | kLightFlagMadeHere);
            // k climbs from kOne / 4 at full strength to its cap of kOne when s reaches kOne / 4.
            // Brightness therefore starts at 12 * kOne, is 4 * kOne at half strength, and stays 0
            // for the last quarter of the element's life.
            const int32_t k = std::min(kOne + kOne / 4 - s, kOne);
            SetColour(light, kOne - k, kOne, kOne);
            light.LightBright = 16 * (kOne - k);
            light.LightRange = 15000;
            s -= frameTime;
            break;
        }
        case kLightElementSparkFlash:
            SetLightFlags(light, kLightFlagFlash | kLightFlagMadeHere);
            if (s == kOne)
                SetColour(light, kOne, kOne, kOne);
            else
                SetColour(light, 0, s / 2, s);
            light.LightRange = 4000;
            light.LightBright = s;
            s -= 2 * frameTime;
            break;
        case kLightElementGenerator:
            // Lives for a single step: the first call lights it and leaves a strength of 1, the
            // next sets 0 and the element is removed. The phase makes the colour flicker: at phase
            // 60, red is (4 + 200) * 255 = 52020 and green is (7 + 200) * 120 = 24840.
            if (s == kOne) {
                s = 1;
                SetLightFlags(light, kLightFlagMadeHere);
                light.LightRange = 6000;
                light.LightBright = kOne;
                SetColour(light, (phase % 56 + 200) * 255, ((phase / 8) % 56 + 200) * 120, 0);
            } else {
                s = 0;
            }
            break;
        default:
            break;  // the camera lights are remade every frame
    }
    // Has to follow the switch, since the cases have just changed the brightness and range it is
    // derived from.
    UpdateBrightnessPerRadius(light);
    return s > 0;
}

// The lights of every active block, gathered again only when a light or block has come or gone.
const std::vector<world::LightBlock*>& GatheredLights() {
    LightsState& st = State();
    const int32_t freeLights = world::NumFreeLightBlocks();
    const int32_t activeBlocks = world::NumActiveDisplayBlocks();
    // Two counts stand in for a comparison of the lists. A change that leaves both as they were,
    // such as one light detached and another attached, goes unseen, so code making such a change
    // must call InvalidateGatheredLights or the list keeps pointers to lights that have gone.
    if (st.gatheredValid && st.gatheredFreeLights == freeLights && st.gatheredActiveBlocks == activeBlocks)
        return st.gathered;
    st.gathered.clear();
    for (int32_t b = 0; b < activeBlocks; ++b) {
        const world::DisplayBlock* block = world::ActiveDisplayBlock(b);
        if (block == nullptr) continue;
        for (int32_t i = 0; i < block->ObLightCount && i < world::kMaxLightsPerBlock; ++i)
            if (block->ObLightList[i] != nullptr) st.gathered.push_back(block->ObLightList[i]);
    }
    st.gatheredValid = true;
    st.gatheredFreeLights = freeLights;
    st.gatheredActiveBlocks = activeBlocks;
    return st.gathered;
}

// Appends the light when it reaches the block, its offset turned into the block's frame.
void TryAddLightInRange(world::LightBlock* light, const shell::Vector3& offset, int64_t reach,
                        const shell::Matrix3& toObject) {
    LightsState& st = State();
    // `reach` is 64-bit so that adding the light's radius cannot overflow. The test compares an
    // approximate distance with the two radii added together, before the costlier rotation.
    if (shell::ApproximateMagnitude(offset) >= reach + light->LightRange) return;
    shell::Vector3 frame = offset;
    shell::RotateVector(frame, toObject);
    // The light holds one frame offset, overwritten for each block it reaches, so the value is
    // good only for the block collected last.
    light->LightFrame = frame;
    // There is no bounds check here: the caller must have made sure that the list has room.
    st.inRange[static_cast<size_t>(st.inRangeCount++)] = light;
}

// The lights that reach the block, in the order the shading adds them up.
void FillLightsInRange(const world::DisplayBlock* block, const LightCollectionFrame& frame) {
    LightsState& st = State();
    st.inRangeCount = 0;
    if (block == nullptr) return;
    const shell::Vector3 p = block->ObWorld;
    const int64_t reach = block->ObRadius;
    shell::Matrix3 toObject = block->ObMatrix;
    shell::TransposeMatrix(toObject);
    const bool skipFlagged = frame.VisionMode == 2 || (block->ObFlagsC & kObFlagCIgnoresFlaggedLights);
    const bool mirrored = frame.Mirrored;
    const int32_t mirrorX = frame.MirrorLineX;
    // Attached lights come first, so when the list fills up it is the light elements that are left
    // out. Lights with no brightness or a black colour are skipped before they can take a place.
    for (world::LightBlock* light : GatheredLights()) {
        if (st.inRangeCount >= kMaxLightsInRange) return;
        if (light->LightBright == 0 ||
            (light->LightColour[0] == 0 && light->LightColour[1] == 0 && light->LightColour[2] == 0))
            continue;
        if (skipFlagged && (GetLightFlags(*light) & kLightFlagNotIntensified)) continue;
        shell::Vector3 d;
        shell::MakeVectorDifference(light->LightWorld, p, d);
        // Reflection puts the light at mirrorX minus its own x. With a mirror value of -298, a
        // light at 1000 is taken to be at -1298, and a block at -1200 sees it at an offset of -98.
        // The sum is made in 64 bits before wrapping.
        if (mirrored) d.x = shell::detail::Wrap(static_cast<int64_t>(mirrorX) - light->LightWorld.x - p.x);
        TryAddLightInRange(light, d, reach, toObject);
    }
    for (int32_t i = 0; i < st.elementCount; ++i) {
        if (st.inRangeCount >= kMaxLightsInRange) return;
        world::LightBlock* light = &st.elements[static_cast<size_t>(i)].Light;
        shell::Vector3 d;
        shell::MakeVectorDifference(light->LightWorld, p, d);
        TryAddLightInRange(light, d, reach, toObject);
    }
}

}  // namespace

int32_t GetLightFlags(const world::LightBlock& light) {
    return static_cast<int32_t>(static_cast<uint32_t>(light.LightFlags0) |
                                static_cast<uint32_t>(light.LightFlagBytes[0]) << 8 |
                                static_cast<uint32_t>(light.LightFlagBytes[1]) << 16 |
                                static_cast<uint32_t>(light.LightFlagBytes[2]) << 24);
}

// Spreads the flags over four separate bytes, lowest first; GetLightFlags puts them together
// again. For 0x200C, LightFlags0 gets 0x0C, LightFlagBytes[0] gets 0x20 and the other two get 0.
void SetLightFlags(world::LightBlock& light, int32_t flags) {
    const auto f = static_cast<uint32_t>(flags);
    light.LightFlags0 = static_cast<uint8_t>(f);
    light.LightFlagBytes[0] = static_cast<uint8_t>(f >> 8);
    light.LightFlagBytes[1] = static_cast<uint8_t>(f >> 16);
    light.LightFlagBytes[2] = static_cast<uint8_t>(f >> 24);
}

int32_t LightScale() {
    return State().lightScale;
}
// Lights keep the brightness per radius worked out with the old scale until
// UpdateBrightnessPerRadius next runs on them.
void SetLightScale(int32_t scale) {
    State().lightScale = scale;
}

int32_t BrightnessPerRadius(int32_t brightness, int32_t radius) {
    // Guards the division: a light without a radius gets no brightness per radius.
    if (radius <= 0) return 0;
    return shell::DivideFixed(shell::MultiplyFixed(brightness, State().lightScale), radius);
}

void UpdateBrightnessPerRadius(world::LightBlock& light) {
    light.LightBrightPerRadius = BrightnessPerRadius(light.LightBright, light.LightRange);
}

// ---- Attached lights ----

int32_t AttachLightOfKind(world::DisplayBlock* block, int32_t kind) {
    const LightKindPreset* preset = FindPreset(kind);
    if (block == nullptr || (preset == nullptr && kind != 11 && kind != 12)) return 0;
    world::LightBlock* light = world::AttachLightBlock(block, nullptr);
    if (light == nullptr) return 0;
    if (preset == nullptr) return 1;  // left at zero
    SetLightFlags(*light, preset->flags);
    light->LightType = kLightTypeDynamic;
    light->LightWorld = block->ObWorld;
    light->LightRange = preset->radius;
    light->LightBright = PresetBrightness(kind);
    SetColour(*light, preset->red, preset->green, preset->blue);
    UpdateBrightnessPerRadius(*light);
    return 1;
}

// The caller has to set LightWorld on the returned light: the owner-placed flag stops
// UpdateDisplayBlockLights from moving it to the block. The one-frame flag makes
// ProcessFrameLights detach it, so the pointer must not be kept past that call.
world::LightBlock* AttachLampLight(world::DisplayBlock* block, int32_t kind) {
    if (block == nullptr) return nullptr;
    world::LightBlock* light = world::AttachLightBlock(block, nullptr);
    if (light == nullptr) return nullptr;
    SetLightFlags(*light, kLightFlagOwnerPlaced | kLightFlagOneFrame | kLightFlagMadeHere);
    light->LightType = kLightTypeDynamic;
    light->LightRange = kLampRadius;
    if (kind == 12) {
        light->LightBright = kOne;
        SetColour(*light, kOne, kOne, kOne);
    } else {
        light->LightBright = 2 * kOne;
        SetColour(*light, kOne, kOne, kOne / 2);
    }
    UpdateBrightnessPerRadius(*light);
    return light;
}

void ProcessFrameLights() {
    for (int32_t b = world::NumActiveDisplayBlocks() - 1; b >= 0; --b) {
        world::DisplayBlock* block = world::ActiveDisplayBlock(b);
        if (block == nullptr) continue;
        // Walked from the end, so entries that shift when a light is detached have already been
        // visited.
        for (int32_t i = std::min(block->ObLightCount, world::kMaxLightsPerBlock) - 1; i >= 0; --i) {
            world::LightBlock* light = block->ObLightList[i];
            if (light != nullptr && (GetLightFlags(*light) & kLightFlagOneFrame))
                world::DetachLightBlock(light, block);
        }
    }
    // Needed because a light detached above and another attached before the next collection would
    // bring the free count back to its old value, and the stale list would pass as current.
    InvalidateGatheredLights();
}

void UpdateDisplayBlockLights(world::DisplayBlock* block) {
    if (block == nullptr) return;
    for (int32_t i = 0; i < block->ObLightCount && i < world::kMaxLightsPerBlock; ++i) {
        world::LightBlock* light = block->ObLightList[i];
        if (light == nullptr) continue;
        if (!(GetLightFlags(*light) & kLightFlagOwnerPlaced)) light->LightWorld = block->ObWorld;
        UpdateBrightnessPerRadius(*light);
    }
}

void UpdateLightEffects() {
    for (int32_t b = world::NumActiveDisplayBlocks() - 1; b >= 0; --b) {
        world::DisplayBlock* block = world::ActiveDisplayBlock(b);
        if (block == nullptr) continue;
        const bool burning = (block->ObFlagsD & kObFlagDBurning) ||
                             (block->SBptr != nullptr && (block->SBptr->DamageFlags & kSBDamageOnFire));
        // Every call attaches another fire light while the block burns. It comes before
        // UpdateDisplayBlockLights so that the new light is refreshed along with the rest.
        if (burning) AttachLightOfKind(block, kLightKindFire);
        UpdateDisplayBlockLights(block);
    }
    StepLightElements();
}

// ---- Light elements ----

void InitialiseLightElements() {
    // The level-start and console traces name these steps.
    shell::LogServiceCall("InitialiseLightElements");
    State().elementCount = 0;
}

// The pointer holds only until an element is removed, as RemoveLightElement moves the last entry
// into the gap. Slots are cleared on the way out because removal leaves old contents behind.
LightElement* AllocateLightElement() {
    LightsState& st = State();
    if (st.elementCount >= kMaxLightElements) return nullptr;
    LightElement* element = &st.elements[static_cast<size_t>(st.elementCount++)];
    *element = LightElement{};
    return element;
}

void RemoveLightElement(LightElement* element) {
    LightsState& st = State();
    if (element == nullptr || st.elementCount == 0) return;
    const auto index = element - st.elements.data();
    if (index < 0 || index >= st.elementCount) return;
    // Keeps the table packed at the cost of its order: with four elements, removing index 1 copies
    // index 3 into it and leaves three. Removing the last one needs no copy.
    --st.elementCount;
    if (index != st.elementCount) *element = st.elements[static_cast<size_t>(st.elementCount)];
}

int32_t NumLightElements() {
    return State().elementCount;
}

LightElement* GetLightElement(int32_t index) {
    LightsState& st = State();
    return index >= 0 && index < st.elementCount ? &st.elements[static_cast<size_t>(index)] : nullptr;
}

void AddLightElement(int32_t kind, const shell::Vector3& point) {
    shell::LogServiceCall("AddLightElement");
    LightElement* element = AllocateLightElement();
    if (element == nullptr) return;
    element->Kind = kind;
    element->Light.LightWorld = point;
    element->Strength = kOne;
    // Other kinds start with just a place and full strength; StepLightElement gives them colour,
    // brightness and range at their first step.
    if (kind != kLightElementCameraLightA && kind != kLightElementCameraLightB) return;
    world::LightBlock& light = element->Light;
    SetLightFlags(light, kLightFlagMadeHere);
    light.LightType = kLightTypeDynamic;
    light.LightBright = kOne / 2;
    light.LightRange = 200;
    SetColour(light, kOne, kOne, kOne);
    const int32_t t = shell::FrameTimePhase();
    // The two camera lights circle the view axis at a radius of 200, B at a third of A's speed,
    // while their depth swings around 80. The mask keeps angles in the 4096-unit turn, negative
    // ones too. At t = 6144, A has u = 2048 and an offset of (0, -200, 80), while B has u = 0 and
    // (0, 200, 80).
    const int32_t u = kind == kLightElementCameraLightA ? (t & 4095) : ((t / 3 - 2048) & 4095);
    const int32_t w = kind == kLightElementCameraLightA ? ((t / 2) & 4095) : ((t / 2 - 2048) & 4095);
    shell::Vector3 offset{shell::MultiplyFixed(200, Sine(u)), shell::MultiplyFixed(200, Cosine(u)),
                          shell::MultiplyFixed(50, Cosine(w)) + 80};
    // The offset is in view space; the transposed view matrix turns it back into world space
    // before the camera position is added. `point` plays no part in a camera light's final place.
    if (const VDB* view = ActiveVDB()) {
        shell::Matrix3 toWorld = view->ViewMatrix;
        shell::TransposeMatrix(toWorld);
        shell::RotateVector(offset, toWorld);
        shell::AddVector(view->CameraPosition, offset);
    }
    light.LightWorld = offset;
    UpdateBrightnessPerRadius(light);
    // With no strength, the next StepLightElements removes this element, so a camera light has to
    // be added again after each step.
    element->Strength = 0;
}

void StepLightElements() {
    LightsState& st = State();
    const int32_t frameTime = shell::FrameTime();
    const int32_t phase = shell::FrameTimePhase();
    int32_t i = 0;
    while (i < st.elementCount) {
        LightElement& element = st.elements[static_cast<size_t>(i)];
        if (StepLightElement(element, frameTime, phase))
            ++i;
        else
            RemoveLightElement(&element);  // the element moved in is stepped next
    }
}

void SaveLightElements() {
    const int32_t count = State().elementCount;
    // An empty table writes no block at all, so a loader sees no light elements block rather than
    // one with a count of 0.
    if (count == 0) return;
    shell::ByteWriter out;
    world::WriteSaveBlockHeader(out, world::kSaveBlockLightElements,
                                count * kLightElementRecordSize + kLightElementBlockHeaderSize);
    out.I32(count);
    for (int32_t i = 0; i < count; ++i) {
        const LightElement& e = State().elements[static_cast<size_t>(i)];
        out.I32(e.Kind);
        WriteLightRecord(out, e.Light);
        out.I32(e.Strength);
    }
    world::AppendSaveBlock(out);
}

void LoadLightElements(std::span<const uint8_t> block) {
    shell::ByteReader in(block);
    in.I32();  // type
    const int64_t size = in.I32();
    const int64_t count = in.I32();
    // The stated size must match the count exactly and fit in the bytes given. The 64-bit
    // arithmetic keeps a huge count from wrapping round to a size that looks right.
    if (!in.Ok() || count <= 0 || size != count * kLightElementRecordSize + kLightElementBlockHeaderSize ||
        static_cast<uint64_t>(size) > block.size())
        return;
    for (int64_t i = 0; i < count; ++i) {
        LightElement e;
        e.Kind = in.I32();
        ReadLightRecord(in, e.Light);
        e.Strength = in.I32();
        if (!in.Ok()) return;
        // A record the game could not have written is dropped, so no step divides by its radius.
        if (!IsElementKind(e.Kind) || e.Light.LightRange <= 0 || e.Strength < 0 || e.Strength > kOne) continue;
        // The saved value is replaced, so a loaded light follows the current light scale. Loaded
        // elements are added to those already in the table, and records beyond its capacity are
        // dropped.
        UpdateBrightnessPerRadius(e.Light);
        LightElement* slot = AllocateLightElement();
        if (slot == nullptr) return;
        *slot = e;
    }
}

// ---- Lights in range ----

void CollectLightsInRange(const world::DisplayBlock* block) {
    CollectLightsInRange(block, LightCollectionFrame{VisionMode(), MirrorLightFlag(), MirrorLineX()});
}

void CollectLightsInRange(const world::DisplayBlock* block, const LightCollectionFrame& frame) {
    FillLightsInRange(block, frame);
    // The shading lights the block's points from these.
    std::array<ShapeLight, kMaxLightsInRange> shading;
    const LightsState& st = State();
    for (int32_t i = 0; i < st.inRangeCount; ++i) {
        const world::LightBlock& light = *st.inRange[static_cast<size_t>(i)];
        shading[static_cast<size_t>(i)] = {light.LightFrame, light.LightRange, light.LightBrightPerRadius,
                                           light.LightColour[0], light.LightColour[1], light.LightColour[2],
                                           static_cast<uint32_t>(GetLightFlags(light))};
    }
    SetShapeLights(std::span<const ShapeLight>(shading.data(), static_cast<size_t>(st.inRangeCount)));
}

// The span views the shared list, which the next collection overwrites; take what is needed before
// another block is collected.
std::span<world::LightBlock* const> LightsInRange() {
    const LightsState& st = State();
    return {st.inRange.data(), static_cast<size_t>(st.inRangeCount)};
}

void InvalidateGatheredLights() {
    State().gatheredValid = false;
}

// ---- The shoulder lamp ----

bool GetLampTargetPoint(shell::Vector3& point) {
    // Without an active view, `point` is left as the caller passed it.
    const VDB* view = ActiveVDB();
    if (view == nullptr) return false;
    // The view's forward axis in world space: the third column of the world-to-view matrix.
    const shell::Matrix3& m = view->ViewMatrix;
    point = {view->CameraPosition.x + shell::MultiplyFixed(m.m13, kLampReach),
             view->CameraPosition.y + shell::MultiplyFixed(m.m23, kLampReach),
             view->CameraPosition.z + shell::MultiplyFixed(m.m33, kLampReach)};
    return true;
}

void ToggleShoulderLamp() {
    shell::LogServiceCall("ToggleShoulderLamp");
    // A refusal posts its message and leaves the lamp as it was, so a lamp that is already on
    // stays on.
    if (world::GameState().Species != world::kSpeciesMarine) {
        GetRenderImports().postHUDMessage("Shoulder lamp only available for marines");
        return;
    }
    if (world::GameState().NetworkMode != world::kNetworkModeSinglePlayer &&
        !GetRenderImports().networkGameAllowsShoulderLamp()) {
        GetRenderImports().postHUDMessage("Shoulder lamp not available in multiplayer games earlier than M3");
        return;
    }
    State().shoulderLamp = !State().shoulderLamp;
}

bool ShoulderLampOn() {
    return State().shoulderLamp;
}

// The elements need no wiping, since a count of 0 hides them and AllocateLightElement clears each
// slot. The gathered pointers are dropped so that none outlives the light blocks it points at.
void ResetLights() {
    LightsState& st = State();
    st.lightScale = kOne;
    st.elementCount = 0;
    st.inRangeCount = 0;
    st.gathered.clear();
    st.gatheredValid = false;
    st.shoulderLamp = false;
}

}  // namespace kov::render
