#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/app.h"
#include "playlists/library.h"
#include "ui/harness.h"

namespace lapsong::testing {

// A folder whose songs are in scan order as given; song n was modified at second n.
inline MusicFolder folderWithSongs(std::string name, const std::vector<std::string>& songNames) {
    MusicFolder folder;
    folder.name = std::move(name);
    for (std::size_t i = 0; i < songNames.size(); ++i) {
        folder.addSong(Song{songNames[i], FileTime{static_cast<std::int64_t>(i), 0}}, fmt::format("{:08x}", i),
                       fmt::format("{:08x}", i + 100));
    }
    return folder;
}

// A loaded library on a drive path that is never written to.
inline App appWithFolders(std::vector<MusicFolder> folders) {
    App app;
    app.drivePath = "/nonexistent/lapsong-test-drive";
    Library library;
    library.folders = std::move(folders);
    app.library = LoadedLibrary(std::move(library));
    return app;
}

// Song rows ("%3d. name") in drawing order.
inline std::vector<FoundItem> songRows(const UiHarness& ui) {
    std::vector<FoundItem> rows;
    for (const FoundItem& item : ui.items()) {
        const std::size_t dot = item.label.find(". ");
        if (dot == std::string::npos || dot == 0) continue;
        const std::string number = item.label.substr(0, dot);
        if (number.find_first_not_of(" 0123456789") == std::string::npos && number.back() != ' ') rows.push_back(item);
    }
    return rows;
}

inline std::vector<std::string> labelsOf(const std::vector<FoundItem>& items) {
    std::vector<std::string> labels;
    for (const FoundItem& item : items) labels.push_back(item.label);
    return labels;
}

}  // namespace lapsong::testing
