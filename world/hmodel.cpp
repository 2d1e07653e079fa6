// The model runtime: controllers, section trees, sequence choice and the sequence timer.
#include "world/hmodel.h"

#include <new>

#include "render/shape_animation.h"
#include "shell/core/memory.h"
#include "shell/core/frametime.h"
#include "world/display_block.h"
#include "world/engine_shape.h"
#include "world/hmodel_keyframe_walk.h"
#include "world/polygon_walk.h"
#include "world/shape_registry.h"

namespace kov::world {
namespace {

struct HModelState {
    // The controller that CreateHModelSectionTree writes into each section it makes. CreateHModel
    // sets it and leaves it set, so code that builds a tree on its own must first name the owner
    // with SetHModelBeingBuilt.
    HModelController* beingBuilt = nullptr;
};

HModelState& State() {
    static HModelState state;
    return state;
}

void FreeTxAnimList(HModelSection* section) {
    FreeShapeTxAnimList(section->TxAnimList);
    section->TxAnimList = nullptr;
}

// Clears the pointer after freeing, so a second call does nothing.
void FreeShapeAnim(HModelSection* section) {
    if (section->ShapeAnim != nullptr) shell::DeallocateMem(section->ShapeAnim);
    section->ShapeAnim = nullptr;
}

// The section's shape-animation sequence for a sequence start, or null when the number names none.
const world::ShapeAnimSequence* ShapeAnimSequenceFor(const HModelSection& section, int32_t number) {
    if (section.Shape == nullptr || section.Shape->Animation == nullptr) return nullptr;
    const world::ShapeAnimationRecord* table = section.Shape->Animation;
    // Sequence numbers index the table directly, and a number in range may still be an unused one
    // with no frames.
    if (number < 0 || number >= table->SequenceCount || table->Sequences == nullptr) return nullptr;
    const world::ShapeAnimSequence* sequence = &table->Sequences[number];
    // Requiring a frame here lets StartSectionSequence divide by FrameCount without a check of its
    // own.
    return sequence->FrameCount > 0 ? sequence : nullptr;
}

// Starting a sequence lands on its first keyframe without crossing it, so that keyframe's event is
// raised here. The event flags are gathered in any case, but the sound needs a section marked
// kSectionProcessed and a controller that does not silence keyframe sounds.
void FireFirstKeyframeEvent(HModelSection* section, const KeyframeData* first) {
    HModelController* controller = section->Controller;
    if (first == nullptr || !first->IsExtended() || controller == nullptr) return;
    // The downcast is valid only because IsExtended() was tested above.
    const auto* extended = static_cast<const KeyframeDataExtended*>(first);
    controller->KeyframeFlags |= extended->EventFlags;
    if (extended->Sound != nullptr && (section->SectionFlags & kSectionProcessed) != 0 &&
        (controller->ControllerFlags & kHModelNoKeyframeSounds) == 0)
        PlayKeyframeSound(extended->Sound, section->WorldPosition);
}

// timer + step held to the 32-bit range.
int64_t Advance(int32_t timer, int32_t step) {
    return static_cast<int64_t>(timer) + step;
}

}  // namespace

HModelController* HModelBeingBuilt() {
    return State().beingBuilt;
}

void SetHModelBeingBuilt(HModelController* controller) {
    State().beingBuilt = controller;
}

// ---- Building and freeing -----------------------------------------------------------------------------

void CreateHModel(HModelController* controller, const SectionTemplate* root) {
    if (controller == nullptr) return;
    // Must come before the tree is built, because each new section copies this pointer.
    State().beingBuilt = controller;
    controller->SequenceLength = shell::kFixedOne;
    controller->OneOverSequenceLength = shell::kFixedOne;
    controller->SequenceTimer = 0;
    controller->LastUpdateFrame = -1;
    controller->LastDrawFrame = -1;
    controller->LastPosition = {};
    controller->TweenTargetType = -1;
    controller->TweenTargetSubtype = -1;
    controller->TweenTargetLength = shell::kFixedOne;
    controller->TweenTargetTimer = 0;
    controller->DeltaSequences = nullptr;
    controller->RootTemplate = root;
    // Clears only the defined bits; other bits the caller set in the word survive.
    controller->ControllerFlags &= ~kHModelDefinedFlags;
    controller->RootSection = root ? CreateHModelSectionTree(root) : nullptr;
    if (HModelSection* section = controller->RootSection) {
        section->Parent = section->NextSibling = section->PrevSibling = nullptr;
        if ((root->Flags & kTemplateRoot) != 0) section->SectionFlags |= kSectionRoot;
    }
}

// Builds a section and, by recursion, its children in template order. Returns null when there is
// no template or no memory for the section itself; a child that fails is left out with everything
// below it, and its siblings are still linked. The caller sets the links of the returned section.
HModelSection* CreateHModelSectionTree(const SectionTemplate* tmpl) {
    if (tmpl == nullptr) return nullptr;
    auto* writable = const_cast<SectionTemplate*>(tmpl);
    if (tmpl->ShapeName != nullptr) {
        // The shape found by name is stored back into the template, so templates must lie in
        // writable memory despite the const parameter. It is looked up again at every build, which
        // keeps the template in step with the current shape list.
        writable->ShapeIndex = world::FindShapeNumberByName(tmpl->ShapeName);
        writable->Shape = world::GetShapeByIndex(writable->ShapeIndex);
    }
    void* memory = shell::AllocateMem(sizeof(HModelSection));
    if (memory == nullptr) return nullptr;
    auto* section = new (memory) HModelSection{};
    section->ShapeIndex = tmpl->ShapeIndex;
    section->Shape = tmpl->Shape;
    section->Template = tmpl;
    section->Controller = State().beingBuilt;

    // Whole points become 16.16, so 100 is stored as 6553600. Shifting as unsigned avoids overflow
    // of a signed value.
    section->Damage.Health = static_cast<int32_t>(static_cast<uint32_t>(tmpl->StartHealth) << 16);
    section->Damage.Armour = static_cast<int32_t>(static_cast<uint32_t>(tmpl->StartArmour) << 16);
    section->Damage.ResistanceFlags = static_cast<uint32_t>(tmpl->ResistanceFlags);
    // Replaces the whole damage record, so a template without positive health also loses its
    // armour and resistance flags.
    if (section->Damage.Health <= 0) section->Damage = {5, 0, 0, 0};

    if (section->Shape != nullptr && section->Shape->Animation != nullptr) {
        void* anim = shell::AllocateMem(sizeof(render::ShapeAnimController));
        // Without memory the section simply has no shape animation; StartSectionSequence tests the
        // pointer before using it.
        if (anim != nullptr) {
            section->ShapeAnim = new (anim) render::ShapeAnimController{};
            render::InitialiseShapeAnimController(section->ShapeAnim, section->Shape);
        }
    }
    CreateSectionTxAnimBlocks(section);

    HModelSection* last = nullptr;
    // The child array ends with a null pointer, and a null array means no children.
    for (SectionTemplate* const* child = tmpl->Children; child != nullptr && *child != nullptr; ++child) {
        HModelSection* made = CreateHModelSectionTree(*child);
        if (made == nullptr) continue;
        made->Parent = section;
        made->PrevSibling = last;
        if (last != nullptr) {
            last->NextSibling = made;
        } else {
            section->FirstChild = made;
        }
        // Moves on only for a child that was made, so a failed one leaves no gap in the sibling
        // links.
        last = made;
    }
    return section;
}

// Makes one block for each polygon of the section's shape that carries a texture animation. The
// old list is freed first, so this can be called again after the section's shape has changed.
void CreateSectionTxAnimBlocks(HModelSection* section) {
    if (section == nullptr) return;
    FreeTxAnimList(section);
    const world::EngineShape* shape = section->Shape;
    if (shape == nullptr || (shape->Flags & world::kShapeHasTextureAnimations) == 0) return;
    // Points at the link to fill next, first the list head and then each block's Next, so the
    // blocks keep polygon order without a special case for the first.
    TxAnimBlock** tail = &section->TxAnimList;
    for (int32_t i = 0; i < shape->PolygonCount; ++i) {
        const world::EnginePolygon* polygon = shape->Polygon(i);
        if (polygon == nullptr || (polygon->Flags & kPolygonHasTxAnim) == 0) continue;
        TxAnimBlock* block = MakeShapeTxAnimBlock(section->ShapeIndex, i);
        if (block == nullptr) return;  // out of memory: the list ends here
        *tail = block;
        tail = &block->Next;
    }
}

// Frees children before their parent. It does not touch the links of the parent or siblings of the
// section passed in, so a section inside a live tree must go through RemoveHModelSection.
void DeleteHModelSectionTree(HModelSection* section) {
    if (section == nullptr) return;
    HModelSection* child = section->FirstChild;
    while (child != nullptr) {
        // Read before the child is freed, since its memory is gone after the call.
        HModelSection* next = child->NextSibling;
        DeleteHModelSectionTree(child);
        child = next;
    }
    FreeShapeAnim(section);
    FreeTxAnimList(section);
    // The section was made with placement new in pool memory, so its destructor is called by hand
    // before the memory goes back.
    section->~HModelSection();
    shell::DeallocateMem(section);
}

bool IsModelRootSection(const HModelSection* section) {
    if (section == nullptr) return false;
    if (section->Parent == nullptr) return true;
    // Also recognises the controller's root when it has been given a parent, as when one model
    // hangs from another.
    return section->Controller != nullptr && section->Controller->RootSection == section;
}

bool RemoveHModelSection(HModelSection* section) {
    // A root is refused because its controller would keep pointing at freed memory. The test also
    // guarantees a parent for the lines below.
    if (section == nullptr || IsModelRootSection(section)) return false;
    if (section->PrevSibling != nullptr) section->PrevSibling->NextSibling = section->NextSibling;
    if (section->NextSibling != nullptr) section->NextSibling->PrevSibling = section->PrevSibling;
    if (section->Parent->FirstChild == section) section->Parent->FirstChild = section->NextSibling;
    // The section is unlinked completely before its subtree is freed, so nothing left in the tree
    // refers to it.
    section->Parent = section->PrevSibling = section->NextSibling = nullptr;
    DeleteHModelSectionTree(section);
    return true;
}

// Frees the sections and delta sequences but not the controller itself, which stays with the
// caller.
void DestroyHModel(HModelController* controller) {
    if (controller == nullptr) return;
    DeleteHModelSectionTree(controller->RootSection);
    controller->RootSection = nullptr;
    RemoveAllDeltaSequences(controller);
}

void RemoveAllDeltaSequences(HModelController* controller) {
    if (controller == nullptr) return;
    DeleteDeltaSequenceList(controller->DeltaSequences);
    controller->DeltaSequences = nullptr;
}

// ---- Sequences and timers -----------------------------------------------------------------------------

int32_t MakeSequenceId(int32_t type, int32_t subtype) {
    // The type is in the low half and the subtype in the high half: type 3, subtype 2 gives
    // 0x20003. Shape animations number theirs the other way round.
    return static_cast<int32_t>(static_cast<uint32_t>(type) + (static_cast<uint32_t>(subtype) << 16));
}

const SequenceTemplate* FindSequenceTemplate(int32_t type, int32_t subtype, const SectionTemplate* tmpl) {
    if (tmpl == nullptr || tmpl->Sequences == nullptr || tmpl->NumSequences <= 0) return nullptr;
    const int32_t id = MakeSequenceId(type, subtype);
    for (int32_t i = 0; i < tmpl->NumSequences; ++i)
        if (tmpl->Sequences[i].SequenceId == id) return &tmpl->Sequences[i];
    // An unknown sequence falls back to the first one, so a non-null result does not prove that
    // the sequence exists; SectionTemplateHasSequence answers that.
    return &tmpl->Sequences[0];
}

// Starts a sequence from its beginning on the whole tree, playing forwards and looped, and drops
// any tween in progress. The length is the one asked for, else the template's time, else 1.0; the
// one used is returned. Callers wanting reversed or single play must change the flags after this
// call.
int32_t SetHModelSequence(HModelController* controller, int32_t type, int32_t subtype, int32_t length) {
    if (controller == nullptr) return 0;
    const SequenceTemplate* seq = FindSequenceTemplate(type, subtype, controller->RootTemplate);
    int32_t used = length;
    if (used <= 0) used = seq ? seq->SequenceTime : 0;
    if (used <= 0) used = shell::kFixedOne;
    controller->SequenceType = type;
    controller->SequenceSubtype = subtype;
    controller->SequenceLength = used;
    // The inverse turns the per-frame division into a multiplication: a length of 2.0 gives 0.5.
    controller->OneOverSequenceLength = shell::DivideFixed(shell::kFixedOne, used);
    controller->TweenTargetType = -1;
    controller->TweenTargetSubtype = -1;
    controller->SequenceTimer = 0;
    // Must be cleared before StartSectionSequence, which adds the event flags of the first
    // keyframes.
    controller->KeyframeFlags = 0;
    controller->TweenTargetTimer = 0;
    controller->TweenTargetLength = shell::kFixedOne;
    controller->ControllerFlags &= ~(kHModelReversed | kHModelTweening | kHModelTweenFinished);
    controller->ControllerFlags |= kHModelPlaying | kHModelLooped;
    // The sections get the resolved length, so shape animations never see a length of 0 or less.
    StartSectionSequence(controller->RootSection, type, subtype, used);
    return used;
}

void StartSectionSequence(HModelSection* section, int32_t type, int32_t subtype, int32_t length) {
    if (section == nullptr) return;
    // Each section searches its own template, so one that lacks the sequence plays its own first
    // sequence while the others play the one asked for. This comes before the keyframe event,
    // which reads section->Keyframe.
    detail::PointSectionAtSequence(section, FindSequenceTemplate(type, subtype, section->Template));
    section->PreviousWorldPosition = {};
    section->Tween.TweenFlags &= ~(kSectionTweening | kSectionTweenTargetHasDeltas);
    FireFirstKeyframeEvent(section, section->Keyframe);

    if (section->ShapeAnim != nullptr) {
        // Shape animations are numbered (type << 16) + subtype; numbers their table lacks start nothing.
        const int32_t number =
            static_cast<int32_t>((static_cast<uint32_t>(type) << 16) + static_cast<uint32_t>(subtype));
        if (const world::ShapeAnimSequence* anim = ShapeAnimSequenceFor(*section, number)) {
            render::ShapeAnimInstruction instruction;
            render::SetDefaultShapeAnimInstruction(&instruction);
            instruction.Sequence = number;
            // Spreads the length over the frames: a length of 65536 with 8 frames gives 8192 a
            // frame.
            instruction.FrameTime = length / anim->FrameCount;
            instruction.Flags = (instruction.Flags | render::kShapeAnimWholeSequence) &
                                ~(render::kShapeAnimBackwards | render::kShapeAnimPlayOnce);
            render::StartShapeAnimController(section->ShapeAnim, &instruction);
        }
    }

    // A severed section still starts its own sequence, but its children are left as they were.
    if ((section->SectionFlags & kSectionSevered) != 0) return;
    for (HModelSection* child = section->FirstChild; child != nullptr; child = child->NextSibling)
        StartSectionSequence(child, type, subtype, length);
}

// Changes the playing speed without moving the timer, so the sequence goes on from the same
// fraction. A length of 0 changes nothing. Shape animations keep the frame time they got when the
// sequence started. The return value is the inverse length, not the length.
int32_t SetHModelSequenceTime(HModelController* controller, int32_t length) {
    if (controller == nullptr) return 0;
    if (length != 0) {
        controller->SequenceLength = length;
        controller->OneOverSequenceLength = shell::DivideFixed(shell::kFixedOne, length);
    }
    return controller->OneOverSequenceLength;
}

void ScaleHModelSequenceTime(HModelController* controller, int32_t factor) {
    if (controller == nullptr) return;
    const SequenceTemplate* seq =
        FindSequenceTemplate(controller->SequenceType, controller->SequenceSubtype, controller->RootTemplate);
    // Scales the template's own time, not the current length, so repeated calls do not add up: a
    // factor of 2.0 gives twice the template's time however often it is set.
    const int32_t time = seq && seq->SequenceTime > 0 ? seq->SequenceTime : shell::kFixedOne;
    SetHModelSequenceTime(controller, shell::MultiplyFixed(time, factor));
}

// Advances the controller by one frame. A tween that ended in an earlier call is first exchanged
// for its target sequence, which then already moves by this frame's step; after that the main
// timer and the delta sequences advance.
void UpdateHModelTimers(HModelController* controller) {
    if (controller == nullptr) return;
    const int32_t frameTime = shell::FrameTime();
    // A reference, so the tests further down see the flag changes SetHModelSequence makes.
    uint32_t& flags = controller->ControllerFlags;

    if ((flags & (kHModelTweening | kHModelTweenFinished)) == kHModelTweenFinished) {
        // SetHModelSequence clears the reversed flag and turns looping and playing on, so the
        // wanted state is saved before the call and put back after it.
        const bool reversed = (flags & kHModelReversed) != 0;
        const bool loop = (flags & kHModelLoopAfterTween) != 0;
        const bool stop = (flags & kHModelStopAfterTween) != 0;
        const int32_t startTimer = controller->TweenTargetTimer;
        SetHModelSequence(controller, controller->TweenTargetType, controller->TweenTargetSubtype,
                          controller->TweenTargetLength);
        // SetHModelSequence forgot the tween's target timer; it was saved before the call.
        controller->SequenceTimer = startTimer;
        if (reversed) flags |= kHModelReversed;
        if (loop) {
            flags |= kHModelLooped;
        } else {
            flags &= ~kHModelLooped;
        }
        if (stop) flags &= ~kHModelPlaying;
        flags &= ~(kHModelTweenTargetHasDeltas | kHModelTweening | kHModelTweenFinished);
    }

    if ((flags & kHModelPlaying) != 0) {
        // The part of the sequence this frame covers: an inverse length of 0.5 and a frame time of
        // 0.1 give 0.05.
        const int32_t step = shell::MultiplyFixed(controller->OneOverSequenceLength, frameTime);
        const bool tweening = (flags & (kHModelTweening | kHModelTweenFinished)) != 0;
        int64_t timer = controller->SequenceTimer;
        if (tweening) {
            timer = Advance(controller->SequenceTimer, step);
            if (timer >= kSequenceTimerEnd) {
                // The tween rests exactly at its end until the next call, which sees the finished
                // flag alone and starts the target sequence.
                timer = kSequenceTimerEnd;
                flags = (flags & ~kHModelTweening) | kHModelTweenFinished;
            }
        } else if ((flags & kHModelReversed) != 0) {
            timer = static_cast<int64_t>(controller->SequenceTimer) - step;
            if (timer < 0) {
                if ((flags & kHModelLooped) != 0) {
                    // The remainder of a negative number is negative or zero, so one length is
                    // added: a timer of -1 becomes kSequenceTimerEnd - 1. A step longer than the
                    // whole sequence wraps correctly too.
                    timer %= kSequenceTimerEnd;
                    if (timer < 0) timer += kSequenceTimerEnd;
                } else {
                    timer = 0;
                }
            }
        } else {
            timer = Advance(controller->SequenceTimer, step);
            if (timer >= kSequenceTimerEnd) {
                // A looped sequence keeps its overshoot, so no time is lost at the wrap. A single
                // one stops on the last value, which HModelAnimationComplete looks for.
                timer = (flags & kHModelLooped) != 0 ? timer % kSequenceTimerEnd : kSequenceTimerLast;
            }
        }
        controller->SequenceTimer = static_cast<int32_t>(timer);
    }

    // Delta sequences keep their own timers and advance even when the main sequence is not
    // playing. They run only forwards, and only with both flags set and a length other than 0.
    for (DeltaSequence* delta = controller->DeltaSequences; delta != nullptr; delta = delta->Next) {
        const uint32_t running = kDeltaPlaying | kDeltaActive;
        if (delta->Length == 0 || (delta->Flags & running) != running) continue;
        int64_t timer = Advance(delta->Timer, shell::MultiplyFixed(delta->OneOverLength, frameTime));
        if (timer >= kSequenceTimerEnd)
            timer = (delta->Flags & kDeltaLooped) != 0 ? timer % kSequenceTimerEnd : kSequenceTimerLast;
        delta->Timer = static_cast<int32_t>(timer);
    }
}

bool HModelAnimationComplete(const HModelController* controller) {
    if (controller == nullptr) return true;
    const uint32_t flags = controller->ControllerFlags;
    // Looped sequences and tweens never count as complete.
    if ((flags & (kHModelTweening | kHModelTweenFinished | kHModelLooped)) != 0) return false;
    const int32_t rest = (flags & kHModelReversed) != 0 ? 0 : kSequenceTimerLast;
    // An exact comparison is enough, because UpdateHModelTimers sets a single sequence to
    // precisely 0 or kSequenceTimerLast when it runs out.
    return controller->SequenceTimer == rest;
}

// An exact search without FindSequenceTemplate's fall back to the first sequence.
bool SectionTemplateHasSequence(const SectionTemplate* tmpl, int32_t type, int32_t subtype) {
    if (tmpl == nullptr || tmpl->Sequences == nullptr) return false;
    const int32_t id = MakeSequenceId(type, subtype);
    for (int32_t i = 0; i < tmpl->NumSequences; ++i)
        if (tmpl->Sequences[i].SequenceId == id) return true;
    return false;
}

bool HModelSequenceExists(const HModelController* controller, int32_t type, int32_t subtype) {
    // Asks only the root's template; sections further down may lack the sequence even when this is
    // true.
    return controller != nullptr && SectionTemplateHasSequence(controller->RootTemplate, type, subtype);
}

}  // namespace kov::world
