/*
 * Draws pictures from text descriptions and turns them into the bytes of image files.
 * PictureCatalogue::Load reads description lines into its lists; Draw looks a description up by
 * name, has DrawPicture paint it once and keeps the result. DrawPicture picks a sheet painter or
 * Fill for the background and writes the text over it last. Sheets and text go through DrawGlyph,
 * which breaks a character's strokes into DrawLine segments. EncodePicture is a separate step that
 * takes a finished picture and a format.
 */
#include "tools/levelkit/pictures.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kov::levelkit {

namespace {

// The stroke font: each glyph is polylines on a grid 4 wide and 6 high (y down), every point written
// as two digits "xy", the polylines separated by blanks.
struct Glyph {
    char c;
    const char* strokes;
};

// Letters stand here as capitals only, because the lookup raises its character to upper case. As
// an example, T is "0040 2026": a bar from (0,0) to (4,0) and a stem from (2,0) to (2,6).
constexpr Glyph kGlyphs[] = {
    {'A', "0602204246 0444"},
    {'B', "00063645443303 0030414233"},
    {'C', "4130100105163645"},
    {'D', "00062644422000"},
    {'E', "40000646 0333"},
    {'F', "400006 0333"},
    {'G', "41301001051636454323"},
    {'H', "0006 4046 0343"},
    {'I', "1030 2026 1636"},
    {'J', "4045361605"},
    {'K', "0006 4004 1346"},
    {'L', "000646"},
    {'M', "0600234046"},
    {'N', "06004640"},
    {'O', "103041453616050110"},
    {'P', "06003041423303"},
    {'Q', "103041453616050110 2446"},
    {'R', "06003041423303 2346"},
    {'S', "413010010213334445361605"},
    {'T', "0040 2026"},
    {'U', "000516364540"},
    {'V', "002640"},
    {'W', "0016233640"},
    {'X', "0046 4006"},
    {'Y', "002340 2326"},
    {'Z', "00400646"},
    {'0', "103041453616050110 4105"},
    {'1', "112026 1636"},
    {'2', "01103041420646"},
    {'3', "01103041423313 334445361605"},
    {'4', "36300444"},
    {'5', "4000033344453606"},
    {'6', "30100105163645443303"},
    {'7', "004016"},
    {'8', "13020110304142331304051636454433"},
    {'9', "43130201103041453616"},
    {'.', "2526"},
    {',', "2516"},
    {':', "2122 2526"},
    {';', "2122 2516"},
    {'!', "2024 2526"},
    {'?', "0110304142332324 2526"},
    {'-', "1333"},
    {'+', "1333 2224"},
    {'/', "4006"},
    {'\\', "0046"},
    {'(', "30212536"},
    {')', "10212516"},
    {'[', "30202636"},
    {']', "10202616"},
    {'<', "311335"},
    {'>', "113315"},
    {'=', "1232 1434"},
    {'*', "1135 3115 2125"},
    {'#', "1016 3036 0242 0444"},
    {'%', "0640 0111 3545"},
    {'\'', "2021"},
    {'"', "1011 3031"},
    {'_', "0646"},
    {'@', "103041453616050110 2223"},
    {'&', "1333 2224"},
};

// Returns null for a character without strokes, the space among them. The cast to unsigned char is
// needed because toupper is undefined for negative values other than EOF, which a plain char above
// 127 can give.
const char* GlyphStrokes(char c) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const Glyph& g : kGlyphs)
        if (g.c == upper) return g.strokes;
    return nullptr;
}

// A fixed generator, so that pictures never depend on the library's random numbers.
class Numbers {
public:
    // Unsigned arithmetic wraps by definition, so the same seed gives the same sequence on every
    // platform.
    explicit Numbers(uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
    uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped.
        return state_ >> 8;
    }
    // Both ends are included, and high must not be below low. Between(-3, 3) takes the number
    // modulo 7 and adds -3, giving -3 to 3.
    int Between(int low, int high) { return low + static_cast<int>(Next() % static_cast<uint32_t>(high - low + 1)); }

private:
    uint32_t state_;
};

