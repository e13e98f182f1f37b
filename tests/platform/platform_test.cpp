// The platform layer's parts that need no display: the built-in icon, the glyph sets the font atlas
// is built from, the font loader, the key queue and the link opener.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "platform/fonts.h"
#include "platform/glyph_set.h"
#include "platform/icon.h"
#include "platform/key_queue.h"
#include "platform/open_link.h"
#include "platform/shown_text.h"
#include "support/drive_fixture.h"
#include "support/utf8_cases.h"

namespace lapsong {
namespace {

using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// --- icon ---

TEST(IconTest, EmbeddedIconIsA256PixelSquareRoundTile) {
    // decodePng gives an optional image whose rgba holds four bytes per pixel, row by row, so 256
    // × 256 × 4 = 262144 bytes must be checked before alphaAt indexes into it.
    const auto icon = decodePng(embeddedIconPng());
    ASSERT_TRUE(icon.has_value());
    ASSERT_EQ(icon->width, 256);
    ASSERT_EQ(icon->height, 256);
    ASSERT_EQ(icon->rgba.size(), 256u * 256u * 4u);
    // Alpha is a pixel's fourth byte: for (255, 255) the index is (255 × 256 + 255) × 4 + 3 =
    // 262143, the buffer's last byte.
    const auto alphaAt = [&](int x, int y) { return icon->rgba[(static_cast<std::size_t>(y) * 256 + x) * 4 + 3]; };
    EXPECT_EQ(alphaAt(0, 0), 0) << "corners lie outside the round tile";
    EXPECT_EQ(alphaAt(255, 255), 0);
    // An opaque centre and transparent corners show the image is a round tile, not a filled
    // square.
    EXPECT_EQ(alphaAt(128, 128), 255);
}

TEST(IconTest, DamagedPngBytesAreRejected) {
    // Each damaged copy starts from the real embedded bytes, so a rejection can only come from the
    // one change made to it.
    const auto png = embeddedIconPng();
    const std::vector<unsigned char> whole(png.begin(), png.end());
    std::vector<unsigned char> badSignature = whole;
    badSignature[1] = 'X';
    std::vector<unsigned char> truncated(whole.begin(), whole.begin() + whole.size() / 2);
    // The first eight bytes are the PNG signature, so this copy passes the signature check and has
    // nothing after it.
    std::vector<unsigned char> headerOnly(whole.begin(), whole.begin() + 8);
    std::vector<unsigned char> zeroedPixels = whole;
    // Past the header chunk: the compressed pixel data.
    std::fill(zeroedPixels.begin() + 100, zeroedPixels.end() - 20, 0);
    const std::vector<std::pair<const char*, std::vector<unsigned char>>> cases = {
        {"empty", {}},
        {"bad signature", badSignature},
        {"truncated", truncated},
        {"signature only", headerOnly},
        {"zeroed pixel data", zeroedPixels},
    };
    // Each case is checked on its own and tagged with its name, so one failure does not hide the
    // others.
    for (const auto& [name, bytes] : cases) {
        EXPECT_FALSE(decodePng(bytes).has_value()) << name;
    }
}

// --- glyph sets ---

TEST(GlyphSetTest, AddsEachNewCharacterOnce) {
    GlyphSet set;
    // On a fresh set plain ASCII counts as nothing new; only the two non-ASCII letters of the next
    // line are counted.
    EXPECT_EQ(set.addUtf8("plain ASCII text"), 0u);
    EXPECT_EQ(set.addUtf8("Sørens café"), 2u);  // ø, é
    // Characters already in the set count zero even when they return in other words.
    EXPECT_EQ(set.addUtf8("café øl"), 0u);
    EXPECT_TRUE(set.contains(U'ø'));
    EXPECT_TRUE(set.contains(U'é'));
    // Characters from other scripts count the same way: two CJK characters give 2.
    EXPECT_EQ(set.addUtf8("日本"), 2u);
    EXPECT_TRUE(set.contains(U'日'));
    EXPECT_TRUE(set.contains(U'本'));
}

TEST(GlyphSetTest, SkipsWhatIsDrawnAsTheReplacementCharacter) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t added;
    };
    // Every case but the last adds nothing, and the last adds only é, so the control characters
    // are not added either.
    const std::vector<Case> cases = {
        {"emoji beyond U+FFFF", "\xF0\x9F\x98\x80", 0},
        {"lone continuation byte", "a\x80z", 0},
        {"overlong e-acute", "\xE0\x83\xA9", 0},
        {"surrogate half", "\xED\xA0\x80", 0},
        {"truncated sequence", "\xE2\x80", 0},
        {"invalid lead byte", "\xFF", 0},
        {"control characters beside a letter", std::string("\x01\x1F\x7F", 3) + "\xC3\xA9", 1},
    };
    for (const auto& [name, text, added] : cases) {
        // A fresh set for each case keeps earlier cases out of the count.
        GlyphSet set;
        const std::size_t before = set.size();
        EXPECT_EQ(set.addUtf8(text), added) << name;
        EXPECT_EQ(set.size(), before + added) << name;
        // é must be present exactly when the case expects one addition, which ties the count to
        // that character.
        EXPECT_EQ(set.contains(U'é'), added == 1) << name;
        // None of these code points may enter the set in any case.
        for (const char32_t c : {0x01u, 0x1Fu, 0x7Fu, 0xD800u, 0xF609u}) EXPECT_FALSE(set.contains(c)) << name;
    }
}

