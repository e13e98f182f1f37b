#pragma once

#include <dirent.h>

#include <memory>
#include <string>
#include <vector>

#include "playlists/error.h"

namespace lapsong {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// One entry of a folder, typed without following a link.
struct FolderEntry {
    std::string name;
    bool regular = false;
};

// Every entry of an open folder but "." and "..", in the system's order. File systems that do not
// type their entries are asked per entry.
Result<std::vector<FolderEntry>> folderEntries(DIR* dir);

}  // namespace lapsong
