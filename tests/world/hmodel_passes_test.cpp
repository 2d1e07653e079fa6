// The frame passes: once-per-frame evaluation, moves between passes, drawing and view positions,
// severed subtrees, the held root, bleeding and the level-of-detail choice.
#include <cmath>

#include "objects/debris.h"
#include "shell/core/call_log.h"
#include "objects/particles.h"
#include "tests/world/hmodel_test_support.h"
#include "world/game_options.h"

namespace kov::world::test {
namespace {

// body -> arm -> hand, each with a box shape; the arm bleeds, the hand fires event 0x10 halfway.
struct Body {
    HierarchyBuilder b;
    ShapeBuilder shape;
    world::EngineShape* box;
    SectionTemplate* body;
    SectionTemplate* arm;
    SectionTemplate* hand;

    explicit Body(uint32_t armFlags = kTemplateBleedKind1) {
        shape.Box(50, 50, 50);
        box = shape.Build();
        body = b.Section("body", nullptr, 0, box, 20);
        arm = b.Section("arm", body, armFlags, box, 20);
        hand = b.Section("hand", arm, 0, box, 20);
        // All three sections reach their second keyframe at 32768, and up to there a pose is a
        // plain fraction of it. At 8192, a quarter of the way, the body stands at y = -25 and is
        // turned 10 degrees, and the arm is turned 22.5 degrees.
        b.Sequence(body, 0, 0, 65536, {{{0, 0, 0}, 0, 0, 1, 0, 0}, {{0, -100, 0}, 40, 0, 1, 0, 32768}});
        b.Sequence(arm, 0, 0, 65536, {{{300, 0, 0}, 0, 0, 0, 1, 0}, {{300, 0, 0}, 90, 0, 0, 1, 32768}});
        b.Sequence(hand, 0, 0, 65536,
                   {{{200, 0, 0}, 0, 1, 0, 0, 0}, {{200, 0, 0}, 30, 1, 0, 0, 32768, 0x10}});
        b.Prepare(body);
    }
};

class HModelPassesTest : public HModelTest {
protected:
    // Passing 4 as flagsA makes a block that is not drawn. The tests that count drawn sections
    // leave it at 0.
    DisplayBlock* Block(HModelController* c, const shell::Vector3& at, uint32_t flagsA = 0) {
        DisplayBlock* d = AllocateDisplayBlock();
        d->ObWorld = at;
        d->ObMatrix = kIdentityMatrix;
        d->ObHModel = c;
        d->ObFlagsA = flagsA;
        return d;
    }
    // Following first children reaches every section because Body is a single chain. The indices
    // 0, 1 and 2 are the body, the arm and the hand.
    static std::vector<HModelSection*> Sections(HModelController* c) {
        return {c->RootSection, c->RootSection->FirstChild, c->RootSection->FirstChild->FirstChild};
    }
};

TEST_F(HModelPassesTest, LaterPassesInAFrameReuseThePosesAndShiftThemWhenTheObjectMoved) {
    Body m;
    HModelController* c = Model(m.body);
    DisplayBlock* d = Block(c, {1000, 0, 0}, 4);
    SetHModelSequence(c, 0, 0, 0);
    NextFrame(8192);
    PROVEHMODEL(c, d);
    ASSERT_EQ(c->SequenceTimer, 8192);
    std::vector<shell::Vector3> before;
    for (HModelSection* s : Sections(c)) before.push_back(s->WorldPosition);
    // This is a copy, because the section itself is changed by the passes that follow.
    const HModelSection hand = *Sections(c)[2];

    // The block moves without a new frame being started. The next pass has to add the difference
    // of (0, 50, -20) to the world positions it already has, without advancing the timer or
    // evaluating keyframes.
    d->ObWorld = {1000, 50, -20};
    DOHMODEL(c, d);
    EXPECT_EQ(c->SequenceTimer, 8192);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(Sections(c)[i]->WorldPosition,
                  (shell::Vector3{before[i].x, before[i].y + 50, before[i].z - 20}));
    EXPECT_EQ(Sections(c)[2]->LocalOffset, hand.LocalOffset);
    EXPECT_EQ(Sections(c)[2]->PreviousWorldPosition, hand.PreviousWorldPosition);  // not evaluated again

    // After clearing the processed bits the poses are computed again, still at the same timer.
    ClearHModelProcessedFlags(c);
    PROVEHMODEL(c, d);
    EXPECT_EQ(c->SequenceTimer, 8192);
    for (size_t i = 0; i < before.size(); ++i) {
        const shell::Vector3 shifted{before[i].x, before[i].y + 50, before[i].z - 20};
        // A fresh evaluation keeps the position it replaces as the previous one, which here is the
        // shifted one. The new position is worked out from the keyframes again, so it may differ
        // by a unit of rounding.
        EXPECT_EQ(Sections(c)[i]->PreviousWorldPosition, shifted);
        EXPECT_NEAR(Sections(c)[i]->WorldPosition.x, shifted.x, 1);
        EXPECT_NEAR(Sections(c)[i]->WorldPosition.y, shifted.y, 1);
        EXPECT_NEAR(Sections(c)[i]->WorldPosition.z, shifted.z, 1);
    }

    // The next frame advances the timers once, whichever pass comes first.
    NextFrame(8192);
    AnimateHModel(c);
    EXPECT_EQ(c->SequenceTimer, 16384);
    AnimateHModel(c);  // the timers-only pass records no frame: it advances again
    EXPECT_EQ(c->SequenceTimer, 24576);
    // AnimateHModel left no mark for this frame, so this pass advances the timer as well: 24576 +
    // 8192 = 32768. It does record the frame, which is why the repeat stays at 32768.
    PROVEHMODEL(c, d);
    EXPECT_EQ(c->SequenceTimer, 32768);
    PROVEHMODEL(c, d);
    EXPECT_EQ(c->SequenceTimer, 32768);
}

TEST_F(HModelPassesTest, FarModelsArePositionedAtTheirDynamicsBlock) {
    Body m;
    HModelController* c = Model(m.body);
    SetHModelSequence(c, 0, 0, 0);
    StrategyBlock* sb = MakeBlock(57);
    sb->DynPtr = AllocateDynamicsBlock(0);
    sb->DynPtr->Position = {10, 20, 30};
    shell::CreateEulerMatrix({0, 1024, 0}, sb->DynPtr->OrientMat);
    // A frame of no time keeps the timer at 0, where the body's own offset and turn are zero, so
    // the root has to land exactly on the dynamics block. No display block takes part.
    NextFrame(0);
    PROVEHMODEL_FAR(c, sb);
    EXPECT_EQ(c->RootSection->WorldPosition, (shell::Vector3{10, 20, 30}));
    EXPECT_EQ(c->LastPosition, (shell::Vector3{10, 20, 30}));
    EXPECT_EQ(c->RootSection->WorldOrientation, sb->DynPtr->OrientMat);
    DeallocateDynamicsBlock(sb->DynPtr);
    sb->DynPtr = nullptr;
}

TEST_F(HModelPassesTest, DrawingSetsViewPositionsAndProvingLeavesThemUnset) {
    Body m;
    HModelController* c = Model(m.body);
    DisplayBlock* d = Block(c, {0, 0, 1000});
    render::VDB view;
    view.CameraPosition = {0, 0, -500};
    view.ViewMatrix = kIdentityMatrix;
    render::SetActiveVDB(&view);
    SetHModelSequence(c, 0, 0, 0);

    NextFrame(4096);
    PROVEHMODEL(c, d);
    for (HModelSection* s : Sections(c)) EXPECT_EQ(s->SectionFlags & kSectionViewPositionValid, 0u);
    EXPECT_EQ(render::CountHModelSectionsDrawn(), 0);

    NextFrame(4096);
    DOHMODEL(c, d);
    EXPECT_EQ(render::CountHModelSectionsDrawn(), 3);
    EXPECT_EQ(c->LastDrawFrame, shell::FrameCount());
    for (HModelSection* s : Sections(c)) {
        EXPECT_NE(s->SectionFlags & kSectionViewPositionValid, 0u);
        // The view transform stretches y by 4/3 for square pixels on a 4:3 screen.
        shell::Vector3 expected = s->WorldPosition;
        render::TransformPointToView(expected);
        EXPECT_EQ(expected.y, static_cast<int32_t>(std::nearbyint(s->WorldPosition.y * (4.0f / 3.0f))));
        // With an identity view matrix only the camera's position and the y stretch count:
        // subtracting a camera z of -500 adds 500, and x is unchanged.
        EXPECT_EQ(s->ViewPosition, (shell::Vector3{s->WorldPosition.x, expected.y, s->WorldPosition.z + 500}));
    }
    // A frame in which the model is only proved: its sections lose their view positions.
    NextFrame(4096);
    PROVEHMODEL(c, d);
    for (HModelSection* s : Sections(c)) EXPECT_EQ(s->SectionFlags & kSectionViewPositionValid, 0u);
    // A removed section is not drawn.
    Sections(c)[2]->SectionFlags |= kSectionRemoved;
    NextFrame(4096);
    DOHMODEL(c, d);
    // The counter adds up over frames: 3 from the first drawing, none from proving, and 2 now that
    // the hand is left out.
    EXPECT_EQ(render::CountHModelSectionsDrawn(), 5);
    render::SetActiveVDB(nullptr);
}

TEST_F(HModelPassesTest, SeveredSubtreesFreezeAndTheHeldRootKeepsItsStartPose) {
    // Without bleed flags on the arm, severing it starts no bleeding.
    Body m(0);
    HModelController* c = Model(m.body);
    DisplayBlock* d = Block(c, {0, 0, 0});
    SetHModelSequence(c, 0, 0, 0);
    c->ControllerFlags |= kHModelRootHeldAtStart;
    NextFrame(8192);
    DOHMODEL(c, d);
    const HModelSection* root = Sections(c)[0];
    EXPECT_EQ(root->LocalOffset, (shell::Vector3{0, 0, 0}));  // timer-0 pose of the root
    EXPECT_EQ(root->LocalOrientation, kIdentityMatrix);
    EXPECT_NE(Sections(c)[1]->LocalOrientation, kIdentityMatrix);  // the arm animates

    ASSERT_EQ(RemoveSectionSubtree(Sections(c)[1]), 0);
    // Removing the arm takes the hand with it. The timer then goes on to 8192 + 32768 = 40960,
    // past the hand's keyframe at 32768, but a severed section is not evaluated, so the hand must
    // stay where it is and its event 0x10 must not be raised.
    const shell::Vector3 handAt = Sections(c)[2]->WorldPosition;
    const int32_t drawn = render::CountHModelSectionsDrawn();
    NextFrame(32768);  // past the hand's event
    DOHMODEL(c, d);
    EXPECT_EQ(Sections(c)[2]->WorldPosition, handAt);
    EXPECT_EQ(c->KeyframeFlags, 0);
    EXPECT_EQ(render::CountHModelSectionsDrawn(), drawn + 1);  // only the body
}

TEST_F(HModelPassesTest, ZeroRootOffsetAndIdentityRootOrientation) {
    Body m;
    HModelController* c = Model(m.body);
    DisplayBlock* d = Block(c, {5, 6, 7}, 4);
    SetHModelSequence(c, 0, 0, 0);
    c->ControllerFlags |= kHModelZeroRootOffset | kHModelIdentityRootOrientation;
    // At 20000 the body's own pose would be about 61 units along negative y and turned about 24
    // degrees. The two flags drop both, so the root takes over the block's position and matrix
    // unchanged.
    NextFrame(20000);
    DOHMODEL(c, d);
    EXPECT_EQ(c->RootSection->WorldPosition, (shell::Vector3{5, 6, 7}));
    EXPECT_EQ(c->RootSection->WorldOrientation, kIdentityMatrix);
}

TEST_F(HModelPassesTest, SeveredAndWoundedSectionsBleed) {
    struct Row {
        const char* name;
        uint32_t armFlags;
        uint32_t sectionFlags;
        int32_t health;  // whole units; the template's start is 100
        uint32_t controllerFlags;
        int32_t frameTime;
        int32_t particles;
        int32_t sparks;
        int32_t remainder;
    };
    // Blood falls once per 10000 units of time, so 16384 gives one particle and leaves 6384. A
    // wound on a living section needs 20000, so 16384 gives none and is kept whole. Sparks need 15
    // * 10000 = 150000, so 160000 leaves 10000. Where nothing bleeds the accumulator stays at 0
    // and no time is saved up.
    const Row rows[] = {
        {"a severed blood section, a quarter second", kTemplateBleedKind1, kSectionSevered, 100, 0, 16384, 1,
         0, 6384},
        {"not wounded, not severed", kTemplateBleedKind1, 0, 100, 0, 16384, 0, 0, 0},
        {"a wound bleeds at half the rate while alive", kTemplateBleedKind1, 0, 50, 0, 16384, 0, 0, 16384},
        {"a dead section bleeds at the full rate", kTemplateBleedKind1, 0, 0, 0, 16384, 1, 0, 6384},
        {"no bleeding on this model", kTemplateBleedKind1, kSectionSevered, 0, kHModelNoBleeding, 16384, 0, 0,
         0},
        {"sparks wait for fifteen intervals", kTemplateBleedSparks, kSectionSevered, 100, 0, 160000, 0, 1,
         10000},
        {"a section that does not bleed", 0, kSectionSevered, 0, 0, 16384, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The particle list is shared by all rows, so it is emptied before each one; otherwise the
        // counts would include earlier blood and sparks.
        objects::ResetParticlesAndDebris();
        objects::ResetParticleSystem();
        Body m(row.armFlags);
        HModelController* c = Model(m.body);
        DisplayBlock* d = Block(c, {0, 0, 0}, 4);
        SetHModelSequence(c, 0, 0, 0);
        c->ControllerFlags |= row.controllerFlags;
        HModelSection* arm = Sections(c)[1];
        arm->SectionFlags |= row.sectionFlags;
        arm->Damage.Health = row.health << 16;
        NextFrame(row.frameTime);
        DOHMODEL(c, d);
        // A spark shower is fifteen sparks (kind 20); the rest is blood.
        int32_t sparks = 0, blood = 0;
        for (const objects::Particle& p : objects::ActiveParticles()) (p.ParticleID == 20 ? sparks : blood) += 1;
        EXPECT_EQ(blood, row.particles);
        EXPECT_EQ(sparks, 15 * row.sparks);
        EXPECT_EQ(arm->BleedAccumulator, row.remainder);
    }
}

TEST_F(HModelPassesTest, AMisplacedSectionIsStillPositionedAndDrawn) {
    Body m;
    HModelController* c = Model(m.body);
    DisplayBlock* d = Block(c, {999900, 0, 0});
    SetHModelSequence(c, 0, 0, 0);
    NextFrame(0);
    DOHMODEL(c, d);
    // At timer 0 the hand stands at 999900 + 300 + 200 = 1000400, while the body is still below
    // 999999. A section beyond that value has to be placed and drawn like the others.
    EXPECT_GT(Sections(c)[2]->WorldPosition.x, 999999);
    EXPECT_EQ(render::CountHModelSectionsDrawn(), 3);
}

TEST_F(HModelPassesTest, LevelOfDetailWalksTheTableByDistance) {
    ShapeBuilder a, b, cShape;
    a.Box(10, 10, 10);
    b.Box(20, 20, 20);
    cShape.Box(30, 30, 30);
    world::EngineShape* sa = a.Build();
    world::EngineShape* sb = b.Build();
    world::EngineShape* sc = cShape.Build();
    world::EngineShape main;
    // Each entry holds a shape, a distance and a flag. The walk stops at an entry whose distance
    // lies below the model's, so the distances run downwards from far to near.
    world::ShapeLODEntry table[3] = {{sa, 4000, 0}, {sb, 1000, 0}, {sc, 1, 0}};
    main.LODTable = table;
    render::VDB view;
    view.ViewMatrix = kIdentityMatrix;
    render::SetActiveVDB(&view);
    StrategyBlock* owner = MakeBlock(57);
    owner->DynPtr = AllocateDynamicsBlock(0);
    owner->DynPtr->Position = {0, 0, 5000};
    SetHModelCurrentStrategyBlock(owner);
    // The scale applies to the walk but not to the test of the first entry. That entry's 4000 is
    // held against the full 5000; once it is flagged, the walk compares 1000 with 5000 * 0.5 =
    // 2500.
    render::SetDetailDistanceScale(32768);  // d = 2500, zoomed depth 5000

    EXPECT_EQ(SelectShapeByDistance(&main), sa);  // the first entry is nearer than the zoomed depth
    table[0].Flag = 1;
    EXPECT_EQ(SelectShapeByDistance(&main), sb);  // a flagged first entry only starts the walk
    owner->DynPtr->Position = {0, 0, 1000};
    // The depth of 1000 is halved to 500, which is below the second entry's 1000, so the walk goes
    // on to the last entry.
    EXPECT_EQ(SelectShapeByDistance(&main), sc);
    table[0].Flag = 0;
    // The view's zoom (the tongue strike's) brings the model nearer, so a later entry is drawn.
    owner->DynPtr->Position = {0, 0, 5000};
    render::SetDetailDistanceScale(shell::kFixedOne);
    EXPECT_EQ(SelectShapeByDistance(&main), sa);
    render::SetCameraZoomFactor(0.25f);
    // 5000 * 0.25 = 1250 falls short of 4000 but not of 1000, so the second entry is chosen.
    EXPECT_EQ(SelectShapeByDistance(&main), sb);
    render::SetCameraZoomFactor(1.0f);
    world::EngineShape plain;
    EXPECT_EQ(SelectShapeByDistance(&plain), &plain);
    SetHModelCurrentStrategyBlock(nullptr);
    // Without a current strategy block there is no position to measure, so the shape itself comes
    // back although it has a table.
    EXPECT_EQ(SelectShapeByDistance(&main), &main);

    DeallocateDynamicsBlock(owner->DynPtr);
    owner->DynPtr = nullptr;
    render::SetActiveVDB(nullptr);
}

TEST_F(HModelPassesTest, SkeletonBonusModeDrawsLinesToTheParent) {
    Body m;
    HModelController* c = Model(m.body);
    DisplayBlock* d = Block(c, {0, 0, 0});
    StrategyBlock* owner = MakeBlock(57);
    owner->DisplayPtr = d;
    d->SBptr = owner;
    d->ObWorld = {100, 0, 0};
    SetHModelSequence(c, 0, 0, 0);
    world::SetBonusMode(7);
    shell::EnableServiceCallLog(true);
    NextFrame(16384);  // the body has moved off the block's position
    DOHMODEL(c, d);
    int lines = 0;
    // The comparison adds 1 for each logged DrawParticle call. The log is read before logging is
    // switched off.
    for (const std::string& call : shell::TakeServiceCalls()) lines += call == "DrawParticle";
    shell::EnableServiceCallLog(false);
    world::SetBonusMode(world::kBonusModeNone);
    owner->DisplayPtr = nullptr;
    EXPECT_EQ(lines, 4);  // arm and hand: a line and a joint each; the body's parent is the block itself
}

}  // namespace
}  // namespace kov::world::test