// Invalid bytes are drawn as U+FFFD; the characters around them are read as every other part
// reads them.
TEST(GlyphSetTest, ReadsInvalidBytesAsTheSharedDecoderDoes) {
    // invalidUtf8Cases gives each byte string with the characters the shared decoder reads from
    // it; the two sets, one from the bytes and one from those characters, must list the same
    // characters.
    for (const auto& [name, bytes, read] : test::invalidUtf8Cases()) {
        GlyphSet set;
        GlyphSet expected;
        // addRange(c, c) adds the character as it stands, bypassing the UTF-8 reading under test.
        for (const char32_t c : read) expected.addRange(c, c);
        set.addUtf8(bytes);
        EXPECT_EQ(set.characters(), expected.characters()) << name;
    }
}

TEST(GlyphSetTest, BaseSetHoldsTheWindowsOwnPunctuation) {
    // The base set is where font builds start; the sample covers accented Latin, a titlecase
    // digraph, typographic punctuation and U+FFFD, which invalid bytes are drawn as.
    const GlyphSet base = baseGlyphSet();
    for (const char32_t c : {U'A', U'é', U'ő', U'ǅ', U'…', U'•', U'“', U'→', U'\uFFFD'}) {
        EXPECT_TRUE(base.contains(c)) << static_cast<unsigned>(c);
    }
}

TEST(ShownTextTest, CollectsEveryTextTheWindowShowsFromApp) {
    // Each field gives one non-ASCII letter: the status, a drive, the drive path, a backup, the
    // folder name and the song names.
    App app;
    app.status.text = "Done ä";
    app.drives = {"/media/u/drive ç"};
    app.drivePath = "/media/u/ð";
    app.backups = {"backup ř"};
    Library library;
    MusicFolder folder;
    folder.name = "Ωmega";
    folder.addSong(Song{"Жук.mp3", {}}, "1", "k");
    folder.addSong(Song{"ŋ.mp3", {}}, "2", "k");
    library.folders.push_back(folder);
    app.library = LoadedLibrary(library);

    GlyphSet glyphs;
    // Nine new characters: ä, ç, ð, ř, Ω, Ж, у, к and ŋ; the ASCII parts, .mp3 included, add
    // nothing.
    EXPECT_EQ(addShownText(app, glyphs), 9u);
    for (const char32_t c : {U'ä', U'ç', U'ð', U'ř', U'Ω', U'Ж', U'у', U'к', U'ŋ'}) {
        EXPECT_TRUE(glyphs.contains(c)) << static_cast<unsigned>(c);
    }
    // Collecting again from an unchanged App finds every character already present.
    EXPECT_EQ(addShownText(app, glyphs), 0u) << "nothing new the second time";

    // After a failed load its message is among the shown text, so its letters are collected.
    app.library = LoadFailure{"Ошибка"};
    EXPECT_EQ(addShownText(app, glyphs), 5u);  // О ш и б а; к came with the song name
}

