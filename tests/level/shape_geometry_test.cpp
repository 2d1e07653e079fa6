// One engine shape from a shape description: scaling, texture words, merging, draw types, ready-made
// shapes and vertex intensities.
#include "level/shape_geometry.h"

#include <gtest/gtest.h>

#include "chunks/lighting.h"
#include "chunks/object.h"
#include "chunks/shape.h"
#include "chunks/shape_aux.h"
#include "level/rif_handle.h"
#include "level/rif_load.h"
#include "render/images.h"
#include "world/engine_shape.h"

namespace kov::level {
namespace {

using chunks::ChunkPolygon;
using chunks::ChunkShapeData;

ChunkPolygon Polygon(int32_t type, int32_t normal, int32_t texture, std::initializer_list<int32_t> vertices) {
    ChunkPolygon p;
    p.itemType = type;
    p.normalIndex = normal;
    p.textureWord = texture;
    // vertexCount doubles as the write position, so it has to start at 0 and ends as the number of
    // vertices given.
    for (int32_t v : vertices) p.vertices[p.vertexCount++] = v;
    return p;
}

// A shape description whose arrays agree with its counts.
ChunkShapeData Data(chunks::ChunkVector<chunks::ChunkIntVector> points, chunks::ChunkVector<ChunkPolygon> polygons) {
    // The counts are read before the arrays are moved, as a moved-from array no longer has its
    // size. Each point gets the normal (0, 0, -1) and each polygon (0, 0, 1); a test that needs
    // other normals replaces them afterwards.
    ChunkShapeData d;
    d.pointCount = static_cast<int32_t>(points.size());
    d.points = std::move(points);
    d.vertexNormals.assign(d.points.size(), {0, 0, -1});
    d.polygonCount = static_cast<int32_t>(polygons.size());
    d.polygons = std::move(polygons);
    d.polygonNormals.assign(d.polygons.size(), {0, 0, 1});
    return d;
}

// Adds one UV descriptor from a flat list of u, v, u, v: six numbers make three pairs. The list
// must have an even length, because the loop steps by two and would otherwise pass its end. The
// descriptor's position in the list is what the upper half of a polygon's texture word refers to,
// so the order of calls matters.
void AddUV(ChunkShapeData& d, std::initializer_list<float> pairs) {
    chunks::ChunkUVDescriptor uv;
    auto it = pairs.begin();
    for (; it != pairs.end(); it += 2, ++uv.pairCount) {
        uv.uv[uv.pairCount][0] = *it;
        uv.uv[uv.pairCount][1] = *(it + 1);
    }
    d.uvDescriptors.push_back(uv);
    d.uvDescriptorCount = static_cast<int32_t>(d.uvDescriptors.size());
}

class ShapeGeometryTest : public ::testing::Test {
protected:
    void SetUp() override {
        world::ResetMainShapeList();
        ResetRifLoading();
        render::ResetImages();
    }
    void TearDown() override {
        // The scale is shared by the whole program. Left at 2.0 or 0.5 it would change the points
        // of shapes made in later tests.
        SetLevelScaleFactor(1.0);
        world::ResetMainShapeList();
        render::ResetImages();
    }

    // The data made into a fresh slot.
    world::EngineShape* Make(const ChunkShapeData& data, const ShapeImageTable& images = {},
                      const chunks::ChunkIntVector* position = nullptr, chunks::ParentChunk* chunk = nullptr) {
        // A fresh slot is taken for each call, so shapes made earlier in a test stay readable.
        // Null means the data was refused, and LastShapeFault then tells why.
        const int32_t slot = world::AllocateShapeSlot();
        if (!CopyShapeData(handle, data, slot, chunk, images, position)) return nullptr;
        return world::GetShapeByIndex(slot);
    }

    RifHandle handle;
};

TEST_F(ShapeGeometryTest, PointsStayRelativeToTheirObjectAndScaleFromTheLevelsGrid) {
    // Odd coordinates of both signs make a half appear at scale 0.5, and show which way it is cut.
    const ChunkShapeData data = Data({{3, -3, 7}, {0, 0, 0}, {1, 1, 1}}, {Polygon(1, 0, 0, {0, 1, 2})});
    const chunks::ChunkIntVector position{5, 5, 0};
    // Scale 1.0: the points as they are, the position ignored.
    world::EngineShape* plain = Make(data, {}, &position);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->Points()[0], (shell::Vector3{3, -3, 7}));