// Limits before narrowing: a plain cast would turn 280 into 24 instead of 255.
uint8_t Clamp(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

Rgb Shade(Rgb c, int delta) {
    return {Clamp(c.r + delta), Clamp(c.g + delta), Clamp(c.b + delta)};
}

// Blends from a at t = 0 to b at t = 1, channel by channel; the 0.5 rounds to the nearest value.
// Between 10 and 21 at t = 0.5, 15.5 + 0.5 gives 16.
Rgb Mix(Rgb a, Rgb b, double t) {
    return {Clamp(static_cast<int>(a.r + (b.r - a.r) * t + 0.5)), Clamp(static_cast<int>(a.g + (b.g - a.g) * t + 0.5)),
            Clamp(static_cast<int>(a.b + (b.b - a.b) * t + 0.5))};
}

// Colours each pixel whose centre lies within half the thickness of the segment, which gives round
// ends. The loops cover only the segment's box widened by the thickness and cut to the picture, so
// a line may run off the edge.
void DrawLine(Picture& picture, double x0, double y0, double x1, double y1, double thickness, Rgb colour) {
    const int minX = std::max(0, static_cast<int>(std::floor(std::min(x0, x1) - thickness)));
    const int maxX = std::min(picture.width - 1, static_cast<int>(std::ceil(std::max(x0, x1) + thickness)));
    const int minY = std::max(0, static_cast<int>(std::floor(std::min(y0, y1) - thickness)));
    const int maxY = std::min(picture.height - 1, static_cast<int>(std::ceil(std::max(y0, y1) + thickness)));
    const double dx = x1 - x0, dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    for (int y = minY; y <= maxY; ++y) {
        for (int x = minX; x <= maxX; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // t is the place on the segment nearest to the pixel's centre, 0 at the start and 1 at
            // the end. A segment of no length would divide by zero, so it gets t = 0 and comes out
            // as a dot.
            double t = length2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / length2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = x0 + t * dx - px, ey = y0 + t * dy - py;
            // Comparing squares avoids a root; half the thickness squared is thickness squared
            // over 4.
            if (ex * ex + ey * ey <= thickness * thickness / 4) picture.At(x, y) = colour;
        }
    }
}

void DrawGlyph(Picture& picture, char c, int x, int y, int size, Rgb colour) {
    const char* strokes = GlyphStrokes(c);
    if (!strokes) return;
    const double margin = size * 0.15;
    // The grid gets the cell less 15% on each side, and is narrowed to 0.7 across. With size 20
    // the margin is 3 and 14 pixels remain, so a grid step is 2.45 across and 2.33 down.
    const double sx = (size - 2 * margin) * 0.7 / 4.0, sy = (size - 2 * margin) / 6.0;
    const double thickness = std::max(1.0, size / 9.0);
    const std::string text(strokes);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        // Each step of two digits joins a point to the next one. The bound needs four digits left
        // before the blank, so a polyline of n points gives n - 1 segments and never joins the
        // following polyline.
        for (size_t i = start; i + 3 < end; i += 2) {
            const double ax = x + margin + (text[i] - '0') * sx, ay = y + margin + (text[i + 1] - '0') * sy;
            const double bx = x + margin + (text[i + 2] - '0') * sx, by = y + margin + (text[i + 3] - '0') * sy;
            DrawLine(picture, ax, ay, bx, by, thickness, colour);
        }
        start = end + 1;
    }
}