// The collector of the frame loop walks a Library's names once, and every new Library again, also
// one that follows a failed load.
TEST(ShownTextTest, CollectorWalksEachLoadedLibraryOnce) {
    // Builds a Library with one folder and one song whose name holds its only non-ASCII character,
    // so each newly walked Library adds exactly one.
    const auto libraryWithSong = [](std::string songName) {
        Library library;
        MusicFolder folder;
        folder.name = "Rock";
        folder.addSong(Song{std::move(songName), {}}, "1", "k");
        library.folders.push_back(folder);
        return library;
    };
    App app;
    ShownTextCollector collector;
    GlyphSet glyphs;

    // Changed behind the collector's back, which never happens after a load.
    const auto changeable = std::make_shared<Library>(libraryWithSong("Ω.mp3"));
    // The shared_ptr to const shares ownership with changeable, so the test can still edit the
    // Library the App holds.
    app.library = LoadedLibrary(std::shared_ptr<const Library>(changeable));
    EXPECT_EQ(collector.add(app, glyphs), 1u);
    EXPECT_TRUE(glyphs.contains(U'Ω'));
    changeable->folders[0].songs[0].name = "Ж.mp3";
    // Ж from the edit is not collected, which shows the collector skips a Library it has already
    // walked rather than re-reading its names.
    EXPECT_EQ(collector.add(app, glyphs), 0u) << "the same Library is not walked again";

    // A different Library is walked again, one new character this time.
    app.library = LoadedLibrary(libraryWithSong("ŋ.mp3"));
    EXPECT_EQ(collector.add(app, glyphs), 1u);
    EXPECT_TRUE(glyphs.contains(U'ŋ'));

    // A failure with a plain ASCII message adds nothing, yet the next Library after it must still
    // be walked.
    app.library = LoadFailure{"failed"};
    EXPECT_EQ(collector.add(app, glyphs), 0u);
    app.library = LoadedLibrary(libraryWithSong("ř.mp3"));
    EXPECT_EQ(collector.add(app, glyphs), 1u);
    EXPECT_TRUE(glyphs.contains(U'ř'));
}

// --- fonts ---

bool hasGlyph(ImFont* font, char32_t c) { return font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr; }

TEST(FontLoaderTest, BuildsFourStylesWithTheWantedGlyphs) {
    FontLoader loader;
    ImFontAtlas atlas;
    GlyphSet glyphs = baseGlyphSet();
    glyphs.addUtf8("Ѡ");  // in DejaVu Sans but not in DejaVu Sans Mono
    // build rasterises the characters of glyphs into the atlas and returns the four style fonts.
    const Fonts fonts = loader.build(atlas, glyphs);
    ASSERT_NE(fonts.body, nullptr);
    ASSERT_NE(fonts.small, nullptr);
    ASSERT_NE(fonts.heading, nullptr);
    ASSERT_NE(fonts.monospace, nullptr);
    EXPECT_TRUE(atlas.IsBuilt());

    // These relations fix the order small < body < heading, with monospace at body size.
    EXPECT_LT(fonts.small->FontSize, fonts.body->FontSize);
    EXPECT_GT(fonts.heading->FontSize, fonts.body->FontSize);
    EXPECT_EQ(fonts.monospace->FontSize, fonts.body->FontSize);
    for (ImFont* font : {fonts.body, fonts.small, fonts.heading, fonts.monospace}) {
        // The monospace face lacks Ѡ by the note above, so the monospace font has it only if build
        // merges glyphs from another face.
        for (const char32_t c : {U'A', U'é', U'…', U'•', U'\uFFFD', U'Ѡ'}) {
            EXPECT_TRUE(hasGlyph(font, c)) << font->GetDebugName() << " lacks " << static_cast<unsigned>(c);
        }
    }
    // Ж is in no text added to glyphs, so it must be absent from the atlas although a later test
    // shows the fonts can draw it.
    EXPECT_FALSE(hasGlyph(fonts.body, U'Ж')) << "only the wanted characters are rasterised";
    // Equal advances for a narrow and a wide letter show the monospace font is fixed-width; the
    // body font's differ.
    EXPECT_EQ(fonts.monospace->FindGlyph('i')->AdvanceX, fonts.monospace->FindGlyph('W')->AdvanceX);
    EXPECT_NE(fonts.body->FindGlyph('i')->AdvanceX, fonts.body->FindGlyph('W')->AdvanceX);
}

