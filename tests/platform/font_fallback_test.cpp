// The font loader on both systems: characters the main face lacks come from an installed face
// that has them, and a character no installed face has is drawn as U+FFFD. Needs a face with
// Hebrew installed (DejaVu Sans on Linux; the prepared wine prefix holds it too).
#include <gtest/gtest.h>
#include <imgui.h>

#include "platform/fonts.h"
#include "platform/glyph_set.h"

namespace lapsong {
namespace {

constexpr char32_t kResh = U'\u05E8';
constexpr char32_t kShin = U'\u05E9';
constexpr char32_t kUnassigned = U'\u0378';  // no face has it: no character is assigned there

TEST(FontFallback, HebrewFromAFaceThatHasItAndTheReplacementCharacterForWhatNoFaceHas) {
    FontLoader loader;
    ImFontAtlas atlas;
    GlyphSet glyphs = baseGlyphSet();
    glyphs.addUtf8("שירים");
    glyphs.addRange(kUnassigned, kUnassigned);
    const Fonts fonts = loader.build(atlas, glyphs);
    ASSERT_NE(fonts.body, nullptr);
    for (ImFont* font : {fonts.body, fonts.small, fonts.heading, fonts.monospace}) {
        SCOPED_TRACE(font->GetDebugName());
        for (const char32_t c : {kResh, kShin, U'\uFFFD'}) {
            EXPECT_NE(font->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                << "no glyph for U+" << std::hex << static_cast<unsigned>(c);
        }
        EXPECT_EQ(font->FindGlyphNoFallback(static_cast<ImWchar>(kUnassigned)), nullptr);
        // What no face has is drawn with the replacement character, not "?".
        EXPECT_EQ(font->FallbackChar, static_cast<ImWchar>(0xFFFD));
        EXPECT_EQ(font->FindGlyph(static_cast<ImWchar>(kUnassigned)), font->FindGlyph(static_cast<ImWchar>(0xFFFD)));
    }
}

}  // namespace
}  // namespace lapsong
