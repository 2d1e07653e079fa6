/*
 * Turns level setup records into emitters that feed MakeParticle. The registration at the end
 * hands the world its hooks: create builds the data and ties it to a parent, the per-frame hook
 * follows that parent, runs the timer down and emits, and requests flip the active flag.
 * GetParticleGeneratorData guards the hooks that work on an existing block, so a foreign block is
 * ignored. Saving writes only the changing state; loading puts it into a generator that already
 * exists under the same name.
 */
#include "objects/particle_generators.h"

#include <algorithm>
#include <new>

#include "level/setup_records.h"
#include "objects/particles.h"
#include "objects/track_controller.h"
#include "render/lights.h"
#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "shell/core/random.h"
#include "shell/core/frametime.h"
#include "sound/sound_system.h"
#include "world/behaviour_dispatch.h"
#include "world/behaviour_kinds.h"
#include "world/dynamics_block.h"
#include "world/module.h"
#include "world/near_far.h"
#include "world/save_stream.h"

namespace kov::objects {
namespace {

using world::StrategyBlock;

constexpr int32_t kKind = static_cast<int32_t>(world::BehaviourKind::ParticleGenerator);

int32_t Random() {
    return shell::FastRandom();
}

// Nine words row by row; ReadMatrix must take them in the same order or saved orientations come
// back transposed.
void WriteMatrix(shell::ByteWriter& w, const shell::Matrix3& m) {
    for (int32_t v : {m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33}) w.I32(v);
}

void ReadMatrix(shell::ByteReader& r, shell::Matrix3& m) {
    for (int32_t* v : {&m.m11, &m.m12, &m.m13, &m.m21, &m.m22, &m.m23, &m.m31, &m.m32, &m.m33}) *v = r.I32();
}

void WriteVector(shell::ByteWriter& w, const shell::Vector3& v) {
    w.I32(v.x);
    w.I32(v.y);
    w.I32(v.z);
}

void ReadVector(shell::ByteReader& r, shell::Vector3& v) {
    v.x = r.I32();
    v.y = r.I32();
    v.z = r.I32();
}

// Looks at the handle alone, so it stays true after the parent has died. Callers pair it with
// LiveParent to tell a lost parent from none at all.
bool HasParent(const ParticleGeneratorData& data) {
    return data.Parent.Block != nullptr;
}

// The parent while it lives on; null once it is destroyed, kept destroyed, or its slot reused.
StrategyBlock* LiveParent(const ParticleGeneratorData& data) {
    StrategyBlock* parent = world::GetSBFromHandle(&data.Parent);
    // A parent without dynamics counts as gone too, because the caller reads its position and
    // orientation through DynPtr.
    if (parent == nullptr || (parent->Flags & world::kSBDestroyedButKept) || parent->DynPtr == nullptr)
        return nullptr;
    return parent;
}

// The active test makes this act once: later frames with the parent still gone find the flag clear
// and leave the sound alone.
void Silence(ParticleGeneratorData& data) {
    if (data.Flags & kGeneratorActive) {
        data.Flags &= ~kGeneratorActive;
        StopTrackSound(data.Sound);
    }
}

// Makes one particle in the generator's own frame: sideways speeds of -512 to 511, forward speed
// of 1 to just under 1.25 times Speed. A Speed of 2000 gives about 2000 to 2500.
void Emit(ParticleGeneratorData& data, int32_t kind) {
    const int32_t t = shell::FrameTime();
    shell::Vector3 velocity{(Random() & 0x3ff) - 512, (Random() & 0x3ff) - 512,
                            shell::MultiplyFixed(data.Speed, (Random() & 0x3fff) | 0x10000)};
    shell::RotateVector(velocity, data.Orientation);
    // The emissions of a frame spread along the path of that frame; a frame of no length has none.
    const int32_t f = t > 0 ? Random() % t : 0;
    // Starts the particle as if it had already flown for f of the frame, so several emissions in
    // one frame do not sit on one spot.
    const shell::Vector3 at{data.Position.x + shell::MultiplyFixed(f, velocity.x),
                            data.Position.y + shell::MultiplyFixed(f, velocity.y),
                            data.Position.z + shell::MultiplyFixed(f, velocity.z)};
    MakeParticle(at, velocity, kind);
}

}  // namespace

// The kind number alone does not prove what BehaviourData points to, so the registered per-frame
// hook must be this one too before the cast is made.
ParticleGeneratorData* GetParticleGeneratorData(const StrategyBlock* block) {
    if (block == nullptr || block->Kind != kKind) return nullptr;
    if (world::GetBehaviourKindHooks(kKind).perFrame != ParticleGeneratorBehaviour) return nullptr;
    return static_cast<ParticleGeneratorData*>(block->BehaviourData);
}

// Returns the new data to the create hook and does not store it in the block itself. On null
// arguments or failed allocation it returns null before the block is changed.
ParticleGeneratorData* InitialiseParticleGeneratorBehaviour(const level::ParticleGeneratorSetup* setup,
                                                            StrategyBlock* block) {
    if (setup == nullptr || block == nullptr) return nullptr;
    void* memory = shell::AllocateMem(sizeof(ParticleGeneratorData));
    if (memory == nullptr) return nullptr;
    auto* data = new (memory) ParticleGeneratorData{};
    block->Name = setup->Name;
    data->Position = setup->Position;
    data->Orientation = setup->Orientation;
    // Modes outside the four types are pulled to the nearest: -1 becomes sparks, 9 becomes glow.
    data->Type = std::clamp(setup->Mode, 0, 3);
    data->Sound = setup->Sound;
    data->Interval = setup->Rate;
    // Starting at a full interval delays the first emission by that interval.
    data->Timer = setup->Rate;
    // Compared with a 16-bit random number, so 0x8000 lets about half of the due spark bursts
    // happen.
    data->Probability = setup->ScaledValue;
    data->Speed = setup->FixedValue;
    data->Flags = (setup->Flags & 1) ? kGeneratorActive : 0;
    data->Module = world::FindModuleContainingPoint(data->Position, nullptr);
    block->ContainingModule = data->Module;
    if (data->Sound != nullptr) {
        if (data->Flags & kGeneratorActive) {
            data->Sound->Flags |= kTrackSoundPlaying;
        } else {
            data->Sound->Flags &= ~kTrackSoundPlaying;
        }
    }
    // The parent is looked up only here, so it has to exist by now; otherwise the generator stays
    // fixed at its setup position.
    const world::SBName parentName = world::SBName::FromHalves(setup->Handed[0], setup->Handed[1]);
    StrategyBlock* parent = world::FindStrategyBlockByName(&parentName);
    if (parent != nullptr && parent != block && parent->DynPtr != nullptr) {
        world::SetSBHandle(&data->Parent, parent);
        // The transpose of a rotation is its inverse, so this takes the world offset into the
        // parent's space. With an unturned parent at x 1000 and the generator at 1300, the offset
        // is 300; when the parent reaches 5000, the generator is at 5300.
        shell::Matrix3 back = parent->DynPtr->OrientMat;
        shell::TransposeMatrix(back);
        data->RelativePosition = {data->Position.x - parent->DynPtr->Position.x,
                                  data->Position.y - parent->DynPtr->Position.y,
                                  data->Position.z - parent->DynPtr->Position.z};
        shell::RotateVector(data->RelativePosition, back);
        shell::MatrixMultiply(data->Orientation, back, data->RelativeOrientation);
    }
    return data;
}

// The steps run in order: follow the parent, stop if inactive, run the timer and sound, stop if
// unseen, emit, then bring the timer back into range.
void ParticleGeneratorBehaviour(StrategyBlock* block) {
    ParticleGeneratorData* data = GetParticleGeneratorData(block);
    if (data == nullptr) return;
    if (HasParent(*data)) {
        StrategyBlock* parent = LiveParent(*data);
        if (parent == nullptr) {
            Silence(*data);
            return;
        }
        // The factors must stay in this order: it undoes the inverse applied at creation and gives
        // back the original orientation while the parent has not turned.
        shell::MatrixMultiply(data->RelativeOrientation, parent->DynPtr->OrientMat, data->Orientation);
        shell::Vector3 offset = data->RelativePosition;
        shell::RotateVector(offset, parent->DynPtr->OrientMat);
        data->Position = {parent->DynPtr->Position.x + offset.x, parent->DynPtr->Position.y + offset.y,
                          parent->DynPtr->Position.z + offset.z};
        data->Module = parent->ContainingModule;
    }
    // Tested after the parent is followed, so a generator switched on by request starts its sound
    // at its current place. The timer stands still while inactive.
    if (!(data->Flags & kGeneratorActive)) return;
    data->Timer -= shell::FrameTime();
    UpdateTrackSound(data->Sound, &data->Position);
    if (data->Module == nullptr) data->Module = world::FindModuleContainingPoint(data->Position, nullptr);
    block->ContainingModule = data->Module;
    // An unseen generator makes no particles or lights, though its sound has been updated above.
    if (data->Module == nullptr || world::ModuleVisibility(data->Module) == 0) return;
    // An interval of no length emits once a frame.
    const bool everyFrame = data->Interval <= 0;
    bool burst = false;
    switch (data->Type) {
        case kGeneratorSparks:
            // The random number is drawn only once the timer is due. A failed draw still restarts
            // the timer below, so the chance applies per interval and not per frame.
            if (data->Timer < 0 && data->Probability >= (Random() & 0xffff)) {
                for (int i = 0; i < kSparksPerBurst; ++i) {
                    // Sparks ignore Speed: they spread up to 1024 sideways and 0 to 2047 forwards,
                    // all from the same point.
                    shell::Vector3 velocity{(Random() & 0x7ff) - 1024, (Random() & 0x7ff) - 1024,
                                            Random() & 0x7ff};
                    shell::RotateVector(velocity, data->Orientation);
                    MakeParticle(data->Position, velocity, kSparkParticle);
                }
                render::AddLightElement(render::kLightElementSparkFlash, data->Position);
                burst = true;
            }
            break;
        default: {
            if (data->Type == kGeneratorGlow)
                render::AddLightElement(render::kLightElementGenerator, data->Position);
            const int32_t kind = data->Type == kGeneratorKind10  ? 10
                                 : data->Type == kGeneratorSmoke ? kSmokeParticle
                                                                 : kGlowParticle;
            // Each emission pays back one interval, so a long frame catches up. With an interval
            // of 1000 and the timer at -2500, three particles are made and the timer ends at 500.
            for (int32_t n = 0; data->Timer < 0 && n < kMaxEmissionsPerFrame; ++n) {
                Emit(*data, kind);
                if (everyFrame) {
                    data->Timer = 0;
                    break;
                }
                data->Timer += data->Interval;
            }
            break;
        }
    }
    // Drops emissions beyond the cap, or a spark interval that has passed, but keeps the phase:
    // interval 100 and timer -250 give 100 - 50 = 50. Testing everyFrame first keeps a zero
    // interval out of the remainder.
    if (data->Timer < 0) data->Timer = everyFrame ? 0 : data->Interval + (data->Timer % data->Interval);
    // A sound that does not loop is started with each burst; looping ones are started by the
    // request handler.
    if (burst && data->Sound != nullptr && !(data->Sound->Flags & kTrackSoundLoops))
        StartTrackSound(data->Sound, &data->Position);
}

// Switching on does not reset the timer, so emission resumes with whatever was left of the
// interval.
void HandleParticleGeneratorRequest(StrategyBlock* block, int32_t on, int32_t, StrategyBlock*) {
    ParticleGeneratorData* data = GetParticleGeneratorData(block);
    if (data == nullptr) return;
    if (on) {
        // A generator whose parent is gone stays quiet.
        if (HasParent(*data) && LiveParent(*data) == nullptr) return;
        data->Flags |= kGeneratorActive;
        if (data->Sound != nullptr && (data->Sound->Flags & kTrackSoundLoops))
            StartTrackSound(data->Sound, &data->Position);
    } else {
        data->Flags &= ~kGeneratorActive;
        StopTrackSound(data->Sound);
    }
}

// Must write the fields in the order ReadGeneratorSave takes them. After the header they come to
// 12 + 36 + 12 + 36 + 4 + 4 = 104 bytes of the fixed block size.
void SaveParticleGeneratorBehaviour(StrategyBlock* block) {
    const ParticleGeneratorData* data = GetParticleGeneratorData(block);
    if (data == nullptr) return;
    shell::ByteWriter w;
    world::WriteStrategyBlockSaveHeader(w, kParticleGeneratorSaveSize, kKind, block->Name);
    WriteVector(w, data->Position);
    WriteMatrix(w, data->Orientation);
    WriteVector(w, data->RelativePosition);
    WriteMatrix(w, data->RelativeOrientation);
    w.I32(data->Timer);
    const bool playing = data->Sound != nullptr && (data->Sound->Flags & kTrackSoundPlaying);
    // Bit 0 holds the active state and bit 1 whether the sound was playing; loading splits them
    // again.
    w.U32((data->Flags & kGeneratorActive) | (playing ? 2u : 0u));
    world::AppendSaveBlock(w);
    if (data->Sound != nullptr) sound::Sound_Save(data->Sound->SoundHandle);
}

namespace {

// A decoded block is held here first, so a bad one is refused before live data is touched.
struct GeneratorSave {
    world::StrategyBlockSaveHeader header;
    shell::Vector3 position;
    shell::Matrix3 orientation;
    shell::Vector3 relativePosition;
    shell::Matrix3 relativeOrientation;
    int32_t timer = 0;
    uint32_t flags = 0;
};

// Returns null on success, otherwise the reason. The size stated in the header and the real length
// must both match.
const char* ReadGeneratorSave(std::span<const uint8_t> saveBlock, GeneratorSave& out) {
    shell::ByteReader r(saveBlock);
    if (!world::ReadStrategyBlockSaveHeader(r, out.header) || out.header.Size != kParticleGeneratorSaveSize ||
        saveBlock.size() != static_cast<size_t>(kParticleGeneratorSaveSize) || out.header.Kind != kKind)
        return "a particle generator block not of 124 bytes";
    ReadVector(r, out.position);
    ReadMatrix(r, out.orientation);
    ReadVector(r, out.relativePosition);
    ReadMatrix(r, out.relativeOrientation);
    out.timer = r.I32();
    out.flags = r.U32();
    // One test after the last read covers the whole run of fields.
    return r.Ok() ? nullptr : "a particle generator block cut short";
}

}  // namespace

const char* CheckParticleGeneratorSave(std::span<const uint8_t> saveBlock) {
    GeneratorSave saved;
    return ReadGeneratorSave(saveBlock, saved);
}

// Returns 0 for a bad block or when no generator has the saved name. Type, interval, speed, sound
// and parent are not in the save and keep their values from level setup.
int32_t LoadParticleGeneratorBehaviour(std::span<const uint8_t> saveBlock) {
    GeneratorSave saved;
    if (ReadGeneratorSave(saveBlock, saved) != nullptr) return 0;
    ParticleGeneratorData* data =
        GetParticleGeneratorData(world::FindStrategyBlockByName(&saved.header.Name));
    if (data == nullptr) return 0;
    data->Position = saved.position;
    data->Orientation = saved.orientation;
    data->RelativePosition = saved.relativePosition;
    data->RelativeOrientation = saved.relativeOrientation;
    data->Timer = saved.timer;
    // Only the active bit is taken from the save; other bits of the live flags stay.
    data->Flags = (data->Flags & ~kGeneratorActive) | (saved.flags & kGeneratorActive);
    if (data->Sound != nullptr) {
        data->Sound->Flags =
            (data->Sound->Flags & ~kTrackSoundPlaying) | ((saved.flags & 2) ? kTrackSoundPlaying : 0);
        sound::Sound_Load(data->Sound->SoundHandle);
    }
    return 1;
}

void RegisterParticleGeneratorKind() {
    world::BehaviourKindHooks hooks;
    hooks.create = [](StrategyBlock* b, void* setup) -> void* {
        return InitialiseParticleGeneratorBehaviour(static_cast<const level::ParticleGeneratorSetup*>(setup),
                                                    b);
    };
    hooks.perFrame = ParticleGeneratorBehaviour;
    hooks.request = HandleParticleGeneratorRequest;
    // Stops the sound at tear-down; the data may be absent, hence the test.
    hooks.tearDown = [](StrategyBlock* b) {
        if (ParticleGeneratorData* data = GetParticleGeneratorData(b)) StopTrackSound(data->Sound);
    };
    hooks.save = SaveParticleGeneratorBehaviour;
    hooks.load = [](std::span<const uint8_t> saveBlock) { LoadParticleGeneratorBehaviour(saveBlock); };
    hooks.checkSave = CheckParticleGeneratorSave;
    world::RegisterBehaviourKindHooks(kKind, hooks);
}

}  // namespace kov::objects