TEST(FontLoaderTest, FontsAreRasterisedAtTheDesktopScale) {
    FontLoader loader;
    float unscaledHeight = 0.0f;
    // The 1.0 pass comes first and records the unscaled glyph height the larger scales are
    // compared with.
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        ImFontAtlas atlas;
        const Fonts fonts = loader.build(atlas, baseGlyphSet(), scale);
        ASSERT_NE(fonts.body, nullptr);
        // pixelsPerPoint is the scale passed in and every size is points times it: at 1.5 the body
        // is 15 × 1.5 = 22.5 pixels and the heading 15 × 1.4 × 1.5 = 31.5.
        EXPECT_FLOAT_EQ(fonts.pixelsPerPoint, scale);
        EXPECT_FLOAT_EQ(fonts.body->FontSize, 15.0f * scale);
        EXPECT_FLOAT_EQ(fonts.monospace->FontSize, 15.0f * scale);
        EXPECT_FLOAT_EQ(fonts.heading->FontSize, 15.0f * 1.4f * scale);
        // Rasterised at that size, not stretched: the glyph's own bitmap grows with the scale.
        const ImFontGlyph* w = fonts.body->FindGlyph('W');
        ASSERT_NE(w, nullptr);
        if (scale == 1.0f) unscaledHeight = w->Y1 - w->Y0;
        // At scale 2 the W bitmap must be within 1.5 pixels of twice its unscaled height.
        EXPECT_NEAR(w->Y1 - w->Y0, unscaledHeight * scale, 1.5f);
    }
}

TEST(KeyEventQueueTest, APressAndReleaseBeforeOneFrameReachTwoFrames) {
    KeyEventQueue queue;
    const KeyEvent enterDown{GLFW_KEY_ENTER, 36, GLFW_PRESS, 0};
    const KeyEvent enterUp{GLFW_KEY_ENTER, 36, GLFW_RELEASE, 0};
    const KeyEvent altDown{GLFW_KEY_LEFT_ALT, 64, GLFW_PRESS, 0};
    const KeyEvent downDown{GLFW_KEY_DOWN, 116, GLFW_PRESS, GLFW_MOD_ALT};
    const KeyEvent downRepeat{GLFW_KEY_DOWN, 116, GLFW_REPEAT, GLFW_MOD_ALT};
    const KeyEvent downUp{GLFW_KEY_DOWN, 116, GLFW_RELEASE, GLFW_MOD_ALT};
    for (const KeyEvent& event : {enterDown, enterUp, altDown, downDown, downRepeat, downUp}) queue.push(event);

    // Enter is seen down for one frame; Alt goes down with the release, as it came after it.
    EXPECT_EQ(queue.takeFrame(), (std::vector<KeyEvent>{enterDown}));
    // A frame stops before the release of a key pressed within it, so a press and its release
    // never share a frame; events after the release ride along until the next such release.
    EXPECT_EQ(queue.takeFrame(), (std::vector<KeyEvent>{enterUp, altDown, downDown, downRepeat}));
    // downUp still waits for its own frame, so the queue is not empty yet.
    EXPECT_FALSE(queue.empty());
    EXPECT_EQ(queue.takeFrame(), (std::vector<KeyEvent>{downUp}));
    EXPECT_TRUE(queue.empty());
    // An empty queue gives an empty frame rather than failing.
    EXPECT_TRUE(queue.takeFrame().empty());
}

