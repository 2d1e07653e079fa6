/*
 * Runs blocking, frame-timed screens: the start-up sequence and the scrolling credits. A start-up
 * screen hands RunScreen a length and a drawing function, and the function derives its brightness
 * from the time left. The credits are loaded, unpacked when they carry the compressed magic, split
 * into rows and then drawn at a falling position. Both loops pump messages, test for quit, draw,
 * and finish through EndFrame, whose frame time moves them on. The shown flag is the only state
 * kept here between calls.
 */
#include "frontend/startup_logos.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "frontend/menu_gfx.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/platform.h"
#include "player/game_input.h"
#include "render/display.h"
#include "shell/core/call_log.h"
#include "shell/core/frametime.h"
#include "shell/core/huffman.h"
#include "shell/core/language.h"
#include "shell/core/memory.h"
#include "shell/flow_table.h"
#include "shell/input_devices.h"
#include "shell/system.h"
#include "shell/window.h"

namespace kov::frontend {
namespace {

constexpr int32_t kTextA = 1327;
constexpr int32_t kTextB = 1328;
constexpr size_t kCreditsPartLimit = 80;
constexpr size_t kCreditsTextStart = 4;
constexpr int32_t kCreditsStart = 0x96000;
constexpr const char* kCompressedMagic = "TSLCRIF1";

struct LogosState {
    // Starts true, so PlayStartupLogos does nothing until ResetStartupLogosShown has cleared the
    // flag.
    bool shown = true;
};

LogosState& State() {
    static LogosState state;
    return state;
}

// One frame of a screen's loop: the window's messages, the picture, the flip, the keyboard and the
// frame time. Whether a key went down.
bool EndFrame() {
    render::FlipBuffers();
    // The input devices, the keyboard with them, which also raises the any-key flag.
    shell::Flow().ReadUserInput();
    // Comes before the callers subtract shell::FrameTime(), so that they step by the frame just
    // finished.
    shell::Flow().UpdateFrameCounter();
    return player::IsAnyKeyPressed();
}

// Runs a screen for t (16.16 seconds) drawing draw(t) each frame; false when a key ended it.
template <typename Draw>
bool RunScreen(int32_t t, bool keyEnds, Draw draw, int32_t extraQuarter = 0) {
    // t is the time left, not the time elapsed: the first frame draws the full length, and
    // fade-ins therefore sit at the high values of t.
    while (t > 0) {
        shell::Flow().PumpWindowsMessages();
        if (shell::QuitRequested()) return false;
        draw(t);
        const bool key = EndFrame();
        t -= shell::FrameTime();
        // Below extraQuarter the time runs out a quarter faster: the title picture's last 4
        // seconds of t pass in about 3.2 real seconds.
        if (extraQuarter && t < extraQuarter) t -= shell::FrameTime() / 4;
        if (keyEnds && key) return false;
    }
    return true;
}

void Backdrop() {
    DrawMenuBackground();
    DrawMenuVersionLine();
}

const char* Text(int32_t id) {
    const char* text = shell::GetTextString(id);
    return text ? text : "";
}

void FadeLogoScreen() {
    // Three seconds, with half a second of fade at either end: t = 0x2C000 is a quarter second in
    // and gives 0x4000 * 2 = 0x8000. Keys do not cut this screen short.
    RunScreen(0x30000, false, [](int32_t t) {
        int32_t b = kMenuBrightnessFull;
        if (t > 0x28000) b = (0x30000 - t) * 2;
        if (t < 0x8000) b = t * 2;
        ClearMenuScreen();
        BlitMenuImageScaled(kMenuImageCopyright, 0, 0, std::clamp(b, 0, kMenuBrightnessFull), kMenuAlignLeft);
    });
}

bool ShowStartupTextA() {
    // 7.5 seconds: the backdrop fades in for 1.5, the text fades in for 1, holds for 1 and fades
    // out for 1, and the bare backdrop stays for the last 3. The two-thirds factor makes the
    // 0x18000 span of the first fade end at 0x10000.
    return RunScreen(0x78000, true, [](int32_t t) {
        Backdrop();
        const int32_t y = (480 - GetMenuImageHeight(kMenuImagePresents1)) / 2;
        const int32_t x = render::ScreenWidth() / 2;
        if (t > 0x60000) {
            FadeMenuScreen(static_cast<int32_t>((static_cast<int64_t>(0x78000 - t) * 2) / 3));
        } else if (t > 0x50000) {
            DrawMenuTextLarge(Text(kTextA), x, y, 0x60000 - t, kMenuAlignCentre);
        } else if (t > 0x40000) {
            DrawMenuTextLarge(Text(kTextA), x, y, kMenuBrightnessFull, kMenuAlignCentre);
        } else if (t > 0x30000) {
            DrawMenuTextLarge(Text(kTextA), x, y, t - 0x30000, kMenuAlignCentre);
        }
    });
}

bool ShowStartupTextB() {
    return RunScreen(0x70000, true, [](int32_t t) {
        Backdrop();
        const int32_t y = (480 - GetMenuImageHeight(kMenuImagePresents2)) / 2;
        const int32_t x = render::ScreenWidth() / 2;
        // -1 means no text. After half a second of fade-in, 1.5 seconds held and 2 seconds of
        // fade-out, it stays so for the last 3 seconds.
        int32_t b = -1;
        if (t > 0x68000)
            b = (0x70000 - t) * 2;
        else if (t > 0x50000)
            b = kMenuBrightnessFull;
        else if (t > 0x30000)
            b = (t - 0x30000) / 2;
        if (b >= 0) DrawMenuTextLarge(Text(kTextB), x, y, b, kMenuAlignCentre);
    });
}

void ShowTitlePicture() {
    RunScreen(
        0x50000, true,
        [](int32_t t) {
            Backdrop();
            // The default is the fade-out: t / 4 falls from 0x10000 to 0 over the last 0x40000,
            // and the tests below replace it for the earlier phases.
            int32_t b = t / 4;
            if (t > 0x48000)
                b = (0x50000 - t) * 2;
            else if (t > 0x40000)
                b = kMenuBrightnessFull;
            BlitMenuImage(kMenuImageTitle, render::ScreenWidth() / 2, (480 - GetMenuImageHeight(kMenuImageTitle)) / 2,
                          b, kMenuAlignCentre);
        },
        0x40000);
}

std::string Part(const char* from, const char* to) {
    return std::string(from, std::min(static_cast<size_t>(to - from), kCreditsPartLimit));
}

}  // namespace


void ResetStartupLogosShown() {
    shell::LogServiceCall("ResetStartupLogosShown");
    State().shown = false;
}

bool StartupLogosShown() {
    return State().shown;
}

void PlayStartupLogos() {
    LogosState& s = State();
    if (s.shown) return;
    // Set before the screens run, so a sequence cut short by a key or a quit still counts as
    // shown.
    s.shown = true;
    shell::Flow().ResetFrameCounter();
    FadeLogoScreen();
    ClearMenuScreen();
    render::FlipBuffers();
    ClearMenuScreen();
    // The logo movie ("FMVs/logos.bik") has no player: it is only named.
    shell::Flow().ResetFrameCounter();
    // A key during either text skips everything that follows, not just the current screen.
    if (!ShowStartupTextA()) return;
    if (!ShowStartupTextB()) return;
    ShowTitlePicture();
}

void CheckCreditsFile() {
    if (platform::Files().Exists(kCreditsFileName)) return;
    platform::GetMessageBoxes().Show("Kov Error", "Unable to access credits.txt\n", platform::MessageBoxKind::Error);
    shell::ReleaseAllAndExit(kExitNoCreditsFile);
}

std::vector<CreditsRow> ParseCredits(const uint8_t* data, size_t size) {
    std::vector<CreditsRow> rows;
    if (!data || size <= kCreditsTextStart) return rows;
    const char* p = reinterpret_cast<const char*>(data) + kCreditsTextStart;
    const char* const end = reinterpret_cast<const char*>(data) + size;
    // Every line is read up to its "\n" or the end of the bytes: a text without a "#" line ends there.
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!lineEnd) lineEnd = end;
        // p is below end here, so the read is valid even for an empty last line. A "#" counts only
        // as a line's first character.
        if (*p == '#') break;
        const char* visibleEnd = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(lineEnd - p)));
        if (!visibleEnd) visibleEnd = lineEnd;
        CreditsRow row;
        // Tested before the bar, so "}A|B" is one centred row "A|B". In a plain line the first bar
        // splits: "A|B|C" gives "A" and "B|C".
        if (p < visibleEnd && *p == '}') {
            row.kind = CreditsRow::Kind::Centred;
            row.left = Part(p + 1, visibleEnd);
        } else if (const char* bar = static_cast<const char*>(std::memchr(p, '|', static_cast<size_t>(visibleEnd - p)))) {
            row.kind = CreditsRow::Kind::Columns;
            row.left = Part(p, bar);
            row.right = Part(bar + 1, visibleEnd);
        } else {
            // A blank line lands here too and becomes an empty row, which keeps its 15 pixels of
            // spacing.
            row.left = Part(p, visibleEnd);
        }
        rows.push_back(std::move(row));
        p = lineEnd + 1;
    }
    return rows;
}

