// The set-up records that the level's set-up hands to the creators of behaviour kinds whose own
// subsystems read them (doors and animated-texture objects use the world's own records). Plain data in
// the level pool, in memory only: never stored or sent.
#pragma once

#include <cstdint>

#include "chunks/data_types.h"
#include "shell/core/maths.h"
#include "objects/track_controller.h"
#include "world/display_block.h"
#include "world/module.h"

namespace kov::level {

using chunks::SBName;
using shell::EulerAngles;
using shell::Vector3;

using objects::TrackController;
using objects::TrackSound;

struct LiftDoorSetup {  // 13
    int32_t InitialState = 3;
    world::ModuleReference ModuleName;
    int32_t ShapeIndex = -1;
    int32_t MorphNumber = -1;
    SBName Name;
    int32_t OpeningSpeed = 0;
    int32_t ClosingSpeed = 0;
};

struct SwitchDoorSetup {  // 14
    int32_t State = 3;
    world::ModuleReference ModuleName;
    int32_t ShapeIndex = -1;
    int32_t MorphNumber = -1;
    int32_t Values[2] = {};
    SBName Name;
};

// A lift station. The names are SBNames in halves: the call switch from the lift data's values 3 and 4,
// the door from values 1 and 2, the inside switch from values 5 and 6; the station index is value 8,
// the turn (quarter turns) value 7, the flags (bit 0 the lift stands here at start, bit 2 the lift leaves
// switches behind) the final value. A station of another level (one of the data's 28-byte entries:
// its name, environment, station index, turn and flags) has no module and no names of its own level.
struct LiftSetup {  // 17
    SBName GroupName;
    int32_t ControlsGroup = 0;
    int32_t StationCount = 0;
    int32_t CallSwitchName[2] = {};
    int32_t DoorName[2] = {};
    int32_t InsideSwitchName[2] = {};
    SBName OwnName;
    int32_t Environment = 0;
    int32_t StationIndex = 0;
    int32_t Turn = 0;
    int32_t Flags = 0;
    world::ModuleReference ModuleName;
    SBName Name;
};

struct LightFxSetup {  // 51
    int32_t Values[6] = {};
    SBName Name;
    world::ModuleReference ModuleName;
};

struct SwitchTargetEntry {  // a link switch's target
    SBName Name;
    int32_t Request = 0;
    int32_t Unused = 0;
};

struct BinarySwitchSetup {  // 16
    Vector3 Position;
    EulerAngles Angles;
    int32_t Values[3] = {};
    int32_t TargetCount = 0;
    SBName* TargetNames = nullptr;
    int32_t* TargetRequests = nullptr;
    int32_t ShapeIndex = -1;
    SBName Name;
    TrackController* Track = nullptr;
    int32_t VolumeFlag = 0;
    Vector3 Corner;
    Vector3 OppositeCorner;
    int32_t Spare = 0;
    int32_t Flags = 0;
};

struct LinkSwitchSetup {  // 46
    Vector3 Position;
    EulerAngles Angles;
    int32_t SwitchFlags = 0;
    int32_t Values[3] = {};
    int32_t TargetCount = 0;
    SwitchTargetEntry* Targets = nullptr;
    int32_t ShapeIndex = -1;
    TrackController* Track = nullptr;
    SBName Name;
    int32_t LinkedCount = 0;
    SBName* Linked = nullptr;
    int32_t VolumeFlag = 0;
    Vector3 Corner;
    Vector3 OppositeCorner;
    int32_t Spare = 0;
    int32_t Flags = 0;
};

struct PlatformLiftSetup {  // 18
    Vector3 Position;
    EulerAngles Angles;
    int32_t ShapeIndex = -1;
    int32_t Travel = 0;
    int32_t Enabled = 0;
    int32_t OnceOnly = 0;
    SBName Name;
    TrackSound* MovingSound = nullptr;
    TrackSound* StartSound = nullptr;
    TrackSound* EndSound = nullptr;
};

struct InanimateObjectSetup {  // 39
    Vector3 Position;
    EulerAngles Angles;
    int32_t Type = 0;
    int32_t SubtypeOrState = 0;
    int32_t ShapeIndex = -1;
    SBName Name;
    int32_t Mass = 0;
    int32_t Integrity = 0;
    int32_t RequestWord = 0;
    int32_t RequestValue = 0;
    SBName RequestTarget;
    int32_t RequestMode = 0;
    int32_t CreatorWords[3] = {};
};

struct BreakableObjectSetup {  // 68
    Vector3 Position;
    EulerAngles Angles;
    int32_t ShapeIndex = -1;
    SBName Name;
    int32_t Integrity = 0;
    int32_t RequestValue = 0;
    SBName TargetName;
};

struct PlacedLightSetup {  // 60
    Vector3 Position;
    EulerAngles Angles;
    int32_t ShapeIndex = -1;
    SBName Name;
    int32_t Mass = 1;
    int32_t Integrity = 0;
    world::LightBlock* Light = nullptr;
    int32_t Flags = 1;
    int32_t OnState = 0;
    int32_t Colour[3] = {};
    int32_t ColourDifference[3] = {};
    int32_t Times[5] = {};  // 16.16 seconds
    int32_t LightType = 0;
    int32_t LightValue = 0;
    int32_t OnStateAgain = 0;
    int32_t Mode = 0;
    int32_t Values[3] = {};
    int32_t SwitchOn = 0;
};

struct TrackSequenceEntry {  // 20 bytes
    int32_t Values01[2] = {};
    int32_t Unused = 0;
    int32_t Values23[2] = {};
};
struct TrackSequenceRecord {
    int32_t Number = 0;
    int32_t EntryCount = 0;
    TrackSequenceEntry* Entries = nullptr;
};

struct TrackObjectSetup {  // 54
    SBName Name;
    int32_t ShapeIndex = -1;
    TrackController* Track = nullptr;
    Vector3 Position;
    EulerAngles Angles;
    int32_t SequenceCount = 0;
    TrackSequenceRecord* Sequences = nullptr;
    int32_t Values[4] = {21, 0, 0, 0};
};

struct FanSetup {  // 55
    SBName Name;
    int32_t ShapeIndex = -1;
    Vector3 Position;
    EulerAngles Angles;
    int32_t FirstRate = 0;
    int32_t SecondRate = 0;
    TrackController* Track = nullptr;
    Vector3 SpinAxis;  // 16.16 unit vector
    int32_t Speed = 0;
};

// ---- Generators and placed NPCs ----

struct GeneratorSetup {  // 21
    int32_t Weights[15] = {};
    int32_t WeightSum = 0;
    int32_t PathNumber = -1;
    int32_t FirstPathIndex = -1;
    Vector3 Position;
    int32_t Spare0 = 0;
    int32_t Active = 0;
    int32_t OwnRate = 1;
    int32_t OwnRateIncrease = 0;
    int32_t Spare1 = 0;
    int32_t OwnLimit = 0;
    int32_t Flags = 0;
};

struct PlacedVraskSetup {  // 4
    Vector3 Position;
    int32_t Zero = 0;
    SBName Name;
    int32_t NPCValues[2] = {};
    int32_t Body = 0;
    int32_t Dormant = 0;
    EulerAngles Angles;
};

struct PlacedZharkrinSetup {  // 7, 62
    Vector3 Position;
    int32_t Zero = 0;
    int32_t Byte0 = 0;
    SBName Name;
    int32_t FirstWeapon = 0;
    int32_t SecondWeapon = 0;
    int32_t PathNumber = -1;
    int32_t FirstPathIndex = -1;
    int32_t NPCValues[2] = {};
    int32_t Value = 0;
};

struct PlacedFaceklemthSetup {  // 6
    Vector3 Position;
    int32_t Zero = 0;
    SBName Name;
    int32_t Flag31 = 0;
    int32_t NPCValues[2] = {};
    int32_t Value = 0;
};

struct PlacedKurvanthSetup {  // 8
    Vector3 Position;
    int32_t Zero = 0;
    SBName Name;
    int32_t NPCValues[2] = {};
    int32_t Value = 0;
    EulerAngles Angles;
    int32_t Byte2 = 20;
    int32_t Byte3 = 7;
};

// A Sentinel (72) is placed with the Kurvanth's record: position, shape, name, death link, facing,
// idle limit and leash.
using PlacedSentinelSetup = PlacedKurvanthSetup;

struct PlacedVraskQueenSetup {  // 5
    Vector3 Position;
    int32_t Zero = 0;
    SBName Name;
    int32_t NPCValues[2] = {};
    int32_t Value = 0;
};

struct PlacedMarineSetup {  // 9
    Vector3 Position;
    Vector3 LookPoint;
    int32_t Zero = 0;
    SBName Name;
    int32_t Mission = 0;
    int32_t NPCValues[2] = {};
    int32_t Value = 0;
    int32_t Variety = 0;
    int32_t PathNumber = -1;
    int32_t FirstPathIndex = -1;
    int32_t Byte0 = 0;
};

struct PlacedAutoGunSetup {  // 19
    Vector3 Position;
    EulerAngles Angles;
    int32_t Rounds = 0;
    int32_t Zero = 0;
    int32_t Flag31 = 0;
    SBName Name;
    int32_t NPCValues[2] = {};
    int32_t Value = 0;
};

// A network start point.
struct StartPoint {
    Vector3 Position;
    EulerAngles Angles;
};

}  // namespace kov::level

