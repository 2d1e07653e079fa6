// The game's own doubly linked list, and the list of reference-counted objects built on it.
//
// Values are held by copy in nodes around a sentinel. Indexed access goes through an array of pointers to
// the stored values, built on the first index after a change and dropped by every change, so a loop by
// index over an unchanging list walks it once. Every misuse is fatal with a fixed message; no list has a
// name, so the name printed is always "?". Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "shell/core/fail.h"

namespace kov::shell {

// The links every node shares; the sentinel is one of these and never holds a value. Deleting through the
// virtual destructor runs the value's destructor for the node kinds that hold one.
class ListNodeBase {
public:
    ListNodeBase() = default;
    virtual ~ListNodeBase() = default;
    ListNodeBase(const ListNodeBase&) = delete;
    ListNodeBase& operator=(const ListNodeBase&) = delete;

    ListNodeBase* previous = this;
    ListNodeBase* next = this;
};

// One entry: the links followed by a copy of the value.
template <typename T>
class ListNode final : public ListNodeBase {
public:
    explicit ListNode(const T& v) : value(v) {}

    T value;
};

template <typename T>
class List {
public:
    class Iterator;
    class ConstIterator;

    // The sentinel lives inside the list, so an empty list allocates nothing.
    List() = default;

    // Deletes the entries from the end, as Clear does.
    ~List() {
        while (count_ > 0) DeleteLastEntry();
        delete[] array_;
    }

    // Takes over the other list's entries and leaves it empty (with a sentinel of its own), so lists can
    // be returned by value.
    List(List&& other) { TakeOver(other); }

    List(const List&) = delete;
    List& operator=(const List&) = delete;
    List& operator=(List&&) = delete;

    int32_t Count() const { return count_; }

    // Deletes every entry, last first, as repeated DeleteLastEntry calls would; what the entries point
    // to is the caller's.
    void Clear() {
        while (count_ > 0) DeleteLastEntry();
    }

    void AddEntry(const T& v) { LinkBefore(new ListNode<T>(v), sentinel_); }

    void AddEntryToStart(const T& v) { LinkBefore(new ListNode<T>(v), sentinel_->next); }

    // Before the first entry equal to `existing`.
    void AddEntryBefore(const T& v, const T& existing) {
        ListNodeBase* at = Find(existing);
        if (at == sentinel_) FatalError("%s: Tried to add before a nonexistent List entry\n", "?");
        LinkBefore(new ListNode<T>(v), at);
    }

    // The first entry equal to v.
    void DeleteEntry(const T& v) {
        ListNodeBase* node = Find(v);
        if (node == sentinel_) FatalError("%s: Tried to delete a nonexistent List entry\n", "?");
        Unlink(node);
    }

    void DeleteLastEntry() {
        if (count_ == 0) FatalError("%s: Tried to delete last element from an empty List.\n", "?");
        Unlink(sentinel_->previous);
    }

    // Shares DeleteLastEntry's message on an empty list.
    void DeleteFirstEntry() {
        if (count_ == 0) FatalError("%s: Tried to delete last element from an empty List.\n", "?");
        Unlink(sentinel_->next);
    }

    T& GetFirstEntry() {
        if (count_ == 0) FatalError("%s: Tried to get first entry from a 0-length list.\n.", "?");
        return Value(sentinel_->next);
    }
    const T& GetFirstEntry() const { return const_cast<List*>(this)->GetFirstEntry(); }

    T& GetLastEntry() {
        if (count_ == 0) FatalError("%s: Tried to get last entry from a 0-length list.\n.", "?");
        return Value(sentinel_->previous);
    }
    const T& GetLastEntry() const { return const_cast<List*>(this)->GetLastEntry(); }