bool DrawCreditsPage(int32_t position, const std::vector<CreditsRow>& rows) {
    // 2048 units are one pixel, so the text climbs 32 pixels a second. The starting position
    // 0x96000 gives s = 300 and puts the first row at y = 360.
    const int32_t s = position / 2048;
    const int32_t w = render::ScreenWidth();
    for (size_t k = 0; k < rows.size(); ++k) {
        const int32_t y = 60 + s + 15 * static_cast<int32_t>(k);
        if (y < 60 || y > 400) continue;
        int32_t b = kMenuBrightnessFull;
        // Rows fade over 32 pixels at both edges of the 60 to 400 window: y = 76 gives 16 * 2048 =
        // 0x8000, and y = 60 or y = 400 gives 0.
        if (y <= 91) b = (y - 60) * 2048;
        if (y > 368) b = (400 - y) * 2048;
        const CreditsRow& row = rows[k];
        switch (row.kind) {
            case CreditsRow::Kind::Left: DrawMenuTextSmall(row.left.c_str(), 30, y, b, kMenuAlignLeft); break;
            case CreditsRow::Kind::Centred: DrawMenuTextSmall(row.left.c_str(), w / 2, y, b, kMenuAlignCentre); break;
            case CreditsRow::Kind::Columns:
                DrawMenuTextSmall(row.left.c_str(), w / 2 - 9, y, b, kMenuAlignRight);
                DrawMenuTextSmall(row.right.c_str(), w / 2 + 9, y, b, kMenuAlignLeft);
                break;
        }
    }
    // True until the line after the last row has passed y = 60: ten rows keep scrolling down to s
    // = -150.
    return s + 15 * static_cast<int32_t>(rows.size()) >= 0;
}