    // Scale 2.0: trunc((3 + 5) x 2) - trunc(5 x 2) = 6; -3 + 5 gives 4 - 10 = -6.
    SetLevelScaleFactor(2.0);
    world::EngineShape* scaled = Make(data, {}, &position);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->Points()[0], (shell::Vector3{6, -6, 14}));
    // Without a position each point is scaled alone; a half truncates toward zero.
    SetLevelScaleFactor(0.5);
    world::EngineShape* halved = Make(data);
    // 3 x 0.5 = 1.5 gives 1, -1.5 gives -1 and 3.5 gives 3. Rounding down would turn the middle
    // one into -2.
    EXPECT_EQ(halved->Points()[0], (shell::Vector3{1, -1, 3}));
    // The normals are 16.16; the instruction list ends with the end triple.
    EXPECT_EQ(halved->PolygonNormals()[0], (shell::Vector3{0, 0, 65536}));
    EXPECT_EQ(halved->Instructions->Items[0].Opcode, 0);
    // The instruction holds the shape's own polygon array, not a copy of it.
    EXPECT_EQ(halved->Instructions->Items[4].Data, halved->Polygons);
    EXPECT_EQ(halved->Instructions->Items[5].Opcode, 7);
}

TEST_F(ShapeGeometryTest, ATexturedPolygonTakesItsImageOrIsDrawnUntextured) {
    // One texture word with the images it may draw from, and what the polygon must become. An
    // untextured result goes with the word -1, so drawType and expectedWord change together.
    struct Row {
        const char* what;
        int32_t textureWord;
        std::vector<int32_t> table;  // images by bitmap index; empty: no bitmap list
        int32_t drawType;
        int32_t expectedWord;
        int32_t pairs = 3;  // in the shape's one UV descriptor
    };
    // The word's lower half is a bitmap index and its upper half a UV descriptor index. With the
    // table {4, 9}, bitmap 1 gives image 9 and bitmap 2 lies past the end. 0x8000 in the lower
    // half marks the shape's own texture, so 0x8005 needs no table but still needs a descriptor
    // with a pair for each vertex.
    const std::vector<Row> rows = {
        {"an image for bitmap 1", (0 << 16) | 1, {4, 9}, 5, 9},
        {"a bitmap past the list", (0 << 16) | 2, {4, 9}, world::kPolygonUntextured, -1},
        {"a bitmap without an image", (0 << 16) | 0, {-1, 9}, world::kPolygonUntextured, -1},
        {"bitmap 0 without a bitmap list", 0, {}, world::kPolygonUntextured, -1},
        {"a UV descriptor that does not exist", (3 << 16) | 1, {4, 9}, world::kPolygonUntextured, -1},
        {"a descriptor of fewer pairs than vertices", (0 << 16) | 1, {4, 9}, world::kPolygonUntextured, -1, 2},
        // The shape's own texture 5: the word waits for the shape's textures, the pairs are taken now.
        {"the shape's own texture", 0x8005, {}, 5, 0x8005},
        {"the shape's own texture without its descriptor", (1 << 16) | 0x8005, {}, world::kPolygonUntextured, -1},
        {"the shape's own texture with too few pairs", 0x8005, {}, world::kPolygonUntextured, -1, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ChunkShapeData data = Data({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {Polygon(5, 0, row.textureWord, {0, 1, 2})});
        if (row.pairs == 3) {
            AddUV(data, {0.5f, 1.9f, 10.0f, 0.0f, 3.0f, 4.0f});
        } else {
            AddUV(data, {0.5f, 1.9f, 10.0f, 0.0f});
        }
        // The first member is the highest valid index, not the size: two images give 1, and an
        // empty table gives -1, which leaves even bitmap 0 out of range.
        const ShapeImageTable images{static_cast<int32_t>(row.table.size()) - 1, row.table};
        world::EngineShape* shape = Make(data, images);
        ASSERT_NE(shape, nullptr);
        const world::EnginePolygon& polygon = *shape->Polygon(0);
        EXPECT_EQ(polygon.DrawType, row.drawType);
        EXPECT_EQ(polygon.TextureWord, row.expectedWord);
        // The missing-texture flag has to be set on the rows that lose their texture and clear on
        // the others, as the draw types chosen later depend on it.
        EXPECT_EQ((polygon.Flags & world::kPolygonMissingTexture) != 0, row.drawType == world::kPolygonUntextured);
        if (row.drawType != world::kPolygonUntextured) {
            // The pairs, truncated to integers.
            ASSERT_NE(shape->UVTable[0], nullptr);
            // The entry holds u and v by turns: 0.5, 1.9, 10.0 become 0, 1, 10. Index 1 is thus
            // the first vertex's v, and index 2 the second vertex's u.
            EXPECT_EQ(shape->UVTable[0][1], 1);
            EXPECT_EQ(shape->UVTable[0][2], 10);
        }
    }
}

TEST_F(ShapeGeometryTest, DataThatDoesNotHoldTogetherIsRefused) {
    // With three points the valid indices are 0 to 2. One vertex naming point 7 is enough to
    // refuse the whole shape, and the fault text must name that point.
    ChunkShapeData data = Data({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {Polygon(1, 0, 0, {0, 1, 7})});
    EXPECT_EQ(Make(data), nullptr);
    EXPECT_NE(std::string(LastShapeFault()).find("names point 7"), std::string::npos) << LastShapeFault();
}

// Triangles (0, 1, 2) and (0, 2, 3) whose apex, point 3, lies `lift` units off the first's plane.
ChunkShapeData TrianglePair(float lift, int32_t type = 1, int32_t firstWord = 0, int32_t secondWord = 0) {
    ChunkShapeData d = Data({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
                            {Polygon(type, 0, firstWord, {0, 1, 2}), Polygon(type, 1, secondWord, {0, 2, 3})});
    d.points[3].z = static_cast<int32_t>(lift * 2);  // whole units: the test's lifts are 0.5 apart
    // The first normal has half length so that its dot product with the apex equals the lift: a
    // lift of 0.5 stores z = 1, and 1 x 0.5 is 0.5 again. The second triangle has a normal of its
    // own, which shows whose normal a merged polygon keeps.
    d.polygonNormals = {{0, 0, 0.5f}, {0, 0, 1}};
    return d;
}

TEST_F(ShapeGeometryTest, TrianglePairsMergeWhenTheirApexLiesWithinAUnitOfThePlane) {
    chunks::ShapeMergeDataChunk merge(nullptr);
    merge.mergeWords = {1, 0};
    struct Row {
        float lift;  // the dot product is z x 0.5
        int32_t polygons;
    };
    // The limit itself is outside: a distance of 0.5 merges, while exactly 1.0 leaves two
    // triangles.
    for (const Row& row : {Row{0.5f, 1}, Row{1.0f, 2}, Row{0.0f, 1}}) {
        SCOPED_TRACE(row.lift);
        ChunkShapeData data = TrianglePair(row.lift);
        // The merge works in place, on the polygons and their count, so every row builds its pair
        // anew.
        MergeShapePolygons(data, merge);
        ASSERT_EQ(data.polygonCount, row.polygons);
        if (row.polygons == 1) {
            const ChunkPolygon& quad = data.polygons[0];
            ASSERT_EQ(quad.vertexCount, 4);
            // The second triangle's apex is added to the first's vertices: 0, 1, 2 and then 3. The
            // quad stays in the first one's place with its normal; an unmerged second triangle
            // keeps normal 1.
            EXPECT_EQ((std::vector<int32_t>(quad.vertices, quad.vertices + 4)), (std::vector<int32_t>{0, 1, 2, 3}));
            EXPECT_EQ(quad.normalIndex, 0);
        } else {
            EXPECT_EQ(data.polygons[1].normalIndex, 1);
        }
    }
    // A pair whose flags differ stays two triangles.
    ChunkShapeData different = TrianglePair(0);
    // This pair is flat and would merge but for the flags, so nothing else can be what keeps it
    // apart.
    different.polygons[1].flags = 8;
    MergeShapePolygons(different, merge);
    EXPECT_EQ(different.polygonCount, 2);
}

TEST_F(ShapeGeometryTest, ATexturedPairMergesOnlyWhenItsSharedVerticesAgreeOnTheirCoordinates) {
    chunks::ShapeMergeDataChunk merge(nullptr);
    merge.mergeWords = {1, 0};
    for (bool agree : {true, false}) {
        SCOPED_TRACE(agree);
        // Both triangles use bitmap 3 but different descriptors, 0 and 1. Differing texture words
        // therefore do not rule out a merge by themselves; the coordinates behind them decide.
        ChunkShapeData data = TrianglePair(0, 5, (0 << 16) | 3, (1 << 16) | 3);
        AddUV(data, {0, 0, 1, 0, 1, 1});                            // points 0, 1, 2
        // Point 2 has (1, 1) in both descriptors. Only the u of point 0 changes, 0 against 0.25,
        // and one such disagreement keeps the triangles apart.
        AddUV(data, {agree ? 0.0f : 0.25f, 0, 1, 1, 0, 1});  // points 0, 2, 3
        MergeShapePolygons(data, merge);
        ASSERT_EQ(data.polygonCount, agree ? 1 : 2);
        if (agree) {
            // The quad uses the first descriptor, which grows to four pairs. The new one is point
            // 3's (0, 1), taken from the end of the second descriptor.
            const chunks::ChunkUVDescriptor& uv = data.uvDescriptors[0];
            ASSERT_EQ(uv.pairCount, 4);
            EXPECT_EQ(uv.uv[3][0], 0.0f);
            EXPECT_EQ(uv.uv[3][1], 1.0f);
        }
    }
}

TEST_F(ShapeGeometryTest, DrawTypesFollowTheRenderersMode) {
    struct Row {
        int32_t mode;
        int32_t type;
        uint32_t polygonFlags;
        uint32_t shapeFlags;
        int32_t expected;
        bool gouraud;
    };
    // Type 6 becomes 24 in mode 2 and 25 in mode 0, unless the shape asks for type 5, which gives
    // 5 and 21 without gouraud. Type 2 becomes 3 in mode 2 only while its texture is not missing.
    // Type 14 passes through unchanged.
    const Row rows[] = {
        {2, 6, 0, 0, 24, true},
        {2, 6, 0, world::kShapeTexturedAsType5, 5, false},
        {0, 6, 0, 0, 25, true},
        {0, 6, 0, world::kShapeTexturedAsType5, 21, false},
        {2, 2, 0, 0, 3, false},
        {2, 2, world::kPolygonMissingTexture, 0, 2, false},
        {0, 2, 0, 0, 19, false},
        {0, 4, 0, 0, 20, false},
        {0, 14, 0, 0, 14, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " type " << row.type);
        render::SetDirect3DMode(row.mode);
        world::EnginePolygon polygon;
        polygon.DrawType = row.type;
        // The gouraud flag starts as the opposite of what is expected, so for type 6 the call has
        // to both set and clear it; a flag left alone would fail.
        polygon.Flags = row.polygonFlags | (row.gouraud ? 0 : world::kPolygonGouraudFlag);
        world::EnginePolygon* list[] = {&polygon};
        world::EngineShape shape;
        shape.PolygonCount = 1;
        shape.Polygons = list;
        shape.Flags = row.shapeFlags;
        SetShapePolygonDrawTypes(&shape);
        EXPECT_EQ(polygon.DrawType, row.expected);
        EXPECT_EQ((polygon.Flags & world::kPolygonDrawFlags), world::kPolygonDrawFlags);
        if (row.type == 6) {
            EXPECT_EQ((polygon.Flags & world::kPolygonGouraudFlag) != 0, row.gouraud);
        }
        EXPECT_EQ(shape.Flags & world::kShapeDrawTypesSet, world::kShapeDrawTypesSet);
    }
}

TEST_F(ShapeGeometryTest, VertexIntensitiesKeepEachComponentInItsByte) {
    chunks::ObjectChunk object(nullptr);
    // The loader is given only the object, so naming it as parent is what lets these chunks be
    // found. This one comes first and has another light set's name: taking the first chunk blindly
    // would give 0x11111111 colours.
    auto* other = new chunks::ShapeVertexIntensityChunk(&object);
    other->lightSetName = "OTHERLT";
    other->colours = {0x11111111u, 0x11111111u};
    auto* lit = new chunks::ShapeVertexIntensityChunk(&object);
    lit->lightSetName = "NORMALLT";
    // Two colours for three points: the last point has none and must end as 0 rather than be read
    // past the list.
    lit->colours = {0x00FF8040u, 0xFFFFFFFFu};
    world::EngineShape shape;
    shape.PointCount = 3;
    ASSERT_TRUE(LoadObjectVertexIntensities(handle, object, &shape));
    ASSERT_NE(shape.VertexIntensities, nullptr);
    // r 0x40, g 0x80, b 0xFF: grey trunc(sqrt((4096 + 16384 + 65025) / 3)) = 168 on top.
    EXPECT_EQ(shape.VertexIntensities[0], 0xA8FF8040u);
    // Blue is the third byte alone, never the whole upper half.
    EXPECT_EQ(shape.VertexIntensities[1], 0xFFFFFFFFu);
    EXPECT_EQ(shape.VertexIntensities[2], 0u);
    EXPECT_NE(shape.Flags & world::kShapeHasVertexIntensities, 0u);
}

// A ready-made shape of three points and one textured triangle of bitmap `bitmap`.
chunks::PreprocessedShapeChunk* Preprocessed(chunks::ParentChunk* parent, int32_t bitmap) {
    auto* chunk = new chunks::PreprocessedShapeChunk(parent);
    std::vector<uint32_t>& w = chunk->block;
    w.assign(62, 0);
    w[0] = 3;
    w[1] = 1;
    w[12] = 50;
    // A link packs two word indices, the target in the lower half and the next link in the upper.
    // From the head the chain runs through words 3, 4, 5, 6, 24, 26, 28 and 30, where 0xFFFF ends
    // it. Words 3 to 6 lead to cells that hold links themselves: 3 targets 24, and 24 targets the
    // points at 32.
    auto link = [](uint32_t target, uint32_t next) { return (next << 16) | target; };
    chunk->headLink = link(0, 3);
    w[3] = link(24, 4);    // point cell
    w[4] = link(26, 5);    // polygon array
    w[5] = link(28, 6);    // polygon-normal cell
    w[6] = link(30, 24);   // vertex-normal cell
    w[24] = link(32, 26);  // the points
    w[26] = link(41, 28);  // the polygon
    w[28] = link(50, 30);  // the polygon normal
    w[30] = link(53, 0xFFFF);
    const uint32_t points[9] = {0, 0, 0, 7, 0, 0, 0, 7, 0};
    for (int i = 0; i < 9; ++i) w[32 + static_cast<size_t>(i)] = points[i];
    // In order: draw type, normal offset, flags, texture word and five vertex places, the unused
    // ones -1. With the upper half of the word zero, the bitmap number alone is the texture word.
    const int32_t polygon[9] = {5, 0, 0, bitmap, 0, 1, 2, -1, -1};
    for (int i = 0; i < 9; ++i) w[41 + static_cast<size_t>(i)] = static_cast<uint32_t>(polygon[i]);
    // The z of the polygon normal at word 50, 1.0 in 16.16.
    w[52] = 65536;
    return chunk;
}

TEST_F(ShapeGeometryTest, AReadyMadeShapeIsTakenWithItsImagesRemapped) {
    chunks::ShapeChunk shape(nullptr);
    // Index 2 is the last one, so bitmap 2 is remapped to image 12 while bitmap 3 falls past the
    // table and leaves the polygon untextured. The shape is accepted either way.
    const std::vector<int32_t> table = {-1, -1, 12};
    const ShapeImageTable images{2, table};
    for (int32_t bitmap : {2, 3}) {
        SCOPED_TRACE(bitmap);
        const chunks::PreprocessedShapeChunk* chunk = Preprocessed(&shape, bitmap);
        const int32_t slot = world::AllocateShapeSlot();
        ASSERT_EQ(CopyPreprocessedShape(handle, *chunk, slot, &shape, images), 1) << LastShapeFault();
        const world::EngineShape* made = world::GetShapeByIndex(slot);
        ASSERT_EQ(made->PointCount, 3);
        EXPECT_EQ(made->Points()[1], (shell::Vector3{7, 0, 0}));
        EXPECT_EQ(made->PolygonNormals()[0].z, 65536);
        EXPECT_EQ(made->Radius, 50);
        const world::EnginePolygon& polygon = *made->Polygon(0);
        EXPECT_EQ((std::vector<int32_t>(polygon.Vertices, polygon.Vertices + 5)), (std::vector<int32_t>{0, 1, 2, -1, -1}));
        EXPECT_EQ(polygon.TextureWord, bitmap == 2 ? 12 : -1);
        EXPECT_EQ(polygon.DrawType, bitmap == 2 ? 5 : world::kPolygonUntextured);
    }
}

TEST_F(ShapeGeometryTest, ABlockThatDescribesNoShapeFallsBackToTheShapesOwnData) {
    chunks::ShapeChunk shape(nullptr);
    shape.GetShapeData() = Data({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {Polygon(1, 0, 0, {0, 1, 2})});
    chunks::PreprocessedShapeChunk* chunk = Preprocessed(&shape, 2);
    // The link at word 30 names 30 as its next, so following it would never reach the end mark.
    // The loop has to be noticed, not walked.
    chunk->block[30] = (30u << 16) | 53u;  // the chain comes back to itself
    const int32_t slot = world::AllocateShapeSlot();
    ASSERT_EQ(CopyPreprocessedShape(handle, *chunk, slot, &shape, {}), 1);
    // The shape's own data has x = 4 here where the block has 7, so this value tells which of the
    // two was used. The call still reports success.
    EXPECT_EQ(world::GetShapeByIndex(slot)->Points()[1], (shell::Vector3{4, 0, 0}));
}

}  // namespace
}  // namespace kov::level
