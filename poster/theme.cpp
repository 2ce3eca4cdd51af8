/*
 * Turns colour arguments into palette values, judges whether an ink may be set as text on a
 * ground, and finds and opens the font face for a role. Colour questions pass through rgb, which
 * refuses a malformed argument by throwing, so the contrast functions throw for it as well. A face
 * is sought in order: the shipped file, each family of the role's chain as fontconfig resolves it,
 * then the default faces. Finding a file gives an empty optional on failure and leaves the next
 * step to try, and only load_font and _open_from_chain turn a complete failure into an exception.
 * Nothing is cached here, so each load searches and opens afresh, and SDL_ttf has to be running
 * before a face is opened.
 */
#include "poster/theme.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <span>
#include <stdexcept>
#include <system_error>
#include <type_traits>

#include "rules/errors.hpp"

namespace ntk::theme {

namespace {

// ---- Colours ----------------------------------------------------------------------

std::optional<std::size_t> token_index(std::string_view token) {
    // The index found here also serves PALETTE_RGB, which is built entry by entry from PALETTE, so
    // the two must keep the same order.
    for (std::size_t i = 0; i < PALETTE.size(); ++i) {
        if (PALETTE[i].token == token) {
            return i;
        }
    }
    return std::nullopt;
}

// The separator goes in before each name but the first, so one name stands alone and an empty list
// gives an empty string.
std::string joined(std::span<const std::string_view> names, std::string_view separator,
                   bool quote) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += quote ? ntk::quoted(names[i]) : std::string(names[i]);
    }
    return out;
}

// Accepts six digits with or without a leading '#', in either case: "#C83122" leaves "C83122",
// which reads as 200, 49, 34.
RGB parse_hex(const std::string& text) {
    const std::string_view digits =
        text.starts_with('#') ? std::string_view(text).substr(1) : std::string_view(text);
    // The length has to be settled first, because _parse_hex_digits indexes six characters without
    // checking that they are there.
    if (digits.size() != 6) {
        throw std::invalid_argument(ntk::quoted(text) +
                                    " is not a 6-digit hex colour; the palette is written "
                                    "'#RRGGBB'");
    }
    const std::optional<RGB> value = _parse_hex_digits(digits);
    if (!value) {
        throw std::invalid_argument(ntk::quoted(text) + " is not a 6-digit hex colour");
    }
    return *value;
}

// Tokens are tried before hex. Whatever else starts with '#' or is six characters long is taken as
// an attempt at hex, so "purple" fails as a bad hex colour with invalid_argument, while "red"
// fails as an unknown token with LookupError.
RGB rgb_of_text(const std::string& text) {
    if (const auto index = token_index(text)) {
        return PALETTE_RGB[*index];
    }
    if (text.starts_with('#') || text.size() == 6) {
        return parse_hex(text);
    }
    throw LookupError(ntk::quoted(text) +
                      " is not one of the eleven palette tokens and is not a hex colour; the "
                      "palette is closed. Tokens: " +
                      joined(PALETTE_TOKENS, ", ", false));
}

// Writes however many channels there are, since it also has to show triples of the wrong length in
// error messages; an empty list gives "()".
std::string triple_text(const std::vector<int>& channels) {
    std::string out = "(";
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += std::to_string(channels[i]);
    }
    return out + ")";
}

// Color stores channels unchecked, so this is where a triple is validated: first the count, so
// that the indexing below is in bounds, then the range 0..255 with both ends allowed.
RGB rgb_of_triple(const std::vector<int>& channels) {
    if (channels.size() != 3) {
        throw std::invalid_argument(ntk::quoted(triple_text(channels)) +
                                    " is not an (r, g, b) triple");
    }
    const bool in_range =
        std::all_of(channels.begin(), channels.end(), [](int c) { return c >= 0 && c <= 255; });
    if (!in_range) {
        throw std::invalid_argument(ntk::quoted(triple_text(channels)) +
                                    " has a channel outside 0..255");
    }
    return RGB{channels[0], channels[1], channels[2]};
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& tokens, std::string_view token) {
    return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
}