    // 0-based; the message reports the 1-based position.
    T& GetEntryAt(int32_t i) {
        if (i < 0 || i >= count_) {
            FatalError("%s: Tried to get entry %d from %d-entry list.\n", "?", static_cast<int>(i) + 1,
                       static_cast<int>(count_));
        }
        if (!arrayValid_) BuildArray();
        return *array_[i];
    }
    const T& GetEntryAt(int32_t i) const { return const_cast<List*>(this)->GetEntryAt(i); }

    bool Contains(const T& v) const { return Find(v) != sentinel_; }

    // The stored value equal to v, which may differ from v in what equality ignores.
    T& FindSimilar(const T& v) {
        ListNodeBase* node = Find(v);
        if (node == sentinel_) FatalError("%s: Tried to get entry similar to nonexistent entry", "?");
        return Value(node);
    }

    T& NextEntry(const T& v) {
        ListNodeBase* node = Find(v);
        if (node == sentinel_) FatalError("%s: Tried to get entry after nonexistent entry.", "?");
        if (node->next == sentinel_) FatalError("%s: Tried to get next entry, which is sentinel.", "?");
        return Value(node->next);
    }

    T& PreviousEntry(const T& v) {
        ListNodeBase* node = Find(v);
        if (node == sentinel_) FatalError("%s: Tried to get entry before nonexistent entry", "?");
        if (node->previous == sentinel_)
            FatalError("%s: Tried to get previous entry, which is sentinel.", "?");
        return Value(node->previous);
    }

    // The node must belong to this list.
    void DeleteNode(ListNodeBase* node) {
        if (node == sentinel_) FatalError("%s: Tried to delete-by-pointer the sentinel of a list.\n", "?");
        Unlink(node);
    }

    T& NodeData(ListNodeBase* node) {
        if (node == sentinel_) FatalError("%s: Tried to get data from sentinel\n", "?");
        return Value(node);
    }

    const ListNodeBase* Sentinel() const { return sentinel_; }

    // Range-for over the values, front to back; the list must not change during the loop (use Iterator
    // to delete or replace on the way).
    template <typename V, typename Node>
    class Range {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = V*;
        using reference = V&;

        Range() = default;
        explicit Range(Node* node) : node_(node) {}
        V& operator*() const { return Value(node_); }
        V* operator->() const { return &Value(node_); }
        Range& operator++() {
            node_ = node_->next;
            return *this;
        }
        Range operator++(int) {
            Range before = *this;
            node_ = node_->next;
            return before;
        }
        bool operator==(const Range& other) const { return node_ == other.node_; }

    private:
        Node* node_ = nullptr;
    };
    using iterator = Range<T, ListNodeBase>;
    using const_iterator = Range<const T, const ListNodeBase>;

    iterator begin() { return iterator(sentinel_->next); }
    iterator end() { return iterator(sentinel_); }
    const_iterator begin() const { return const_iterator(sentinel_->next); }
    const_iterator end() const { return const_iterator(sentinel_); }

    // Walks the list from the front, and may delete or replace the entry it stands on.
    class Iterator {
    public:
        explicit Iterator(List& list) : current_(list.sentinel_->next), list_(&list) {}

        T& Current() const {
            if (current_ == list_->sentinel_)
                FatalError("%s: Tried to take contents of sentinel of List\n", "?");
            return Value(current_);
        }

        void Next() {
            if (current_ == list_->sentinel_) {
                FatalError("%s: Tried to take an Iterator past the sentinel of a List.\n", "?");
            }
            current_ = current_->next;
        }

        bool Done() const { return current_ == list_->sentinel_; }

        // Moves on first, so the walk continues with the entry after the deleted one.
        void DeleteCurrent() {
            if (current_ == list_->sentinel_) FatalError("%s: Tried to delete sentinel of List\n", "?");
            ListNodeBase* old = current_;
            current_ = current_->next;
            list_->DeleteNode(old);
        }

        // A new node takes the old one's place (v is copied before the old node goes, so it may refer to
        // the current value); the iterator stands on the new node.
        void ChangeContents(const T& v) {
            if (current_ == list_->sentinel_) {
                FatalError("%s: Tried to change contents of sentinel of List\n", "?");
            }
            ListNodeBase* old = current_;
            current_ = new ListNode<T>(v);
            list_->LinkBefore(current_, old);
            list_->Unlink(old);
        }