// Paints pixel by pixel, row after row. That order decides which random number falls on which
// pixel, so changing it, or drawing an extra number, changes the noisy pictures.
void Fill(Picture& p, const PictureDesc& d) {
    Numbers numbers(d.seed);
    // The catalogue accepts a cell of 0, which would divide by zero below, so the cell is at least
    // one pixel.
    const int cw = std::max(1, d.cellWidth), ch = std::max(1, d.cellHeight);
    // With a cell of 1 every pixel would satisfy the ring-line test further down, so such a cell
    // means plain rings without lines.
    const bool ringLines = d.cellWidth > 1;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            Rgb c = d.colour;
            if (d.pattern == "checker") {
                if (((x / cw) + (y / ch)) % 2) c = d.colour2;
            } else if (d.pattern == "stripes") {
                // The phase shifts the bands along the axis: with cell 8, positions 0 to 7 have
                // the first colour and 8 to 15 the second, and a phase of 8 swaps them.
                if (((d.vertical ? x : y) + d.phase) / cw % 2) c = d.colour2;
            } else if (d.pattern == "hazard") {
                // x + y is constant along a diagonal, so the bands slant.
                if (((x + y + d.phase) / cw) % 2) c = d.colour2;
            } else if (d.pattern == "gradient") {
                // Dividing by size - 1 puts t = 1 on the last pixel; the lower limit of 1 covers a
                // picture one pixel wide or high.
                const double t = d.vertical ? double(y) / std::max(1, p.height - 1) : double(x) / std::max(1, p.width - 1);
                c = Mix(d.colour, d.colour2, t);
            } else if (d.pattern == "bricks") {
                const int row = y / ch;
                // Odd rows are shifted by half a brick. With cw = 16 the upright joints fall at x
                // = 0, 16, 32 in even rows and at 8, 24, 40 in odd ones.
                const int bx = (x + (row % 2) * cw / 2) % cw;
                if (y % ch == 0 || bx == 0) c = d.colour2;
            } else if (d.pattern == "plates") {
                const int px = x % cw, py = y % ch;
                // The first match wins, so the seam comes before the dark far edge, the light near
                // edge and the rivets. In a 16 x 16 cell the rivets are the four pixels at 3 and
                // 12.
                if (px == 0 || py == 0) c = d.colour2;
                else if (px == cw - 1 || py == ch - 1) c = Shade(d.colour, -40);
                else if (px == 1 || py == 1) c = Shade(d.colour, 30);
                else if ((px == 3 || px == cw - 4) && (py == 3 || py == ch - 4)) c = Shade(d.colour, 60);
            } else if (d.pattern == "grid") {
                if (x % cw == 0 || y % ch == 0) c = d.colour2;
            } else if (d.pattern == "rings") {
                const double cx = p.width / 2.0, cy = p.height / 2.0;
                // r is 0 at the centre and 1 at half the shorter side; beyond that, as in the
                // corners, the second colour fills the picture.
                const double r = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / (std::min(p.width, p.height) / 2.0);
                c = r >= 1.0 ? d.colour2 : Mix(d.colour, d.colour2, std::pow(r, 1.5));
                // The radius counts as 64 steps with a line every cw of them: cell 16 and phase 0
                // give lines at r = 0, 0.25, 0.5 and 0.75. A larger phase moves them inwards.
                if (ringLines && static_cast<int>(r * 64 + d.phase) % cw == 0 && r < 1.0) c = Shade(c, 40);
            } else if (d.pattern == "scanlines") {
                // glow swings between 0 and 1 once every ch rows, so a phase of one cell height is
                // a full turn.
                const double glow = 0.5 + 0.5 * std::sin((y + d.phase) * 6.2831853 / std::max(2, ch));
                c = Mix(d.colour2, d.colour, glow);
            } else if (d.pattern == "noise") {
                c = Mix(d.colour, d.colour2, (numbers.Next() % 1000) / 1000.0);
            }
            // One number shifts all three channels alike, so the noise changes brightness rather
            // than hue.
            if (d.noise > 0) c = Shade(c, numbers.Between(-d.noise, d.noise));
            p.At(x, y) = c;
        }
    }
}

// A sheet of glyphs, 16 a row, one cell each, from the first character on.
void DrawGlyphSheet(Picture& p, const PictureDesc& d) {
    const int cell = std::max(4, d.cellWidth);
    for (int i = 0; i < 256 - d.firstChar; ++i) {
        const int x = (i % 16) * cell, y = (i / 16) * cell;
        // Only whole rows are drawn. With first character 32 and cells of 16, 'A' is i = 33 and
        // lands in column 1 of row 2, at (16, 32).
        if (y + cell > p.height) break;
        DrawGlyph(p, static_cast<char>(d.firstChar + i), x, y, cell, d.textColour);
    }
}

