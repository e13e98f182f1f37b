#include "platform/shown_text.h"

#include "playlists/file_access.h"

namespace lapsong {

namespace {

std::size_t addSmallTexts(const App& app, GlyphSet& glyphs) {
    std::size_t added = glyphs.addUtf8(app.status);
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

}  // namespace

std::size_t addShownText(const App& app, GlyphSet& glyphs) {
    std::size_t added = addSmallTexts(app, glyphs);
    if (const Library* library = loadedLibrary(app)) added += addLibraryNames(*library, glyphs);
    return added;
}

std::size_t ShownTextCollector::add(const App& app, GlyphSet& glyphs) {
    std::size_t added = addSmallTexts(app, glyphs);
    const Library* library = loadedLibrary(app);
    const MusicFolder* folders = library != nullptr ? library->folders.data() : nullptr;
    if (folders != walkedFolders_ && library != nullptr) added += addLibraryNames(*library, glyphs);
    walkedFolders_ = folders;
    return added;
}

}  // namespace lapsong
