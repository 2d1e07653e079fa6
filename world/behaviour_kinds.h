// Behaviour kinds: the numbers 1..73 that give a strategy block its behaviour, the per-kind record of
// hooks each owning subsystem registers at start-up, the kind-number rules the world core applies
// itself (as data), and the NPC base statistics that creators copy into their blocks.
#pragma once

#include <cstdint>
#include <span>

namespace kov::world {

struct StrategyBlock;
struct HModelSection;

enum class BehaviourKind : int32_t {
    Player = 1,
    PlayerKind2 = 2,
    PlayerKind3 = 3,
    VraskNPC = 4,
    VraskQueen = 5,
    Faceklemth = 6,
    ZharkrinNPC = 7,
    KurvanthNPC = 8,
    MarineNPC = 9,
    MarineNPCAlt = 10,
    Kind11 = 11,
    ProximityDoor = 12,
    LiftDoor = 13,
    SwitchDoor = 14,
    AnimatedTextureObject = 15,
    BinarySwitch = 16,
    Lift = 17,
    PlatformLift = 18,
    AutoGun = 19,
    Fragment = 20,
    Generator = 21,
    UsableObject = 22,
    HierarchicalDebris = 23,
    HarmfulFragment = 24,
    SmokingFragment = 25,
    ShapeFragment = 26,
    Grenade = 27,
    Kind28 = 28,
    Rocket = 29,
    Kind30 = 30,
    PistolBolt = 31,
    Spear = 32,
    ProjectileKind33 = 33,
    ThrownDisc = 34,
    PlasmaBolt = 35,
    ProjectileKind36 = 36,
    Kind37 = 37,
    AnimatedFragment = 38,
    InanimateObject = 39,
    NetGhost = 40,
    PulseGrenade = 41,
    Flare = 42,
    FragGrenade = 43,
    ProximityMine = 44,
    ThrownModelPart = 45,
    LinkSwitch = 46,
    ClusterGrenade = 47,
    Spit = 48,
    Kind49 = 49,
    MorphSequencer = 50,
    LightFx = 51,
    PlacedSound = 52,
    ObjectiveHook = 53,
    TrackObject = 54,
    Fan = 55,
    MessageHook = 56,
    Corpse = 57,
    FloatingObject = 58,
    PlacedHModel = 59,
    PlacedLight = 60,
    RechargePoint = 61,
    DormantZharkrin = 62,
    DamageVolume = 63,
    DestructTimer = 64,
    GrapplingHook = 65,
    Dummy = 66,
    ParticleGenerator = 67,
    BreakableObject = 68,
    Skeeter = 69,
    SkeeterBolt = 70,
    StaffPickup = 71,
    SentinelBot = 72,
    SentinelMissile = 73,
};

inline constexpr int32_t kFirstBehaviourKind = 1;
inline constexpr int32_t kLastBehaviourKind = 73;
// Tables by kind number have a slot for every number 0..73; slot 0 is no kind.
inline constexpr int kBehaviourKindSlots = kLastBehaviourKind + 1;

// The player and the two kinds handled like it: their behaviour data is static, and they match a block
// kept across a lift even without a name.
constexpr bool IsPlayerKind(int32_t kind) { return kind >= 1 && kind <= 3; }

// A pending gibbing value in a kind's behaviour data and the model it breaks up.
struct PendingGibbing {
    int32_t* value = nullptr;
    HModelSection* root = nullptr;
};

// The hooks of one kind. Each lives with the subsystem that owns the kind; a hook left null does what
// the kind does without it (nothing, state 0, no data).
struct BehaviourKindHooks {
    // From InitialiseBehaviour with the level record's set-up data: the behaviour data, or null.
    void* (*create)(StrategyBlock* block, void* setupData) = nullptr;
    void (*resolveLinks)(StrategyBlock* block) = nullptr;
    void (*perFrame)(StrategyBlock* block) = nullptr;
    // on is bit 0 of the request word, parameter the bits above it; the sender may be null.
    void (*request)(StrategyBlock* block, int32_t on, int32_t parameter, StrategyBlock* sender) = nullptr;
    int32_t (*isOn)(StrategyBlock* block) = nullptr;
    void (*makeNear)(StrategyBlock* block) = nullptr;
    void (*makeFar)(StrategyBlock* block) = nullptr;
    // Releases what the kind holds besides its behaviour data, before the common destruction steps.
    void (*tearDown)(StrategyBlock* block) = nullptr;
    // The kinds that break their model up in the destruction pass.
    PendingGibbing (*gibbing)(StrategyBlock* block) = nullptr;
    // Writes the block's type-2 save block and its sub-blocks into the save buffer.
    void (*save)(StrategyBlock* block) = nullptr;
    // Restores from a type-2 block recording this kind (the load hook finds its block by the saved name,
    // checks the size, and reads its sub-blocks from the loaded stream).
    void (*load)(std::span<const uint8_t> saveBlock) = nullptr;
    // Null when a type-2 block of this kind holds what the load hook takes, else why not. A load runs it
    // over every block of the kind before anything of the running game changes.
    const char* (*checkSave)(std::span<const uint8_t> saveBlock) = nullptr;
};

// Replaces a kind's hooks; kinds outside 1..73 are ignored. Owners call it once at start-up.
void RegisterBehaviourKindHooks(int32_t kind, const BehaviourKindHooks& hooks);
// The registered hooks, or an empty record for an unregistered kind or a number outside 1..73.
const BehaviourKindHooks& GetBehaviourKindHooks(int32_t kind);
// Every slot 0..73 at once, for the passes over all blocks that cannot afford a call per block; slot 0
// and unregistered kinds are empty records.
std::span<const BehaviourKindHooks, kBehaviourKindSlots> BehaviourKindHookTable();

// How InitialiseBehaviour gives a kind a dynamics block before its creator runs.
enum class CreateDynamics : uint8_t {
    None,
    StaticAlways,         // a static object's block
    StaticWithShapeOnly,  // a static object's block unless ShapeIndex is -1
};

// What the world core itself does by kind number.
struct BehaviourKindRules {
    const char* name = nullptr;        // null for a number outside 1..73
    bool staticBehaviourData = false;  // behaviour data is not freed on destruction
    bool hasPendingGibbing = false;    // carries a gibbing value the destruction pass acts on
    bool resolvesLinks = false;        // ResolveStrategyBlockLinks turns its names into blocks
    bool answersStateQuery = false;    // GetBehaviourState asks its hook; every other kind is off
    CreateDynamics createDynamics = CreateDynamics::None;
    bool closesModuleDoorOnCreate = false;  // a new door starts closed
    const char* spawnShapeName = nullptr;   // the shape a spawn of this kind is given, or null
    bool spawnClearsShapeReference = false; // the shared reference is set to {0, 0} first
    bool spawnGetsGeneratedName = false;
};

const BehaviourKindRules& GetBehaviourKindRules(int32_t kind);

// The hook names each owning subsystem provides, one row per kind that any switch names, in kind
// order; null where the kind has no such hook.
struct BehaviourKindHookNames {
    int32_t kind;
    const char* name;
    const char* create;
    const char* perFrame;
    const char* request;     // the on request's hook, or the one hook told on or off
    const char* requestOff;  // the off request's hook where it is another one
    const char* makeNear;
    const char* makeFar;
    const char* save;
    const char* load;
};
std::span<const BehaviourKindHookNames> BehaviourKindHookNameTable();

// ---- NPC base statistics ----

struct NPCData {
    int32_t Id;
    int32_t Health;  // whole units
    int32_t Armour;  // whole units
    int32_t Unused;
    uint32_t Flags;  // copied into DamageFlags
};

inline constexpr int kNPCDataRows = 28;
std::span<const NPCData, kNPCDataRows> NPCDataTable();
// The row with that id, or null.
const NPCData* FindNPCData(int32_t id);

}  // namespace kov::world
