#include "drives/discovery.h"

#include <cstdlib>
#include <string_view>

#include "playlists/file_access.h"
#include "playlists/library.h"
#include "playlists/utf8.h"

namespace lapsong {
namespace {

// Every entry directly inside the root that passes the check, in listing order. A root that
// cannot be listed, and an entry that cannot be read, are passed over without a word.
void addDrivesInside(const std::filesystem::path& root, std::vector<std::filesystem::path>& drives) {
    for (std::filesystem::path& candidate : listFolderEntries(root)) {
        if (looksLikeHeadphones(candidate)) drives.push_back(std::move(candidate));
    }
}

std::optional<std::string> userNameFromEnvironment() {
    const char* user = std::getenv("USER");
    if (user == nullptr) return std::nullopt;
    return std::string(user);
}

}  // namespace

SearchRoots defaultSearchRoots(const std::optional<std::string>& userName) {
    // A name that is not valid text counts as no name. The ordinary join applies: an empty name
    // leaves "/media/", and a name that starts with "/" replaces the root.
    const std::string user = userName && isValidUtf8(*userName) ? *userName : std::string();
    SearchRoots roots;
    roots.listedRoots = {
        "/Volumes",
        "/media",
        "/mnt",
        std::filesystem::path("/media") / user,
        std::filesystem::path("/run/media") / user,
    };
    if (!user.empty() && user.find('/') == std::string::npos) {
        roots.ownRoots = {std::filesystem::path("/media") / user, std::filesystem::path("/run/media") / user};
    }
    // Drive letters are tried everywhere; where they are not absolute they name folders in the
    // working directory.
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        roots.directCandidates.emplace_back(std::string{letter, ':', '\\'});
    }
    return roots;
}

SearchRoots currentSearchRoots() { return defaultSearchRoots(userNameFromEnvironment()); }

std::vector<std::filesystem::path> findDrives(const SearchRoots& roots) {
    std::vector<std::filesystem::path> drives;
    for (const auto& root : roots.listedRoots) addDrivesInside(root, drives);
    for (const auto& candidate : roots.directCandidates) {
        if (looksLikeHeadphones(candidate)) drives.push_back(candidate);
    }
    return drives;
}

std::optional<std::filesystem::path> folderToBrowseFrom(const SearchRoots& roots) {
    for (const auto& own : roots.ownRoots) {
        std::error_code error;
        if (std::filesystem::is_directory(own, error)) return own;
    }
    for (const auto& root : roots.listedRoots) {
        std::error_code error;
        for (std::filesystem::directory_iterator entry(root, error), end; !error && entry != end;
             entry.increment(error)) {
            std::error_code typeError;
            if (entry->is_directory(typeError)) return root;
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> folderToBrowseFrom() { return folderToBrowseFrom(currentSearchRoots()); }

}  // namespace lapsong