// Takes token names only. A hex string is refused here even when it equals a palette colour,
// because the legality lists below compare by name and would not recognise it.
void require_token(std::string_view token) {
    if (!token_index(token)) {
        throw LookupError(ntk::quoted(token) + " is not one of the eleven palette tokens");
    }
}

}  // namespace

RGB rgb(const Color& color) {
    return std::visit(
        [](const auto& value) -> RGB {
            // Color holds either a string or a vector of ints, so the other branch is the triple.
            // The decay strips the const reference that std::visit passes, without which the types
            // would not compare equal.
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
                return rgb_of_text(value);
            } else {
                return rgb_of_triple(value);
            }
        },
        color.value());
}

// Matches all three channels exactly: {200, 49, 34} gives "ink.red", {200, 49, 35} gives none. An
// invalid colour throws from rgb instead of giving none.
std::optional<std::string_view> token_for(const Color& color) {
    const RGB value = rgb(color);
    for (std::size_t i = 0; i < PALETTE.size(); ++i) {
        if (PALETTE_RGB[i] == value) {
            return PALETTE[i].token;
        }
    }
    return std::nullopt;
}

double relative_luminance(const Color& color) {
    return _luminance(rgb(color));
}

// The lighter colour goes on top whichever argument it is, so the order of a and b does not matter
// and the ratio is at least 1. The 0.05 keeps the divisor above zero for pure black; white against
// black comes to about 21.
double contrast_ratio(const Color& a, const Color& b) {
    const double first = relative_luminance(a);
    const double second = relative_luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// ---- Contrast rules ----------------------------------------------------------------

double contrast_floor(std::string_view name) {
    for (const ContrastFloor& entry : CONTRAST_FLOORS) {
        if (entry.name == name) {
            return entry.floor;
        }
    }
    throw LookupError(ntk::quoted(name) + " is not a contrast floor");
}

// A size of 32 or less needs 7.0 and one of 40 or more needs 4.5. Sizes between them have no floor
// and throw, so 36 is an error, not a rounded answer.
double text_contrast_floor(int px) {
    if (px <= TEXT_SMALL_MAX_PX) {
        return contrast_floor("text.small");
    }
    if (px >= TEXT_LARGE_MIN_PX) {
        return contrast_floor("text.large");
    }
    throw std::invalid_argument(std::to_string(px) +
                                "px falls in the undefined band 33..39: no text size lies "
                                "between 32 and 40 px");
}

// False means a known token that is prohibited as a ground; an unknown token throws.
bool is_legal_text_ground(std::string_view ground) {
    require_token(ground);
    return !listed(TEXT_GROUND_PROHIBITED, ground);
}

bool is_legal_text_ink(std::string_view ink, int px) {
    require_token(ink);
    if (listed(TEXT_INK_PROHIBITED, ink)) {
        return false;
    }
    // The size matters only for inks barred below the large size: "ink.red" fails at 24 px and
    // passes at 40. Sizes 33..39 are not refused here; that happens in text_contrast_floor.
    return !(px < TEXT_LARGE_MIN_PX && listed(TEXT_INK_PROHIBITED_BELOW_LARGE, ink));
}

// The tests run left to right and stop at the first failure, so what throws depends on what came
// before. At 36 px, "ink.black" on the prohibited ground "ink.red" is simply false, while on
// "paper.cream" it reaches the size floor and throws. An unknown ink likewise goes unnoticed on a
// prohibited ground.
bool is_legal_text_pair(std::string_view ink, std::string_view ground, int px) {
    return is_legal_text_ground(ground) && is_legal_text_ink(ink, px) &&
           contrast_ratio(ink, ground) >= text_contrast_floor(px);
}

// ---- Piece inks --------------------------------------------------------------------

std::string_view piece_ink(PieceKind kind) {
    for (const PieceInk& entry : PIECE_INK) {
        if (entry.kind == kind) {
            return entry.fill;
        }
    }
    // Reached only for a kind with no entry in PIECE_INK, so a new piece kind needs its entry
    // there.
    throw std::logic_error("every piece kind has an ink");
}

// Validates the fill and then applies the same rule the compile-time table uses. A luminance above
// 0.3 takes the dark ink, 0.3 or less the light one: "ink.red" lies near 0.146 and gets
// "paper.bone".
std::string_view counter_ink(const Color& fill) {
    return _counter_ink_of(rgb(fill));
}

// ---- Type scale --------------------------------------------------------------------

const TypeStep& type_step(std::string_view name) {
    // The reference returned points into the constant TYPE_SCALE, so callers may keep it.
    for (const NamedTypeStep& entry : TYPE_SCALE) {
        if (entry.name == name) {
            return entry.step;
        }
    }
    throw LookupError(ntk::quoted(name) +
                      " is not a type step: " + joined(TYPE_STEPS, ", ", false));
}

// ---- Faces -------------------------------------------------------------------------

namespace {

// Lets a unique_ptr own a fontconfig pattern, both those created here and the matches fontconfig
// hands back, so that early returns free them.
struct FcPatternDestroyer {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, FcPatternDestroyer>;

// Must come before the role lookups, which answer an unknown role with an empty chain and default
// values; without this check a mistyped role would quietly end up with a default face.
void require_role(std::string_view role) {
    if (!listed(FONT_ROLES, role)) {
        throw LookupError(ntk::quoted(role) +
                          " is not a font role: " + joined(FONT_ROLES, " and ", true));
    }
}

// SDL_ttf counts its initialisations, so TTF_Init is called only while the count is zero and
// repeated loads do not pile up calls to be balanced by TTF_Quit.
void ensure_font_library() {
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
        throw std::runtime_error(std::string("TTF_Init failed: ") + TTF_GetError());
    }
}

// Returns a view into the caller's text, empty when the text is all blanks. The cast to unsigned
// char is needed because isspace is undefined for negative values.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Splits at commas and drops blank entries: "impact, ,arial" gives impact and arial. The names are
// views into `families`, which must outlive them.
std::vector<std::string_view> chain_names(std::string_view families) {
    std::vector<std::string_view> names;
    while (true) {
        const std::size_t comma = families.find(',');
        // When no comma is left, the substring runs to the end, so the last name is stored before
        // the loop returns.
        const std::string_view name = trimmed(families.substr(0, comma));
        if (!name.empty()) {
            names.push_back(name);
        }
        if (comma == std::string_view::npos) {
            return names;
        }
        families.remove_prefix(comma + 1);
    }
}

// Taking the error code makes a path that cannot be examined count as missing instead of throwing.
bool regular_file_exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// canonical follows symbolic links but fails for a path that does not exist; the path is then only
// made absolute.
std::filesystem::path absolute_resolved(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(path, error);
    return error ? std::filesystem::absolute(path) : resolved;
}

// The pattern for a family name (at a weight, when one is asked) after the
// configuration's substitutions, so that its family list holds the name and everything
// the configuration aliases it to.
PatternPtr substituted_pattern(const char* family, std::optional<int> weight = std::nullopt) {
    PatternPtr pattern(FcPatternCreate());
    if (!pattern) {
        return nullptr;
    }
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    // OpenType and fontconfig number weights on different scales (OpenType 700 is fontconfig's
    // 200), so the weight is converted before it is added.
    if (weight) {
        FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(*weight));
    }
    // fontconfig expects both substitutions, in this order, before a match. The null configuration
    // means the current one. The name added above is bound strongly, which
    // match_is_requested_family relies on.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    return pattern;
}

// On return `match` holds a raw pattern that the caller must own and free, even when no file comes
// back, since a match may lack a file entry. The file string belongs to the match, so it is copied
// into the path.
std::optional<std::filesystem::path> matched_file(FcPattern& pattern, FcPattern*& match) {
    FcResult result = FcResultNoMatch;
    match = FcFontMatch(nullptr, &pattern, &result);
    if (match == nullptr) {
        return std::nullopt;
    }
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
        return std::nullopt;
    }
    return std::filesystem::path(reinterpret_cast<const char*>(file));
}

