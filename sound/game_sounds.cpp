/*
 * Starts the sounds of the player's weapon and raises the flag that says the player made a noise.
 * UpdatePlayerWeaponSounds picks the behaviour from the weapon id and its state on each call.
 * Loops, longer shots, player voices and the cudgel swing share one weapon handle, and many cases
 * start a sound only while it is kNoSound. The shotgun draws from a list that
 * BuildShotgunSoundList must fill after the sounds are loaded.
 */
#include "sound/game_sounds.h"

#include <array>

#include "shell/core/call_log.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "sound/voices.h"

namespace kov::sound {
namespace {

constexpr int32_t kWobblePeriod = 0x2000;  // 0.125 s
constexpr int32_t kFirstShotgunSound = 30;
constexpr int32_t kShotgunSoundSlots = 4;

// Weapon ids with sounds of their own.
enum Weapon : int32_t {
    kRifle = 0,
    kShotgun = 1,
    kHeavyGun = 2,
    kFlamethrower = 3,
    kRocketLauncher = 5,
    kGrenadeLauncher = 6,
    kMinigun = 7,
    kZharkrinPistol = 12,
    kSpeargun = 13,
    kWeapon14 = 14,
    kDisc = 15,
    kWeapon20 = 20,
    kPistol = 22,
    kChargedWeapon = 23,
    kTwoPistols = 24,
};

constexpr int32_t kFiring = 1;
constexpr int32_t kFiringSecondary = 4;

struct GameSoundState {
    SoundHandle weaponHandle = kNoSound;
    SoundHandle clickHandle = kNoSound;
    bool noise = false;
    // Shared by all single-shot weapons; true at first so that the first pull sounds.
    bool triggerReleased = true;
    int32_t wobbleTimer = 0;
    // Shared by the heavy gun and the cudgel swing.
    int32_t lastChoice = 0;
    std::array<int32_t, kShotgunSoundSlots> shotgun{};
    int32_t shotgunCount = 0;
    // Starts one past the last possible index, so the first pick never counts as a repeat.
    int32_t shotgunLast = kShotgunSoundSlots;
};

GameSoundState& State() {
    static GameSoundState state;
    return state;
}

// The mask gives 0..255, so the pitch runs from -128 to 127.
int32_t RandomPitch() {
    return (shell::FastRandom() & 255) - 128;
}

// 0..n-1, moved on by one when it equals the last choice.
int32_t ChooseAvoidingLast(int32_t n) {
    GameSoundState& s = State();
    int32_t r = shell::FastRandom() % n;
    // A remainder takes the sign of the random number: -5 with n = 3 gives -2, which becomes 1,
    // and then 2 if the last choice was also 1.
    if (r < 0) r += n;
    if (r == s.lastChoice) r = (r + 1) % n;
    s.lastChoice = r;
    return r;
}

bool HandleFree() {
    return State().weaponHandle == kNoSound;
}

void Mark() {
    State().noise = true;
}

// A single-shot weapon sounds once per pull of the trigger.
void SingleShot(int32_t state, int32_t sound, bool withPitch) {
    GameSoundState& s = State();
    // Any state but primary fire, secondary fire included, readies the next shot.
    if (state != kFiring) {
        s.triggerReleased = true;
        return;
    }
    if (!s.triggerReleased) return;
    // A negative sound makes the shot silent and raises no noise flag, but the pull is still used
    // up.
    if (sound >= 0) {
        if (withPitch) {
            // In the calls here the arguments follow the option letters in order: the handle's
            // address for e, a pitch for p, a position for d. The letters h and l take none.
            Sound_Play(sound, "hp", RandomPitch());
        } else {
            Sound_Play(sound, "h");
        }
        Mark();
    }
    s.triggerReleased = false;
}

// A start sound, then a loop on the handle while firing; the stop sound when the firing ends.
void LoopingWeapon(int32_t state, int32_t start, int32_t loop, int32_t stop) {
    GameSoundState& s = State();
    if (state == kFiring) {
        // A held handle means the loop is already running, so the start sound and the noise flag
        // belong to the first firing call only.
        if (!HandleFree()) return;
        Sound_Play(start, "h");
        Sound_Play(loop, "elh", &s.weaponHandle);
        Mark();
    } else if (!HandleFree()) {
        Sound_Play(stop, "h");
        Sound_StopHandle(&s.weaponHandle);
    }
}

void Rifle(int32_t state) {
    GameSoundState& s = State();
    if (state == kFiring) {
        if (HandleFree()) {
            LoopingWeapon(state, 6, 7, 8);
            s.wobbleTimer = kWobblePeriod;
            return;
        }
        // Runs only on calls after the one that started the loop. Each time the period is used up
        // the pitch moves to a random -32..31, and the timer restarts in full, so a long frame
        // causes one change, not several.
        s.wobbleTimer -= shell::FrameTime();
        if (s.wobbleTimer <= 0) {
            s.wobbleTimer = kWobblePeriod;
            Sound_ChangePitch(s.weaponHandle, (shell::FastRandom() & 63) - 32);
        }
    } else if (state == kFiringSecondary) {
        // Sound 72 takes no handle, so it plays on each call in this state while the handle is
        // free.
        if (HandleFree()) {
            Sound_Play(72, "h");
            Mark();
        }
    } else {
        LoopingWeapon(state, 6, 7, 8);
    }
}

void WeaponSounds(int32_t weapon, int32_t state, const PlayerWeaponSoundState& slot) {
    GameSoundState& s = State();
    switch (weapon) {
        case kRifle:
            Rifle(state);
            break;
        case kShotgun:
            if (state == kFiring) {
                Sound_Play(ChooseShotgunFireSound(), "h");
                Mark();
            }
            break;
        case kHeavyGun:
            // The shot keeps the handle, so the next of sounds 80..82 waits until it is free
            // again, however long the trigger is held.
            if (state == kFiring && HandleFree()) {
                const int32_t r = ChooseAvoidingLast(3);
                Mark();
                Sound_Play(80 + r, "ehp", &s.weaponHandle, RandomPitch());
            }
            break;
        case kFlamethrower:
            LoopingWeapon(state, 75, 76, 77);
            break;
        case kRocketLauncher:
            if (state == kFiring) {
                Sound_Play(144, "h");
                Mark();
            }
            break;
        case kGrenadeLauncher:
            SingleShot(state, 78, false);
            break;
        case kMinigun:
            // Only the player's death is handled here: a sound still on the handle is ended with
            // sound 87. Nothing in this case starts the firing sound.
            if (!slot.playerAlive && !HandleFree()) {
                Sound_Play(87, "h");
                Sound_StopHandle(&s.weaponHandle);
            }
            break;
        case kZharkrinPistol:
            if (state == kFiring && HandleFree()) {
                Sound_Play(2, "h");
                Mark();
            }
            break;
        case kSpeargun:
            SingleShot(state, 5, true);
            break;
        case kWeapon14:
            SingleShot(state, -1, false);
            break;
        case kDisc:
            SingleShot(state, 1, true);
            break;
        case kWeapon20:
            SingleShot(state, 59, true);
            break;
        case kPistol:
        case kTwoPistols:
            // No trigger check and no handle: each call in either firing state plays the shot, so
            // the caller's state decides the rate.
            if (state == kFiring || state == kFiringSecondary) {
                Sound_Play(79, "h");
                Mark();
            }
            break;
        case kChargedWeapon:
            if (state == kFiring) {
                // The noise flag goes up only when the timer is exactly kFixedOne. At other values
                // it is cleared while the handle is free, and left as it is while sound 189 holds
                // the handle.
                if (slot.stateTimer == shell::kFixedOne) {
                    Mark();
                    if (HandleFree()) Sound_Play(189, "eh", &s.weaponHandle);
                } else if (HandleFree()) {
                    s.noise = false;
                }
            } else if (!HandleFree()) {
                Sound_StopHandle(&s.weaponHandle);
            }
            break;
        default:
            break;
    }
}

}  // namespace

// Handed out by reference, so a caller's change to it decides whether the weapon sounds here see
// the handle as free.
SoundHandle& PlayerWeaponSoundHandle() {
    return State().weaponHandle;
}

SoundHandle& WeaponClickSoundHandle() {
    return State().clickHandle;
}

bool PlayerNoiseFlag() {
    return State().noise;
}

void SetPlayerNoiseFlag(bool on) {
    State().noise = on;
}

void UpdatePlayerWeaponSounds(const PlayerWeaponSoundState& weapon) {
    shell::LogServiceCall("UpdatePlayerWeaponSounds");
    WeaponSounds(weapon.weaponId, weapon.state, weapon);
}

// Packs the loaded slots of 30..33 together: with only 30 and 32 loaded the list is 30, 32 and the
// count 2. Run it again whenever the loaded sounds change.
void BuildShotgunSoundList() {
    GameSoundState& s = State();
    s.shotgunCount = 0;
    for (int32_t slot = kFirstShotgunSound; slot < kFirstShotgunSound + kShotgunSoundSlots; ++slot) {
        const LoadedSound* sound = GetLoadedSound(slot);
        if (sound && sound->loaded) s.shotgun[static_cast<size_t>(s.shotgunCount++)] = slot;
    }
    s.shotgunLast = kShotgunSoundSlots;
}

int32_t ChooseShotgunFireSound() {
    GameSoundState& s = State();
    if (s.shotgunCount == 0) return kNoSoundIndex;
    if (s.shotgunCount == 1) return s.shotgun[0];
    int32_t i = shell::FastRandom() % s.shotgunCount;
    // Repeats are avoided only with three or more sounds; with two, this would force them to
    // alternate. In a list of 30, 31, 33, rolling index 2 twice running gives 33, then 30.
    if (s.shotgunCount > 2 && i == s.shotgunLast) i = (i + 1) % s.shotgunCount;
    s.shotgunLast = i;
    return s.shotgun[static_cast<size_t>(i)];
}

void PlayWeaponClickSound(int32_t weaponId) {
    GameSoundState& s = State();
    // One click at a time, on a handle of its own so that it never takes the weapon's. Weapons
    // without a click sound stay silent.
    if (s.clickHandle != kNoSound) return;
    int32_t sound = kNoSoundIndex;
    if (weaponId == kRifle) sound = 97;
    if (weaponId == kShotgun || weaponId == kHeavyGun) sound = 69;
    if (weaponId == kSpeargun) sound = 124;
    if (sound != kNoSoundIndex) Sound_Play(sound, "eh", &s.clickHandle);
}

void PlayRicochetSound(const shell::Vector3* position) {
    // The two lowest bits of the frame time pick one of sounds 39..42.
    Sound_Play(39 + (shell::FrameTime() & 3), "pd", RandomPitch(), position);
}

void PlayVraskPlayerVoice0() {
    PlayVraskVoice(0, 0, RandomPitch(), &State().weaponHandle, nullptr);
}

void PlayVraskPlayerVoice1() {
    PlayVraskVoice(0, 1, RandomPitch(), &State().weaponHandle, nullptr);
}

void PlayZharkrinPlayerVoice0() {
    PlayZharkrinVoice(0, 0, RandomPitch(), &State().weaponHandle, nullptr);
}

void PlayCudgelSwingSound() {
    const int32_t r = ChooseAvoidingLast(4);
    Sound_Play(171 + r, "ehp", &State().weaponHandle, RandomPitch());
}

// Forgets the handles without stopping their sounds and empties the shotgun list, so
// BuildShotgunSoundList must run again before the shotgun can be heard.
void ResetGameSounds() {
    State() = GameSoundState{};
}

}  // namespace kov::sound
