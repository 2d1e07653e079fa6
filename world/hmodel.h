// Hierarchical models at run time: the shared, read-only hierarchy (section templates with their
// sequences and packed keyframes), the controller an owner embeds in its own data, and the tree of
// sections built for it; choosing a sequence, the sequence timer, keyframe evaluation, tweening from the
// current pose into another sequence, and delta sequences played on top of the main one.
//
// The per-frame passes that turn timers into section positions are in world/hmodel_passes.h; look-ups,
// removal, detaching and template swaps in world/hmodel_sections.h. Everything is 16.16 integer
// arithmetic with table trigonometry; floating point only normalises quaternions and converts a matrix
// into one. Main thread only: the code keeps its working state in module-level records.
#pragma once

#include <cstdint>

#include "shell/core/maths.h"

namespace kov::render {
struct ShapeAnimController;
}

namespace kov::world {

struct EngineShape;

struct TxAnimBlock;
struct HModelController;
struct HModelSection;

// ---- Keyframes ------------------------------------------------------------------------------------------

// Bits of KeyframeData::OmegaFlags.
inline constexpr uint16_t kKeyframeOmegaMask = 0x0fff;
inline constexpr uint16_t kKeyframeOtherWay = 0x1000;   // slerp towards the negated next quaternion
inline constexpr uint16_t kKeyframeExtended = 0x2000;   // a KeyframeDataExtended
inline constexpr uint16_t kKeyframeBigOffset = 0x4000;  // offsets stored divided by 16
inline constexpr uint16_t kKeyframeLast = 0x8000;
// A last keyframe this short leads to itself instead of blending back to the first.
inline constexpr int32_t kShortLastKeyframeDuration = 6;

// The eight-word 3D sound record of a keyframe sound, then the sound itself.
struct KeyframeSoundRecord {
    shell::Vector3 Position;  // where it was last played
    int32_t Reserved[3] = {};
    int32_t InnerRange = 0;
    int32_t OuterRange = 0;
    void* LoadedSound = nullptr;
    int32_t SoundIndex = 0;
    int32_t Pitch = 0;
    int32_t Volume = 0;
};

// One packed keyframe: offsets and halved quaternion components in 16 bits, precomputed slerp angle and
// time multiplier. The keyframes of a sequence form a ring through Next.
struct KeyframeData {
    int16_t OffsetX = 0, OffsetY = 0, OffsetZ = 0;
    int16_t QuatX = 0, QuatY = 0, QuatZ = 0, QuatW = 0;  // 16.16 halved: unit length is 32768
    int32_t Multiplier = 0;                              // total duration / this duration, 16.16
    uint16_t OmegaFlags = 0;                             // angle in bits 0-11, then the kKeyframe bits
    uint16_t Duration = 0;                               // sequence-timer units until the next keyframe
    KeyframeData* Next = nullptr;