void ShowCredits() {
    size_t size = 0;
    void* block = shell::LoadWholeFile(kCreditsFileName, &size);
    if (!block) return;
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(block), static_cast<const uint8_t*>(block) + size);
    // The block is released as soon as it is copied, so none of the later returns has to free it.
    shell::UnloadWholeFile(kCreditsFileName, block);
    if (bytes.size() >= std::strlen(kCompressedMagic) &&
        std::memcmp(bytes.data(), kCompressedMagic, std::strlen(kCompressedMagic)) == 0) {
        // The unpacked text replaces the file's bytes and is parsed from its fifth byte as well.
        // If unpacking fails, no credits are shown.
        std::optional<std::vector<uint8_t>> text = shell::HuffmanDecompress(bytes.data(), bytes.size());
        if (!text) return;
        bytes = std::move(*text);
    }
    const std::vector<CreditsRow> rows = ParseCredits(bytes.data(), bytes.size());
    int32_t position = kCreditsStart;
    for (;;) {
        shell::Flow().PumpWindowsMessages();
        if (shell::QuitRequested()) return;
        Backdrop();
        const bool more = DrawCreditsPage(position, rows);
        // EndFrame stands first so that the page just drawn is still flipped and input still read
        // on the last pass.
        if (EndFrame() || !more) return;
        position -= shell::FrameTime();
    }
}

void ResetStartupLogos() {
    State() = LogosState{};
}

}  // namespace kov::frontend
