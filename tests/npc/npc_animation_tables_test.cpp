// The death and attack pickers over models that have a chosen set of sequences.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "npc/npc_animation_tables.h"
#include "shell/core/random.h"
#include "world/hmodel.h"

namespace kov::npc {
namespace {

// A model whose root template has exactly the given sequences.
class FakeModel {
public:
    explicit FakeModel(const std::vector<std::pair<int32_t, int32_t>>& sequences) {
        for (const auto& [type, subtype] : sequences) {
            world::SequenceTemplate s;
            s.SequenceId = world::MakeSequenceId(type, subtype);
            sequences_.push_back(s);
        }
        template_.Sequences = sequences_.empty() ? nullptr : sequences_.data();
        template_.NumSequences = static_cast<int32_t>(sequences_.size());
        controller_.RootTemplate = &template_;
    }
    const world::HModelController* Controller() const { return &controller_; }
    const world::SectionTemplate* Template() const { return &template_; }

private:
    std::vector<world::SequenceTemplate> sequences_;
    world::SectionTemplate template_;
    world::HModelController controller_;
};

// Every sequence a table names.
template <typename Row>
std::vector<std::pair<int32_t, int32_t>> AllSequencesOf(const Row* table) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const Row* r = table; r->SequenceType >= 0; ++r) out.emplace_back(r->SequenceType, r->SequenceSubtype);
    return out;
}

int32_t RowNumber(const DeathSequenceRow* table, const DeathSequenceRow* row) {
    return row == nullptr ? -1 : static_cast<int32_t>(row - table);
}

class AnimationTablesTest : public ::testing::Test {
protected:
    void SetUp() override { shell::ResetRandom(); }
    void TearDown() override { shell::ResetRandom(); }
};

TEST_F(AnimationTablesTest, CodesFindTheirRowsAndOnlyInTablesThatExist) {
    struct Case {
        int32_t code;
        const DeathSequenceRow* table;
        int32_t row;  // -1: no row
    };
    const Case cases[] = {
        {0x20005, ZharkrinDeathSequences, 5}, {0, VraskDeathSequences, 0},   {15, VraskDeathSequences, 15},
        {16, nullptr, -1},                    {0x10013, MarineDeathSequences, 19},
        {0x10017, MarineDeathSequences, 23},  {0x30009, KurvanthDeathSequences, 9},
        {0x3000a, nullptr, -1},               {0x40000, nullptr, -1},      {0x50000, nullptr, -1},
        {0x7fff0000, nullptr, -1},            {-1, nullptr, -1},
    };
    for (const Case& c : cases) {
        const DeathSequenceRow* row = FindDeathSequenceByCode(c.code);
        if (c.row < 0) {
            EXPECT_EQ(row, nullptr) << std::hex << c.code;
        } else {
            ASSERT_NE(row, nullptr) << std::hex << c.code;
            EXPECT_EQ(row, &c.table[c.row]) << std::hex << c.code;
            EXPECT_EQ(row->Code, c.code);
        }
    }
}

// Every row's code is its table number and row number; the marine row between 18 and 20 included.
TEST_F(AnimationTablesTest, EveryDeathRowCarriesTheCodeOfItsPlace) {
    const DeathSequenceRow* tables[] = {VraskDeathSequences, MarineDeathSequences, ZharkrinDeathSequences,
                                        KurvanthDeathSequences};
    for (int32_t t = 0; t < 4; ++t) {
        int32_t n = 0;
        for (const DeathSequenceRow* r = tables[t]; r->SequenceType >= 0; ++r, ++n) {
            EXPECT_EQ(r->Code, (t << 16) + n) << "table " << t << " row " << n;
            EXPECT_EQ(FindDeathSequenceByCode(r->Code), r);
        }
    }
    const DeathSequenceRow& settled = MarineDeathSequences[19];
    EXPECT_EQ(settled.Id, 15);
    EXPECT_EQ(settled.RequiredSections, 0);
    EXPECT_EQ(settled.SequenceType, 8);
    EXPECT_EQ(settled.Conditions, kDeathCrouched);
}

TEST_F(AnimationTablesTest, LookupsById) {
    // Rows 10 and 14 of the marine table share id 10: the first wins.
    EXPECT_EQ(FindDeathSequenceById(MarineDeathSequences, 10), &MarineDeathSequences[10]);
    EXPECT_EQ(FindDeathSequenceById(MarineDeathSequences, 15), &MarineDeathSequences[19]);
    EXPECT_EQ(FindDeathSequenceById(MarineDeathSequences, 20), nullptr);
    EXPECT_EQ(FindDeathSequenceById(nullptr, 0), nullptr);
}

