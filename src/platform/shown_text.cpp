#include "platform/shown_text.h"

namespace lapsong {

std::size_t addShownText(const App& app, GlyphSet& glyphs) {
    std::size_t added = glyphs.addUtf8(app.status);
    for (const auto& drive : app.drives) added += glyphs.addUtf8(drive.native());
    if (app.drivePath) added += glyphs.addUtf8(app.drivePath->native());
    for (const auto& backup : app.backups) added += glyphs.addUtf8(backup);
    if (const auto* failure = std::get_if<LoadFailure>(&app.library)) {
        added += glyphs.addUtf8(failure->message);
    }
    if (const Library* library = loadedLibrary(app)) {
        for (const MusicFolder& folder : library->folders) {
            added += glyphs.addUtf8(folder.name);
            for (const Song& song : folder.songs) added += glyphs.addUtf8(song.name);
        }
    }
    return added;
}

}  // namespace lapsong