        ListNodeBase* CurrentNode() const { return current_; }

    private:
        ListNodeBase* current_;
        List* list_;
    };

    // Iterator's reading half, for lists seen through a const reference.
    class ConstIterator {
    public:
        explicit ConstIterator(const List& list) : current_(list.sentinel_->next), list_(&list) {}

        const T& Current() const {
            if (current_ == list_->sentinel_)
                FatalError("%s: Tried to take contents of sentinel of List\n", "?");
            return Value(current_);
        }

        void Next() {
            if (current_ == list_->sentinel_) {
                FatalError("%s: Tried to take an Iterator past the sentinel of a List.\n", "?");
            }
            current_ = current_->next;
        }

        bool Done() const { return current_ == list_->sentinel_; }

        const ListNodeBase* CurrentNode() const { return current_; }

    private:
        const ListNodeBase* current_;
        const List* list_;
    };

private:
    static T& Value(ListNodeBase* node) { return static_cast<ListNode<T>*>(node)->value; }
    static const T& Value(const ListNodeBase* node) { return static_cast<const ListNode<T>*>(node)->value; }

    // The first node equal to v, or the sentinel.
    ListNodeBase* Find(const T& v) const {
        ListNodeBase* node = sentinel_->next;
        while (node != sentinel_ && !(Value(node) == v)) node = node->next;
        return node;
    }

    void LinkBefore(ListNodeBase* node, ListNodeBase* at) {
        node->next = at;
        node->previous = at->previous;
        at->previous->next = node;
        at->previous = node;
        ++count_;
        DropArray();
    }

    void Unlink(ListNodeBase* node) {
        node->previous->next = node->next;
        node->next->previous = node->previous;
        delete node;
        --count_;
        DropArray();
    }

    void DropArray() {
        arrayValid_ = false;
        delete[] array_;
        array_ = nullptr;
    }

    void BuildArray() const {
        delete[] array_;
        array_ = new T*[static_cast<size_t>(count_) + 1];
        size_t slot = 0;
        for (ListNodeBase* node = sentinel_->next; node != sentinel_; node = node->next) {
            array_[slot++] = &Value(node);
        }
        array_[slot] = nullptr;
        arrayValid_ = true;
    }

    // Moves the other list's chain onto this empty list's sentinel.
    void TakeOver(List& other) {
        if (other.count_ > 0) {
            sentinel_->next = other.sentinel_->next;
            sentinel_->previous = other.sentinel_->previous;
            sentinel_->next->previous = sentinel_;
            sentinel_->previous->next = sentinel_;
            other.sentinel_->next = other.sentinel_;
            other.sentinel_->previous = other.sentinel_;
        }
        std::swap(count_, other.count_);
        std::swap(array_, other.array_);
        std::swap(arrayValid_, other.arrayValid_);
    }

    ListNodeBase sentinelNode_;
    ListNodeBase* const sentinel_ = &sentinelNode_;
    int32_t count_ = 0;
    // The index cache is rebuilt through const reads too.
    mutable T** array_ = nullptr;
    mutable bool arrayValid_ = false;
};

// A list of pointers whose every entry owns one reference to its object (the caller hands that reference
// in with the entry); destroying the list releases them, front to back.
template <typename T>
class RefList : public List<T*> {
public:
    RefList() = default;
    RefList(RefList&& other) : List<T*>(std::move(other)) {}

    ~RefList() { Clear(); }

    // Deletes every entry front to back, releasing its reference.
    void Clear() {
        while (this->Count() > 0) {
            T* entry = this->GetFirstEntry();
            this->DeleteFirstEntry();
            if (entry == nullptr) FatalError("Failure in RefList destructor\n");
            entry->R_Release();
        }
    }
};

}  // namespace kov::shell
