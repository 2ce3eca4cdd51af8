/*
 * Pins the poster theme's colours and fonts to fixed, measured values. The colour tests follow one
 * path: a token, hex string or triple becomes an RGB, the RGB gives a luminance, and the luminance
 * drives contrast ratios, counter inks and the rules on which text may stand on which ground. The
 * font tests go from a family name to a file, from a comma-separated chain to an opened face, and
 * from a role or type step to a loaded font. Results there depend on the fonts installed, so tests
 * that need a particular family skip when it is absent.
 */
#include "poster/theme.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "rules/errors.hpp"
#include "tests/support/surface_helpers.hpp"

namespace ntk::theme {
namespace {

// ---- Colours ------------------------------------------------------------------------

TEST(ThemeRgb, EveryColourFormResolvesToTheSameValue) {
    // The hex forms below spell the same channels: C8 is 200, 31 is 49 and 22 is 34. The leading #
    // is optional and the digits may be in either case.
    const RGB red{200, 49, 34};
    EXPECT_EQ(rgb("ink.red"), red);
    EXPECT_EQ(rgb("#C83122"), red);
    EXPECT_EQ(rgb("c83122"), red);
    EXPECT_EQ(rgb(RGB{200, 49, 34}), red);
    EXPECT_EQ(rgb({200, 49, 34}), red);
}

TEST(ThemeRgb, RefusesWhatIsNotAColour) {
    EXPECT_THROW(rgb("red"), LookupError);
    // Token lookup is exact: one trailing blank makes the name unknown, unlike the family lookup
    // further down, which ignores case.
    EXPECT_THROW(rgb("ink.red "), LookupError);
    // The exception type separates two mistakes. Text that resembles a hex colour but has five
    // digits, seven digits or a G is a malformed value, while a plain word such as "red" is a
    // failed lookup.
    EXPECT_THROW(rgb("#C8312"), std::invalid_argument);
    EXPECT_THROW(rgb("#C831222"), std::invalid_argument);
    EXPECT_THROW(rgb("C8312G"), std::invalid_argument);
    EXPECT_THROW(rgb({200, 49}), std::invalid_argument);
    // One step past each end of 0..255. The channels have to be compared before they are narrowed
    // to 8 bits, where 256 would wrap to 0 and pass as a colour.
    EXPECT_THROW(rgb({200, 49, 256}), std::invalid_argument);
    EXPECT_THROW(rgb({-1, 0, 0}), std::invalid_argument);
}

// Returns the text of whatever rgb throws, caught through the common base so that failed lookups
// and malformed values both come back. When nothing is thrown the result is empty, which matches
// none of the expected messages, so an accepted bad colour fails the test.
std::string message_of(const Color& color) {
    try {
        rgb(color);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

TEST(ThemeRgb, ErrorMessagesNameTheValue) {
    const std::string unknown = message_of("red");
    // Only the start and the end of this message are pinned, so the wording between them is free.
    // The token list at the end is in a fixed order, and a change to the palette has to be
    // repeated here.
    EXPECT_TRUE(
        unknown.starts_with("'red' is not one of the eleven palette tokens and is not a "
                            "hex colour; the palette is closed"))
        << unknown;
    EXPECT_TRUE(unknown.ends_with(
        "Tokens: ink.black, ink.red.deep, ink.red, ink.blue.deep, ink.blue, ink.orange, "
        "ink.ice, ink.amber, paper.shadow, paper.cream, paper.bone"))
        << unknown;
    EXPECT_TRUE(message_of("#C8312").starts_with(
        "'#C8312' is not a 6-digit hex colour; the palette is written '#RRGGBB'"));
    // Compared whole, which shows that a value written without # gets no hint about the '#RRGGBB'
    // form, while the one above does.
    EXPECT_EQ(message_of("C8312G"), "'C8312G' is not a 6-digit hex colour");
    EXPECT_EQ(message_of({200, 49}), "'(200, 49)' is not an (r, g, b) triple");
    EXPECT_EQ(message_of({200, 49, 256}), "'(200, 49, 256)' has a channel outside 0..255");
}

TEST(ThemeRgb, TokenForFindsEveryTokenAndNothingElse) {
    // The round trip also proves that no two tokens share a colour: if they did, token_for could
    // give back only one of the names and the other would fail here.
    for (const std::string_view token : PALETTE_TOKENS) {
        EXPECT_EQ(token_for(rgb(token)), token);
    }
    EXPECT_EQ(token_for(RGB{200, 49, 34}), "ink.red");
    // The match is exact; a colour outside the palette gets no nearest token.
    EXPECT_EQ(token_for(RGB{1, 2, 3}), std::nullopt);
}

TEST(ThemeLuminance, ReproducesThePaletteTable) {
    const std::pair<std::string_view, double> table[] = {
        {"ink.black", 0.0079},     {"ink.red.deep", 0.0475}, {"ink.red", 0.1459},
        {"ink.blue.deep", 0.1766}, {"ink.blue", 0.3278},     {"ink.orange", 0.3516},
        {"ink.ice", 0.5276},       {"ink.amber", 0.5874},    {"paper.shadow", 0.3717},
        {"paper.cream", 0.7269},   {"paper.bone", 0.8033},
    };
    for (const auto& [token, y] : table) {
        // The table is rounded to four decimals, so the tolerance is one unit in the last of them.
        EXPECT_NEAR(relative_luminance(token), y, 0.0001) << token;
    }
    // These two greys are neighbouring 8-bit steps on either side of 0.3, where the counter ink
    // changes. They lie only about 0.0044 apart, hence the tighter tolerance.
    EXPECT_NEAR(relative_luminance(RGB{148, 148, 148}), 0.296138, 1e-6);
    EXPECT_NEAR(relative_luminance(RGB{149, 149, 149}), 0.300544, 1e-6);
}

// The rule evaluated while compiling (where the luminance has no std::pow) flips at the
// same 8-bit step as at run time.
static_assert(_counter_ink_of(RGB{148, 148, 148}) == "paper.bone");
static_assert(_counter_ink_of(RGB{149, 149, 149}) == "ink.black");

TEST(ThemeCounterInk, TurnsOnLuminanceAlone) {
    // The choice is not the ink with the higher contrast. With luminance 0.2961, this grey gives
    // 0.3461 / 0.0579, about 5.98, against ink.black, and 0.8533 / 0.3461, about 2.47, against
    // paper.bone, yet paper.bone is chosen because the grey is still below the turning point.
    EXPECT_EQ(counter_ink(RGB{148, 148, 148}), "paper.bone");
    EXPECT_EQ(counter_ink(RGB{149, 149, 149}), "ink.black");
    EXPECT_EQ(counter_ink(RGB{255, 255, 255}), "ink.black");
    EXPECT_EQ(counter_ink(RGB{0, 0, 0}), "paper.bone");
}

// ---- Contrast -----------------------------------------------------------------------

TEST(ThemeContrast, MatchesTheMeasuredPairsInEitherOrder) {
    struct Case {
        std::string_view a, b;
        double ratio;
    };
    const Case cases[] = {
        {"paper.bone", "ink.red.deep", 8.75},   {"paper.cream", "ink.red.deep", 7.97},
        {"paper.shadow", "ink.red.deep", 4.32}, {"ink.red", "paper.cream", 3.97},
        {"ink.red", "ink.black", 3.38},         {"ink.red.deep", "ink.black", 1.68},
        {"ink.black", "paper.shadow", 7.28},    {"paper.shadow", "paper.cream", 1.84},
        {"ink.ice", "ink.red", 2.95},           {"ink.black", "paper.cream", 13.42},
    };
    // The ratios come from the luminance table with 0.05 added to each side and the lighter colour
    // on top: paper.bone on ink.red.deep is (0.8033 + 0.05) / (0.0475 + 0.05), which is 8.75.
    for (const Case& c : cases) {
        EXPECT_NEAR(contrast_ratio(c.a, c.b), c.ratio, 0.005) << c.a << " on " << c.b;
        EXPECT_DOUBLE_EQ(contrast_ratio(c.a, c.b), contrast_ratio(c.b, c.a));
    }
    for (const std::string_view token : PALETTE_TOKENS) {
        EXPECT_DOUBLE_EQ(contrast_ratio(token, token), 1.0);
    }
}

TEST(ThemeContrast, RanksEveryTokenOnRed) {
    const std::vector<std::pair<std::string_view, double>> expected = {
        {"paper.bone", 4.36}, {"paper.cream", 3.97},   {"ink.black", 3.38},  {"ink.amber", 3.25},
        {"ink.ice", 2.95},    {"paper.shadow", 2.15},  {"ink.orange", 2.05}, {"ink.red.deep", 2.01},
        {"ink.blue", 1.93},   {"ink.blue.deep", 1.16}, {"ink.red", 1.0},
    };
    std::vector<std::pair<std::string_view, double>> measured;
    for (const std::string_view token : PALETTE_TOKENS) {
        measured.emplace_back(token, contrast_ratio(token, "ink.red"));
    }
    // The sort is not stable, which does no harm because no two ratios tie. The closest neighbours
    // are ink.orange at 2.05 and ink.red.deep at 2.01, well beyond the tolerance of 0.005.
    std::sort(measured.begin(), measured.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    // Fatal on purpose, since the loop below indexes both vectors by the same counter.
    ASSERT_EQ(measured.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(measured[i].first, expected[i].first) << "rank " << i;
        EXPECT_NEAR(measured[i].second, expected[i].second, 0.005) << expected[i].first;
    }
}

TEST(ThemeContrast, TextFloorsAndTheUndefinedBand) {
    EXPECT_EQ(text_contrast_floor(32), 7.0);
    EXPECT_EQ(text_contrast_floor(40), 4.5);
    // Both ends and the middle of the gap between small and large text. Sizes in the gap have no
    // floor and are refused, not rounded to a neighbour. The try block is there because the
    // message is checked as well as the type.
    for (const int px : {33, 36, 39}) {
        try {
            text_contrast_floor(px);
            ADD_FAILURE() << px << "px was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_TRUE(
                std::string(error.what())
                    .starts_with(std::to_string(px) + "px falls in the undefined band 33..39"));
        }
    }
    // One floor for each entry of TYPE_SCALE, in the same order with the large steps first. A step
    // added to the scale needs its floor added here at the same position.
    const double expected_floor[] = {4.5, 4.5, 4.5, 4.5, 7.0, 7.0, 7.0};
    for (std::size_t i = 0; i < TYPE_SCALE.size(); ++i) {
        const TypeStep& step = TYPE_SCALE[i].step;
        // Every step has to stay out of the undefined band, because asking for the floor of a size
        // in it throws.
        EXPECT_TRUE(step.px <= TEXT_SMALL_MAX_PX || step.px >= TEXT_LARGE_MIN_PX);
        EXPECT_EQ(step.contrast_floor(), expected_floor[i]) << TYPE_SCALE[i].name;
        EXPECT_EQ(step.px % TYPE_SUBGRID_PX, 0);
    }
}

TEST(ThemeContrast, TextPairLegality) {
    struct Case {
        std::string_view ink, ground;
        int px;
        bool legal;
    };
    std::vector<Case> cases = {
        {"paper.bone", "ink.red.deep", 64, true},  {"paper.bone", "ink.red.deep", 16, true},
        {"paper.cream", "ink.red.deep", 64, true}, {"paper.shadow", "ink.red.deep", 64, false},
        {"ink.red", "ink.black", 64, false},       {"paper.shadow", "ink.black", 16, false},
        {"paper.cream", "ink.black", 16, true},    {"ink.red.deep", "paper.cream", 16, true},
        {"ink.red", "paper.cream", 40, false},  // legal ink at 40, but only 3.97:1
    };
    // No step makes paper.bone legal on ink.red: the pair reaches 4.36:1, short even of the 4.5
    // floor for large text, and the ground is refused in its own right.
    for (const NamedTypeStep& step : TYPE_SCALE) {
        cases.push_back({"paper.bone", "ink.red", step.step.px, false});
    }
    for (const Case& c : cases) {
        // The ratio alone does not decide. paper.shadow on ink.black at 16 px measures 7.28:1,
        // above the 7.0 floor, and is still illegal because paper.shadow is refused as a text ink.
        EXPECT_EQ(is_legal_text_pair(c.ink, c.ground, c.px), c.legal)
            << c.ink << " on " << c.ground << " at " << c.px;
    }
}

TEST(ThemeContrast, InkAndGroundRules) {
    // ink.red is refused as an ink at small sizes and becomes legal at 40 px, whereas paper.shadow
    // stays refused even at 80 px.
    for (const int px : {16, 20, 24, 32}) {
        EXPECT_FALSE(is_legal_text_ink("ink.red", px)) << px;
    }
    EXPECT_TRUE(is_legal_text_ink("ink.red", 40));
    EXPECT_FALSE(is_legal_text_ink("paper.shadow", 80));
    EXPECT_FALSE(is_legal_text_ground("ink.red"));
    EXPECT_TRUE(is_legal_text_ground("ink.black"));

    // An unknown token is an error, not a "no", so a misspelt name cannot pass for an illegal
    // colour.
    EXPECT_THROW(is_legal_text_ground("red"), LookupError);
    EXPECT_THROW(is_legal_text_ink("red", 20), LookupError);
    // A refused ground answers before the floor is asked for; a legal pair passes the error on.
    EXPECT_FALSE(is_legal_text_pair("paper.bone", "ink.red", 36));
    // Both colours pass their own rules here, so the check goes on to ask for the floor at 36 px,
    // which lies in the undefined band.
    EXPECT_THROW(is_legal_text_pair("paper.bone", "ink.black", 36), std::invalid_argument);
}

TEST(ThemePieceInks, ClearTheGraphicFloorAndPickTheirCounterInkAlsoWhenResolved) {
    struct Case {
        PieceKind kind;
        double on_ground;
        std::string_view counter;
        double counter_ratio;
    };
    const Case cases[] = {
        {PieceKind::I, 6.53, "ink.black", 6.53},   {PieceKind::O, 11.01, "ink.black", 11.01},
        {PieceKind::T, 14.74, "ink.black", 14.74}, {PieceKind::S, 9.97, "ink.black", 9.97},
        {PieceKind::Z, 3.38, "paper.bone", 4.36},  {PieceKind::J, 3.91, "paper.bone", 3.76},
        {PieceKind::L, 6.94, "ink.black", 6.94},
    };
    // Where the counter ink is ink.black, both ratios in a row agree, because the playfield ground
    // is as dark as that ink. J shows the luminance rule at work: ink.black would give it 3.91:1,
    // but its fill is dark enough to take paper.bone at 3.76:1.
    for (const Case& c : cases) {
        const std::string_view fill = piece_ink(c.kind);
        EXPECT_NEAR(contrast_ratio(fill, PLAYFIELD_GROUND), c.on_ground, 0.005) << fill;
        EXPECT_GE(contrast_ratio(fill, PLAYFIELD_GROUND), contrast_floor("graphic"));
        EXPECT_EQ(counter_ink(fill), c.counter) << fill;
        EXPECT_NEAR(contrast_ratio(c.counter, fill), c.counter_ratio, 0.005) << fill;
        // What the cells are drawn in, resolved while compiling.
        EXPECT_EQ(piece_ink_rgb(c.kind), (PieceInkRgb{rgb(fill), rgb(c.counter)})) << fill;
    }
}

// ---- Faces --------------------------------------------------------------------------

std::string message_of_call(const auto& call) {
    // Only a LookupError is turned into text; any other exception leaves the helper and fails the
    // calling test. A call that throws nothing gives an empty string, which equals no expected
    // message.
    try {
        call();
    } catch (const LookupError& error) {
        return error.what();
    }
    return "";
}

TEST(ThemeFonts, UnknownRoleOrStepIsALookupError) {
    EXPECT_EQ(message_of_call([] { load_font("font.huge", 20); }),
              "'font.huge' is not a font role: 'font.display' and 'font.text'");
    EXPECT_EQ(message_of_call([] { font_for_step("huge"); }),
              "'huge' is not a type step: display, heading, subhead, readout, body, label, "
              "micro");
}

// Looks for one pixel that is not fully transparent, since blended text is drawn on a transparent
// background. A failed render or an empty image counts as nothing. The box drawn for a missing
// glyph would count as something, so whether a face has its characters is tested separately.
bool renders_something(TTF_Font& font, const char* text) {
    const testing::SurfacePtr image(TTF_RenderUTF8_Blended(&font, text, SDL_Color{0, 0, 0, 255}));
    if (!image || image->w <= 0) {
        return false;
    }
    for (int y = 0; y < image->h; ++y) {
        for (int x = 0; x < image->w; ++x) {
            if (testing::pixel_alpha(*image, x, y) > 0) {
                return true;
            }
        }
    }
    return false;
}

TEST(ThemeFonts, AChainOfUnknownFamiliesStillRenders) {
    for (const bool bold : {false, true}) {
        const FontPtr font = _open_from_chain(" ntk-no-such-face ,also-missing-face", 24, bold);
        ASSERT_NE(font, nullptr);
        EXPECT_TRUE(renders_something(*font, "NUV 0123"));
    }
    // The chain above names no installed family, so it can succeed only through this default face.
    EXPECT_NE(_default_face_path(), std::nullopt);
}

TEST(ThemeFonts, AnUnrelatedFallbackDoesNotCountAsAMatch) {
    // An unknown family gives no file at all, not the name of some substitute, and a name made
    // only of blanks is treated the same way.
    EXPECT_EQ(match_font_file("ntk-no-such-face"), std::nullopt);
    EXPECT_EQ(match_font_file("   "), std::nullopt);
}

TEST(ThemeFonts, AFamilyResolvesToTheFaceItsConfigurationAliasesItTo) {
    const auto metric_face = _resolve_family("Liberation Sans");
    if (!metric_face) {
        GTEST_SKIP() << "no Liberation Sans installed (scripts/setup installs fonts-liberation2), "
                        "so no alias of arial can be checked";
    }
    // The alias is checked by comparing paths: asking for arial has to end at the very file that
    // asking for the metric face by its own name gives.
    EXPECT_EQ(_resolve_family("arial"), metric_face);
    EXPECT_EQ(match_font_file("Arial"), metric_face->filename().string());
}

std::string family_of(TTF_Font& font) {
    // SDL_ttf may return null when a face carries no name, and building a std::string from null is
    // undefined, so null becomes an empty string.
    const char* family = TTF_FontFaceFamilyName(&font);
    return family != nullptr ? family : "";
}

std::string style_of(TTF_Font& font) {
    const char* style = TTF_FontFaceStyleName(&font);
    return style != nullptr ? style : "";
}

// Reduces a path to its file name so that results can be compared whatever directory the fonts are
// installed in. No path stays no path, which keeps "not found" distinct from an empty name.
std::optional<std::string> base_name(const std::optional<std::filesystem::path>& path) {
    if (!path) {
        return std::nullopt;
    }
    return path->filename().string();
}

TEST(ThemeFonts, AStandInIsFoundByItsFamilyAtExactlyItsWeight) {
    if (!_resolve_family("Bebas Neue")) {
        GTEST_SKIP() << "no Bebas Neue installed (scripts/setup installs fonts-bebas-neue), so "
                        "no cut of it can be asked for";
    }
    struct Case {
        std::string_view family;
        int weight;
        std::optional<std::string> file;
    };
    const Case cases[] = {
        {"Bebas Neue", 700, "BebasNeue-Bold.otf"},
        {"bebas neue", 700, "BebasNeue-Bold.otf"},
        {"Bebas Neue", 300, "BebasNeue-Light.otf"},
        // It has no black cut; the bold one is nearest, and a nearer weight is not a match.
        {"Bebas Neue", 900, std::nullopt},
        {"ntk-no-such-face", 700, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base_name(_match_family_at_weight(c.family, c.weight)), c.file)
            << c.family << " at " << c.weight;
    }
}

TEST(ThemeFonts, ImpactFallsToTheBoldCutOfItsCondensedStandIn) {
    const auto stand_in = _match_family_at_weight("Bebas Neue", 700);
    if (!stand_in) {
        GTEST_SKIP() << "Bebas Neue Bold is not installed (scripts/setup installs "
                        "fonts-bebas-neue), so impact has no stand-in here";
    }
    const std::vector<std::filesystem::path> candidates = _family_candidates("impact");
    // Fatal because calling back() on an empty vector is undefined.
    ASSERT_FALSE(candidates.empty());
    EXPECT_EQ(candidates.back(), *stand_in) << "the stand-in is tried after Impact itself";
    const FontPtr display = load_font("font.display", type_step("display").px);
    if (candidates.size() > 1) {
        // Impact itself is installed here, and it wins.
        EXPECT_EQ(family_of(*display), "Impact");
    } else {
        EXPECT_EQ(match_font_file("Impact"), "BebasNeue-Bold.otf");
        EXPECT_EQ(family_of(*display), "Bebas Neue");
        EXPECT_EQ(style_of(*display), "Bold");
    }
    // A stand-in answers only for the family it stands in for.
    for (const std::string_view other : {"arial", "ntk-no-such-face"}) {
        const std::vector<std::filesystem::path> found = _family_candidates(other);
        EXPECT_EQ(std::find(found.begin(), found.end(), *stand_in), found.end()) << other;
    }
}

TEST(ThemeFonts, AChainPassesOverAFaceThatWouldDrawABox) {
    if (!_resolve_family("Bebas Neue") || !_resolve_family("DejaVu Sans")) {
        GTEST_SKIP() << "Bebas Neue or DejaVu Sans is not installed (scripts/setup installs "
                        "fonts-bebas-neue and fonts-dejavu-core)";
    }
    // This test opens a face directly before it calls any of the theme's loaders, so it cannot
    // count on them to have started SDL_ttf. The check keeps it from adding another start when one
    // is already counted.
    if (TTF_WasInit() == 0) {
        ASSERT_EQ(TTF_Init(), 0);
    }
    const auto default_path = _default_face_path();
    ASSERT_TRUE(default_path.has_value());
    const FontPtr default_face(TTF_OpenFont(default_path->string().c_str(), 24));
    ASSERT_NE(default_face, nullptr);
    // Read from the face at run time, because the default differs between machines and the
    // expected values below depend on it.
    const std::string default_family = family_of(*default_face);
    struct Case {
        std::string_view chain;
        std::u32string_view inventory;
        std::string family;
    };
    // The condensed face draws Latin only: no omega.
    const Case cases[] = {
        {"Bebas Neue, DejaVu Sans", U"NR 7\u00B7", "Bebas Neue"},
        {"Bebas Neue, DejaVu Sans", U"N\u03A9", "DejaVu Sans"},
        {"Bebas Neue", U"N\u03A9", default_family},
        // Nothing draws a private-use character; a face still comes back.
        {"Bebas Neue", U"N\U000F0001", default_family},
    };
    for (const Case& c : cases) {
        // The inventory decides which face of the chain is taken. For "N" with an omega, Bebas
        // Neue is passed over and DejaVu Sans opens; with Bebas Neue alone in the chain, the
        // default face opens instead.
        const FontPtr font = _open_from_chain(c.chain, 24, false, c.inventory);
        ASSERT_NE(font, nullptr) << c.chain;
        EXPECT_EQ(family_of(*font), c.family) << c.chain;
        EXPECT_TRUE(renders_something(*font, "NR 42")) << c.chain;
    }
}

TEST(ThemeFonts, EachRolesFaceDrawsEveryCharacterOfItsInventory) {
    for (const std::string_view role : FONT_ROLES) {
        const FontPtr font = load_font(role, 32);
        ASSERT_NE(font, nullptr) << role;
        const std::u32string inventory = font_inventory(role);
        for (const char32_t c : inventory) {
            // The call returns a glyph index, with 0 meaning that the face lacks the character.
            // The 32-bit form is used because a char32_t may lie beyond the 16-bit range.
            EXPECT_NE(TTF_GlyphIsProvided32(font.get(), static_cast<Uint32>(c)), 0)
                << role << " in " << family_of(*font) << " lacks U+" << std::hex
                << static_cast<std::uint32_t>(c);
        }
    }
}

TEST(ThemeFonts, AnInstalledFamilyResolvesToItsOwnFile) {
    const auto default_path = _default_face_path();
    ASSERT_TRUE(default_path.has_value());
    if (TTF_WasInit() == 0) {
        ASSERT_EQ(TTF_Init(), 0);
    }
    // The family name is read from a file known to exist and then looked up, so the test works
    // with whatever fonts the machine has.
    const FontPtr font(TTF_OpenFont(default_path->string().c_str(), 20));
    ASSERT_NE(font, nullptr);
    const char* family = TTF_FontFaceFamilyName(font.get());
    ASSERT_NE(family, nullptr);
    const auto resolved = _resolve_family(family);
    ASSERT_TRUE(resolved.has_value()) << family;
    // Case and blanks do not matter to the lookup.
    std::string shouted(family);
    // The lambda takes an unsigned char because std::toupper is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    std::transform(shouted.begin(), shouted.end(), shouted.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    EXPECT_EQ(_resolve_family(shouted), resolved);
}

TEST(ThemeFonts, EveryRoleAndStepLoadsAFaceThatRenders) {
    for (const std::string_view role : FONT_ROLES) {
        const FontPtr font = load_font(role, 32);
        ASSERT_NE(font, nullptr) << role;
        EXPECT_TRUE(renders_something(*font, "RN 42")) << role;
        EXPECT_EQ(TTF_GetFontStyle(font.get()), TTF_STYLE_NORMAL) << "unbolded by default";
    }
    // The temporary font lives until the end of the full expression, so the raw pointer is still
    // valid while its style is read.
    EXPECT_EQ(TTF_GetFontStyle(load_font("font.display", 32, true).get()), TTF_STYLE_BOLD);
    for (const std::string_view step : TYPE_STEPS) {
        EXPECT_NE(font_for_step(step), nullptr) << step;
    }
}

// The shipped text face: its measured widths are part of the layout.
class ShippedTextFace : public ::testing::Test {
  protected:
    // A skip in SetUp also keeps the test body from running, so the tests below can rely on the
    // shipped file being there. The path is optional and is tested before it is used.
    void SetUp() override {
        const auto shipped = shipped_face_path("font.text");
        if (!shipped || !std::filesystem::is_regular_file(*shipped)) {
            GTEST_SKIP() << "the shipped text face is not beside the test binary ("
                         << (shipped ? shipped->string() : std::string("no base path"))
                         << "); configure with -DNTK_TEXT_FACE=/path/D-DIN.ttf to measure it";
        }
    }

    static SDL_Point size_of(TTF_Font& font, const char* text) {
        SDL_Point size{0, 0};
        EXPECT_EQ(TTF_SizeUTF8(&font, text, &size.x, &size.y), 0);
        return size;
    }
};

TEST_F(ShippedTextFace, TextFacePathIsTheShippedFile) {
    const auto path = text_face_path();
    ASSERT_TRUE(path.has_value());
    // Checked from the file upwards, so the directory holding assets may be anywhere. The path has
    // to be absolute so that it does not depend on the working directory.
    EXPECT_EQ(path->filename(), "D-DIN.ttf");
    EXPECT_EQ(path->parent_path().filename(), "fonts");
    EXPECT_EQ(path->parent_path().parent_path().filename(), "assets");
    EXPECT_TRUE(path->is_absolute());
}

TEST_F(ShippedTextFace, MeasuredWidthsAndLineHeights) {
    const FontPtr label = font_for_step("label");
    const SDL_Point score = size_of(*label, "SCORE");
    EXPECT_EQ(score.x, 58);
    EXPECT_EQ(score.y, 20);

    const FontPtr readout = font_for_step("readout");
    // The ten digits together take 186 px, less than ten times the widest digit measured below (10
    // * 20 = 200). A width reserved for changing digits therefore cannot be derived from this
    // total.
    EXPECT_EQ(size_of(*readout, "0123456789").x, 186);
    int widest = 0;
    for (const char digit : std::string("0123456789")) {
        // SDL_ttf measures a terminated string, so each digit gets its own two-byte buffer.
        const char text[2] = {digit, '\0'};
        widest = std::max(widest, size_of(*readout, text).x);
    }
    EXPECT_EQ(widest, 20);

    for (const std::string_view step : {"readout", "label", "micro"}) {
        // For these steps the line height equals the nominal pixel size, so a layout can use the
        // step's px as the height of a row.
        EXPECT_EQ(TTF_FontHeight(font_for_step(step).get()), type_step(step).px) << step;
    }
}

TEST_F(ShippedTextFace, StepFacesAreTheTextFaceAtTheStepSize) {
    const FontPtr by_step = font_for_step("readout");
    const FontPtr by_role = load_font("font.text", 40);
    // The last argument scales the step: label is 20 px, so a scale of 2 opens it at 40 px, the
    // size of readout. All three fonts should then measure any given text alike.
    const FontPtr label_at_two = font_for_step("label", std::nullopt, 2);
    for (const char* text : {"SCORE 0123456789", "LINES"}) {
        const SDL_Point a = size_of(*by_step, text);
        const SDL_Point b = size_of(*by_role, text);
        const SDL_Point c = size_of(*label_at_two, text);
        EXPECT_TRUE(a.x == b.x && a.y == b.y && a.x == c.x && a.y == c.y) << text;
    }
}

}  // namespace
}  // namespace ntk::theme