TEST(FontLoaderTest, RebuildingAddsNewCharacters) {
    FontLoader loader;
    ImFontAtlas atlas;
    GlyphSet glyphs = baseGlyphSet();
    Fonts fonts = loader.build(atlas, glyphs);
    // Ж is not in the base set, so it can only appear after addUtf8 and a second build.
    ASSERT_FALSE(hasGlyph(fonts.body, U'Ж'));
    glyphs.addUtf8("Жук");
    // Building again into the same atlas replaces its fonts, so the count stays 4 rather than 8.
    fonts = loader.build(atlas, glyphs);
    EXPECT_TRUE(hasGlyph(fonts.body, U'Ж'));
    EXPECT_TRUE(hasGlyph(fonts.heading, U'у'));
    EXPECT_EQ(atlas.Fonts.Size, 4) << "the old fonts are gone";
}

// A character that DejaVu Sans lacks but some other installed face has; none when the machine
// has no such face.
std::optional<char32_t> characterOnlyInAnotherFace() {
    // FcInit loads the font configuration before FcFontList; the four candidates are tried in
    // order and the first that qualifies is returned.
    FcInit();
    for (const char32_t c : {U'\u2B33', U'\u4E2D', U'\u0E01', U'\u05D0'}) {
        FcPattern* pattern = FcPatternCreate();
        FcCharSet* charset = FcCharSetCreate();
        FcCharSetAddChar(charset, c);
        FcPatternAddCharSet(pattern, FC_CHARSET, charset);
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FONTFORMAT, nullptr);
        FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
        bool inDejaVuSans = false;
        bool inReadableFace = false;
        // FcFontList may give null, so both the loop and the destroy below check fonts.
        for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
            FcChar8* family = nullptr;
            FcChar8* format = nullptr;
            FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family);
            FcPatternGetString(fonts->fonts[i], FC_FONTFORMAT, 0, &format);
            const std::string familyName = family ? reinterpret_cast<const char*>(family) : "";
            const std::string formatName = format ? reinterpret_cast<const char*>(format) : "";
            if (familyName == "DejaVu Sans") inDejaVuSans = true;
            // Only faces in TrueType or CFF format count as readable here.
            if (formatName == "TrueType" || formatName == "CFF") inReadableFace = true;
        }
        // Every Fontconfig object made for this candidate is freed before the next one or the
        // return.
        if (fonts != nullptr) FcFontSetDestroy(fonts);
        FcObjectSetDestroy(objects);
        FcCharSetDestroy(charset);
        FcPatternDestroy(pattern);
        // A character qualifies only if some readable face has it and no DejaVu Sans face is
        // listed for it.
        if (inReadableFace && !inDejaVuSans) return c;
    }
    return std::nullopt;
}

TEST(FontLoaderTest, MergesAFallbackFaceForCharactersTheMainFaceLacks) {
    const auto c = characterOnlyInAnotherFace();
    // On a machine without such a face the test is skipped, not failed.
    if (!c) GTEST_SKIP() << "no installed face covers a character that DejaVu Sans lacks";
    FontLoader loader;
    ImFontAtlas atlas;
    GlyphSet glyphs = baseGlyphSet();
    glyphs.addRange(*c, *c);
    const Fonts fonts = loader.build(atlas, glyphs);
    // Both the proportional and the monospace font must draw it, so the other face is merged into
    // each.
    EXPECT_TRUE(hasGlyph(fonts.body, *c));
    EXPECT_TRUE(hasGlyph(fonts.monospace, *c));
}

TEST(FontLoaderTest, CharactersNoFaceHasAreLeftOutWithoutHarm) {
    FontLoader loader;
    ImFontAtlas atlas;
    GlyphSet glyphs = baseGlyphSet();
    glyphs.addRange(0xE000, 0xE010);  // private use: no installed face
    const Fonts fonts = loader.build(atlas, glyphs);
    ASSERT_NE(fonts.body, nullptr);
    // A character no face has is left out of the fonts while the rest of the set still builds.
    EXPECT_FALSE(hasGlyph(fonts.body, 0xE000));
    EXPECT_TRUE(hasGlyph(fonts.body, U'…'));
}

// --- link opener ---