// Family names compare as fontconfig compares them: ignoring case and blanks.
std::string family_key(std::string_view name) {
    // Drops spaces and lowers the case, so "Bebas Neue" and "bebasneue" share one key. Other
    // blanks, such as tabs, are kept.
    std::string key;
    for (const char c : name) {
        if (c != ' ') {
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return key;
}

bool same_family_name(std::string_view a, std::string_view b) {
    return family_key(a) == family_key(b);
}

// Whether one of the match's family names is one the request bound strongly: the name
// itself or an alias the configuration put in its place. Generic fallbacks (sans-serif
// and the faces preferred for it) are bound weakly and do not count.
bool match_is_requested_family(FcPattern& request, FcPattern& match) {
    FcChar8* offered = nullptr;
    // Tries each name the match offers against each name in the request; a lookup past the last
    // index fails, which ends the loop. The strings are borrowed from the two patterns and are not
    // freed here.
    for (int i = 0; FcPatternGetString(&match, FC_FAMILY, i, &offered) == FcResultMatch; ++i) {
        FcValue wanted;
        FcValueBinding binding = FcValueBindingWeak;
        for (int j = 0;
             FcPatternGetWithBinding(&request, FC_FAMILY, j, &wanted, &binding) == FcResultMatch;
             ++j) {
            // The type is tested before the string is read, because the value is a union.
            if (binding != FcValueBindingWeak && wanted.type == FcTypeString &&
                same_family_name(reinterpret_cast<const char*>(wanted.u.s),
                                 reinterpret_cast<const char*>(offered))) {
                return true;
            }
        }
    }
    return false;
}

// Whether the match is of the weight the request asked for; fontconfig otherwise hands
// back the family's nearest weight.
bool match_has_weight(FcPattern& match, int opentype_weight) {
    double weight = 0.0;
    // Both sides are on fontconfig's scale and must be equal, so a regular cut does not pass for a
    // bold one. A match without a weight fails.
    return FcPatternGetDouble(&match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
           weight == FcWeightFromOpenType(opentype_weight);
}

// The file fontconfig matches the family to (at the weight, when one is asked), when the
// match really is that family: its own file or one the configuration aliases it to.
std::optional<std::filesystem::path> requested_family_file(std::string_view family,
                                                           std::optional<int> weight) {
    // Copied into a string because fontconfig needs a terminated name, which a view cut from a
    // chain does not have.
    const std::string name(trimmed(family));
    if (name.empty()) {
        return std::nullopt;
    }
    const PatternPtr request = substituted_pattern(name.c_str(), weight);
    if (!request) {
        return std::nullopt;
    }
    FcPattern* raw_match = nullptr;
    const std::optional<std::filesystem::path> file = matched_file(*request, raw_match);
    // Takes ownership before any test, so the match is freed on each way out.
    const PatternPtr match(raw_match);
    // The test for a file must stay first: without one the match may be null, and the tests after
    // it dereference the match.
    if (!file || !match_is_requested_family(*request, *match) || !regular_file_exists(*file) ||
        (weight && !match_has_weight(*match, *weight))) {
        return std::nullopt;
    }
    return absolute_resolved(*file);
}

// Gives null when the file does not open, leaving the caller to try the next. Bold is a style
// SDL_ttf applies to this same file, not a search for a bold cut. The library must already be
// initialised.
FontPtr open_face(const std::filesystem::path& path, int px, bool bold) {
    FontPtr font(TTF_OpenFont(path.string().c_str(), px));
    if (font) {
        TTF_SetFontStyle(font.get(), bold ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
    }
    return font;
}

}  // namespace

std::optional<std::filesystem::path> shipped_face_path(std::string_view role) {
    for (const FontFile& entry : FONT_FILES) {
        if (entry.role != role) {
            continue;
        }
        // SDL allocates this string for the caller, so it is held until the path has been built
        // from it.
        const render::SdlTextPtr base(SDL_GetBasePath());
        if (!base) {
            return std::nullopt;
        }
        return std::filesystem::path(base.get()) / FONT_DIR / entry.file;
    }
    // A role with no entry in FONT_FILES, as "font.display" is now, has no shipped face and goes
    // on to its chain.
    return std::nullopt;
}

std::vector<std::filesystem::path> _family_candidates(std::string_view family) {
    std::vector<std::filesystem::path> candidates;
    if (auto own = requested_family_file(family, std::nullopt)) {
        candidates.push_back(std::move(*own));
    }
    for (const FamilyStandIn& entry : FAMILY_STAND_INS) {
        if (!same_family_name(entry.family, trimmed(family))) {
            continue;
        }
        if (auto stand_in = _match_family_at_weight(entry.stand_in, entry.weight)) {
            candidates.push_back(std::move(*stand_in));
        }
    }
    return candidates;
}

std::optional<std::filesystem::path> _resolve_family(std::string_view family) {
    const std::vector<std::filesystem::path> candidates = _family_candidates(family);
    if (candidates.empty()) {
        return std::nullopt;
    }
    return candidates.front();
}

std::optional<std::filesystem::path> _match_family_at_weight(std::string_view family, int weight) {
    return requested_family_file(family, weight);
}

namespace {

// Fontconfig's default sans-serif face, then the shipped text face: whichever exist.
std::vector<std::filesystem::path> default_face_candidates() {
    std::vector<std::filesystem::path> candidates;
    if (const PatternPtr request = substituted_pattern("sans-serif")) {
        FcPattern* raw_match = nullptr;
        const std::optional<std::filesystem::path> file = matched_file(*request, raw_match);
        // Held only to free the match; the file path above is already a copy.
        const PatternPtr match(raw_match);
        // The family is deliberately not compared here, unlike in requested_family_file: as a last
        // resort, whatever face fontconfig offers will do.
        if (file && regular_file_exists(*file)) {
            candidates.push_back(absolute_resolved(*file));
        }
    }
    const std::optional<std::filesystem::path> shipped = shipped_face_path("font.text");
    if (shipped && regular_file_exists(*shipped)) {
        candidates.push_back(absolute_resolved(*shipped));
    }
    return candidates;
}

}  // namespace

// Checks only that the file exists; it does not open the face or look at its glyphs.
std::optional<std::filesystem::path> _default_face_path() {
    const std::vector<std::filesystem::path> candidates = default_face_candidates();
    if (candidates.empty()) {
        return std::nullopt;
    }
    return candidates.front();
}

namespace {

// Which characters a face maps does not depend on its size, so any size serves to ask.
constexpr int COVERAGE_PROBE_PX = 16;

// Keeps the path beside the open face, so that _open_from_chain can take the face and
// text_face_path the path from the same search.
struct ChainChoice {
    std::filesystem::path path;
    FontPtr font;
};

// Each family's candidates, family by family in the chain's order.
std::vector<std::filesystem::path> chain_candidates(std::string_view families) {
    std::vector<std::filesystem::path> candidates;
    for (const std::string_view name : chain_names(families)) {
        for (std::filesystem::path& path : _family_candidates(name)) {
            candidates.push_back(std::move(path));
        }
    }
    return candidates;
}

// The first candidate that opens and draws every character of the inventory.
std::optional<ChainChoice> first_drawing_all(const std::vector<std::filesystem::path>& candidates,
                                             int px, bool bold, std::u32string_view inventory) {
    for (const std::filesystem::path& path : candidates) {
        FontPtr font = open_face(path, px, bold);
        // A face that lacks a character is closed as the loop moves on. An empty inventory asks
        // for nothing, so the first face that opens is taken.
        if (font && provides_glyphs(*font, inventory)) {
            return ChainChoice{path, std::move(font)};
        }
    }
    return std::nullopt;
}

}  // namespace

FontPtr _open_from_chain(std::string_view families, int px, bool bold,
                         std::u32string_view inventory) {
    ensure_font_library();
    if (auto choice = first_drawing_all(chain_candidates(families), px, bold, inventory)) {
        return std::move(choice->font);
    }
    // Listed once because the defaults may be walked twice, first for a face with the full
    // inventory and then for one that merely opens.
    const std::vector<std::filesystem::path> defaults = default_face_candidates();
    if (auto choice = first_drawing_all(defaults, px, bold, inventory)) {
        return std::move(choice->font);
    }
    // No face at hand draws every character: one that draws most of them beats none.
    for (const std::filesystem::path& path : defaults) {
        // Only the default faces get this second chance; a chain face passed over for a missing
        // character is not tried again.
        if (FontPtr font = open_face(path, px, bold)) {
            return font;
        }
    }
    throw std::runtime_error("no font face could be opened at " + std::to_string(px) +
                             "px: no family of '" + std::string(families) +
                             "' resolved and neither the default sans-serif face nor the "
                             "shipped text face opened");
}

FontPtr load_font(std::string_view role, int px, std::optional<bool> bold) {
    require_role(role);
    // An empty `bold` takes the role's default, while an explicit false still overrides it.
    const bool use_bold = bold.value_or(font_bold_default(role));
    ensure_font_library();
    const auto shipped = shipped_face_path(role);
    // The shipped face is used as soon as it opens, without the inventory check that chain faces
    // must pass. If it is missing or does not open, the search goes on to the chain.
    if (shipped && regular_file_exists(*shipped)) {
        if (FontPtr font = open_face(*shipped, px, use_bold)) {
            return font;
        }
    }
    return _open_from_chain(font_chain(role), px, use_bold, font_inventory(role));
}

// The step's size is multiplied by the scale before the face is opened, so "body" at scale 2 opens
// "font.text" at 48 px instead of stretching a 24 px face.
FontPtr font_for_step(std::string_view step, std::optional<bool> bold, int scale) {
    const TypeStep& found = type_step(step);
    return load_font(found.face, found.px * scale, bold);
}

// Follows the order of load_font, shipped file and then chain, but stops before the default faces
// and gives none there.
std::optional<std::filesystem::path> text_face_path() {
    const auto shipped = shipped_face_path("font.text");
    if (shipped && regular_file_exists(*shipped)) {
        return absolute_resolved(*shipped);
    }
    // Needed only from here on, since the chain search opens faces to check their characters.
    ensure_font_library();
    if (auto choice =
            first_drawing_all(chain_candidates(font_chain("font.text")), COVERAGE_PROBE_PX,
                              font_bold_default("font.text"), font_inventory("font.text"))) {
        return choice->path;
    }
    return std::nullopt;
}

// Names the family's first candidate without opening it or checking its characters, so a chain may
// still pass that file over and draw with another.
std::optional<std::string> match_font_file(std::string_view family) {
    if (const auto path = _resolve_family(family)) {
        return path->filename().string();
    }
    return std::nullopt;
}

std::string_view font_chain(std::string_view role) {
    for (const FontChain& chain : FONT_CHAINS) {
        if (chain.role == role) {
            return chain.families;
        }
    }
    return {};
}

std::u32string font_inventory(std::string_view role) {
    std::u32string characters;
    // Adds 95 characters, both ends included. "font.text" then gains two more, making 97, while an
    // unknown role keeps just the 95.
    for (char32_t c = PRINTABLE_ASCII_FIRST; c <= PRINTABLE_ASCII_LAST; ++c) {
        characters += c;
    }
    for (const FontInventory& entry : FONT_INVENTORIES) {
        if (entry.role == role) {
            characters += entry.beyond_ascii;
        }
    }
    return characters;
}

// True for an empty list, which the default inventory of _open_from_chain depends on. The 32-bit
// call takes whole code points, so characters beyond 16 bits can be asked for too.
bool provides_glyphs(TTF_Font& face, std::u32string_view characters) {
    return std::all_of(characters.begin(), characters.end(), [&](char32_t c) {
        return TTF_GlyphIsProvided32(&face, static_cast<Uint32>(c)) != 0;
    });
}

bool font_bold_default(std::string_view role) {
    for (const FontBoldDefault& entry : FONT_ROLE_BOLD_DEFAULT) {
        if (entry.role == role) {
            return entry.bold;
        }
    }
    return false;
}

}  // namespace ntk::theme
