/*
 * Provides two kinds of string. RefCountedString keeps its text with a cached extent and fit flag
 * per font slot, and every live one is linked into a registry so that the values can be measured
 * again when a font changes. Its construct functions either measure the text through the
 * registered callback or, for joins, combine the cached values of the parts. ByteString is
 * independent of all that: it owns a length-counted byte buffer that may hold NULs, and makes a
 * terminated copy only when CStr asks for one.
 */
#include "shell/core/refstring.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "shell/core/fail.h"

namespace kov::shell {
namespace {

// The strings' shared state: every live string (head insertion) and the font table's measure.
struct StringRegistry {
    RefCountedString* head = nullptr;
    FontSlotMeasure measure = nullptr;
};

// A function-local static is created on first use, so strings built during static initialisation
// already find the registry.
StringRegistry& Registry() {
    static StringRegistry registry;
    return registry;
}

// Widths of very long concatenations stop at the largest extent instead of wrapping.
int32_t AddWidths(int32_t a, int32_t b) {
    // The sum of two 32-bit values always fits in 64 bits, so the limits can be tested after
    // adding.
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

// The source needs no terminator at length, which lets SplitIntoWords pass a slice from the middle
// of a text.
std::unique_ptr<char[]> CopyText(const char* text, size_t length) {
    auto copy = std::make_unique<char[]>(length + 1);
    if (length > 0) std::memcpy(copy.get(), text, length);
    copy[length] = '\0';
    return copy;
}

// Length of text, at most limit, without reading beyond it.
size_t BoundedLength(const char* text, size_t limit) {
    const void* end = std::memchr(text, '\0', limit);
    return end ? static_cast<size_t>(static_cast<const char*>(end) - text) : limit;
}

}  // namespace

// ---- RefCountObject ----

RefCountObject::~RefCountObject() {
    // Objects are meant to end through R_Release, which brings the count to 0 first; deleting one
    // directly while it is still referenced is reported here.
    if (refCount_ != 0) FatalError("Failure in Destructor()\n");
}

void RefCountObject::R_AddRef() {
    if (refCount_ <= 0) FatalError("Failure in R_AddRef()\n");
    ++refCount_;
}

void RefCountObject::R_Release() {
    if (refCount_ <= 0) FatalError("Failure in R_Release()\n");
    // The object may be gone after this line, so neither this method nor its caller may touch it
    // unless another reference is held.
    if (--refCount_ == 0) delete this;
}

// ---- RefCountedString ----

void SetFontSlotMeasure(FontSlotMeasure measure) {
    // Strings that already exist keep their cached values until RefreshStringExtents is called for
    // a slot.
    Registry().measure = measure;
}

RefCountedString::RefCountedString(std::unique_ptr<char[]> text, size_t length)
    : text_(std::move(text)), length_(length) {
    StringRegistry& registry = Registry();
    // The new string goes in front of the old head; its own previous_ stays null, which is how the
    // destructor recognises the head.
    next_ = registry.head;
    if (next_) next_->previous_ = this;
    registry.head = this;
}

RefCountedString::~RefCountedString() {
    text_.reset();
    // Having no previous string means this one is the head, so the registry has to move on to the
    // next.
    if (previous_) {
        previous_->next_ = next_;
    } else {
        Registry().head = next_;
    }
    if (next_) next_->previous_ = previous_;
    next_ = previous_ = nullptr;
}

void RefCountedString::MeasureSlot(int slot) {
    StringExtent extent;
    bool fits = false;
    const FontSlotMeasure measure = Registry().measure;
    // A callback that fails may already have written part of its results, so both are cleared
    // again. With no callback set, strings simply get empty extents and do not fit.
    if (!measure || !measure(slot, text_.get(), &extent, &fits)) {
        extent = {};
        fits = false;
    }
    extents_[slot] = extent;
    fits_[slot] = fits;
}

StringExtent RefCountedString::GetExtent(int slot) const {
    if (slot < 0 || slot >= kFontSlotCount) return {};
    return extents_[slot];
}

bool RefCountedString::GetFits(int slot) const {
    if (slot < 0 || slot >= kFontSlotCount) return false;
    return fits_[slot];
}

// Measuring reads text_ up to its NUL, so the copy has to be made first.
RefCountedString* RefCountedString::ConstructMeasured(const char* text, size_t length) {
    auto* s = new RefCountedString(CopyText(text, length), length);
    for (int slot = 0; slot < kFontSlotCount; ++slot) s->MeasureSlot(slot);
    return s;
}

RefCountedString* RefCountedString::ConstructFromText(const char* text) {
    if (!text) text = "";
    return ConstructMeasured(text, std::strlen(text));
}

// The prefix ends at n bytes or at the NUL, whichever comes first: "hello" with 3 gives "hel",
// with 9 the whole word. A zero or negative n gives an empty string.
RefCountedString* RefCountedString::ConstructFromTextPrefix(const char* text, int n) {
    if (!text) text = "";
    return ConstructMeasured(text, n > 0 ? BoundedLength(text, static_cast<size_t>(n)) : 0);
}

RefCountedString* RefCountedString::ConstructFromInt(int i) {
    // The longest result, "-2147483648", takes 12 bytes with its NUL.
    char text[16];
    std::snprintf(text, sizeof text, "%i", i);
    return ConstructFromText(text);
}

RefCountedString* RefCountedString::ConstructFromFloat(float f) {
    // Large values need far more than a small buffer: measure first.
    const int needed = std::snprintf(nullptr, 0, "%6f", static_cast<double>(f));
    // A negative result is a formatting error and gives an empty string. Otherwise it is the
    // length without the NUL: 1.5 becomes "1.500000", 8 characters, while the largest float needs
    // 46.
    if (needed < 0) return ConstructFromText("");
    auto text = std::make_unique<char[]>(static_cast<size_t>(needed) + 1);
    std::snprintf(text.get(), static_cast<size_t>(needed) + 1, "%6f", static_cast<double>(f));
    return ConstructFromText(text.get());
}

// No callback is involved: for each slot the widths are added, 30 and 12 giving 42, the height is
// taken from a alone, and the result fits only if both parts do. Parts measured before a font
// change therefore pass their old values on until the slot is refreshed.
RefCountedString* RefCountedString::ConstructConcat2(const RefCountedString& a, const RefCountedString& b) {
    const size_t length = a.length_ + b.length_;
    auto text = std::make_unique<char[]>(length + 1);
    std::memcpy(text.get(), a.text_.get(), a.length_);
    std::memcpy(text.get() + a.length_, b.text_.get(), b.length_);
    text[length] = '\0';
    auto* s = new RefCountedString(std::move(text), length);
    for (int slot = 0; slot < kFontSlotCount; ++slot) {
        s->extents_[slot] = {AddWidths(a.extents_[slot].width, b.extents_[slot].width),
                             a.extents_[slot].height};
        s->fits_[slot] = a.fits_[slot] && b.fits_[slot];
    }
    return s;
}

// The longer forms join the first part to a temporary join of the rest, which sums the cached values
// part by part just as a single join of all the parts would.
RefCountedString* RefCountedString::ConstructConcat3(const RefCountedString& a, const RefCountedString& b,
                                                     const RefCountedString& c) {
    RefCountedString* rest = ConstructConcat2(b, c);
    RefCountedString* s = ConstructConcat2(a, *rest);
    // The temporary must live until the join has copied its text and values. It is also on the
    // registry list until then, so without this release it would stay there and be counted as
    // live.
    rest->R_Release();
    return s;
}

RefCountedString* RefCountedString::ConstructConcat4(const RefCountedString& a, const RefCountedString& b,
                                                     const RefCountedString& c, const RefCountedString& d) {
    RefCountedString* rest = ConstructConcat3(b, c, d);
    RefCountedString* s = ConstructConcat2(a, *rest);
    rest->R_Release();
    return s;
}

RefCountedString* RefCountedString::ConstructConcat5(const RefCountedString& a, const RefCountedString& b,
                                                     const RefCountedString& c, const RefCountedString& d,
                                                     const RefCountedString& e) {
    // Each longer form calls the next shorter one, so five parts pass through three temporaries,
    // each released by the function that asked for it. Since a is always the left operand of the
    // final join, the result has the height of the first part.
    RefCountedString* rest = ConstructConcat4(b, c, d, e);
    RefCountedString* s = ConstructConcat2(a, *rest);
    rest->R_Release();
    return s;
}

void RefreshStringExtents(int slot) {
    if (slot < 0 || slot >= kFontSlotCount) return;
    // next_ is read after the callback has run, so the callback must not release the string being
    // measured.
    for (RefCountedString* s = Registry().head; s; s = s->next_) s->MeasureSlot(slot);
}

// Only the space character separates words; tabs and line breaks stay inside them. Runs of spaces
// produce no empty entries: "  go  now " gives "go" and "now".
RefList<RefCountedString> SplitIntoWords(const char* text) {
    RefList<RefCountedString> words;
    if (!text) return words;
    const char* p = text;
    while (*p) {
        while (*p == ' ') ++p;
        const char* start = p;
        while (*p && *p != ' ') ++p;
        // Trailing spaces bring p to the terminator with nothing collected, and this test drops
        // that empty word.
        if (p > start)
            words.AddEntry(RefCountedString::ConstructMeasured(start, static_cast<size_t>(p - start)));
    }
    return words;
}

int CountLiveRefCountedStrings() {
    int count = 0;
    for (const RefCountedString* s = Registry().head; s; s = s->next_) ++count;
    return count;
}

void ResetRefCountedStrings() {
    // Only the callback is cleared. Live strings stay registered, because they unlink themselves
    // when destroyed.
    Registry().measure = nullptr;
}

// ---- ByteString ----

namespace {

// The length field is 32-bit; a string that would outgrow it is a misuse, not something to wrap.
uint32_t CheckedLength(size_t length) {
    if (length > std::numeric_limits<uint32_t>::max()) FatalError("ByteString longer than 4 GiB\n");
    return static_cast<uint32_t>(length);
}

}  // namespace

ByteString::~ByteString() {
    // The two buffers are allocated separately, and either may be null, which free accepts.
    std::free(cache_);
    std::free(data_);
}

ByteString::ByteString(ByteString&& other) noexcept
    : data_(other.data_), length_(other.length_), cache_(other.cache_), cacheLength_(other.cacheLength_) {
    // The source becomes an empty string, so its destructor does not free the buffers that now
    // belong to this one.
    other.data_ = nullptr;
    other.length_ = 0;
    other.cache_ = nullptr;
    other.cacheLength_ = 0;
}

ByteString& ByteString::operator=(ByteString&& other) noexcept {
    // Without this test a self-assignment would free the buffers and then clear the fields, losing
    // the contents.
    if (&other != this) {
        std::free(cache_);
        std::free(data_);
        data_ = other.data_;
        length_ = other.length_;
        cache_ = other.cache_;
        cacheLength_ = other.cacheLength_;
        other.data_ = nullptr;
        other.length_ = 0;
        other.cache_ = nullptr;
        other.cacheLength_ = 0;
    }
    return *this;
}

// n is an upper limit, not a length: copying stops at the first NUL, so the bytes "ab", NUL, "cd"
// with n = 5 give "ab".
ByteString ByteString::ConstructFromText(const char* text, uint32_t n) {
    ByteString s;
    if (text) s.Replace(text, BoundedLength(text, n));
    return s;
}

ByteString ByteString::ConstructFilled(char ch, uint32_t n) {
    ByteString s;
    if (n > 0) {
        s.data_ = static_cast<char*>(std::malloc(n));
        std::memset(s.data_, static_cast<unsigned char>(ch), n);
        s.length_ = n;
    }
    return s;
}

// Changing the string does not touch the cache, so it is checked here by comparing length and
// bytes. Equal lengths come first, which keeps the comparison inside both buffers. The returned
// pointer lasts until a CStr call that finds changed bytes, or until the string is destroyed or
// assigned by move; an empty string returns a literal instead.
const char* ByteString::CStr() const {
    if (length_ == 0) return "";
    // The copy's own length is kept, so bytes holding NUL do not make it look stale.
    if (cache_ && cacheLength_ == length_ && std::memcmp(cache_, data_, length_) == 0) return cache_;
    std::free(cache_);
    cache_ = static_cast<char*>(std::malloc(static_cast<size_t>(length_) + 1));
    std::memcpy(cache_, data_, length_);
    cache_[length_] = '\0';
    cacheLength_ = length_;
    return cache_;
}

void ByteString::Replace(const char* bytes, size_t length) {
    const uint32_t checked = CheckedLength(length);
    char* copy = nullptr;
    if (checked > 0) {
        copy = static_cast<char*>(std::malloc(checked));
        std::memcpy(copy, bytes, checked);
    }
    // The old buffer is freed only after the copy is made, so bytes may point into this string's
    // own data.
    std::free(data_);
    data_ = copy;
    length_ = checked;
}

// Here bytes must lie outside this string's buffer, because realloc may move it before they are
// copied. Append handles a string added to itself separately for that reason.
void ByteString::AppendBytes(const char* bytes, size_t length) {
    if (length == 0) return;
    // The sum is formed in size_t so that, where that is wider than 32 bits, a total past the
    // limit is caught rather than wrapped.
    const uint32_t total = CheckedLength(static_cast<size_t>(length_) + length);
    data_ = static_cast<char*>(std::realloc(data_, total));
    std::memcpy(data_ + length_, bytes, length);
    length_ = total;
}

void ByteString::Assign(const ByteString& other) {
    if (&other == this) return;
    Replace(other.data_, other.length_);
}

void ByteString::AssignText(const char* text) {
    Replace(text ? text : "", text ? std::strlen(text) : 0);
}

void ByteString::Append(const ByteString& other) {
    if (&other != this) {
        AppendBytes(other.data_, other.length_);
        return;
    }
    // The source moves with the reallocation: copy from the grown buffer.
    const uint32_t length = length_;
    if (length == 0) return;
    const uint32_t total = CheckedLength(static_cast<size_t>(length) * 2);
    data_ = static_cast<char*>(std::realloc(data_, total));
    // The source is the first half and the target the second, so the ranges do not overlap: "ab"
    // becomes "abab".
    std::memcpy(data_ + length, data_, length);
    length_ = total;
}

void ByteString::AppendText(const char* text) {
    // A null text appends nothing, whereas AssignText treats null as an empty text and clears the
    // string.
    if (text) AppendBytes(text, std::strlen(text));
}

}  // namespace kov::shell
