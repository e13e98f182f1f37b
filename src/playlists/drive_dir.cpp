#include "playlists/drive_dir.h"

#include <utility>

#include "playlists/file_access.h"

// What both systems' folders share; each system's file holds the calls to its own services.
namespace lapsong {

DriveFolder::DriveFolder(std::intptr_t handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}

DriveFolder::DriveFolder(DriveFolder&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

DriveFolder& DriveFolder::operator=(DriveFolder&& other) noexcept {
    if (this != &other) {
        if (handle_ != -1) closeHandle(handle_);
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

DriveFolder::~DriveFolder() {
    if (handle_ != -1) closeHandle(handle_);
}

bool sameDriveFolder(const FolderIdentity& a, const FolderIdentity& b) {
    if (a.object != b.object) return false;
    // A device number is the node the drive was given this time; a volume's UUID stays with it.
    if (!a.volume.empty() && !b.volume.empty()) return a.volume == b.volume;
    return a.device == b.device;
}

std::filesystem::path DriveFolder::pathOf(std::string_view name) const { return path_ / pathOfName(name); }

Result<std::vector<std::string>> DriveFolder::listFiles() const {
    auto entries = listEntries();
    if (!entries) return fail(entries.error());
    std::vector<std::string> names;
    for (DriveEntry& entry : *entries) {
        if (entry.regular) names.push_back(std::move(entry.name));
    }
    return names;
}

}  // namespace lapsong