// One glyph a row, cellWidth high, from firstChar on: the layout of the menus' large font.
void DrawGlyphColumn(Picture& p, const PictureDesc& d) {
    const int cell = std::max(4, d.cellWidth);
    for (int i = 0; i < 256 - d.firstChar; ++i) {
        if ((i + 1) * cell > p.height) break;
        // The glyph is 4 pixels smaller than its row and set in by 2, which keeps neighbouring
        // rows apart.
        DrawGlyph(p, static_cast<char>(d.firstChar + i), 2, i * cell + 2, cell - 4, d.textColour);
    }
}

// Digits 0 to 9 in cells of cellWidth x cellHeight with a one-pixel gap, five a row.
void DrawDigitSheet(Picture& p, const PictureDesc& d) {
    for (int digit = 0; digit < 10; ++digit) {
        // The leading 1 and the + 1 in the step make the gap around each cell. With 10 x 12 cells,
        // digit 7 starts at x = 1 + 2 * 11 = 23 and y = 1 + 13 = 14.
        const int x = 1 + (digit % 5) * (d.cellWidth + 1), y = 1 + (digit / 5) * (d.cellHeight + 1);
        DrawGlyph(p, static_cast<char>('0' + digit), x, y, std::min(d.cellWidth, d.cellHeight), d.textColour);
    }
}

// The HUD's number read-outs: digits 0 to 7 in a row of 16-pixel steps, 8 and 9 below them, each in a
// 14 x 22 cell; one set at the top and the marine's set 80 pixels down. Between the sets, the Zharkrin's
// aiming cross and the menus' slider: the bar's two ends and its middle, and the knob.
void DrawHudNumberSheet(Picture& p, const PictureDesc& d) {
    // Both corners belong to the rectangle, so equal left and right give a line one pixel wide.
    // The lower and right edges are cut to the picture.
    const auto fill = [&](int left, int top, int right, int bottom) {
        for (int y = top; y <= bottom && y < p.height; ++y)
            for (int x = left; x <= right && x < p.width; ++x) p.At(x, y) = d.textColour;
    };
    fill(1, 58, 6, 58);
    fill(12, 58, 17, 58);
    fill(9, 51, 9, 55);
    fill(9, 61, 9, 65);
    fill(1, 68, 3, 79);
    fill(7, 68, 9, 79);
    fill(5, 77, 5, 79);
    fill(11, 74, 20, 79);
    for (int set : {0, 80}) {
        for (int digit = 0; digit < 10; ++digit) {
            const int x = digit <= 7 ? 16 * digit + 1 : 16 * (digit - 8) + 1;
            const int y = set + (digit <= 7 ? 1 : 25);
            // The glyph is 14 pixels high in a cell of 22, so 4 pixels above centre it. In the
            // lower set, digit 9 has its cell at (17, 105) and is drawn from y = 109.
            DrawGlyph(p, static_cast<char>('0' + digit), x, y + 4, 14, d.textColour);
        }
    }
}

}  // namespace

// The space counts as known although it has no strokes, since it draws as an empty cell.
bool HasGlyph(char c) {
    return c == ' ' || GlyphStrokes(c) != nullptr;
}

void DrawText(Picture& picture, const std::string& text, int x, int y, int size, Rgb colour) {
    int cx = x, cy = y;
    for (char c : text) {
        if (c == '\n') {
            cx = x;
            cy += size;
            continue;
        }
        DrawGlyph(picture, c, cx, cy, size, colour);
        // The step is narrower than the cell because a glyph fills only about 0.7 of it: 8-pixel
        // text moves on by 6. A character without strokes still takes its step.
        cx += size * 3 / 4;
    }
}

Picture DrawPicture(const PictureDesc& d) {
    Picture p(d.width, d.height, d.colour);
    if (d.pattern == "font") {
        p = Picture(d.width, d.height, d.colour);
        DrawGlyphSheet(p, d);
    } else if (d.pattern == "fontcolumn") {
        DrawGlyphColumn(p, d);
    } else if (d.pattern == "digits") {
        DrawDigitSheet(p, d);
    } else if (d.pattern == "hudnumbers") {
        DrawHudNumberSheet(p, d);
    } else {
        Fill(p, d);
    }
    // The text goes on after the pattern and its noise, so its pixels keep the exact text colour.
    if (!d.text.empty()) DrawText(p, d.text, d.textX, d.textY, d.textSize, d.textColour);
    return p;
}

