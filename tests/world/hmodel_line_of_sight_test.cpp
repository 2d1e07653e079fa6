// Line of sight over a small scene: a wall, a turned box, a model of two sections, the player and a
// block that is not drawn. Rays in a table: origin and direction -> the thing hit, the section and the
// distance.
#include "tests/world/hmodel_test_support.h"

namespace kov::world::test {
namespace {

constexpr int32_t kWallShape = 20;
constexpr int32_t kBoxShape = 21;
constexpr int32_t kPlayerShape = 22;
constexpr int32_t kChestShape = 23;
constexpr int32_t kArmShape = 24;

class HModelLineOfSightTest : public HModelTest {
protected:
    void SetUp() override {
        HModelTest::SetUp();
        world::ResetMainShapeList();
        world::InitialiseMainShapeList();
        // The wall: a quad in the plane x = 0, 1000 square, placed at x = 2000.
        wallShape.Polygon({{0, -500, -500}, {0, 500, -500}, {0, 500, 500}, {0, -500, 500}});
        world::SetShapeByIndex(kWallShape, wallShape.Build());
        // A box 200 long in x and 100 in z, turned a quarter about y: 100 in x and 200 in z in the world.
        boxShape.Box(100, 100, 50);
        world::SetShapeByIndex(kBoxShape, boxShape.Build());
        playerShape.Box(100, 100, 100);
        world::SetShapeByIndex(kPlayerShape, playerShape.Build());

        wall = Place(kWallShape, {2000, 0, 0}, {0, 0, 0});
        box = Place(kBoxShape, {1000, 0, 300}, {0, 1024, 0});
        hidden = Place(kBoxShape, {500, 400, 0}, {0, 0, 0});
        hidden->ObFlagsA = 4;

        // The model: a chest box at its origin and an arm box 300 above it.
        // Sections are tested through their shape numbers, as the walk reads them.
        chestShape.Box(100, 100, 100);
        world::EngineShape* chestMade = chestShape.Build();
        world::SetShapeByIndex(kChestShape, chestMade);
        armShape.Box(50, 50, 50);
        world::EngineShape* armMade = armShape.Build();
        world::SetShapeByIndex(kArmShape, armMade);
        SectionTemplate* chest = figure.Section("chest", nullptr, 0, chestMade, kChestShape);
        SectionTemplate* arm = figure.Section("arm", chest, 0, armMade, kArmShape);
        figure.Sequence(chest, 0, 0, 65536, {{{0, 0, 0}, 0, 0, 1, 0, 0}});
        figure.Sequence(arm, 0, 0, 65536, {{{0, -300, 0}, 0, 0, 1, 0, 0}});
        figure.Prepare(chest);
        HModelController* c = Model(chest);
        SetHModelSequence(c, 0, 0, 0);
        model = Place(0, {1000, 0, -300}, {0, 0, 0});
        model->ObHModel = c;
        NextFrame(0);
        PROVEHMODEL(c, model);

        // The player: drawn nowhere (its block far away and hidden), tested at its dynamics block.
        player = Place(kPlayerShape, {50000, 0, 0}, {0, 512, 0});
        player->ObFlagsA = 4;
        playerBlock = MakeBlock(1);
        playerBlock->DynPtr = AllocateDynamicsBlock(0);
        playerBlock->DynPtr->Position = {-1000, 0, 0};
        player->SBptr = playerBlock;
        SetPlayerDisplayBlock(player);
    }
    void TearDown() override {
        DeallocateDynamicsBlock(playerBlock->DynPtr);
        playerBlock->DynPtr = nullptr;
        world::ResetMainShapeList();
        HModelTest::TearDown();
    }

    DisplayBlock* Place(int32_t shape, const shell::Vector3& at, const shell::EulerAngles& angles) {
        DisplayBlock* d = AllocateDisplayBlock();
        d->ObShapeIndex = shape;
        d->ObWorld = at;
        shell::CreateEulerMatrix(angles, d->ObMatrix);
        return d;
    }

