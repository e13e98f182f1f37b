#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lapsong {

// Where discovery looks: folders whose entries are candidates, then paths that are candidates.
struct SearchRoots {
    std::vector<std::filesystem::path> listedRoots;
    std::vector<std::filesystem::path> directCandidates;
    // The user's own mount folders (/media/USER, /run/media/USER): where the folder chooser
    // opens when one exists.
    std::vector<std::filesystem::path> ownRoots = {};
};

// The fixed list: /Volumes, /media, /mnt, /media/USER, /run/media/USER, then "A:\" to "Z:\".
SearchRoots defaultSearchRoots(const std::optional<std::string>& userName);

// defaultSearchRoots for the user named by the environment variable USER.
SearchRoots currentSearchRoots();

// Every headphone drive under the roots, in search order, duplicates kept.
std::vector<std::filesystem::path> findDrives(const SearchRoots& roots);

// Where the folder chooser opens: the first of the user's own mount folders that exists, else the
// first of the listed roots that holds a folder (where drives are mounted on this system), or
// nothing, for the home folder.
std::optional<std::filesystem::path> folderToBrowseFrom(const SearchRoots& roots);
std::optional<std::filesystem::path> folderToBrowseFrom();

}  // namespace lapsong