const char* ImageFormatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::Bmp24: return "bmp24";
        case ImageFormat::Bmp8: return "bmp8";
        case ImageFormat::Ilbm: return "ilbm";
        case ImageFormat::IlbmVersions: return "ilbm-versions";
        case ImageFormat::Ppm: return "ppm";
        case ImageFormat::Pgm: return "pgm";
        case ImageFormat::Pbm: return "pbm";
    }
    return "?";
}

// Compares against ImageFormatName so that each word is spelled in one place. A new format has to
// be added both to that switch and to this list. On failure the caller's format is unchanged.
bool ParseImageFormat(const std::string& word, ImageFormat& format) {
    for (ImageFormat f : {ImageFormat::Bmp24, ImageFormat::Bmp8, ImageFormat::Ilbm, ImageFormat::IlbmVersions,
                          ImageFormat::Ppm, ImageFormat::Pgm, ImageFormat::Pbm}) {
        if (word == ImageFormatName(f)) {
            format = f;
            return true;
        }
    }
    return false;
}

// Entries 0 to 7 take red, green and blue from bits 0, 1 and 2 of the index, so 3 is yellow; 8 to
// 15 are greys from 28 to 224.
static Palette SixteenColours() {
    Palette palette;
    for (int i = 0; i < 8; ++i)
        palette.push_back({static_cast<uint8_t>(i & 1 ? 255 : 0), static_cast<uint8_t>(i & 2 ? 255 : 0),
                           static_cast<uint8_t>(i & 4 ? 255 : 0)});
    for (int i = 1; i <= 8; ++i) {
        const auto grey = static_cast<uint8_t>(i * 28);
        palette.push_back({grey, grey, grey});
    }
    return palette;
}

std::vector<uint8_t> EncodePicture(const Picture& picture, ImageFormat format, bool transparent, bool packed,
                                   const Palette* palette) {
    // Works on a copy, since the transparent case overwrites entry 0 and the caller's palette must
    // not change.
    Palette colours = palette ? *palette : StandardPalette();
    IlbmOptions options;
    options.packed = packed;
    if (transparent && !picture.pixels.empty()) {
        // The key colour takes index 0 so that it is the one transparent index.
        colours[0] = picture.pixels[0];
        options.transparentIndex = 0;
    }
    switch (format) {
        case ImageFormat::Bmp24: return EncodeBmp24(picture);
        case ImageFormat::Bmp8: return EncodeBmp8(picture, colours);
        case ImageFormat::Ilbm: return EncodeIlbm(picture, {colours}, options);
        case ImageFormat::IlbmVersions: {
            Palette small = SixteenColours();
            // Both palettes go with the same options, and so the same transparent index, so the
            // key colour must sit at index 0 in each.
            if (transparent) small[0] = colours[0];
            return EncodeIlbm(picture, {small, colours}, options);
        }
        case ImageFormat::Ppm: return EncodePpm(picture);
        case ImageFormat::Pgm: return EncodePgm(picture);
        case ImageFormat::Pbm: return EncodePbm(picture);
    }
    return {};
}

static Rgb ReadRgb(const SourceLine& line, const char* key, Rgb fallback) {
    const std::optional<std::vector<int32_t>> v = line.OptionalInts(key, 3, 0, 255);
    return v ? Rgb{static_cast<uint8_t>((*v)[0]), static_cast<uint8_t>((*v)[1]), static_cast<uint8_t>((*v)[2])} : fallback;
}