TEST_F(AnimationTablesTest, AttackCodes) {
    EXPECT_EQ(FindAttackSequenceByCode(0x10007), &VraskAttackSequences[7]);
    EXPECT_EQ(FindAttackSequenceByCode(0x20003), &ZharkrinAttackSequencesA[3]);
    EXPECT_EQ(FindAttackSequenceByCode(0x30004), &ZharkrinAttackSequencesB[4]);
    EXPECT_EQ(FindAttackSequenceByCode(0), &VraskDownwardAttack);
    EXPECT_EQ(FindAttackSequenceByCode(0x1000c), nullptr);
    EXPECT_EQ(FindAttackSequenceByCode(-5), nullptr);
}

TEST_F(AnimationTablesTest, HitDirectionBits) {
    EXPECT_EQ(HitDirectionBits({0, 0, 0}), kHitFromFront | kHitFromLeft);
    EXPECT_EQ(HitDirectionBits({1, 0, 1}), kHitFromBack | kHitFromRight);
    EXPECT_EQ(HitDirectionBits({-5, 0, 7}), kHitFromBack | kHitFromLeft);
}

// A Vrask killed without a direction only gets rows whose direction bits are 0, whatever the draw.
TEST_F(AnimationTablesTest, NoDirectionOnlyFitsRowsWithoutDirectionBits) {
    const FakeModel model(AllSequencesOf(VraskDeathSequences));
    for (int i = 0; i < 200; ++i) {
        const DeathSequenceRow* row =
            GetVraskDeathSequence(model.Controller(), nullptr, 0, 0, 2, nullptr, 0, 0, 0);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->DirectionBits, 0);
        // Violence 2 standing: rows 7 only (row 6 needs a hit from behind).
        EXPECT_EQ(RowNumber(VraskDeathSequences, row), 7);
    }
    const int32_t back = kHitFromBack | kHitFromLeft;
    std::set<int32_t> rows;
    for (int i = 0; i < 200; ++i)
        rows.insert(RowNumber(VraskDeathSequences,
                              GetVraskDeathSequence(model.Controller(), nullptr, 0, 0, 2, &back, 0, 0, 0)));
    EXPECT_EQ(rows, (std::set<int32_t>{6, 7}));
}

// Violence 5 fits what violence 0 fits; the relaxation steps it down to 2 before anything else.
TEST_F(AnimationTablesTest, ViolenceSteppingDown) {
    const FakeModel all(AllSequencesOf(VraskDeathSequences));
    std::set<int32_t> five, zero;
    for (int i = 0; i < 300; ++i) {
        five.insert(RowNumber(VraskDeathSequences, GetVraskDeathSequence(all.Controller(), nullptr, 0, 0, 5, nullptr, 0, 0, 0)));
        zero.insert(RowNumber(VraskDeathSequences, GetVraskDeathSequence(all.Controller(), nullptr, 0, 0, 0, nullptr, 0, 0, 0)));
    }
    EXPECT_EQ(five, zero);
    EXPECT_EQ(zero, (std::set<int32_t>{3, 4, 5, 12}));
    // With row 3 there, violence 5 and 4 take it at once; with only row 7 (violence 1 and 2) there,
    // violence 5 is stepped down to 2 and takes it.
    const FakeModel some({{2, 9}, {2, 5}});
    const DeathSequenceRow* row = GetVraskDeathSequence(some.Controller(), nullptr, 0, 0, 5, nullptr, 0, 0, 0);
    EXPECT_EQ(RowNumber(VraskDeathSequences, row), 3);
    row = GetVraskDeathSequence(some.Controller(), nullptr, 0, 0, 4, nullptr, 0, 0, 0);
    EXPECT_EQ(RowNumber(VraskDeathSequences, row), 3);
    const FakeModel violentOnly({{2, 9}});
    row = GetVraskDeathSequence(violentOnly.Controller(), nullptr, 0, 0, 5, nullptr, 0, 0, 0);
    EXPECT_EQ(RowNumber(VraskDeathSequences, row), 7);
}

