// Section look-ups, removal, breaking pieces away, template swaps and trims, health regrowth, marker
// points, and the section attribute table.
#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "objects/debris.h"
#include "shell/core/random.h"
#include "tests/world/hmodel_test_support.h"
#include "world/section_attributes.h"
#include "shell/shell_test_seam.h"

namespace kov::world::test {
namespace {

// pelvis -> chest (vital) -> head (vital), left arm -> left hand (marker), right arm (never breaks off);
// pelvis -> left leg, right leg (nothing below breaks off) -> right foot.
struct Figure {
    // The builder owns the templates that the model's sections point to, so the figure has to
    // outlive its use by a model. The list keeps creation order, which here equals the depth-first
    // numbering: all[0] is the pelvis with index 0, all[1] the chest with index 1.
    HierarchyBuilder b;
    ShapeBuilder shape;
    std::vector<SectionTemplate*> all;

    // Gives each section the same two-frame looping sequence (0, 0). It stands at height -100 at
    // time 0 and at -120, turned 20 degrees about y, at 32768, so both frames last 32768 of the
    // 65536 units. Only x differs between sections. The order of the calls matters, because
    // children are listed and numbered in the order they are added.
    SectionTemplate* Add(const char* name, SectionTemplate* parent, uint32_t flags, int32_t x) {
        SectionTemplate* t = b.Section(name, parent, flags, shape.Build(), 21);
        b.Sequence(t, 0, 0, 65536, {{{x, -100, 0}, 0, 0, 1, 0, 0}, {{x, -120, 0}, 20, 0, 1, 0, 32768}});
        all.push_back(t);
        return t;
    }

