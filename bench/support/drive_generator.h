#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "playlists/error.h"

namespace lapsong::bench {

// Writes a realistic headphone drive at `root` (created if missing): `songCount` empty song files
// spread evenly over `folderCount` album folders nested two levels deep (MUSIC/artist/album), with
// names of mixed case and digits; SYSTEM/allsong.lst listing them in the order a load finds them;
// and SYSTEM/PL.TXT holding the all-songs entry. Album names differ even ignoring letter case, so
// every album becomes its own playlist. The same arguments always give the same names.
Result<void> generateDrive(const std::filesystem::path& root, std::size_t songCount, std::size_t folderCount);

// A fresh folder on the machine's disk (under /var/tmp, not a memory file system, so that reads
// and flushes cost what they cost on a drive), removed with its contents at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view prefix);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace lapsong::bench