// Adds to the lists already held, so names are checked against earlier loads as well. A
// SourceFailure ends the reading and comes back through error; entries from the lines before it
// stay in the lists.
bool PictureCatalogue::Load(std::string_view text, const std::string& file, SourceError& error) {
    static const char* const kPatterns[] = {"solid", "checker", "stripes", "hazard", "gradient", "bricks", "plates",
                                            "grid", "rings", "scanlines", "noise", "font", "fontcolumn", "digits", "hudnumbers"};
    try {
        for (const SourceLine& line : SplitSourceLines(text, file)) {
            const std::string name = line.Word(0, "name");
            if (line.Keyword() == "picture") {
                if (Find(name)) line.Fail("a second picture named '" + name + "'");
                PictureDesc d;
                d.name = name;
                d.file = file;
                d.line = line.Number();
                const std::vector<int32_t> size = line.Ints("size", 2, 1, 2048);
                d.width = size[0];
                d.height = size[1];
                d.pattern = line.Text("pattern", "solid");
                if (std::find_if(std::begin(kPatterns), std::end(kPatterns), [&](const char* p) { return d.pattern == p; }) ==
                    std::end(kPatterns)) {
                    line.Fail("unknown pattern '" + d.pattern + "'");
                }
                d.colour = ReadRgb(line, "colour", d.colour);
                // Has to follow the reading of colour, from which the default is made: 128 a
                // channel gives 68, and 30 stops at 0.
                d.colour2 = ReadRgb(line, "colour2", Shade(d.colour, -60));
                if (const auto cell = line.OptionalInts("cell", 0, 0, 2048)) {
                    if (cell->size() > 2) line.Fail("cell= takes one or two numbers");
                    d.cellWidth = (*cell)[0];
                    // One number means a square cell: cell=16 gives 16 x 16.
                    d.cellHeight = cell->size() == 2 ? (*cell)[1] : (*cell)[0];
                }
                d.seed = static_cast<uint32_t>(line.Int("seed", 1, 0, 0x7fffffff));
                d.noise = line.Int("noise", 0, 0, 255);
                d.vertical = line.Flag("vertical");
                d.phase = line.Int("phase", 0, 0, 4096);
                d.firstChar = line.Int("first", 32, 0, 255);
                d.text = line.Text("text", "");
                // Drawing skips a character without strokes silently, so it is refused here, where
                // the line can still be named.
                for (char c : d.text)
                    if (!HasGlyph(c)) line.Fail(std::string("text=: the font has no glyph for '") + c + "'");
                d.textColour = ReadRgb(line, "textcolour", d.textColour);
                if (const auto at = line.OptionalInts("textat", 2, 0, 2048)) {
                    d.textX = (*at)[0];
                    d.textY = (*at)[1];
                }
                d.textSize = line.Int("textsize", 8, 4, 512);
                line.CheckUsed();
                pictures_.push_back(std::move(d));
            } else if (line.Keyword() == "file") {
                ImageFileDesc f;
                f.name = name;
                f.path = name;
                f.file = file;
                f.line = line.Number();
                f.picture = line.Text("picture");
                // Lines are taken in order, so the picture must come earlier in this text or from
                // an earlier load.
                if (!Find(f.picture)) line.Fail("no picture named '" + f.picture + "' before this line");
                const std::string format = line.Text("format", "bmp24");
                if (!ParseImageFormat(format, f.format)) line.Fail("unknown format '" + format + "'");
                f.transparent = line.Flag("transparent");
                // Without the key packing is on; the flag's value counts only when the line has
                // it.
                f.packed = !line.Has("packed") || line.Flag("packed");
                if (f.transparent && f.format != ImageFormat::Ilbm && f.format != ImageFormat::IlbmVersions)
                    line.Fail("only ILBM files carry a transparent colour");
                for (const ImageFileDesc& other : files_)
                    if (other.path == f.path) line.Fail("a second file '" + f.path + "'");
                line.CheckUsed();
                files_.push_back(std::move(f));
            } else {
                line.Fail("unknown keyword '" + line.Keyword() + "' (picture or file)");
            }
        }
        return true;
    } catch (const SourceFailure& failure) {
        error = failure.Error();
        return false;
    }
}

// Returns null for an unknown name. The pointer leads into the vector, so a later Load that adds
// pictures may invalidate it.
const PictureDesc* PictureCatalogue::Find(const std::string& name) const {
    for (const PictureDesc& d : pictures_)
        if (d.name == name) return &d;
    return nullptr;
}

// Paints a picture at the first request and keeps it in drawn_. References handed out stay valid
// as more are drawn, because a std::map does not move its elements.
const Picture& PictureCatalogue::Draw(const std::string& name) const {
    auto found = drawn_.find(name);
    if (found == drawn_.end()) {
        const PictureDesc* desc = Find(name);
        found = drawn_.emplace(name, desc ? DrawPicture(*desc) : Picture(1, 1)).first;
    }
    return found->second;
}

}  // namespace kov::levelkit
