/*
 * Keeps one reference-counted string per loaded language text in a function-local table indexed by
 * load order. The callbacks registered with the shell clear and refill it, and readers get either
 * a held string with an added reference or a fresh empty one, so the caller's release is the same
 * in both cases.
 */
#include "player/language_texts.h"

#include "shell/core/dx_log.h"
#include "shell/core/fail.h"
#include "shell/core/language.h"

namespace kov::player {
namespace {

struct LanguageTextObjects {
    shell::RefCountedString* objects[kLanguageTextObjectSlots] = {};
    int count = 0;

    ~LanguageTextObjects() { Release(); }

    // Slots are filled in order, so visiting those below count reaches each held string. Setting
    // count to 0 makes the next load start at id 0 and makes a second call do nothing.
    void Release() {
        for (int i = 0; i < count; ++i) {
            if (objects[i]) objects[i]->R_Release();
            objects[i] = nullptr;
        }
        count = 0;
    }
};

LanguageTextObjects& Table() {
    // The strings' own registry must outlive the table's release at exit, so it is made first.
    [[maybe_unused]] static const int registryFirst = shell::CountLiveRefCountedStrings();
    static LanguageTextObjects table;
    return table;
}

}  // namespace

void AddLanguageText(const char* text) {
    LanguageTextObjects& t = Table();
    if (t.count >= kLanguageTextObjectSlots) {
        shell::LogDxFileLine(__LINE__, __FILE_NAME__);
        shell::LogDxFormatted("AddLanguageText: the table is full");
        return;
    }
    t.objects[t.count++] = shell::RefCountedString::ConstructFromText(text);
}

shell::RefCountedString* GetLanguageTextObject(int id) {
    LanguageTextObjects& t = Table();
    if (id < 0 || id >= t.count || !t.objects[id]) return shell::RefCountedString::ConstructFromText("");
    shell::RefCountedString* object = t.objects[id];
    if (object->GetRefCount() <= 0) shell::FatalError("Failure in R_AddRef()\n");
    object->R_AddRef();
    return object;
}

int CountLanguageTextObjects() {
    return Table().count;
}

void ResetLanguageTextObjects() {
    Table().Release();
}

void RegisterLanguageTextObjects() {
    shell::SetLanguageTextKeeper({&ResetLanguageTextObjects, &AddLanguageText});
}

}  // namespace kov::player