    bool IsLast() const { return (OmegaFlags & kKeyframeLast) != 0; }
    bool IsExtended() const { return (OmegaFlags & kKeyframeExtended) != 0; }
    int32_t Omega() const { return OmegaFlags & kKeyframeOmegaMask; }
};

// A keyframe that fires an event when it is reached.
struct KeyframeDataExtended : KeyframeData {
    int32_t EventFlags = 0;  // 24 bits used
    KeyframeSoundRecord* Sound = nullptr;
};

// Sequence ids are type + (subtype << 16).
struct SequenceTemplate {
    int32_t SequenceId = 0;
    KeyframeData* FirstKeyframe = nullptr;
    KeyframeData* LastKeyframe = nullptr;
    int32_t SequenceTime = 0;  // 16.16 seconds; 0 or less reads as 1.0
};

// ---- Section templates --------------------------------------------------------------------------------

// Bits of SectionTemplate::Flags.
inline constexpr uint32_t kTemplateVital = 0x2;  // losing it kills the owner
inline constexpr uint32_t kTemplateRoot = 0x4;
inline constexpr uint32_t kTemplateBleedOwnBlood = 0x8;  // the owner's blood kind
inline constexpr uint32_t kTemplateBleedKind1 = 0x10;
inline constexpr uint32_t kTemplateBleedKind0 = 0x20;
inline constexpr uint32_t kTemplateBleedSparks = 0x40;
inline constexpr uint32_t kTemplateBleedMask = 0x78;
inline constexpr uint32_t kTemplateNoDetachBelow = 0x80;
inline constexpr uint32_t kTemplateDamageStaysInSection = 0x100;
inline constexpr uint32_t kTemplateMarker = 0x200;
inline constexpr uint32_t kTemplateMarkerLike = 0x400;
inline constexpr uint32_t kTemplateNeverDetach = 0x800;
// The template bits removal and detaching report to the owner.
inline constexpr uint32_t kTemplateReportedFlags = 0x3ff0002;

// One section of a shared hierarchy; built and prepared by the hierarchy library, read-only after.
struct SectionTemplate {
    int32_t ShapeIndex = -1;
    world::EngineShape* Shape = nullptr;
    const char* ShapeName = nullptr;  // looked up again when a section is made, when present
    const char* SectionName = nullptr;
    const char* HierarchyName = nullptr;
    const char* RifName = nullptr;
    SectionTemplate** Children = nullptr;  // null-terminated, or null
    int32_t NumSequences = 0;
    SequenceTemplate* Sequences = nullptr;
    int32_t StartHealth = 0;  // whole units
    int32_t StartArmour = 0;
    int32_t ThirdValue = 0;
    int32_t ResistanceFlags = 0;
    shell::Vector3 OffsetToChildren;  // unit length 65536; zero on the root
    uint32_t Flags = 0;
    int32_t Index = 0;  // depth-first number within the hierarchy, root 0
};

// ---- Delta sequences ----------------------------------------------------------------------------------

inline constexpr uint32_t kDeltaLooped = 0x1;
inline constexpr uint32_t kDeltaPlaying = 0x2;
inline constexpr uint32_t kDeltaActive = 0x4;

// A named sequence evaluated on top of the main one: its offsets are added, its rotations composed.
struct DeltaSequence {
    char* Name = nullptr;  // owned
    int32_t Timer = 0;     // 0..65535
    int32_t PreviousTimer = -1;
    int32_t SequenceType = 0;
    int32_t SequenceSubtype = 0;
    int32_t Length = 0;  // 16.16 seconds; 0 = frozen, the owner sets the timer
    int32_t OneOverLength = 0;
    uint32_t Flags = 0;
    DeltaSequence* Next = nullptr;
    HModelController* Controller = nullptr;
};

// ---- Controller ---------------------------------------------------------------------------------------

// Bits of HModelController::ControllerFlags; only the low 13 are the model code's.
inline constexpr uint32_t kHModelPlaying = 0x1;
inline constexpr uint32_t kHModelReversed = 0x2;
inline constexpr uint32_t kHModelLooped = 0x4;
inline constexpr uint32_t kHModelTweening = 0x8;
inline constexpr uint32_t kHModelTweenFinished = 0x10;
inline constexpr uint32_t kHModelLoopAfterTween = 0x20;
inline constexpr uint32_t kHModelStopAfterTween = 0x40;
inline constexpr uint32_t kHModelTweenTargetHasDeltas = 0x80;
inline constexpr uint32_t kHModelNoBleeding = 0x100;
inline constexpr uint32_t kHModelRootHeldAtStart = 0x200;
inline constexpr uint32_t kHModelZeroRootOffset = 0x400;
inline constexpr uint32_t kHModelIdentityRootOrientation = 0x800;
inline constexpr uint32_t kHModelNoKeyframeSounds = 0x1000;
inline constexpr uint32_t kHModelDefinedFlags = 0x1fff;

// The timer's whole sequence.
inline constexpr int32_t kSequenceTimerEnd = 65536;
// Where a sequence rests at its end.
inline constexpr int32_t kSequenceTimerLast = 0xffff;

// Embedded in its owner's data; owns its section tree and its delta sequences.
struct HModelController {
    int32_t SequenceLength = 0;  // 16.16 seconds
    int32_t OneOverSequenceLength = 0;
    int32_t SequenceType = 0;
    int32_t SequenceSubtype = 0;
    int32_t SequenceTimer = 0;  // 0..65536
    int32_t LastUpdateFrame = -1;
    int32_t LastDrawFrame = -1;
    shell::Vector3 LastPosition;
    int32_t KeyframeFlags = 0;  // event flags of the keyframes passed this frame
    DeltaSequence* DeltaSequences = nullptr;
    const SectionTemplate* RootTemplate = nullptr;
    HModelSection* RootSection = nullptr;
    int32_t TweenTargetType = -1;
    int32_t TweenTargetSubtype = -1;
    int32_t TweenTargetLength = 0;
    int32_t TweenTargetTimer = 0;
    uint32_t ControllerFlags = 0;
};

// ---- Sections -----------------------------------------------------------------------------------------

// Bits of HModelSection::SectionFlags.
inline constexpr uint32_t kSectionRoot = 0x1;
inline constexpr uint32_t kSectionDetachedRoot = 0x2;
inline constexpr uint32_t kSectionRemoved = 0x4;  // not drawn
inline constexpr uint32_t kSectionSevered = 0x8;  // children neither processed nor drawn
inline constexpr uint32_t kSectionViewPositionValid = 0x40000000;
inline constexpr uint32_t kSectionProcessed = 0x80000000;

// Bits of SectionTween::TweenFlags.
inline constexpr uint32_t kSectionTweening = 0x1;
// The target includes delta sequence poses and must be recomputed once they are gone.
inline constexpr uint32_t kSectionTweenTargetHasDeltas = 0x2;

// A section's blend from the pose it had into a sequence's pose.
struct SectionTween {
    shell::Vector3 StartOffset;
    shell::Vector3 TargetOffset;
    shell::Vector3 OffsetDifference;
    shell::Quaternion StartQuat;
    shell::Quaternion TargetQuat;
    int32_t Omega = 0;  // 0..4095
    int32_t OneOverSinOmega = 0;
    int32_t OneOverTweenTime = 0;
    uint32_t TweenFlags = 0;
};

struct DamageBlock {
    int32_t Health = 0;  // 16.16
    int32_t Armour = 0;  // 16.16
    uint32_t StateWord = 0;
    uint32_t ResistanceFlags = 0;
};

inline constexpr int kMaxObjectDecals = 16;
// One decal on a section, filled and read by the decal code.
struct ObjectDecal {
    uint8_t Bytes[64] = {};
};

// One section of a model, from the counted heap; owns its shape animation and texture animations.
struct HModelSection {
    int32_t ShapeIndex = -1;
    world::EngineShape* Shape = nullptr;
    shell::Vector3 LocalOffset;  // this frame's keyframe offset, in the parent's frame
    shell::Vector3 WorldPosition;
    shell::Vector3 PreviousWorldPosition;
    shell::Vector3 ViewPosition;  // while kSectionViewPositionValid
    shell::Matrix3 LocalOrientation;
    shell::Matrix3 WorldOrientation;
    DamageBlock Damage;
    HModelController* Controller = nullptr;
    render::ShapeAnimController* ShapeAnim = nullptr;
    TxAnimBlock* TxAnimList = nullptr;
    const SectionTemplate* Template = nullptr;
    const SequenceTemplate* Sequence = nullptr;
    const KeyframeData* Keyframe = nullptr;
    int32_t KeyframeStart = 0;   // the timer at which Keyframe starts
    int32_t TimerOverride = -1;  // -1 = the controller's timer
    int32_t PreviousTimer = 0;   // the controller timer of the last evaluation
    int32_t BleedAccumulator = 0;
    uint32_t SectionFlags = 0;
    HModelSection* FirstChild = nullptr;
    HModelSection* PrevSibling = nullptr;
    HModelSection* Parent = nullptr;
    HModelSection* NextSibling = nullptr;
    ObjectDecal ObjectDecals[kMaxObjectDecals];
    int32_t NumObjectDecals = 0;
    int32_t NextObjectDecal = 0;
    int32_t AltShapeCollection = 0;
    SectionTween Tween;
};

// ---- Building and freeing -----------------------------------------------------------------------------

// Sets the controller up in place and builds its section tree; the owner then starts a sequence. A
// section that cannot be allocated is left out with its subtree (a root that cannot be: no sections).
void CreateHModel(HModelController* controller, const SectionTemplate* root);
// One section and, depth first, one for every child template; null when it cannot be allocated.
HModelSection* CreateHModelSectionTree(const SectionTemplate* root);
// Frees the section's texture-animation records and builds them anew for its current shape.
void CreateSectionTxAnimBlocks(HModelSection* section);
// Frees the section tree and the delta sequences; both heads become null.
void DestroyHModel(HModelController* controller);
void RemoveAllDeltaSequences(HModelController* controller);
// Frees a section with what it owns and, recursively, its children; it must already be unlinked.
void DeleteHModelSectionTree(HModelSection* section);
// Unlinks a section from its siblings and parent, then frees it with its subtree. A model's root is
// never removed: false then, and nothing changes.
bool RemoveHModelSection(HModelSection* section);

// Whether the section is the root of its model (the controller's root, or a section without parent).
bool IsModelRootSection(const HModelSection* section);

// ---- Sequences and timers -----------------------------------------------------------------------------

int32_t MakeSequenceId(int32_t type, int32_t subtype);
// The template's sequence of that id, else its first; null only for a template without sequences.
const SequenceTemplate* FindSequenceTemplate(int32_t type, int32_t subtype, const SectionTemplate* tmpl);
// Switches at once to a sequence, playing, looped, forwards, timer 0; returns the length used.
int32_t SetHModelSequence(HModelController* controller, int32_t type, int32_t subtype, int32_t length);
// Points a section and its subtree (not below a Severed section) at a sequence's first keyframe.
void StartSectionSequence(HModelSection* section, int32_t type, int32_t subtype, int32_t length);
// Sets the playing sequence's length without touching the timer; a length of 0 is refused (unchanged).
int32_t SetHModelSequenceTime(HModelController* controller, int32_t length);
// Length = the playing sequence's template time (1.0 when 0 or less) times the factor.
void ScaleHModelSequenceTime(HModelController* controller, int32_t factor);
// Ends a finished tween, then advances the sequence timer and the delta timers by the frame time.
void UpdateHModelTimers(HModelController* controller);
// True when the model is at rest at the end of a sequence that does not loop.
bool HModelAnimationComplete(const HModelController* controller);
bool HModelSequenceExists(const HModelController* controller, int32_t type, int32_t subtype);
bool SectionTemplateHasSequence(const SectionTemplate* tmpl, int32_t type, int32_t subtype);

// ---- Keyframe packing (pure) --------------------------------------------------------------------------

shell::Vector3 GetKeyframeOffset(const KeyframeData& keyframe);
// Offsets outside -32768..32767 are stored divided by 16; beyond +-524,287 they cannot be represented.
void SetKeyframeOffset(KeyframeData& keyframe, const shell::Vector3& offset);
shell::Quaternion UnpackQuaternion(const KeyframeData& keyframe);
void PackQuaternion(const shell::Quaternion& q, KeyframeData& keyframe);
// Unit length 65536; a zero quaternion stays zero.
void NormaliseQuaternion(shell::Quaternion& q);
int32_t QuaternionDotProduct(const shell::Quaternion& a, const shell::Quaternion& b);
// out = a * b (Hamilton), normalised; out may be a or b.
void MultiplyQuaternions(const shell::Quaternion& a, const shell::Quaternion& b, shell::Quaternion& out);
shell::Quaternion MatrixToQuaternion(const shell::Matrix3& m);
// The sine of an angle wrapped into the table, whatever the angle's source.
int32_t SineOfAngle(int32_t angle);

// ---- Keyframe evaluation ------------------------------------------------------------------------------

// Omega, the other-way bit and the time multiplier of a keyframe (a zero duration gets multiplier 0).
void PreprocessKeyframe(KeyframeData& keyframe, const KeyframeData& next, int32_t totalDuration);
// PreprocessKeyframe for every keyframe of a sequence, with the sum of all its durations.
void PreprocessSequenceKeyframes(SequenceTemplate* seq);
// Moves the section's current keyframe to the timer, firing keyframe events; the time within it.
int32_t AdvanceSectionKeyframe(HModelController* controller, HModelSection* section,
                               const KeyframeData* first, int32_t timer);
// The section's local offset and orientation at the timer, delta sequences included.
void NEW_ANALYSE_KEYFRAME_DATA(HModelController* controller, HModelSection* section,
                               const KeyframeData* first, int32_t timer, shell::Vector3& offset,
                               shell::Matrix3& orientation);
shell::Quaternion SlerpKeyframe(const KeyframeData& keyframe, int32_t fraction);
shell::Quaternion SlerpSectionTween(const HModelSection& section, int32_t fraction);
// Stores the position in the record and plays the sound while a view exists.
void PlayKeyframeSound(KeyframeSoundRecord* sound, const shell::Vector3& position);

// ---- Tweening -----------------------------------------------------------------------------------------

// Blend from the current pose to the target's first keyframe over tweenTime, then play it from 0.
// Length 0 means the target's template time. A tween time of 0 or less finishes at the next update.
void TweenHModelToSequence(HModelController* controller, int32_t tweenTime, int32_t type, int32_t subtype,
                           int32_t length, int32_t loop);
// Blend to the target's last keyframe, then play it backwards from the end.
void TweenHModelToSequenceReversed(HModelController* controller, int32_t tweenTime, int32_t type,
                                   int32_t subtype, int32_t length, int32_t loop);
// Blend to the target's pose at a timer position, then play it forwards from there.
void TweenHModelToSequenceAtTimer(HModelController* controller, int32_t tweenTime, int32_t type,
                                  int32_t subtype, int32_t length, int32_t startTimer, int32_t loop);
void SetupSectionTween(HModelSection* section, int32_t type, int32_t subtype, int32_t tweenTime,
                       bool useLast);
void SetupSectionTweenAtTimer(HModelSection* section, int32_t type, int32_t subtype, int32_t tweenTime,
                              int32_t timer);
void UpdateSectionTweenTarget(HModelController* controller, HModelSection* section, bool withDeltas);
// The tweening section's local offset and orientation at fraction timer.
void TweenSectionPose(HModelController* controller, HModelSection* section, int32_t timer,
                      shell::Vector3& offset);

// ---- Delta sequences ----------------------------------------------------------------------------------

// A new node at the front of the list, active, neither playing nor looped; length < 0 takes the
// sequence's template time. Null when it cannot be allocated.
DeltaSequence* AddDeltaSequence(HModelController* controller, const char* name, int32_t type, int32_t subtype,
                                int32_t length);
void RestartDeltaSequence(DeltaSequence* delta, int32_t type, int32_t subtype, int32_t length);
void SetDeltaSequenceTime(DeltaSequence* delta, int32_t length);
void SetDeltaSequenceActive(DeltaSequence* delta, int32_t on);
void SetDeltaSequenceLooped(DeltaSequence* delta, int32_t on);
DeltaSequence* FindDeltaSequence(const HModelController* controller, const char* name);
void RemoveDeltaSequence(HModelController* controller, const char* name);
void DeleteDeltaSequenceList(DeltaSequence* head);
bool DeltaSequenceComplete(const DeltaSequence* delta);
void EvaluateDeltaSequence(HModelSection* section, DeltaSequence* delta, shell::Vector3& offset,
                           shell::Quaternion& q);

// ---- Module state -------------------------------------------------------------------------------------

// The controller every new section records; set by the operations that make sections.
HModelController* HModelBeingBuilt();
void SetHModelBeingBuilt(HModelController* controller);

}  // namespace kov::world