    ShapeBuilder wallShape, boxShape, playerShape, chestShape, armShape;
    HierarchyBuilder figure;
    DisplayBlock* wall = nullptr;
    DisplayBlock* box = nullptr;
    DisplayBlock* hidden = nullptr;
    DisplayBlock* model = nullptr;
    DisplayBlock* player = nullptr;
    StrategyBlock* playerBlock = nullptr;
};

enum class Thing { None, Wall, Box, Model, Player };

TEST_F(HModelLineOfSightTest, RaysFindTheNearestThing) {
    struct Row {
        const char* name;
        shell::Vector3 origin;
        shell::Vector3 direction;
        Thing thing;
        const char* section;
        int32_t distance;
        int32_t slack = 0;  // a turned object's test rotates the ray in 16.16: one unit either way
    };
    const Row rows[] = {
        {"straight at the wall", {0, 0, 0}, {65536, 0, 0}, Thing::Wall, nullptr, 2000},
        {"the turned box is narrow in x", {0, 0, 300}, {65536, 0, 0}, Thing::Box, nullptr, 950, 1},
        {"the model's chest", {0, 0, -300}, {65536, 0, 0}, Thing::Model, "chest", 900},
        {"the model's arm", {0, -300, -300}, {65536, 0, 0}, Thing::Model, "arm", 950},
        {"from inside the wall's reach, backwards", {3000, 0, 0}, {-65536, 0, 0}, Thing::Wall, nullptr, 1000},
        {"the player at its dynamics block", {0, 0, 0}, {-65536, 0, 0}, Thing::Player, nullptr, 900},
        {"a block that is not drawn stops nothing", {0, 400, 0}, {65536, 0, 0}, Thing::Wall, nullptr, 2000},
        {"a polygon behind the origin",
         {2100, 0, 400},
         {65536, 0, 0},
         Thing::None,
         nullptr,
         kNoRayHitDistance},
        {"along the wall's plane", {2000, 0, -1000}, {0, 0, 65536}, Thing::None, nullptr, kNoRayHitDistance},
        {"past everything", {0, 5000, 0}, {65536, 0, 0}, Thing::None, nullptr, kNoRayHitDistance},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FindNearestRayHit(row.direction, row.origin, false, nullptr);
        const RayHitRecord& hit = NearestRayHit();
        DisplayBlock* expected = nullptr;
        switch (row.thing) {
            case Thing::Wall:
                expected = wall;
                break;
            case Thing::Box:
                expected = box;
                break;
            case Thing::Model:
                expected = model;
                break;
            case Thing::Player:
                expected = player;
                break;
            case Thing::None:
                break;
        }
        EXPECT_EQ(hit.NearestObject, expected);
        EXPECT_NEAR(hit.HitDistance, row.distance, row.slack);
        if (row.section != nullptr) {
            ASSERT_NE(hit.HitSection, nullptr);
            EXPECT_STREQ(hit.HitSection->Template->SectionName, row.section);
        } else {
            EXPECT_EQ(hit.HitSection, nullptr);
        }
        if (expected != nullptr) {
            // The hit point lies along the ray; the normal faces back towards the origin.
            EXPECT_NEAR(hit.HitPoint.x, row.origin.x + shell::MultiplyFixed(row.distance, row.direction.x),
                        1);
            EXPECT_NEAR(hit.HitPoint.y, row.origin.y + shell::MultiplyFixed(row.distance, row.direction.y),
                        1);
            EXPECT_NEAR(hit.HitPoint.z, row.origin.z + shell::MultiplyFixed(row.distance, row.direction.z),
                        1);
            EXPECT_LT(shell::DotProduct(hit.HitNormal, row.direction), -60000);
        }
    }
}

TEST_F(HModelLineOfSightTest, DrawnOnlyIgnoredBlocksAndSingleTests) {
    DisplayBlock* drawn[] = {wall};
    render::SetDrawnDisplayBlocks(drawn);
    FindNearestRayHit({65536, 0, 0}, {0, 0, -300}, true, nullptr);
    EXPECT_EQ(NearestRayHit().NearestObject, wall);  // the model was not drawn this frame

    FindNearestRayHit({65536, 0, 0}, {0, 0, 300}, false, box);
    EXPECT_EQ(NearestRayHit().NearestObject, wall);
    FindNearestRayHitIgnoringTwo({65536, 0, 0}, {0, 0, 300}, false, box, wall);
    EXPECT_EQ(NearestRayHit().NearestObject, nullptr);

    // One block at a time, keeping the nearer result.
    ResetRayHit();
    TestRayAgainstObject(wall, {0, 0, 300}, {65536, 0, 0});
    EXPECT_EQ(NearestRayHit().NearestObject, wall);
    TestRayAgainstObject(box, {0, 0, 300}, {65536, 0, 0});
    EXPECT_EQ(NearestRayHit().NearestObject, box);
    TestRayAgainstObject(wall, {0, 0, 300}, {65536, 0, 0});
    EXPECT_EQ(NearestRayHit().NearestObject, box);
    EXPECT_NEAR(NearestRayHit().HitDistance, 950, 1);

    // A model placed out of the world is skipped as a whole.
    model->ObWorld = {1000000, 0, -300};
    FindNearestRayHit({65536, 0, 0}, {0, 0, -300}, false, nullptr);
    EXPECT_EQ(NearestRayHit().NearestObject, wall);
}

TEST_F(HModelLineOfSightTest, AMorphingBlockIsHitWhereItsBlendStands) {
    // A door whose two frames are the same square 400 apart in x, placed away from the scene.
    constexpr int32_t kClosedShape = 25, kOpenShape = 26;
    ShapeBuilder closed, open;
    closed.Polygon({{0, -500, -500}, {0, 500, -500}, {0, 500, 500}, {0, -500, 500}});
    open.Polygon({{400, -500, -500}, {400, 500, -500}, {400, 500, 500}, {400, -500, 500}});
    world::SetShapeByIndex(kClosedShape, closed.Build());
    world::SetShapeByIndex(kOpenShape, open.Build());
    MorphFrame pair{kClosedShape, kOpenShape};
    MorphFrameTable table{0, shell::kFixedOne, &pair};
    MorphController morph{0, 0, shell::kFixedOne, &table};
    DisplayBlock* door = Place(kClosedShape, {1500, 0, 3000}, {0, 0, 0});
    door->ObMorphCtrl = &morph;
    const struct {
        int32_t position;
        int32_t distance;
    } rows[] = {{0, 1500}, {0x4000, 1600}, {0x8000, 1700}, {0xffff, 1900}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.position);
        morph.Position = row.position;
        FindNearestRayHit({65536, 0, 0}, {0, 0, 3000}, false, nullptr);
        EXPECT_EQ(NearestRayHit().NearestObject, door);
        EXPECT_EQ(NearestRayHit().HitDistance, row.distance);
    }
}

TEST_F(HModelLineOfSightTest, VisibilityOfThePlayerAndOfObjects) {
    render::VDB view;
    view.CameraPosition = {-1000, 0, 0};
    view.ViewMatrix = kIdentityMatrix;
    render::SetActiveVDB(&view);
    EXPECT_TRUE(IsPlayerVisibleFromPoint({0, 0, 0}));
    EXPECT_FALSE(IsPlayerVisibleFromPoint({-1000, 0, 0}));  // at the camera: no ray
    EXPECT_FALSE(IsPlayerVisibleFromPointIgnoring(player, {0, 0, 0}));
    // The model is aimed at through its chest; any section counts as the model.
    EXPECT_TRUE(IsObjectVisibleFromPoint(model, {0, 0, -300}));
    EXPECT_TRUE(IsObjectVisibleFromPoint(wall, {0, 0, 0}));
    EXPECT_FALSE(IsObjectVisibleFromPoint(wall, {0, 0, 600}));  // the box is in the way
    EXPECT_TRUE(IsObjectVisibleFromPointIgnoring(wall, box, {0, 0, 600}));
    EXPECT_FALSE(IsObjectVisibleFromPoint(wall, {2000, 0, 0}));  // at the aim point: no ray
    render::SetActiveVDB(nullptr);
    EXPECT_FALSE(IsPlayerVisibleFromPoint({0, 0, 0}));  // no view
}

// In the game the player's display block has the built-in shape 0, which has no polygons: it is
// met at its collision box, where a ray from outside enters it, and not from inside it.
TEST_F(HModelLineOfSightTest, ThePlayersBodyIsItsCollisionBox) {
    player->ObShapeIndex = 0;
    DYNBLOCK& dyn = *playerBlock->DynPtr;
    for (int k = 0; k < kBoxCornerCount; ++k)
        dyn.BoxCorners[k] = {dyn.Position.x + ((k & 4) ? -300 : 300), (k & 2) ? -1800 : 0,
                             dyn.Position.z + ((k & 1) ? -300 : 300)};
    struct Row {
        shell::Vector3 origin, direction;
        bool hit;
        int32_t distance;
    } rows[] = {
        {{0, -900, 0}, {-65536, 0, 0}, true, 700},      // from the east, into its side
        {{-1000, -900, 2000}, {0, 0, -65536}, true, 1700},
        {{0, -2000, 0}, {-65536, 0, 0}, false, 0},      // over its head
        {{-1000, -900, 0}, {65536, 0, 0}, false, 0},    // from inside
        {{-2000, -900, 0}, {-65536, 0, 0}, false, 0},   // away from it
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.distance);
        FindNearestRayHit(row.direction, row.origin, false, wall);
        EXPECT_EQ(NearestRayHit().NearestObject == player, row.hit);
        if (row.hit) {
            EXPECT_NEAR(NearestRayHit().HitDistance, row.distance, 1);
        }
    }
    // So an object beside it sees it, as the operate key and the NPCs ask.
    render::VDB view;
    view.CameraPosition = {-1000, -1500, 0};
    view.ViewMatrix = kIdentityMatrix;
    render::SetActiveVDB(&view);
    EXPECT_TRUE(IsPlayerVisibleFromPoint({0, -1500, 0}));
    render::SetActiveVDB(nullptr);
}

}  // namespace
}  // namespace kov::world::test
