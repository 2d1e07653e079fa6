// Reference-counted objects, the reference-counted text of the console and the HUD, and plain byte strings.
//
// A RefCountedString is immutable and caches, for each of the six font slots, its pixel extent and whether
// that font can draw all of it, so the gadgets lay text out without measuring again. Every live string is
// on one list, so a font newly made in a slot can be measured into all of them. The font table lives above
// this layer and answers through the measure function it installs. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "shell/core/list.h"

namespace kov::shell {

// Base of every reference-counted object. The creator holds the first reference.
class RefCountObject {
public:
    RefCountObject() = default;
    // Fatal when references remain.
    virtual ~RefCountObject();
    RefCountObject(const RefCountObject&) = delete;
    RefCountObject& operator=(const RefCountObject&) = delete;

    // Both are fatal on an object whose count is not positive; the release of the last reference deletes
    // the object.
    void R_AddRef();
    void R_Release();

    int32_t GetRefCount() const { return refCount_; }

protected:
    // For objects that begin with some other count than the creator's one reference.
    explicit RefCountObject(int32_t initialCount) : refCount_(initialCount) {}

private:
    int32_t refCount_ = 1;
};

inline constexpr int kFontSlotCount = 6;

struct StringExtent {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const StringExtent&) const = default;
};

// The font table's measure of one text in one slot: false when the slot holds no font, else the font's
// string extent and whether it can render every character (the text is indexed as unsigned bytes).
using FontSlotMeasure = bool (*)(int slot, const char* text, StringExtent* extent, bool* fits);

// Installed by the font table; null (the start state) means every slot is empty.
void SetFontSlotMeasure(FontSlotMeasure measure);

class RefCountedString final : public RefCountObject {
public:
    // Each returns a new string holding one reference for the caller. A null text counts as "".
    static RefCountedString* ConstructFromText(const char* text);
    // At most n characters, fewer when the text is shorter; n below 0 counts as 0.
    static RefCountedString* ConstructFromTextPrefix(const char* text, int n);
    static RefCountedString* ConstructFromInt(int i);
    // Six decimals: 1.5 gives "1.500000".
    static RefCountedString* ConstructFromFloat(float f);

    // The parts' texts in order. Nothing is measured: in every slot the width is the sum of the parts'
    // widths, the height the first part's, and it fits only when every part fits.
    static RefCountedString* ConstructConcat2(const RefCountedString& a, const RefCountedString& b);
    static RefCountedString* ConstructConcat3(const RefCountedString& a, const RefCountedString& b,
                                              const RefCountedString& c);
    static RefCountedString* ConstructConcat4(const RefCountedString& a, const RefCountedString& b,
                                              const RefCountedString& c, const RefCountedString& d);
    static RefCountedString* ConstructConcat5(const RefCountedString& a, const RefCountedString& b,
                                              const RefCountedString& c, const RefCountedString& d,
                                              const RefCountedString& e);

    // Reached through R_Release; fatal when references remain.
    ~RefCountedString() override;

    const char* GetText() const { return text_.get(); }
    // Bytes, without the terminating NUL.
    size_t GetLength() const { return length_; }
    // {0, 0} and false for a slot without a font or outside 0..5.
    StringExtent GetExtent(int slot) const;
    bool GetFits(int slot) const;

private:
    RefCountedString(std::unique_ptr<char[]> text, size_t length);
    // A copy of length bytes of text, measured in every slot.
    static RefCountedString* ConstructMeasured(const char* text, size_t length);
    void MeasureSlot(int slot);

    friend void RefreshStringExtents(int slot);
    friend RefList<RefCountedString> SplitIntoWords(const char* text);
    friend int CountLiveRefCountedStrings();

    std::unique_ptr<char[]> text_;
    size_t length_;
    StringExtent extents_[kFontSlotCount] = {};
    bool fits_[kFontSlotCount] = {};
    RefCountedString* next_ = nullptr;
    RefCountedString* previous_ = nullptr;
};

// Re-measures every live string in one slot; the font table calls it when a font is made there.
void RefreshStringExtents(int slot);

// The words of text split at spaces; runs of spaces make no empty words. Each word is a new string whose
// one reference the list owns.
RefList<RefCountedString> SplitIntoWords(const char* text);

// Live strings, for leak checks.
int CountLiveRefCountedStrings();

// Removes the installed measure function, for tests. Live strings stay as they are.
void ResetRefCountedStrings();

// A counted byte string without a reference count (shape and image names of the level loader). The data
// is not NUL-terminated; CStr makes a terminated copy on demand and keeps it while the bytes match.
class ByteString {
public:
    ByteString() = default;
    ~ByteString();
    ByteString(const ByteString& other) { Assign(other); }
    ByteString& operator=(const ByteString& other) {
        Assign(other);
        return *this;
    }
    ByteString(ByteString&& other) noexcept;
    ByteString& operator=(ByteString&& other) noexcept;

    // The first min(strlen(text), n) bytes; never reads past n bytes of text.
    static ByteString ConstructFromText(const char* text, uint32_t n);
    // n copies of ch.
    static ByteString ConstructFilled(char ch, uint32_t n);

    // "" for an empty string (nothing allocated). Valid until the next CStr or the string's end.
    const char* CStr() const;

    // No effect when other is this string.
    void Assign(const ByteString& other);
    void AssignText(const char* text);
    // Appending the string to itself doubles it.
    void Append(const ByteString& other);
    void AppendText(const char* text);

    uint32_t Length() const { return length_; }
    // Null when empty.
    const char* Data() const { return data_; }

private:
    void Replace(const char* bytes, size_t length);
    void AppendBytes(const char* bytes, size_t length);

    char* data_ = nullptr;
    uint32_t length_ = 0;
    mutable char* cache_ = nullptr;
    mutable uint32_t cacheLength_ = 0;
};

}  // namespace kov::shell
