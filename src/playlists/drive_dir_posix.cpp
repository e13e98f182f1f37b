#include "playlists/drive_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>

#include "playlists/file_access.h"
#include "playlists/descriptor_posix.h"
#include "playlists/folder_entries_posix.h"

namespace lapsong {
namespace {

std::string nameText(std::string_view name) { return std::string(name); }

Result<void> writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(osError(errno));
        }
        if (written == 0) return fail("failed to write whole buffer");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

DriveFolder::DriveFolder(std::intptr_t handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}

DriveFolder::DriveFolder(DriveFolder&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

DriveFolder& DriveFolder::operator=(DriveFolder&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

DriveFolder::~DriveFolder() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Result<DriveFolder> DriveFolder::open(const std::filesystem::path& folder) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.c_str(), nullptr), &std::free);
    if (!resolved) return fail(osError(errno));
    const int fd = ::open(resolved.get(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail(osError(errno));
    return DriveFolder(fd, folder);
}

std::filesystem::path DriveFolder::pathOf(std::string_view name) const { return path_ / pathOfName(name); }

Result<FolderIdentity> DriveFolder::identity() const {
    struct stat status {};
    if (::fstat(static_cast<int>(handle_), &status) != 0) return fail(osError(errno));
    return FolderIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

Result<DriveFolder> DriveFolder::openFolder(std::string_view name) const {
    const int fd = ::openat(static_cast<int>(handle_), nameText(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(withPathContext(osError(errno), pathOf(name)));
    return DriveFolder(fd, pathOf(name));
}

Result<bool> DriveFolder::createFolder(std::string_view name) const {
    if (::mkdirat(static_cast<int>(handle_), nameText(name).c_str(), 0777) == 0) return true;
    if (errno == EEXIST) return false;
    return fail(osError(errno));
}

bool DriveFolder::hasEntry(std::string_view name) const {
    struct stat status {};
    return ::fstatat(static_cast<int>(handle_), nameText(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 ||
           errno != ENOENT;
}

Result<std::vector<std::string>> DriveFolder::listFiles() const {
    // A listing of its own, so that the folder's handle keeps no reading position.
    Descriptor listing(::openat(static_cast<int>(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listing.get() < 0) return fail(withPathContext(osError(errno), path_));
    DirHandle dir(::fdopendir(listing.get()));
    if (!dir) return fail(withPathContext(osError(errno), path_));
    listing.release();
    auto entries = folderEntries(dir.get());
    if (!entries) return fail(entries.error());
    std::vector<std::string> names;
    for (FolderEntry& entry : *entries) {
        if (entry.regular) names.push_back(std::move(entry.name));
    }
    return names;
}

Result<std::string> DriveFolder::readFile(std::string_view name) const {
    // O_NONBLOCK keeps a pipe from blocking the open; pipes, sockets and devices are refused below.
    Descriptor file(::openat(static_cast<int>(handle_), nameText(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) return fail(osError(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return fail(osError(errno));
    if (!S_ISREG(status.st_mode)) return fail("not a regular file");
    std::string contents;
    if (status.st_size > 0) contents.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(osError(errno));
        }
        if (got == 0) break;
        contents.append(buffer, static_cast<std::size_t>(got));
    }
    return contents;
}

Result<void> DriveFolder::writeFileSynced(std::string_view name, std::string_view bytes) const {
    // Truncated only after the checks: O_TRUNC would already empty a file that other names share.
    Descriptor file(::openat(static_cast<int>(handle_), nameText(name).c_str(),
                             O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666));
    if (file.get() < 0) return fail(withPathContext(osError(errno), pathOf(name)));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return fail(osError(errno));
    if (!S_ISREG(status.st_mode)) return fail(withPathContext(Error{"not a regular file"}, pathOf(name)));
    if (status.st_nlink > 1) return fail(withPathContext(Error{"has other hard links"}, pathOf(name)));
    if (status.st_size > 0) {
        while (::ftruncate(file.get(), 0) != 0) {
            if (errno != EINTR) return fail(osError(errno));
        }
    }
    if (auto written = writeAll(file.get(), bytes); !written) return written;
    return flushToDevice(file.get());
}

Result<void> DriveFolder::rename(std::string_view from, std::string_view to) const {
    const int fd = static_cast<int>(handle_);
    if (::renameat(fd, nameText(from).c_str(), fd, nameText(to).c_str()) != 0) return fail(osError(errno));
    return {};
}

Result<void> DriveFolder::deleteFile(std::string_view name) const {
    if (::unlinkat(static_cast<int>(handle_), nameText(name).c_str(), 0) != 0) return fail(osError(errno));
    return {};
}

Result<void> writeFileSynced(const std::filesystem::path& path, std::string_view bytes) {
    const auto folder = DriveFolder::open(path.parent_path().empty() ? "." : path.parent_path());
    if (!folder) return fail(withPathContext(folder.error(), path));
    return folder->writeFileSynced(path.filename().native(), bytes);
}

}  // namespace lapsong
