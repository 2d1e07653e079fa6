// The one-description field layer: a description read, written and sized by the three directions,
// and the reader's refusals (short payloads, missing terminators, counts that cannot fit).
#include "chunks/fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kov::chunks {
namespace {

using Bytes = std::vector<uint8_t>;

// A record that uses every kind of field.
struct Record {
    // The members are declared in the order in which Fields lays them out, but the layout comes
    // from the calls in Fields alone.
    int32_t number = 0;
    uint8_t byte = 0;
    int16_t half = 0;
    float real = 0;
    double wide = 0;
    std::string padded;
    std::string fixed;
    std::vector<std::string> group;
    std::vector<int32_t> words;
    shell::List<int32_t> listed;
    std::vector<uint8_t> tail;

    // One template serves the reader, the writer and the sizer, so the three cannot drift apart.
    // The order of the calls is the byte layout, and moving one changes the format. It takes the
    // members by non-const reference because the reader fills them, so writing also needs a Record
    // that is not const.
    template <class IO>
    void Fields(IO& io) {
        io.I32(number);
        io.U8(byte);
        io.I16(half);
        // 4 + 1 + 2 = 7 bytes come before this, so one byte of padding puts the float at offset 8.
        io.Padding(1);
        io.F32(real);
        io.F64(wide);
        io.PaddedString(padded);
        io.FixedText(fixed, 16);
        // The mark lies behind the 4-byte count, where the strings begin. PadFrom measures from
        // there, so it is the text alone that is padded to a multiple of 4: "a" and "bc" with
        // their NULs are 5 bytes and become 8.
        const size_t mark = io.Position() + 4;
        // The 1 is the least an item can take, a lone NUL. The reader needs it to refuse a count
        // that the remaining bytes cannot hold.
        io.CountedItems(group, 1, [](auto& field, std::string& text) { field.TerminatedString(text); });
        io.PadFrom(mark);
        // When writing or sizing, the count comes from the vector. When reading, I32 replaces it
        // with the stored value before Int32s uses it, so these three lines must stay in this
        // order.
        int32_t count = FieldWriter::CountOf(words);
        io.I32(count);
        io.Int32s(words, count);
        io.CountedItems(listed, 4, [](auto& field, int32_t& v) { field.I32(v); });
        // Takes whatever is left of the payload, so it has to be the last field.
        io.Rest(tail);
    }
};

Bytes Write(Record& record) {
    return WriteFields(record);
}

TEST(FieldsTest, OneDescriptionReadsWritesAndSizesTheSameBytes) {
    Record record;
    record.number = -7;
    record.byte = 200;
    record.half = -2;
    record.real = 1.5f;
    record.wide = -0.25;
    record.padded = "abcd";
    // Sixteen characters fill the field completely and leave no room for a NUL; the reader must
    // stop at the field's width and still return them all.
    record.fixed = "exactly16chars!!";
    record.group = {"a", "bc"};
    record.words = {1, 2, 3};
    record.listed.AddEntry(9);
    record.tail = {0xee, 0xff};

    const Bytes bytes = Write(record);
    FieldSizer sizer;
    record.Fields(sizer);
    EXPECT_EQ(sizer.Size(), bytes.size());
    // 4 + 1 + 2 + 1 + 4 + 8, "abcd" and its NUL padded to 8, 16, count and "a\0bc\0" padded to 8,
    // count and 3 words, count and 1 word, 2 bytes.
    EXPECT_EQ(bytes.size(), 20u + 8 + 16 + 12 + 16 + 8 + 2);
    EXPECT_EQ(bytes[7], 0);  // padding

    Record back;
    FieldReader reader(bytes);
    back.Fields(reader);
    ASSERT_TRUE(reader.Ok());
    EXPECT_EQ(back.number, -7);
    EXPECT_EQ(back.byte, 200);
    EXPECT_EQ(back.half, -2);
    EXPECT_EQ(back.real, 1.5f);
    EXPECT_EQ(back.wide, -0.25);
    EXPECT_EQ(back.padded, "abcd");
    EXPECT_EQ(back.fixed, "exactly16chars!!");
    EXPECT_EQ(back.group, record.group);
    EXPECT_EQ(back.words, record.words);
    ASSERT_EQ(back.listed.Count(), 1);
    EXPECT_EQ(back.listed.GetFirstEntry(), 9);
    EXPECT_EQ(back.tail, record.tail);
    // Writing the record that was read must give the first 82 bytes again, which also covers the
    // padding and the counts.
    EXPECT_EQ(Write(back), bytes);
}

TEST(FieldsTest, TheReaderRefusesWhatThePayloadDoesNotHold) {
    struct Row {
        const char* name;
        Bytes payload;
        void (*read)(FieldReader&);
        const char* why;
    };
    // Counts are checked before any item is read. Two items of 4 bytes need 8 where 4 are left,
    // and four 0xff bytes are the count -1. In the row without a size, the bytes 0, 0, 0, 0x40
    // make a count of 1073741824 with two bytes left; a least size of 0 gives nothing to multiply
    // by, and the count must be refused all the same.
    const Row rows[] = {
        {"word_past_the_end", {1, 2, 3}, [](FieldReader& r) { int32_t v; r.I32(v); }, kReadPastPayload},
        {"string_without_terminator", {'a', 'b'}, [](FieldReader& r) { std::string s; r.PaddedString(s); }, kReadNoTerminator},
        {"count_beyond_the_payload", {2, 0, 0, 0, 1, 0, 0, 0},
         [](FieldReader& r) {
             std::vector<int32_t> v;
             r.CountedItems(v, 4, [](auto& f, int32_t& x) { f.I32(x); });
         },
         kReadCountTooLarge},
        {"negative_count", {0xff, 0xff, 0xff, 0xff},
         [](FieldReader& r) {
             shell::List<int32_t> v;
             r.CountedItems(v, 4, [](auto& f, int32_t& x) { f.I32(x); });
         },
         kReadCountTooLarge},
        {"count_of_entries_without_size", {0, 0, 0, 0x40, 0, 0},
         [](FieldReader& r) {
             std::vector<std::string> v;
             r.CountedItems(v, 0, [](auto& f, std::string& x) { f.TerminatedString(x); });
         },
         kReadCountTooLarge},
        {"bytes_past_the_end", {1, 2}, [](FieldReader& r) { std::vector<uint8_t> v; r.Bytes(v, 3); }, kReadPastPayload},
        {"fixed_text_past_the_end", {'a', 'b'}, [](FieldReader& r) { std::string s; r.FixedText(s, 16); }, kReadPastPayload},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FieldReader reader(row.payload);
        row.read(reader);
        EXPECT_FALSE(reader.Ok());
        // A failed read leaves nothing remaining, even where the payload still had bytes, as with
        // the two bytes of the string without a terminator.
        EXPECT_EQ(reader.Remaining(), 0u);
        EXPECT_STREQ(reader.Why(), row.why);
    }
}

TEST(FieldsTest, PaddingMayBeCutShortOnlyAtTheEndOfThePayload) {
    // A string, a string group and a name with its padding cut short by the payload's end are read.
    {
        // "abcd" and its NUL would be padded to 8 bytes, but the payload ends after 5. The three
        // missing bytes are padding, so the read succeeds.
        const Bytes payload{'a', 'b', 'c', 'd', 0};
        FieldReader reader(payload);
        std::string text;
        reader.PaddedString(text);
        EXPECT_TRUE(reader.Ok());
        EXPECT_EQ(text, "abcd");
        EXPECT_EQ(reader.Remaining(), 0u);
    }
    {
        const Bytes payload{2, 0, 0, 0, 'a', 0, 'b', 'c', 0};
        FieldReader reader(payload);
        std::vector<std::string> group;
        // The position is 0 here, so the mark is 4, just behind the count. The strings take 5
        // bytes from there, and the 3 bytes of padding that would follow are missing.
        const size_t mark = reader.Position() + 4;
        reader.CountedItems(group, 1, [](auto& field, std::string& text) { field.TerminatedString(text); });
        reader.PadFrom(mark);
        EXPECT_TRUE(reader.Ok());
        EXPECT_EQ(group, (std::vector<std::string>{"a", "bc"}));
    }
    {
        // Five bytes of tail padding are asked for and one is there, so the position ends at 3.
        // That byte is 9, which shows that padding need not be zero to be accepted.
        const Bytes payload{'x', 0, 9};
        FieldReader reader(payload);
        std::string text;
        reader.TerminatedString(text);
        reader.TailPadding(5);
        EXPECT_TRUE(reader.Ok());
        EXPECT_EQ(reader.Position(), 3u);
    }
    // Only padding may be missing: a field after it that the payload lacks fails the read.
    const Bytes payload{'a', 0, 0};
    // The string and its padding want 4 bytes and get 3, which is still accepted. The word after
    // them finds nothing left, and that is what fails.
    FieldReader reader(payload);
    std::string text;
    int32_t value = 0;
    reader.PaddedString(text);
    reader.I32(value);
    EXPECT_FALSE(reader.Ok());
    EXPECT_STREQ(reader.Why(), kReadPastPayload);
}

TEST(FieldsTest, TheWriterFillsFixedFieldsAndTablesToTheirSize) {
    // The block is filled with 0xee beforehand, so a byte that the writer skipped would not pass
    // for a written zero.
    Bytes block(16, 0xee);
    BlockWriter out(block);
    FieldWriter writer(out);
    // The text is cut to the 8 bytes of the field, with no NUL kept at the end.
    writer.FixedText("a name longer than the field", 8);
    writer.Bytes(Bytes{1, 2}, 5);  // the two bytes held, then zeros
    // 8 + 5 = 13 bytes are written so far, and padding to a multiple of 4 from position 0 adds
    // three zeros to reach 16.
    writer.PadFrom(0, 4);
    EXPECT_EQ(out.Size(), block.size());
    EXPECT_EQ(block, (Bytes{'a', ' ', 'n', 'a', 'm', 'e', ' ', 'l', 1, 2, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace kov::chunks
