// The table of language texts as text objects: full at 1417, ids checked.
#include <gtest/gtest.h>

#include "player/language_texts.h"

namespace kov::test {
namespace {

// Checks the table of text objects at its edges: when it is full, and when asked for ids it
// doesn't hold. Texts fill the slots in call order from 0, and each object fetched is a counted
// reference that the test releases.
class LanguageTextObjectsTest : public ::testing::Test {
protected:
    ~LanguageTextObjectsTest() override { player::ResetLanguageTextObjects(); }
};

TEST_F(LanguageTextObjectsTest, CallsPastTheLastSlotAreIgnored) {
    player::ResetLanguageTextObjects();
    for (int i = 0; i < player::kLanguageTextObjectSlots + 5; ++i) player::AddLanguageText(i == 1416 ? "last" : "t");
    EXPECT_EQ(player::CountLanguageTextObjects(), player::kLanguageTextObjectSlots);
    shell::RefCountedString* last = player::GetLanguageTextObject(1416);
    EXPECT_STREQ(last->GetText(), "last");
    last->R_Release();
}

TEST_F(LanguageTextObjectsTest, IdsOutsideTheTableGiveAnEmptyText) {
    player::ResetLanguageTextObjects();
    player::AddLanguageText("zero");
    // 1 and 1416 lie inside the table but are unfilled; -1 and 1417 lie just outside. None of them
    // gives null.
    for (int id : {-1, 1, 1416, 1417, 100000}) {
        shell::RefCountedString* text = player::GetLanguageTextObject(id);
        ASSERT_NE(text, nullptr) << id;
        EXPECT_STREQ(text->GetText(), "") << id;
        text->R_Release();
    }
}

}  // namespace
}  // namespace kov::test