namespace kov::player {
class MissionObjective;
}
namespace kov::sound {
struct SoundCacheEntry;
}

namespace kov::level {

// ---- Virtual objects, placed sounds, recharge points, particle generators ----

struct MessageHookSetup {  // 56
    int32_t HookValue = 0;
    SBName Name;
    int32_t Enabled = 0;
};

struct DamageVolumeSetup {  // 63
    SBName Name;
    Vector3 Corner;
    Vector3 OppositeCorner;
    int32_t Damage = 0;
    int32_t Flags = 0;
};

struct DestructTimerSetup {  // 64
    SBName Name;
    int32_t Time = 0;  // 16.16 seconds
};

struct ObjectiveHookSetup {  // 53
    player::MissionObjective* Objective = nullptr;
    SBName Name;
};

struct PlacedSoundSetup {  // 52
    Vector3 Position;
    int32_t InnerRange = 0;
    int32_t OuterRange = 0;
    int32_t Volume = 0;
    int32_t Pitch = 0;
    int32_t Flags = 0;  // bit 0 on at start, bit 1 loops
    char* SoundName = nullptr;
    sound::SoundCacheEntry* Sound = nullptr;
};

struct RechargePointSetup {  // 61
    SBName Name;
    Vector3 Position;
    int32_t Values[3] = {};
};

struct ParticleGeneratorSetup {  // 67
    SBName Name;
    int32_t Handed[2] = {};
    Vector3 Position;
    shell::Matrix3 Orientation;
    int32_t Mode = 0;
    TrackSound* Sound = nullptr;
    int32_t Rate = 0;
    int32_t FixedValue = 0;
    int32_t ScaledValue = 0;
    int32_t Flags = 0;
};

}  // namespace kov::level

namespace kov::level {

// ---- Placed models ----

struct PlacedModelCue {
    int32_t Values[2] = {};
    TrackSound* Sound = nullptr;  // null for a sound number the model does not have
};

struct PlacedModelSequence {
    int32_t Type = -1;
    int32_t SubSequence = 0;
    int32_t Duration = 0;  // 16.16 seconds
    int32_t Flags = 0;
    int32_t CueCount = 0;
    PlacedModelCue* Cues = nullptr;
};

struct PlacedHModelSetup {  // 59
    SBName Name;
    Vector3 Position;
    EulerAngles Angles;
    int32_t SequenceCount = 0;
    PlacedModelSequence* Sequences = nullptr;
    PlacedModelSequence* StartSequence = nullptr;
    int32_t Zero = 0;
    int32_t SoundCount = 0;
    TrackSound** Sounds = nullptr;
    int32_t StrategySequenceCount = 0;
    TrackSequenceRecord* StrategySequences = nullptr;
    const char* RifName = nullptr;
    const char* HierarchyName = nullptr;
};

}  // namespace kov::level