// GIO reads where the user's handlers are once per process, so the folders it looks in are ours
// from before the first test: a stand-in default handler for web addresses that waits for the
// test's signal, then records its arguments.
class OpenerFolders : public ::testing::Environment {
public:
    // gtest runs SetUp once before the first test; the variables point every XDG data and config
    // lookup at this folder alone.
    void SetUp() override {
        folder_ = std::make_unique<TempDir>();
        const std::filesystem::path opener = root() / "bin" / "opener";
        // The script polls every 0.05 s for the go file, writes its argument count and then each
        // argument on its own line to out.tmp, then renames it to out, so a reader never sees a
        // half-written file.
        writeFile(opener, "#!/bin/sh\n"
                          "while [ ! -e \"" +
                              (root() / "go").string() +
                              "\" ]; do sleep 0.05; done\n"
                              "printf '%s\\n' \"$#\" \"$@\" > \"" +
                              (root() / "out.tmp").string() +
                              "\"\n"
                              "mv \"" +
                              (root() / "out.tmp").string() + "\" \"" + (root() / "out").string() + "\"\n");
        ::chmod(opener.c_str(), 0755);
        // The desktop entry makes the opener a handler of https links and passes the address
        // through %u as a single argument.
        writeFile(root() / "data" / "applications" / "lapsong-test-opener.desktop",
                  "[Desktop Entry]\nType=Application\nName=Test opener\nNoDisplay=true\n"
                  "MimeType=x-scheme-handler/https;\nExec=" +
                      opener.string() + " %u\n");
        // mimeapps.list makes that entry the default handler for https.
        writeFile(root() / "config" / "mimeapps.list",
                  "[Default Applications]\nx-scheme-handler/https=lapsong-test-opener.desktop\n");
        ::setenv("XDG_DATA_HOME", (root() / "data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root() / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root() / "config").c_str(), 1);
    }
    // Removing the folder after the last test takes the opener and its output with it.
    void TearDown() override { folder_.reset(); }

    // root() dereferences folder_, so it may be used only between SetUp and TearDown.
    static const std::filesystem::path& root() { return folder_->path(); }

private:
    // Static so the tests and waitForOpenerOutput reach the folder without an instance.
    static inline std::unique_ptr<TempDir> folder_;
};
// Registering during static initialisation hands the environment to gtest, which then owns it and
// sets it up before any test.
[[maybe_unused]] ::testing::Environment* const kOpenerFolders = ::testing::AddGlobalTestEnvironment(new OpenerFolders);

// Polls up to 200 times at 50 ms, about 10 seconds; readFile throws if out never appears.
std::string waitForOpenerOutput() {
    const std::filesystem::path out = OpenerFolders::root() / "out";
    // out only appears through the rename, so once it exists it is complete.
    for (int attempt = 0; attempt < 200 && !std::filesystem::exists(out); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return readFile(out);
}

TEST(OpenLinkTest, PassesTheAddressAsOneArgumentWithoutWaitingOrLeavingAZombie) {
    // The address holds a space, quotes, a semicolon, $( ) and backticks, which a shell would
    // split or run; the opener must receive it unchanged.
    const std::string address = "https://example.org/a b?x=1&y='2'; $(touch pwned) `id` \"q\"";
    // Returns while the opener still waits for "go": the window never blocks on the browser.
    const auto opened = openLink(address);
    // On failure the error's message is printed with the assertion.
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    int status = 0;
    errno = 0;
    // waitpid(-1, WNOHANG) fails with ECHILD only when the process has no child at all, so
    // openLink left none behind although the opener is still waiting.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "no child of ours is left to reap";
    EXPECT_EQ(errno, ECHILD);

    // Creating go lets the waiting opener go on and write its output.
    writeFile(OpenerFolders::root() / "go", "");
    // The first line "1" shows a single argument, and the second must match the address byte for
    // byte.
    EXPECT_EQ(waitForOpenerOutput(), "1\n" + address + "\n");
    // pwned would appear in the working directory had the $( ) part been run by a shell.
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(OpenLinkTest, AnAddressNoProgramOpensFailsWithTheReason) {
    // A scheme for which no handler is registered.
    const auto opened = openLink("x-lapsong-nobody:page");
    ASSERT_FALSE(opened.has_value());
    EXPECT_FALSE(opened.error().message.empty());
    int status = 0;
    // Even when opening fails, no child is left to reap.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
}

}  // namespace
}  // namespace lapsong
