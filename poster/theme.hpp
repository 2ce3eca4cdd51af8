#pragma once
// The one source of every colour, contrast rule, piece ink, type size and face. Colours
// are named tokens of a closed palette; no renderer writes a colour literal.
#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "rules/board.hpp"
#include "shell/render_scale.hpp"

namespace ntk::theme {

// ---- Colours ----------------------------------------------------------------------

struct RGB {
    int r = 0;
    int g = 0;
    int b = 0;
    friend bool operator==(const RGB&, const RGB&) = default;
    // Opaque, for the drawing helpers; only meaningful for a validated value.
    operator SDL_Color() const {
        return SDL_Color{static_cast<Uint8>(r), static_cast<Uint8>(g), static_cast<Uint8>(b), 255};
    }
};

// A colour argument in any of its three forms: a token name, a hex string ("#C83122" or
// "c83122"), or a channel triple (what sampling a pixel gives back). Channels are kept
// as given so that a wrong-length or out-of-range triple can be refused by `rgb`.
class Color {
  public:
    Color(const char* text) : value_(std::string(text)) {}
    Color(std::string_view text) : value_(std::string(text)) {}
    Color(const std::string& text) : value_(text) {}
    Color(RGB triple) : value_(std::vector<int>{triple.r, triple.g, triple.b}) {}
    Color(std::initializer_list<int> channels) : value_(std::vector<int>(channels)) {}

    const std::variant<std::string, std::vector<int>>& value() const { return value_; }