// A violence below 0 never relaxes past itself and the pick still ends.
TEST_F(AnimationTablesTest, NegativeViolenceEnds) {
    const FakeModel none({});
    EXPECT_EQ(GetVraskDeathSequence(none.Controller(), nullptr, 0, 0, -3, nullptr, 1, 1, 1), &VraskDeathSequences[0]);
}

TEST_F(AnimationTablesTest, AModelWithoutTheTablesSequencesGetsTheFirstRow) {
    const FakeModel none({{99, 99}});
    EXPECT_EQ(GetMarineDeathSequence(none.Controller(), none.Template(), 0x10000, 0, 1, nullptr, 1, 1, 0),
              &MarineDeathSequences[0]);
    EXPECT_EQ(GetVraskStrikeSequence(none.Controller(), 0, 1), &VraskAttackSequences[0]);
    EXPECT_EQ(GetVraskAttackSequence(none.Controller(), 0, 0), nullptr);
    EXPECT_EQ(GetZharkrinAttackSequence(nullptr, 0, 0), &ZharkrinAttackSequencesA[0]);
}

// Sections: required bits must be present, and lost bits must all be allowed; from-template rows look
// in the template given, not in the model.
TEST_F(AnimationTablesTest, SectionConditionsAndTemplates) {
    const FakeModel corpse(AllSequencesOf(MarineDeathSequences));
    const FakeModel body({{7, 1}});
    // Left arm (0x40000) lost with nothing else: rows 10 (and 14 only for violence).
    const DeathSequenceRow* row =
        GetMarineDeathSequence(body.Controller(), corpse.Template(), 0x40000, 0x40000, 0, nullptr, 0, 0, 0);
    EXPECT_EQ(RowNumber(MarineDeathSequences, row), 10);
    // The lost bits include one no row allows: with the allowed bits relaxed, the rows without section
    // tests fit beside row 10.
    std::set<int32_t> relaxed;
    for (int i = 0; i < 200; ++i)
        relaxed.insert(RowNumber(MarineDeathSequences, GetMarineDeathSequence(body.Controller(), corpse.Template(),
                                                                              0x40000, 0x40001, 0, nullptr, 0, 0, 0)));
    EXPECT_EQ(relaxed, (std::set<int32_t>{0, 10, 20}));
    // Without the corpse template only the model's own row 0 exists.
    row = GetMarineDeathSequence(body.Controller(), nullptr, 0x40000, 0x40000, 0, nullptr, 0, 0, 0);
    EXPECT_EQ(RowNumber(MarineDeathSequences, row), 0);
}

TEST_F(AnimationTablesTest, FittingRowsAreEquallyLikely) {
    const FakeModel model(AllSequencesOf(VraskDeathSequences));
    std::map<int32_t, int> counts;
    constexpr int kDraws = 8000;
    for (int i = 0; i < kDraws; ++i)
        ++counts[RowNumber(VraskDeathSequences, GetVraskDeathSequence(model.Controller(), nullptr, 0, 0, 0, nullptr, 0, 0, 0))];
    ASSERT_EQ(counts.size(), 4u);
    for (const auto& [row, n] : counts) EXPECT_NEAR(n, kDraws / 4, kDraws / 20) << "row " << row;
}

TEST_F(AnimationTablesTest, AttackRowsByConditionsAndLostSections) {
    const FakeModel model(AllSequencesOf(VraskAttackSequences));
    std::set<int32_t> standing;
    for (int i = 0; i < 300; ++i) standing.insert(static_cast<int32_t>(GetVraskStrikeSequence(model.Controller(), 0, 0) - VraskAttackSequences));
    EXPECT_EQ(standing, (std::set<int32_t>{3, 4, 5, 6, 8, 9, 10, 11}));
    // Both arms' bits lost: only the rows that need neither remain.
    std::set<int32_t> wounded;
    for (int i = 0; i < 300; ++i)
        wounded.insert(static_cast<int32_t>(GetVraskStrikeSequence(model.Controller(), 0x2c00000, 0) - VraskAttackSequences));
    EXPECT_EQ(wounded, (std::set<int32_t>{3}));
    EXPECT_EQ(GetVraskAttackSequence(model.Controller(), 0, 1), &VraskAttackSequences[7]);
    // Crouched but the leap needs a section that is lost: the lost bits are relaxed first.
    EXPECT_EQ(GetVraskAttackSequence(model.Controller(), 0x2000000, 1), &VraskAttackSequences[7]);
}

}  // namespace
}  // namespace kov::npc
