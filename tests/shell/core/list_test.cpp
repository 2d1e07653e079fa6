/*
 * Exercises the linked list and its reference-counting variant through tables of small cases. Each
 * edit row changes an empty list, and ExpectContents then reads the result by iterator, back
 * links, index, range-for and end accessors, which must agree. The misuse rows run in a child
 * process, because a misuse ends the program with a message and exit code 1. Separate tests cover
 * moving, the index that GetEntryAt relies on, copies of stored values, and who releases a counted
 * object. Record and Probe report destruction through static log pointers, which a test must set
 * and clear again around its local vector.
 */
#include "shell/core/list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/core/refstring.h"
#include "tests/support/death_test.h"
#include "tests/support/test_platform.h"

namespace kov::shell {
namespace {

using test::Exactly;
using test::Quietly;

using IntList = List<int>;

// Uses the const iterator, so the table rows cover it as well as the mutable iterator that the
// edits use.
std::vector<int> Forward(const IntList& list) {
    std::vector<int> values;
    for (IntList::ConstIterator it(list); !it.Done(); it.Next()) values.push_back(it.Current());
    return values;
}

// Through the previous links, so a broken back link shows.
std::vector<int> Backward(const IntList& list) {
    std::vector<int> values;
    // The list is a ring closed by the sentinel: its previous link is the last entry, and arriving
    // back at it ends the walk. In an empty list the sentinel links to itself and the loop body
    // never runs.
    for (const ListNodeBase* n = list.Sentinel()->previous; n != list.Sentinel(); n = n->previous) {
        // Inserting at the front undoes the reverse walk, so the result compares directly with the
        // same expected vector as Forward.
        values.insert(values.begin(), static_cast<const ListNode<int>*>(n)->value);
    }
    return values;
}

std::vector<int> Indexed(IntList& list) {
    std::vector<int> values;
    for (int32_t i = 0; i < list.Count(); ++i) values.push_back(list.GetEntryAt(i));
    return values;
}

// The list is taken as non-const because the mutable overloads of GetEntryAt and the end accessors
// are under test here.
void ExpectContents(IntList& list, const std::vector<int>& expected) {
    EXPECT_EQ(list.Count(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(Forward(list), expected);
    EXPECT_EQ(Backward(list), expected);
    EXPECT_EQ(Indexed(list), expected);
    std::vector<int> ranged;
    for (int v : list) ranged.push_back(v);
    EXPECT_EQ(ranged, expected);
    // The end accessors are fatal on an empty list, so they are asked for only when an entry is
    // expected.
    if (!expected.empty()) {
        EXPECT_EQ(list.GetFirstEntry(), expected.front());
        EXPECT_EQ(list.GetLastEntry(), expected.back());
    }
}

IntList Make(std::initializer_list<int> values) {
    IntList list;
    for (int v : values) list.AddEntry(v);
    return list;
}

// One table case: edit receives an empty list, and expected holds the contents front to back once
// it returns.
struct EditRow {
    const char* name;
    std::function<void(IntList&)> edit;
    std::vector<int> expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing row would be shown as raw bytes.
void PrintTo(const EditRow& row, std::ostream* os) {
    *os << row.name;
}

class ListEdits : public ::testing::TestWithParam<EditRow> {};

TEST_P(ListEdits, LeaveLinksCountAndIndexInStep) {
    IntList list;
    GetParam().edit(list);
    ExpectContents(list, GetParam().expected);
}

// The names become test name suffixes, so they must be unique and made of letters, digits or
// underscores.
const EditRow kEditRows[] = {
    {"Empty", [](IntList&) {}, {}},
    {"AddToStartGoesFront",
     [](IntList& l) {
         l.AddEntry(1);
         l.AddEntry(2);
         l.AddEntryToStart(3);
     },
     {3, 1, 2}},
    {"AddBeforeFirstOfTwoEqual",
     [](IntList& l) {
         for (int v : {1, 7, 2, 7}) l.AddEntry(v);
         // The new value comes first and the value to search for second. The search stops at the
         // first 7, so 9 lands at index 1 and the later 7 is untouched.
         l.AddEntryBefore(9, 7);
     },
     {1, 9, 7, 2, 7}},
    {"AddBeforeFrontEntry",
     [](IntList& l) {
         l.AddEntry(4);
         // The new node has to go between the sentinel and the old first entry, so the front of
         // the list changes too.
         l.AddEntryBefore(5, 4);
     },
     {5, 4}},
    {"DeleteFirstOfTwoEqual",
     [](IntList& l) {
         for (int v : {7, 1, 7}) l.AddEntry(v);
         // Deletes by value and removes just the first match: 7, 1, 7 becomes 1, 7.
         l.DeleteEntry(7);
     },
     {1, 7}},
    {"DeleteOnlyEntry",
     [](IntList& l) {
         l.AddEntry(8);
         // Afterwards the sentinel must link to itself both ways, or the walks in ExpectContents
         // would not come out empty.
         l.DeleteEntry(8);
     },
     {}},
    {"DeleteAtBothEnds",
     [](IntList& l) {
         for (int v : {1, 2, 3, 4}) l.AddEntry(v);
         l.DeleteFirstEntry();
         l.DeleteLastEntry();
     },
     {2, 3}},
    {"ChangeContentsInMiddle",
     [](IntList& l) {
         for (int v : {1, 2, 3}) l.AddEntry(v);
         IntList::Iterator it(l);
         it.Next();
         // Replacing the value keeps the iterator on the same position, so Current gives 20 and
         // one Next reaches 3.
         it.ChangeContents(20);
         EXPECT_EQ(it.Current(), 20);
         it.Next();
         EXPECT_EQ(it.Current(), 3);
     },
     {1, 20, 3}},
    {"ChangeContentsFromOwnValue",
     [](IntList& l) {
         l.AddEntry(6);
         IntList::Iterator it(l);
         // The argument comes from the entry being replaced, so the 6 must survive even if it
         // refers to the old value.
         it.ChangeContents(it.Current());
     },
     {6}},
    {"IteratorDeletesEveryOther",
     [](IntList& l) {
         for (int v : {1, 2, 3, 4, 5}) l.AddEntry(v);
         for (IntList::Iterator it(l); !it.Done();) {
             if (it.Current() % 2 == 0) {
                 // DeleteCurrent already steps to the following entry, so Next belongs in the
                 // other branch alone. Deleting 2 leaves the iterator on 3; a further Next here
                 // would jump to 4 without looking at 3.
                 it.DeleteCurrent();
             } else {
                 it.Next();
             }
         }
     },
     {1, 3, 5}},
    {"IteratorDeletesAll",
     [](IntList& l) {
         for (int v : {1, 2, 3}) l.AddEntry(v);
         IntList::Iterator it(l);
         while (!it.Done()) it.DeleteCurrent();
         // After the last deletion the iterator rests on the sentinel, which is what Done reports.
         EXPECT_EQ(it.CurrentNode(), l.Sentinel());
     },
     {}},
    {"DeleteNodeByPointer",
     [](IntList& l) {
         for (int v : {1, 2, 3}) l.AddEntry(v);
         IntList::Iterator it(l);
         it.Next();
         EXPECT_EQ(l.NodeData(it.CurrentNode()), 2);
         // Deletes this exact node without comparing values. The iterator still refers to the
         // removed node, so it must not be used after this call.
         l.DeleteNode(it.CurrentNode());
     },
     {1, 3}},
    {"WriteThroughReference",
     [](IntList& l) {
         for (int v : {1, 2, 3}) l.AddEntry(v);
         // These three calls return references into the nodes. Index 1 turns 2 into 12, the front
         // goes from 1 to 11, and the entry found by value 3 becomes 13.
         l.GetEntryAt(1) = 12;
         l.GetFirstEntry() += 10;
         l.FindSimilar(3) = 13;
     },
     {11, 12, 13}},
};

INSTANTIATE_TEST_SUITE_P(List, ListEdits, ::testing::ValuesIn(kEditRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(List, ClearEmptiesTheListAndLeavesItReady) {
    IntList list = Make({4, 5, 6});
    EXPECT_EQ(list.GetEntryAt(2), 6);  // builds the index array, which the clear must drop
    list.Clear();
    ExpectContents(list, {});
    // Clearing an already empty list must be harmless, and the list must still accept entries at
    // both ends.
    list.Clear();
    list.AddEntry(7);
    list.AddEntryToStart(8);
    ExpectContents(list, {8, 7});
}

TEST(List, NeighboursByValue) {
    IntList list = Make({4, 5, 6, 5});
    // Both neighbour calls search for the first match and then step one link, so with 4, 5, 6, 5 a
    // lookup of 5 gives 6 after it and 4 before it.
    EXPECT_EQ(list.NextEntry(4), 5);
    EXPECT_EQ(list.NextEntry(5), 6);  // the first 5
    EXPECT_EQ(list.PreviousEntry(5), 4);
    EXPECT_EQ(list.PreviousEntry(6), 5);
    EXPECT_TRUE(list.Contains(6));
    EXPECT_FALSE(list.Contains(7));
}

// Each change is made after an indexed read, so an index left over from before it would give a
// wrong answer. The contents go 1 2 3, then 1 2 3 4, then 0 1 2 3 4, then 0 1 3 4, then -1 1 3 4,
// and end as -1 1 3.
TEST(List, IndexSeesEveryChange) {
    IntList list = Make({1, 2, 3});
    EXPECT_EQ(list.GetEntryAt(2), 3);
    int& third = list.GetEntryAt(2);
    list.AddEntry(4);
    EXPECT_EQ(list.GetEntryAt(3), 4);
    EXPECT_EQ(&list.GetEntryAt(2), &third);  // values stay in their nodes
    list.AddEntryToStart(0);
    EXPECT_EQ(list.GetEntryAt(0), 0);
    EXPECT_EQ(list.GetEntryAt(4), 4);
    // The argument is a value, not a position: this removes the 2 at index 2, and 3 moves into its
    // place.
    list.DeleteEntry(2);
    EXPECT_EQ(list.GetEntryAt(2), 3);
    {
        IntList::Iterator it(list);
        it.ChangeContents(-1);
    }
    EXPECT_EQ(list.GetEntryAt(0), -1);
    list.DeleteLastEntry();
    EXPECT_EQ(Indexed(list), (std::vector<int>{-1, 1, 3}));
    // Reading through a const reference selects the const form of GetEntryAt, which must see the
    // same current contents.
    const IntList& view = list;
    EXPECT_EQ(view.GetEntryAt(1), 1);
}

TEST(List, MoveTakesEntriesAndLeavesSourceUsable) {
    IntList source = Make({1, 2});
    // Builds the source's index before the move, so that a stale index kept by the source or
    // wrongly shared would show up in the checks below.
    source.GetEntryAt(0);
    IntList moved(std::move(source));
    ExpectContents(moved, {1, 2});
    ExpectContents(source, {});
    source.AddEntry(3);
    ExpectContents(source, {3});
}

// A record value that counts its live copies, compares by key only and logs its destruction.
struct Record {
    // Counts constructions minus destructions, so a leaked or doubly destroyed value shows as a
    // wrong number. It is static, so the test resets it first.
    static inline int live = 0;
    static inline std::vector<int>* log = nullptr;

    Record(int k, int p) : key(k), payload(p) { ++live; }
    // Declaring a copy constructor suppresses the implicit move, so passing a record on always
    // makes a counted copy.
    Record(const Record& other) : key(other.key), payload(other.payload) { ++live; }
    ~Record() {
        --live;
        if (log) log->push_back(key);
    }
    bool operator==(const Record& other) const { return key == other.key; }

    int key;
    int payload;
};

TEST(List, RecordValuesAreCopiedAndDestroyedWithTheirNodes) {
    Record::live = 0;
    std::vector<int> log;
    {
        List<Record> list;
        // Each temporary is copied into a node and destroyed at the end of the statement, so four
        // additions leave four live records, not eight.
        for (int k = 1; k <= 4; ++k) list.AddEntry(Record(k, k * 100));
        EXPECT_EQ(Record::live, 4);
        EXPECT_EQ(list.FindSimilar(Record(3, 0)).payload, 300);  // the stored record, not the probe
        EXPECT_EQ(Record::live, 4);

        list.DeleteEntry(Record(2, 0));
        EXPECT_EQ(Record::live, 3);
        {
            List<Record>::Iterator it(list);
            // The old record with key 1 is destroyed and a copy with key 10 takes its place, so
            // the live count stays at 3.
            it.ChangeContents(Record(10, 1000));
            EXPECT_EQ(it.Current().payload, 1000);
        }
        EXPECT_EQ(Record::live, 3);

        // Logging starts just before the list goes out of scope, which keeps the earlier
        // temporaries and deletions out of the log.
        Record::log = &log;
        // ~List empties from the end.
    }
    Record::log = nullptr;
    EXPECT_EQ(Record::live, 0);
    // The list held 10, 3, 4 at the end, and destruction from the back gives 4, 3, 10.
    EXPECT_EQ(log, (std::vector<int>{4, 3, 10}));
}

TEST(List, PointerValuesCompareByIdentity) {
    // Two arrays are used because equal string literals may share one address, which would make
    // the pointers compare equal.
    char first[] = "same";
    char second[] = "same";
    List<const char*> list;
    list.AddEntry(first);
    EXPECT_TRUE(list.Contains(first));
    EXPECT_FALSE(list.Contains(second));
    list.AddEntry(second);
    list.DeleteEntry(second);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetFirstEntry(), first);
}

// A reference-counted object that logs its deletion.
class Probe : public RefCountObject {
public:
    static inline std::vector<int>* log = nullptr;
    explicit Probe(int id) : id_(id) {}
    // Runs when the last reference is released, so the log shows both whether and in what order
    // objects were deleted.
    ~Probe() override {
        if (log) log->push_back(id_);
    }

private:
    int id_;
};

TEST(RefList, ReleasesOneReferenceEachFrontToBack) {
    std::vector<int> log;
    Probe::log = &log;
    auto* kept = new Probe(0);
    kept->R_AddRef();  // one for us, one for the list
    {
        RefList<Probe> list;
        // The list takes over the reference the new object starts with and adds none of its own,
        // so nothing is released here.
        list.AddEntry(new Probe(1));
        list.AddEntry(kept);
        list.AddEntry(new Probe(2));
        // The references move with the entries. If both lists still held them, each object would
        // be released twice at the end of the scope.
        RefList<Probe> moved(std::move(list));
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(moved.Count(), 3);
    }
    // Probe 0 sits between the two others but is absent from the log, because its extra reference
    // keeps it alive after the list lets go.
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    EXPECT_EQ(kept->GetRefCount(), 1);
    kept->R_Release();
    EXPECT_EQ(log, (std::vector<int>{1, 2, 0}));
    // The log vector is local, so the static pointer must not outlive it.
    Probe::log = nullptr;
}

TEST(RefList, ClearReleasesEachEntryFrontToBackAndTheListGoesOn) {
    std::vector<int> log;
    Probe::log = &log;
    RefList<Probe> list;
    list.AddEntry(new Probe(1));
    list.AddEntry(new Probe(2));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    list.AddEntry(new Probe(3));
    list.Clear();
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));
    Probe::log = nullptr;
}

TEST(RefList, OwnsSplitWords) {
    // Live strings are counted against this starting value, so strings held elsewhere do not
    // disturb the result.
    const int before = CountLiveRefCountedStrings();
    {
        RefList<RefCountedString> words = SplitIntoWords("one two");
        EXPECT_EQ(CountLiveRefCountedStrings(), before + 2);
    }
    EXPECT_EQ(CountLiveRefCountedStrings(), before);
}

struct FatalRow {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture; each builds its own
    // list.
    void (*misuse)();
    const char* message;
};

void PrintTo(const FatalRow& row, std::ostream* os) {
    *os << row.name;
}

class ListMisuse : public ::testing::TestWithParam<FatalRow> {};

TEST_P(ListMisuse, IsFatalWithItsMessage) {
    // The misuse runs in a child process, so ending the program there leaves the other tests
    // running.
    EXPECT_EXIT(Quietly(GetParam().misuse), ::testing::ExitedWithCode(1), Exactly(GetParam().message));
}

const FatalRow kFatalRows[] = {
    {"FirstOfEmpty", [] { IntList().GetFirstEntry(); },
     "?: Tried to get first entry from a 0-length list.\n."},
    {"LastOfEmpty", [] { IntList().GetLastEntry(); }, "?: Tried to get last entry from a 0-length list.\n."},
    {"DeleteLastOfEmpty", [] { IntList().DeleteLastEntry(); },
     "?: Tried to delete last element from an empty List.\n"},
    {"DeleteFirstOfEmpty", [] { IntList().DeleteFirstEntry(); },
     "?: Tried to delete last element from an empty List.\n"},
    {"AddBeforeMissing", [] { Make({1}).AddEntryBefore(2, 3); },
     "?: Tried to add before a nonexistent List entry\n"},
    {"DeleteMissing", [] { Make({1}).DeleteEntry(3); }, "?: Tried to delete a nonexistent List entry\n"},
    {"IndexAtCount",
     [] {
         // The message counts entries from one, so index 3 is reported as entry 4, and index -1
         // below as entry 0.
         Make({1, 2, 3}).GetEntryAt(3);
     },
     "?: Tried to get entry 4 from 3-entry list.\n"},
    {"IndexNegative",
     [] {
         Make({1, 2, 3}).GetEntryAt(-1);
     },
     "?: Tried to get entry 0 from 3-entry list.\n"},
    {"IndexEmpty", [] { IntList().GetEntryAt(0); }, "?: Tried to get entry 1 from 0-entry list.\n"},
    {"IndexAfterDelete",
     [] {
         IntList list = Make({1, 2});
         // Builds the index for two entries. After the deletion, index 1 must be refused, not
         // answered from the old index.
         list.GetEntryAt(1);
         list.DeleteLastEntry();
         list.GetEntryAt(1);
     },
     "?: Tried to get entry 2 from 1-entry list.\n"},
    {"SimilarMissing", [] { Make({1}).FindSimilar(2); },
     "?: Tried to get entry similar to nonexistent entry"},
    {"NextOfMissing", [] { Make({1}).NextEntry(2); }, "?: Tried to get entry after nonexistent entry."},
    {"NextOfLast",
     [] {
         Make({1, 2}).NextEntry(2);
     },
     "?: Tried to get next entry, which is sentinel."},
    {"PreviousOfMissing", [] { Make({1}).PreviousEntry(2); },
     "?: Tried to get entry before nonexistent entry"},
    {"PreviousOfFirst",
     [] {
         Make({1, 2}).PreviousEntry(1);
     },
     "?: Tried to get previous entry, which is sentinel."},
    {"DeleteSentinelNode",
     [] {
         IntList list = Make({1});
         // The cast drops const so that the sentinel can be passed where a node is expected.
         list.DeleteNode(const_cast<ListNodeBase*>(list.Sentinel()));
     },
     "?: Tried to delete-by-pointer the sentinel of a list.\n"},
    {"DataOfSentinel",
     [] {
         IntList list;
         list.NodeData(const_cast<ListNodeBase*>(list.Sentinel()));
     },
     "?: Tried to get data from sentinel\n"},
    {"IteratorCurrentAtEnd",
     [] {
         IntList list;
         IntList::Iterator(list).Current();
     },
     "?: Tried to take contents of sentinel of List\n"},
    {"IteratorPastEnd",
     [] {
         IntList list = Make({1});
         IntList::Iterator it(list);
         // The first step from the only entry to the sentinel is allowed; the second one is fatal.
         it.Next();
         it.Next();
     },
     "?: Tried to take an Iterator past the sentinel of a List.\n"},
    {"IteratorDeleteAtEnd",
     [] {
         IntList list;
         IntList::Iterator(list).DeleteCurrent();
     },
     "?: Tried to delete sentinel of List\n"},
    {"IteratorChangeAtEnd",
     [] {
         IntList list;
         IntList::Iterator(list).ChangeContents(1);
     },
     "?: Tried to change contents of sentinel of List\n"},
    {"ConstIteratorCurrentAtEnd",
     [] {
         const IntList list;
         IntList::ConstIterator(list).Current();
     },
     "?: Tried to take contents of sentinel of List\n"},
    {"ConstIteratorPastEnd",
     [] {
         const IntList list;
         IntList::ConstIterator(list).Next();
     },
     "?: Tried to take an Iterator past the sentinel of a List.\n"},
    {"RefListNullEntry",
     [] {
         RefList<RefCountedString> list;
         // The message names the destructor: the null entry is taken in here, and the failure
         // comes when the list is destroyed at the end of the lambda.
         list.AddEntry(nullptr);
     },
     "Failure in RefList destructor\n"},
};

INSTANTIATE_TEST_SUITE_P(List, ListMisuse, ::testing::ValuesIn(kFatalRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kov::shell