  private:
    std::variant<std::string, std::vector<int>> value_;
};

struct PaletteEntry {
    std::string_view token;
    std::string_view hex;
};

inline constexpr std::array<PaletteEntry, 11> PALETTE = {{
    {"ink.black", "#1D140D"},
    {"ink.red.deep", "#7E0C15"},
    {"ink.red", "#C83122"},
    {"ink.blue.deep", "#2D78BD"},
    {"ink.blue", "#2BA9C2"},
    {"ink.orange", "#F2823B"},
    {"ink.ice", "#86CCCF"},
    {"ink.amber", "#F7C15F"},
    {"paper.shadow", "#B7A182"},
    {"paper.cream", "#ECDCBD"},
    {"paper.bone", "#F0E7D2"},
}};

// The palette's order, used wherever tokens are listed or searched.
inline constexpr std::array<std::string_view, PALETTE.size()> PALETTE_TOKENS = [] {
    std::array<std::string_view, PALETTE.size()> tokens{};
    for (std::size_t i = 0; i < PALETTE.size(); ++i) {
        tokens[i] = PALETTE[i].token;
    }
    return tokens;
}();

constexpr int _hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Reads six hex digits; none when any character is not a hex digit.
constexpr std::optional<RGB> _parse_hex_digits(std::string_view digits) {
    int channels[3] = {};
    for (int i = 0; i < 3; ++i) {
        const int high = _hex_digit(digits[2 * i]);
        const int low = _hex_digit(digits[2 * i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        channels[i] = high * 16 + low;
    }
    return RGB{channels[0], channels[1], channels[2]};
}

// The palette's values, read once from its hex column at compile time.
inline constexpr std::array<RGB, PALETTE.size()> PALETTE_RGB = [] {
    std::array<RGB, PALETTE.size()> values{};
    for (std::size_t i = 0; i < PALETTE.size(); ++i) {
        values[i] = *_parse_hex_digits(PALETTE[i].hex.substr(1));
    }
    return values;
}();

// A token's value, resolved while compiling: how the drawing code names its inks, so that
// no frame searches the palette by name and a mistyped token does not compile. (`rgb`
// resolves a colour that is only known at run time, and refuses a token not listed.)
consteval RGB palette_rgb(std::string_view token) {
    for (std::size_t i = 0; i < PALETTE.size(); ++i) {
        if (PALETTE[i].token == token) {
            return PALETTE_RGB[i];
        }
    }
    throw std::invalid_argument("not one of the palette tokens");
}

RGB rgb(const Color& color);
// The first token in palette order with exactly this value, if any.
std::optional<std::string_view> token_for(const Color& color);
double relative_luminance(const Color& color);
double contrast_ratio(const Color& a, const Color& b);

// base^2.4 for a base in (0, 1] while compiling, where std::pow is not available: base^2
// times the fifth root of base^2, found by Newton's method from above. It may differ
// from std::pow in the last bits, which only the counter-ink threshold asks of it, and
// every palette fill lies far from that threshold.
constexpr double _pow_2_4(double base) {
    const double square = base * base;
    double root = 1.0;
    for (int i = 0; i < 64; ++i) {
        const double fourth = root * root * root * root;
        const double next = (4.0 * root + square / fourth) / 5.0;
        if (next >= root) {
            break;
        }
        root = next;
    }
    return square * root;
}

// A channel's share of the light, linearised; exactly std::pow's value at run time.
constexpr double _linearised(int channel) {
    const double value = channel / 255.0;
    if (value <= 0.03928) {
        return value / 12.92;
    }
    const double base = (value + 0.055) / 1.055;
    return std::is_constant_evaluated() ? _pow_2_4(base) : std::pow(base, 2.4);
}

// The relative luminance of a value: what relative_luminance gives for any colour argument.
constexpr double _luminance(const RGB& value) {
    return 0.2126 * _linearised(value.r) + 0.7152 * _linearised(value.g) +
           0.0722 * _linearised(value.b);
}

// ---- Contrast rules ----------------------------------------------------------------

struct ContrastFloor {
    std::string_view name;
    double floor;
};

inline constexpr std::array<ContrastFloor, 5> CONTRAST_FLOORS = {{
    {"text.small", 7.0},
    {"text.large", 4.5},
    {"graphic", 3.0},
    {"focus", 4.5},
    {"scrim.dimmed_cell", 1.4},
}};

inline constexpr int TEXT_SMALL_MAX_PX = 32;
inline constexpr int TEXT_LARGE_MIN_PX = 40;

inline constexpr std::array<std::string_view, 2> TEXT_GROUND_PROHIBITED = {"ink.red",
                                                                           "paper.shadow"};
inline constexpr std::array<std::string_view, 1> TEXT_INK_PROHIBITED = {"paper.shadow"};
inline constexpr std::array<std::string_view, 1> TEXT_INK_PROHIBITED_BELOW_LARGE = {"ink.red"};

// The named floor ("graphic", "text.small", ...); an unknown name is a lookup error.
double contrast_floor(std::string_view name);
double text_contrast_floor(int px);
bool is_legal_text_ground(std::string_view ground);
bool is_legal_text_ink(std::string_view ink, int px);
bool is_legal_text_pair(std::string_view ink, std::string_view ground, int px);

// ---- Piece inks --------------------------------------------------------------------

struct PieceInk {
    PieceKind kind;
    std::string_view fill;
};

inline constexpr std::array<PieceInk, 7> PIECE_INK = {{
    {PieceKind::I, "ink.blue"},
    {PieceKind::O, "ink.amber"},
    {PieceKind::T, "paper.bone"},
    {PieceKind::S, "ink.ice"},
    {PieceKind::Z, "ink.red"},
    {PieceKind::J, "ink.blue.deep"},
    {PieceKind::L, "ink.orange"},
}};

std::string_view piece_ink(PieceKind kind);

inline constexpr std::string_view PLAYFIELD_GROUND = "ink.black";
inline constexpr RGB PLAYFIELD_GROUND_RGB = palette_rgb(PLAYFIELD_GROUND);
// The page's ground, named beside the drawing kit, which knows no palette.
inline constexpr RGB PAGE_GROUND_RGB = palette_rgb(render::PAGE_GROUND);

inline constexpr double COUNTER_INK_LUMINANCE_THRESHOLD = 0.3;
inline constexpr std::string_view COUNTER_INK_DARK = "ink.black";
inline constexpr std::string_view COUNTER_INK_LIGHT = "paper.bone";

std::string_view counter_ink(const Color& fill);

// The counter-ink rule on a value: what counter_ink answers, usable while compiling.
constexpr std::string_view _counter_ink_of(const RGB& fill) {
    return _luminance(fill) > COUNTER_INK_LUMINANCE_THRESHOLD ? COUNTER_INK_DARK
                                                              : COUNTER_INK_LIGHT;
}

// A piece's two inks resolved: its fill and the counter ink its motif is drawn in.
struct PieceInkRgb {
    RGB fill;
    RGB counter;
    friend bool operator==(const PieceInkRgb&, const PieceInkRgb&) = default;
};

consteval std::array<PieceInkRgb, PIECE_INK.size()> _resolved_piece_inks() {
    std::array<PieceInkRgb, PIECE_INK.size()> inks{};
    for (const PieceInk& entry : PIECE_INK) {
        const RGB fill = palette_rgb(entry.fill);
        inks.at(static_cast<std::size_t>(entry.kind)) = {fill, palette_rgb(_counter_ink_of(fill))};
    }
    return inks;
}

// PIECE_INK and the counter-ink rule resolved while compiling, by kind.
inline constexpr std::array<PieceInkRgb, PIECE_INK.size()> PIECE_INK_RGB = _resolved_piece_inks();

constexpr const PieceInkRgb& piece_ink_rgb(PieceKind kind) {
    return PIECE_INK_RGB.at(static_cast<std::size_t>(kind));
}

// ---- Type scale --------------------------------------------------------------------

struct TypeStep {
    int px;
    int tracking;
    std::string_view face;
    double contrast_floor() const { return text_contrast_floor(px); }
    friend bool operator==(const TypeStep&, const TypeStep&) = default;
};

struct NamedTypeStep {
    std::string_view name;
    TypeStep step;
};

inline constexpr std::array<NamedTypeStep, 7> TYPE_SCALE = {{
    {"display", {80, 0, "font.display"}},
    {"heading", {64, 0, "font.display"}},
    {"subhead", {48, 0, "font.display"}},
    {"readout", {40, 0, "font.text"}},
    {"body", {24, 0, "font.text"}},
    {"label", {20, 0, "font.text"}},
    {"micro", {16, 0, "font.text"}},
}};

inline constexpr std::array<std::string_view, TYPE_SCALE.size()> TYPE_STEPS = [] {
    std::array<std::string_view, TYPE_SCALE.size()> names{};
    for (std::size_t i = 0; i < TYPE_SCALE.size(); ++i) {
        names[i] = TYPE_SCALE[i].name;
    }
    return names;
}();

inline constexpr int TYPE_SUBGRID_PX = 4;

// The step of that name; an unknown name is a lookup error.
const TypeStep& type_step(std::string_view name);

// ---- Faces -------------------------------------------------------------------------

using render::FontPtr;

inline constexpr std::array<std::string_view, 2> FONT_ROLES = {"font.display", "font.text"};

struct FontChain {
    std::string_view role;
    std::string_view families;  // comma-separated, tried left to right
};

inline constexpr std::array<FontChain, 2> FONT_CHAINS = {{
    {"font.display", "impact,arial"},
    {"font.text", "tahoma,verdana,arial"},
}};

struct FontFile {
    std::string_view role;
    std::string_view file;  // inside FONT_DIR
};

// Relative to the program's own directory.
inline constexpr std::string_view FONT_DIR = "assets/fonts";
inline constexpr std::array<FontFile, 1> FONT_FILES = {{{"font.text", "D-DIN.ttf"}}};

// A face that stands in for a family of a chain where that family is not installed,
// found by its own family name and weight. Linux machines as a rule lack Impact, and the
// face "arial" lands on there is a wide grotesque that pushes the poster's runs out of
// their fields; the bold cut of Bebas Neue (fonts-bebas-neue) sets heavy condensed
// capitals of the same kind. Impact itself still wins wherever it is installed.
struct FamilyStandIn {
    std::string_view family;    // as a chain names it
    std::string_view stand_in;  // the stand-in's family name
    int weight;                 // the stand-in's OpenType weight class (400 regular, 700 bold)
};

inline constexpr std::array<FamilyStandIn, 1> FAMILY_STAND_INS = {{{"impact", "Bebas Neue", 700}}};

// The characters a role's face must draw: printable ASCII (U+0020..U+007E), plus these.
// The state lines' separator is a middle dot and the printer's mark carries a degree
// sign. A face found by family name that lacks one of them would draw it as a box, so a
// chain passes such a face over.
inline constexpr char32_t PRINTABLE_ASCII_FIRST = U' ';
inline constexpr char32_t PRINTABLE_ASCII_LAST = U'~';

struct FontInventory {
    std::string_view role;
    std::u32string_view beyond_ascii;
};

inline constexpr std::array<FontInventory, 2> FONT_INVENTORIES = {{
    {"font.display", U"\u00B7"},
    {"font.text", U"\u00B7\u00B0"},
}};

struct FontBoldDefault {
    std::string_view role;
    bool bold;
};

inline constexpr std::array<FontBoldDefault, 2> FONT_ROLE_BOLD_DEFAULT = {{
    {"font.display", false},
    {"font.text", false},
}};

// The role's family chain and its bold default; empty and false for an unknown role.
std::string_view font_chain(std::string_view role);
bool font_bold_default(std::string_view role);
// Every character the role's face must draw: printable ASCII, then the role's extras.
std::u32string font_inventory(std::string_view role);
// Whether the face maps every one of the characters to a glyph of its own.
bool provides_glyphs(TTF_Font& face, std::u32string_view characters);

// Opens a new face for the role at px; always returns a face that renders.
FontPtr load_font(std::string_view role, int px, std::optional<bool> bold = std::nullopt);
FontPtr font_for_step(std::string_view step, std::optional<bool> bold = std::nullopt,
                      int scale = 1);

// The absolute path of the file the text face loads, or none when the default face draws.
std::optional<std::filesystem::path> text_face_path();
// The base name of the file a family name resolves to (the family itself, else its
// stand-in), or none.
std::optional<std::string> match_font_file(std::string_view family);

// Where the role's shipped file would be, beside the program (whether or not it exists).
std::optional<std::filesystem::path> shipped_face_path(std::string_view role);
// The files a family name really resolves to, in the order they are tried: the family
// itself or one the font configuration aliases it to, then its stand-in; never an
// unrelated fallback.
std::vector<std::filesystem::path> _family_candidates(std::string_view family);
// The first of the family's candidates, if any.
std::optional<std::filesystem::path> _resolve_family(std::string_view family);
// The file of the family at exactly this OpenType weight class, or none: a nearer weight
// of the family or another family does not count.
std::optional<std::filesystem::path> _match_family_at_weight(std::string_view family, int weight);
// The face used when no name of a chain resolves.
std::optional<std::filesystem::path> _default_face_path();
// Tries each candidate of each family of a comma-separated chain, then the default face,
// taking the first that opens and draws every character of `inventory`. Where none
// draws them all, the first default face that opens.
FontPtr _open_from_chain(std::string_view families, int px, bool bold,
                         std::u32string_view inventory = {});

}  // namespace ntk::theme