    Figure() {
        // The box has to be there before the first Add: the shape builder makes its shape on the
        // first Build and returns that one from then on, so polygons given later would not be in
        // it. All nine sections share this shape.
        shape.Box(10, 10, 10);
        SectionTemplate* pelvis = Add("pelvis", nullptr, 0, 0);
        SectionTemplate* chest = Add("chest", pelvis, kTemplateVital, 0);
        Add("head", chest, kTemplateVital, 0);
        SectionTemplate* leftArm = Add("left arm", chest, 0, -200);
        Add("left hand", leftArm, kTemplateMarker, -150);
        Add("right arm", chest, kTemplateNeverDetach, 200);
        Add("left leg", pelvis, 0, -100);
        SectionTemplate* rightLeg = Add("right leg", pelvis, kTemplateNoDetachBelow, 100);
        Add("right foot", rightLeg, 0, 0);
        // Preparation comes last because it numbers the finished tree and works out each parent's
        // offset towards its children from the first keyframes of their sequences.
        b.Prepare(pelvis);
    }
    SectionTemplate* Root() const { return all.front(); }
};

class HModelSectionsTest : public HModelTest {
protected:
    // Makes a model in sequence (0, 0), links it to a display block with an identity orientation
    // and runs one frame of 4096, a sixteenth of a second, through PROVEHMODEL. The sequence is
    // set before that call. The fixture destroys the model at the end, unless a test takes it out
    // of the list first.
    HModelController* Posed(const SectionTemplate* root) {
        HModelController* c = Model(root);
        SetHModelSequence(c, 0, 0, 0);
        DisplayBlock* d = AllocateDisplayBlock();
        d->ObMatrix = kIdentityMatrix;
        d->ObHModel = c;
        d->ObFlagsA = 4;
        NextFrame(4096);
        PROVEHMODEL(c, d);
        return c;
    }
    // The section names of a tree, depth first.
    static std::vector<std::string> Names(const HModelSection* s) {
        // Walks the sibling list and recurses into the children, so a section comes before what
        // hangs below it. Flags are not looked at: a section that is merely marked as removed is
        // still listed, and a missing name means that it was unlinked. A null section gives an
        // empty list.
        std::vector<std::string> out;
        for (; s != nullptr; s = s->NextSibling) {
            out.emplace_back(s->Template->SectionName);
            for (std::string& n : Names(s->FirstChild)) out.push_back(std::move(n));
        }
        return out;
    }
    // The names of the debris roots made so far, in order.
    static std::vector<std::string> DebrisNames() {
        // Each debris object holds a model of its own, and its root names the piece. Sections
        // still attached below that root do not appear here.
        std::vector<std::string> out;
        for (int32_t i = 0; i < objects::NumHierarchicalDebris(); ++i) {
            auto* c = static_cast<HModelController*>(objects::HierarchicalDebris(i)->ObHModel);
            out.emplace_back(c->RootSection->Template->SectionName);
        }
        return out;
    }
};

TEST_F(HModelSectionsTest, LookUpsByNameIndexAndDepth) {
    Figure f;
    HModelController* c = Posed(f.Root());
    HModelSection* root = c->RootSection;
    EXPECT_EQ(Names(root), (std::vector<std::string>{"pelvis", "chest", "head", "left arm", "left hand",
                                                     "right arm", "left leg", "right leg", "right foot"}));
    HModelSection* head = GetSectionByName(root, "head");
    ASSERT_NE(head, nullptr);
    // Names are compared with case, and a null tree or a null name finds nothing.
    EXPECT_EQ(GetSectionByName(root, "Head"), nullptr);
    EXPECT_EQ(GetSectionByName(nullptr, "head"), nullptr);
    EXPECT_EQ(GetSectionByName(root, nullptr), nullptr);
    for (int32_t i = 0; i < 9; ++i) {
        ASSERT_NE(GetSectionByIndex(root, i), nullptr);
        EXPECT_EQ(GetSectionByIndex(root, i)->Template->Index, i);
        EXPECT_EQ(FindSectionTemplateByIndex(f.Root(), i), GetSectionByIndex(root, i)->Template);
    }
    // The nine sections have the indices 0 to 8, so 9 is the first one past the end.
    EXPECT_EQ(GetSectionByIndex(root, 9), nullptr);
    // This look-up covers direct children only. The chest hangs from the pelvis and is found; the
    // head is one level further down and is not.
    EXPECT_EQ(FindChildSection(root, "chest"), GetSectionByName(root, "chest"));
    EXPECT_EQ(FindChildSection(root, "head"), nullptr);
    EXPECT_EQ(GetSectionTemplateByName(f.Root(), "right foot"),
              GetSectionByName(root, "right foot")->Template);
    EXPECT_EQ(FindSectionTemplate(f.Root(), "nose"), nullptr);
    EXPECT_EQ(FindTemplateInList(f.Root()->Children, "right leg"),
              GetSectionByName(root, "right leg")->Template);
    // The depth counts the steps down from the root: pelvis 0, chest 1, head 2. The head therefore
    // fails with a limit of 1 and passes with a limit of 2.
    EXPECT_EQ(IsSectionWithinDepth(c, root, 0), 1);
    EXPECT_EQ(IsSectionWithinDepth(c, head, 1), 0);
    EXPECT_EQ(IsSectionWithinDepth(c, head, 2), 1);
    // Removed and severed sections are still found.
    RemoveSectionSubtree(GetSectionByName(root, "chest"));
    EXPECT_EQ(GetSectionByName(root, "left hand"), GetSectionByIndex(root, 4));
}

TEST_F(HModelSectionsTest, RemovalReportsVitalSectionsAndNeverTakesTheRoot) {
    Figure f;
    HModelController* c = Posed(f.Root());
    HModelSection* root = c->RootSection;
    HModelSection* chest = GetSectionByName(root, "chest");
    HModelSection* head = GetSectionByName(root, "head");
    // The result tells whether a vital section was lost: the left leg has none, while the chest is
    // vital itself and carries the vital head.
    EXPECT_EQ(RemoveSectionSubtree(GetSectionByName(root, "left leg")), 0);
    EXPECT_EQ(RemoveSectionSubtree(chest), 1);
    // The removed flag goes to the whole subtree, but the severed flag only to its top, where the
    // cut was made. A walk over the tree can stop at a severed section and so leave out all that
    // went with it.
    EXPECT_EQ(chest->SectionFlags & (kSectionRemoved | kSectionSevered), kSectionRemoved | kSectionSevered);
    EXPECT_EQ(head->SectionFlags & (kSectionRemoved | kSectionSevered), kSectionRemoved);

    // The flags are kept to show that the three refused calls leave the root exactly as it was,
    // not merely that they report a refusal.
    const uint32_t rootFlags = root->SectionFlags;
    EXPECT_EQ(RemoveSectionSubtree(root), 0);
    EXPECT_FALSE(MarkSectionSubtreeRemoved(root));
    EXPECT_FALSE(RemoveHModelSection(root));
    EXPECT_EQ(root->SectionFlags, rootFlags);
    EXPECT_EQ(c->RootSection, root);
    // Breaking off the root is refused as well: the result is 0 and the controller stays empty, so
    // there is no piece to destroy afterwards.
    HModelController piece{};
    EXPECT_EQ(CreateHModelFromSection(&piece, root), 0u);
    EXPECT_EQ(piece.RootSection, nullptr);

    // A child is unlinked from its siblings and freed with its subtree.
    EXPECT_TRUE(RemoveHModelSection(GetSectionByName(root, "right leg")));
    // Nine sections less the right leg and the right foot make seven. The left leg and the chest's
    // subtree were only marked as removed above, so they still count.
    EXPECT_EQ(Names(root).size(), 7u);
    EXPECT_EQ(GetSectionByName(root, "right foot"), nullptr);
}

TEST_F(HModelSectionsTest, ABrokenOffSectionBecomesAModelOfItsOwn) {
    Figure f;
    HModelController* c = Posed(f.Root());
    // Both flags are set beforehand to see which of them goes over to the piece: the no-bleeding
    // flag is inherited, the flag that holds the root at the start is not.
    c->ControllerFlags |= kHModelNoBleeding | kHModelRootHeldAtStart;
    HModelSection* chest = GetSectionByName(c->RootSection, "chest");
    HModelController piece{};
    EXPECT_EQ(CreateHModelFromSection(&piece, chest), kTemplateVital);
    ASSERT_NE(piece.RootSection, nullptr);
    models_.push_back(&piece);
    HModelSection* copy = piece.RootSection;
    EXPECT_EQ(copy->Template, chest->Template);
    // The new root is marked as detached but not yet as processed, although the chest it came from
    // had already been through a frame.
    EXPECT_EQ(copy->SectionFlags & (kSectionDetachedRoot | kSectionProcessed), kSectionDetachedRoot);
    EXPECT_EQ(copy->Parent, nullptr);
    EXPECT_EQ(copy->NextSibling, nullptr);
    EXPECT_EQ(Names(copy), (std::vector<std::string>{"chest", "head", "left arm", "left hand", "right arm"}));
    for (const char* name : {"head", "left hand"})
        EXPECT_EQ(GetSectionByName(copy, name)->Controller, &piece);
    EXPECT_EQ(copy->FirstChild->Parent, copy);
    EXPECT_EQ(piece.RootTemplate, chest->Template);
    EXPECT_EQ(piece.ControllerFlags & (kHModelNoBleeding | kHModelRootHeldAtStart), kHModelNoBleeding);
    // The original keeps its place, without children.
    EXPECT_EQ(chest->FirstChild, nullptr);
    // The chest stays in the original tree as a severed stump, while its former children are now
    // found in the piece alone.
    EXPECT_EQ(chest->SectionFlags & (kSectionRemoved | kSectionSevered), kSectionRemoved | kSectionSevered);
    EXPECT_EQ(GetSectionByName(c->RootSection, "head"), nullptr);
    // The piece is a local variable and is destroyed by hand on the next line. It has to leave the
    // fixture's list first, or TearDown would destroy it again through a pointer to a variable
    // that is gone.
    models_.pop_back();
    DestroyHModel(&piece);
}

TEST_F(HModelSectionsTest, GibbingBreaksOffWhatIsAllowed) {
    // The value runs from 0, where nothing breaks off, to 65536, where everything that may break
    // off does. With these two ends the expected lists do not depend on the random draws. A
    // section that breaks off is a debris root of its own even if its parent broke off too, which
    // is why the head is listed beside the chest.
    struct Row {
        int32_t value;
        std::vector<std::string> pieces;
        std::vector<std::string> left;  // sections still attached and not removed
    };
    const Row rows[] = {
        {0,
         {},
         {"pelvis", "chest", "head", "left arm", "left hand", "right arm", "left leg", "right leg",
          "right foot"}},
        {65536, {"chest", "head", "left arm", "left hand", "left leg", "right leg"}, {"pelvis"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        objects::ResetParticlesAndDebris();
        Figure f;
        HModelController* c = Posed(f.Root());
        shell::SetSeededFastRandom(77);
        DetachSectionsAtRandom(nullptr, c->RootSection, row.value);
        EXPECT_EQ(DebrisNames(), row.pieces);
        std::vector<std::string> left;
        // Collects what is still on the body. A severed section ends the walk below it, so the
        // right arm is not counted here although it never broke off itself: it left with the
        // chest.
        std::function<void(HModelSection*)> walk = [&](HModelSection* s) {
            if ((s->SectionFlags & kSectionRemoved) == 0) left.emplace_back(s->Template->SectionName);
            if ((s->SectionFlags & kSectionSevered) != 0) return;
            for (HModelSection* ch = s->FirstChild; ch != nullptr; ch = ch->NextSibling) walk(ch);
        };
        walk(c->RootSection);
        EXPECT_EQ(left, row.left);
        // Without pieces there is no debris to look into. Below, the numbers 0 and 5 are positions
        // in the list of expected pieces: the chest comes first and the right leg sixth.
        if (row.pieces.empty()) continue;
        // The right arm never breaks off and stays on the broken-off chest; the right foot stays on the leg.
        auto* chest = static_cast<HModelController*>(objects::HierarchicalDebris(0)->ObHModel);
        ASSERT_NE(GetSectionByName(chest->RootSection, "right arm"), nullptr);
        EXPECT_EQ(GetSectionByName(chest->RootSection, "right arm")->SectionFlags & kSectionRemoved, 0u);
        auto* leg = static_cast<HModelController*>(objects::HierarchicalDebris(5)->ObHModel);
        EXPECT_EQ(GetSectionByName(leg->RootSection, "right foot")->SectionFlags & kSectionRemoved, 0u);
        // The debris models refer to templates owned by this round's figure, so they are cleared
        // while the figure still exists.
        objects::ResetParticlesAndDebris();
    }
}

TEST_F(HModelSectionsTest, TheSameSeedBreaksTheSameSections) {
    std::vector<std::vector<std::string>> runs;
    for (int run = 0; run < 3; ++run) {
        objects::ResetParticlesAndDebris();
        Figure f;
        HModelController* c = Posed(f.Root());
        // Runs 0 and 1 share the seed 4242 and have to agree; run 2 uses 99 and has to differ.
        shell::SetSeededFastRandom(run < 2 ? 4242 : 99);
        shell::FastRandom();  // the main generator does not take part
        // The value 30000 lies between nothing (0) and everything (65536), so here the draws
        // decide which sections go.
        DetachSectionsAtRandom(nullptr, c->RootSection, 30000);
        runs.push_back(DebrisNames());
    }
    EXPECT_EQ(runs[0], runs[1]);
    // Two empty lists would also be equal, so the first run has to have broken something off for
    // the comparison to mean anything. The comparison with run 2 holds for these particular seeds;
    // two other seeds could by chance give the same pieces.
    EXPECT_FALSE(runs[0].empty());
    EXPECT_NE(runs[0], runs[2]);
}

TEST_F(HModelSectionsTest, ZeroingHealthAtRandom) {
    for (int32_t value : {0, 65536}) {
        Figure f;
        HModelController* c = Posed(f.Root());
        // The leg is severed before the health is zeroed, so that the walk has a severed subtree
        // to pass over.
        RemoveSectionSubtree(GetSectionByName(c->RootSection, "right leg"));
        ZeroSectionHealthAtRandom(c->RootSection, value);
        // Health is kept in 16.16 fixed point and starts at the template's 100. The root keeps it
        // even at 65536, where the head is certain to lose all of its own.
        EXPECT_EQ(c->RootSection->Damage.Health, 100 << 16);
        EXPECT_EQ(GetSectionByName(c->RootSection, "head")->Damage.Health, value ? 0 : 100 << 16);
        EXPECT_EQ(GetSectionByName(c->RootSection, "right leg")->Damage.Health,
                  100 << 16);  // severed: skipped
        EXPECT_EQ(GetSectionByName(c->RootSection, "right foot")->Damage.Health, 100 << 16);
    }
}

// The figure's hierarchy with another chest: head kept, arms gone, a gun added; no right leg.
struct ArmedFigure {
    HierarchyBuilder b;
    ShapeBuilder shape;
    SectionTemplate* pelvis;
    // Sections are matched with the figure's by name, since the templates are separate objects
    // with indices of their own. No section here has flags, so this chest and head are not vital.
    explicit ArmedFigure(bool withHead = true) {
        shape.Box(10, 10, 10);
        auto add = [&](const char* name, SectionTemplate* parent, int32_t x) {
            SectionTemplate* t = b.Section(name, parent, 0, shape.Build(), 22);
            // A single keyframe holds the section still. Its duration would be 65536 but is cut to
            // 65535, the most that its 16-bit field can take.
            b.Sequence(t, 0, 0, 65536, {{{x, -100, 0}, 0, 0, 1, 0, 0}});
            return t;
        };
        pelvis = add("pelvis", nullptr, 0);
        SectionTemplate* chest = add("chest", pelvis, 0);
        if (withHead) add("head", chest, 0);
        add("gun", chest, 300);
        add("left leg", pelvis, -100);
        b.Prepare(pelvis);
    }
};

TEST_F(HModelSectionsTest, SwappingTheHierarchy) {
    // A section is new if the figure's own hierarchy never had it, like the gun, and missing if
    // that hierarchy has it but the model has lost it, like the head removed beforehand. The two
    // switches act separately: adding the missing sections does not bring the gun. A new section
    // goes in front of its siblings, hence the gun before the head.
    struct Row {
        const char* name;
        bool asDebris, addNew, addMissing, removeHeadFirst;
        std::vector<std::string> names;
        int32_t debris;
    };
    const Row rows[] = {
        {"only removes and retargets",
         false,
         false,
         false,
         false,
         {"pelvis", "chest", "head", "left leg"},
         0},
        {"adds new sections", false, true, false, false, {"pelvis", "chest", "gun", "head", "left leg"}, 0},
        {"removed sections become debris",
         true,
         false,
         false,
         false,
         {"pelvis", "chest", "head", "left leg"},
         3},
        {"adds missing sections", false, false, true, true, {"pelvis", "chest", "head", "left leg"}, 0},
        {"without the missing ones", false, false, false, true, {"pelvis", "chest", "left leg"}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        objects::ResetParticlesAndDebris();
        Figure f;
        ArmedFigure armed;
        HModelController* c = Posed(f.Root());
        if (row.removeHeadFirst) RemoveHModelSection(GetSectionByName(c->RootSection, "head"));
        SwapHModelTemplate(nullptr, c, armed.pelvis, row.asDebris, row.addNew, row.addMissing);
        EXPECT_EQ(Names(c->RootSection), row.names);
        EXPECT_EQ(c->RootTemplate, armed.pelvis);
        // Debris is counted by the subtree: the left arm takes its hand along and the right leg
        // its foot, which with the right arm makes three. The right arm's never-detach flag does
        // not hold it back here, unlike in random gibbing.
        EXPECT_EQ(objects::NumHierarchicalDebris(), row.debris);
        // Every remaining section now uses the new hierarchy's template of its name.
        std::function<void(HModelSection*)> check = [&](HModelSection* s) {
            for (; s != nullptr; s = s->NextSibling) {
                EXPECT_EQ(s->Template, GetSectionTemplateByName(armed.pelvis, s->Template->SectionName));
                check(s->FirstChild);
            }
        };
        check(c->RootSection);
        // The gun is present only in the row that adds new sections; the other rows pass over this
        // block.
        if (HModelSection* gun = GetSectionByName(c->RootSection, "gun")) {
            // Positioned in the same call: 300 along x from the chest.
            const HModelSection* chest = gun->Parent;
            EXPECT_NE(gun->SectionFlags & kSectionProcessed, 0u);
            EXPECT_NEAR(gun->WorldPosition.x, chest->WorldPosition.x + 300, 3);
        }
        // The model is destroyed while both hierarchies of this round still exist, and then taken
        // off the fixture's list so that TearDown does not destroy it a second time.
        DestroyHModel(c);
        models_.erase(std::find(models_.begin(), models_.end(), c));
    }
}

TEST_F(HModelSectionsTest, TrimmingKeepsOnlyWhatTheOtherHierarchyHas) {
    Figure f;
    ArmedFigure armed;
    HModelController* c = Posed(f.Root());
    // Unlike a swap, a trim only takes away. The gun is not added, and the sections that stay are
    // not moved to the other hierarchy's templates.
    TrimHModelToTemplate(nullptr, c, armed.pelvis, true);
    EXPECT_EQ(Names(c->RootSection), (std::vector<std::string>{"pelvis", "chest", "head", "left leg"}));
    EXPECT_EQ(c->RootTemplate, f.Root());  // the model keeps its own templates
    EXPECT_EQ(GetSectionByName(c->RootSection, "chest")->Template, f.all[1]);
    EXPECT_EQ(objects::NumHierarchicalDebris(), 3);  // left arm, right arm, right leg
}

TEST_F(HModelSectionsTest, HealthRegrowsTowardsTheStartHealth) {
    Figure f;
    HModelController* c = Posed(f.Root());
    HModelSection* chest = GetSectionByName(c->RootSection, "chest");
    HModelSection* head = GetSectionByName(c->RootSection, "head");
    HModelSection* hand = GetSectionByName(c->RootSection, "left hand");
    chest->Damage.Health = 50 << 16;
    head->Damage.Health = 0;
    hand->Damage.Health = 90 << 16;
    RemoveSectionSubtree(GetSectionByName(c->RootSection, "left arm"));  // removed sections regrow too
    // Set after posing, which leaves the frame time at 4096. A quarter of a second (16384 of
    // 65536) against a full regrowth time of 65536 gives back a quarter of the start health, 25 of
    // 100: the chest goes from 50 to 75, and the hand would go from 90 to 115 but stops at 100.
    shell::SetFrameTimeForTesting(16384);
    RegenerateHModelSections(c, 65536);
    EXPECT_EQ(chest->Damage.Health, 75 << 16);
    EXPECT_EQ(head->Damage.Health, 0);          // the dead stay dead
    EXPECT_EQ(hand->Damage.Health, 100 << 16);  // capped
    // A regrowth time of zero fills the health up at once, whatever the frame time is.
    RegenerateHModelSections(c, 0);
    EXPECT_EQ(chest->Damage.Health, 100 << 16);
}

TEST_F(HModelSectionsTest, MarkerPointsComeChildrenFirstAndAreBounded) {
    HierarchyBuilder b;
    SectionTemplate* root = b.Section("root", nullptr, kTemplateMarker);
    b.Sequence(root, 0, 0, 65536, {{{0, 0, 0}, 0, 0, 1, 0, 0}});
    SectionTemplate* parent = root;
    // Each link becomes the parent of the next, so this makes one chain and not a row of siblings.
    // With the root there are twelve markers, each 10 further along x than its parent: 0 to 110.
    for (int i = 0; i < 11; ++i) {
        parent = b.Section("link", parent, kTemplateMarker);
        b.Sequence(parent, 0, 0, 65536, {{{10, 0, 0}, 0, 0, 1, 0, 0}});
    }
    b.Prepare(root);
    HModelController* c = Model(root);
    SetHModelSequence(c, 0, 0, 0);
    DisplayBlock* d = AllocateDisplayBlock();
    d->ObMatrix = kIdentityMatrix;
    d->ObHModel = c;
    render::VDB view;
    // The camera stands 100 behind the model on the z axis and the view is not turned, so a marker
    // at world z 0 comes out at view z 100.
    view.CameraPosition = {0, 0, -100};
    view.ViewMatrix = kIdentityMatrix;
    render::SetActiveVDB(&view);
    NextFrame(0);
    EXPECT_EQ(CollectHModelMarkerPoints(d), 0);
    ASSERT_EQ(NumHModelMarkerPoints(), kMaxHModelMarkerPoints);
    // Twelve markers and two refusals mean room for ten. Since the deepest come first, the places
    // go to x = 110 down to 20, and the ones refused are the first link at 10 and the root at 0.
    EXPECT_EQ(NumRefusedHModelMarkerPoints(), 2);
    // The deepest section first: x = 110, then 100, ...
    for (int32_t i = 0; i < kMaxHModelMarkerPoints; ++i)
        EXPECT_EQ(HModelMarkerPoint(i), (shell::Vector3{110 - 10 * i, 0, 100})) << i;
    // An index just past the last point gives a zero vector.
    EXPECT_EQ(HModelMarkerPoint(kMaxHModelMarkerPoints), shell::Vector3{});
    // The view is a local variable, so the renderer must not keep pointing to it after the test.
    render::SetActiveVDB(nullptr);
}

TEST_F(HModelSectionsTest, PositionChecksChangeNothing) {
    Figure f;
    HModelController* c = Posed(f.Root());
    StrategyBlock* sb = MakeBlock(57);
    // The head is put far away from the rest of the body to give the check something to notice. It
    // still has to leave the tree and the position alone, and it has to accept a null label and a
    // null strategy block.
    GetSectionByName(c->RootSection, "head")->WorldPosition = {2000000, 0, 0};
    const std::vector<std::string> before = Names(c->RootSection);
    VerifyHModelPositions(sb, c, "test");
    VerifyHModelPositions(sb, c, nullptr);
    VerifyHModelPositions(nullptr, c, "test");
    EXPECT_EQ(Names(c->RootSection), before);
    EXPECT_EQ(GetSectionByName(c->RootSection, "head")->WorldPosition, (shell::Vector3{2000000, 0, 0}));
}

// ---- The section attribute table ----------------------------------------------------------------------

TEST(SectionAttributesTest, LookUpsFollowTheHierarchyLists) {
    struct Row {
        const char* model;
        const char* section;
        const char* hierarchy;
        int32_t health;  // -1: no row
        int32_t armour;
    };
    const Row rows[] = {
        {"hnpcmarine", "gun", nullptr, 20, 20},          // the first row of that model and section
        {"hnpcmarine", "gun", "with tracking gun", 30, 30},  // the listed row wins for a listed hierarchy
        {"hnpcmarine", "gun", "with minigun", 30, 30},
        {"hnpcmarine", "gun", "with flamer", 15, 10},
        {"hnpcmarine", "gun", "plain", -1, 0},  // listed rows only; the caller then asks without
        {"hnpcmarine", "helmet", "with tracking gun", 10, 40},
        {"hnpcmarine", "chest", "with tracking gun", -1, 0},  // rows without a list never match a hierarchy
        {"hnpcmarine", "Chest", nullptr, -1, 0},          // exact comparisons
        {"HNPCMARINE", "chest", nullptr, -1, 0},
        {"hnpcmarine", "tail", nullptr, -1, 0},
        {nullptr, "chest", nullptr, -1, 0},
        {"hnpcmarine", nullptr, nullptr, -1, 0},
        {"sentry", "muzzle", nullptr, 5, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.model ? row.model : "(null)") + "/" +
                     (row.section ? row.section : "(null)") + "/" +
                     (row.hierarchy ? row.hierarchy : "(none)"));
        const SectionAttributeRow* found = FindSectionAttributes(row.model, row.section, row.hierarchy);
        // A negative health says that no row may be found; the armour in such a row is not
        // compared.
        if (row.health < 0) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->StartHealth, row.health);
        EXPECT_EQ(found->StartArmour, row.armour);
    }
}

TEST(SectionAttributesTest, TheTableIsGroupedByModelWithKnownValues) {
    std::vector<std::string> groups;
    std::set<std::string> plain;
    for (const SectionAttributeRow& row : SectionAttributeTable()) {
        ASSERT_NE(row.ModelName, nullptr);
        ASSERT_NE(row.SectionName, nullptr);
        // A name is added whenever it differs from the one before. Rows in the order A, A, B, A
        // would give three groups but two distinct names, so comparing the two sizes below shows
        // whether each model's rows stand together.
        if (groups.empty() || groups.back() != row.ModelName) groups.emplace_back(row.ModelName);
        EXPECT_EQ(row.ThirdValue, 0);
        EXPECT_TRUE(row.ResistanceFlags == 0 || row.ResistanceFlags == 1 || row.ResistanceFlags == 8 ||
                    row.ResistanceFlags == 9);
        // The low tuning bits, and the bits that name a body part to the damage code (16 to 25).
        EXPECT_EQ(row.TemplateFlags & ~(0xffau | 0x3ff0000u), 0u) << row.ModelName << "/" << row.SectionName;
        EXPECT_GT(row.StartHealth, 0);
        // A second row without a hierarchy list for the same model and section could never be
        // returned: a look-up without a hierarchy takes the first match, and one with a hierarchy
        // ignores such rows. Rows that do have a list may repeat the pair, as the marine's gun
        // does.
        if (row.HierarchyNames == nullptr) {
            EXPECT_TRUE(plain.insert(std::string(row.ModelName) + "/" + row.SectionName).second)
                << row.ModelName << "/" << row.SectionName;
        }
    }
    // Adding or dropping a model in the table changes this count.
    EXPECT_EQ(groups.size(), 12u);
    EXPECT_EQ(std::set<std::string>(groups.begin(), groups.end()).size(), groups.size());  // contiguous
    // Every character model can be aimed at: it has a vital chest.
    for (const char* model : {"hnpcmarine", "hnpcvrask", "hnpczharkrin", "hnpc_civvie", "queen"}) {
        const SectionAttributeRow* chest = FindSectionAttributes(model, "chest", nullptr);
        ASSERT_NE(chest, nullptr) << model;
        EXPECT_NE(chest->TemplateFlags & kTemplateVital, 0u) << model;
    }
    EXPECT_EQ(kDefaultSectionHealth, 10000);
    EXPECT_EQ(kDefaultSectionArmour, 5000);
    EXPECT_EQ(kDefaultSectionResistance, 15);
    EXPECT_EQ(kDefaultSectionFlags, 0x4100u);
}

}  // namespace
}  // namespace kov::world::test
