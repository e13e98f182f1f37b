/*
 * Collects into a GlyphSet every character the window may draw from App, so the fonts can hold
 * them before the next frame. The few small texts are walked on every call, and so is the check
 * for Arabic letters. The library's folder and song names are walked on every call of
 * addShownText, but by ShownTextCollector only when the Library's folder array moved.
 */
#include "platform/shown_text.h"

#include "playlists/file_access.h"

namespace lapsong {

namespace {

std::size_t addSmallTexts(const App& app, GlyphSet& glyphs) {
    std::size_t added = glyphs.addUtf8(app.status.text);
    for (const auto& drive : app.drives) added += glyphs.addUtf8(displayPath(drive));
    if (app.drivePath) added += glyphs.addUtf8(displayPath(*app.drivePath));
    for (const auto& backup : app.backups) added += glyphs.addUtf8(backup);
    if (const auto* failure = std::get_if<LoadFailure>(&app.library)) {
        added += glyphs.addUtf8(failure->message);
    }
    return added;
}

std::size_t addLibraryNames(const Library& library, GlyphSet& glyphs) {
    std::size_t added = 0;
    for (const MusicFolder& folder : library.folders) {
        added += glyphs.addUtf8(folder.name);
        for (const Song& song : folder.songs) added += glyphs.addUtf8(song.name);
    }
    return added;
}

// Arabic names are drawn with the letters' joined forms (see ui/bidi.h): once an Arabic letter is
// among the characters, the presentation forms come too.
std::size_t addJoinedArabicForms(GlyphSet& glyphs) {
    // The scan stops at the first letter present and returns the count from both form ranges; with
    // no such letter it returns 0 and adds nothing.
    for (char32_t c = 0x0620; c <= 0x064A; ++c) {
        if (glyphs.contains(c)) return glyphs.addRange(0xFB50, 0xFDFF) + glyphs.addRange(0xFE70, 0xFEFC);
    }
    return 0;
}

}  // namespace

std::size_t addShownText(const App& app, GlyphSet& glyphs) {
    std::size_t added = addSmallTexts(app, glyphs);
    if (const Library* library = loadedLibrary(app)) added += addLibraryNames(*library, glyphs);
    return added + addJoinedArabicForms(glyphs);
}

std::size_t ShownTextCollector::add(const App& app, GlyphSet& glyphs) {
    std::size_t added = addSmallTexts(app, glyphs);
    const Library* library = loadedLibrary(app);
    const MusicFolder* folders = library != nullptr ? library->folders.data() : nullptr;
    // A null library gives null folders, so the walk is skipped and the pointer is cleared.
    // Example: the first call with Library A walks it and stores its folders; later calls with A
    // skip it.
    if (folders != walkedFolders_ && library != nullptr) added += addLibraryNames(*library, glyphs);
    walkedFolders_ = folders;
    return added + addJoinedArabicForms(glyphs);
}

}  // namespace lapsong
