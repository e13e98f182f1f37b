#include "playlists/folder_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "playlists/descriptor_posix.h"
#include "playlists/drive_layout.h"

namespace lapsong {
namespace {

// The kernel's record of one folder entry, as getdents64 fills it.
struct KernelEntry {
    std::uint64_t inode;
    std::int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[];
};

// A large listing buffer, so that a folder of a few thousand songs is read in one or two calls;
// kept per thread because a scan asks for it once per folder.
constexpr std::size_t kListingBytes = std::size_t{256} * 1024;
char* listingBuffer() {
    thread_local const std::unique_ptr<char[]> buffer(new char[kListingBytes]);
    return buffer.get();
}

// Sub-folders were typed without following links, so they are opened that way too: a folder that
// turned into a link meanwhile is an error, never a way into another tree.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

Result<Descriptor> openedOrError(int fd) {
    if (fd < 0) return fail(osError(errno));
    return Descriptor(fd);
}

// Only what the scan uses is asked for, and nothing is synchronised with a network server first.
Result<void> statusOf(int folderFd, const char* name, unsigned int mask, struct statx& status) {
    if (::statx(folderFd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, mask, &status) != 0) {
        return fail(osError(errno));
    }
    return {};
}

Result<FileTime> modificationTimeOf(const struct statx& status) {
    if ((status.stx_mask & STATX_MTIME) == 0) return fail("invalid modification time");
    const auto nanoseconds = status.stx_mtime.tv_nsec;
    if (nanoseconds > 999'999'999) return fail("invalid modification time");
    return FileTime{static_cast<std::int64_t>(status.stx_mtime.tv_sec), static_cast<std::uint32_t>(nanoseconds)};
}

}  // namespace

// The folders from the top down to the one listed last, each still open: depth first, the next
// folder is a sub-folder of one of them.
struct FolderWalk::State {
    struct Open {
        std::filesystem::path path;
        Descriptor folder;
    };
    std::vector<Open> chain;

    // The folder at `path`, opened beneath its parent when the parent is in the chain; the chain
    // then ends at the parent.
    Result<Descriptor> open(const std::filesystem::path& path, bool followLink) {
        const std::filesystem::path parent = path.parent_path();
        while (!chain.empty() && chain.back().path != parent) chain.pop_back();
        if (chain.empty()) return openedOrError(::open(path.c_str(), kFolderFlags | (followLink ? 0 : O_NOFOLLOW)));
        return openedOrError(::openat(chain.back().folder.get(), path.filename().c_str(), kFolderFlags | O_NOFOLLOW));
    }
};

FolderWalk::FolderWalk() : state_(std::make_unique<State>()) {}
FolderWalk::~FolderWalk() = default;

Result<std::vector<std::filesystem::path>> scanOneFolder(std::uint32_t index, bool followLink, MusicScan& scan,
                                                         FolderWalk& walk) {
    FolderWalk::State& state = walk.state();
    auto folder = state.open(scan.folders[index], followLink);
    if (!folder) return fail(folder.error());
    const int folderFd = folder->get();
    char* const buffer = listingBuffer();
    std::vector<std::filesystem::path> subfolders;
    for (;;) {
        const long got = ::syscall(SYS_getdents64, folderFd, buffer, kListingBytes);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(osError(errno));
        }
        if (got == 0) break;
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const KernelEntry*>(buffer + at);
            at += entry->length;
            const char* const name = entry->name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            struct statx status{};
            bool known = false;
            bool isFolder = entry->type == DT_DIR;
            if (entry->type == DT_UNKNOWN) {
                if (auto asked = statusOf(folderFd, name, STATX_TYPE | STATX_MTIME, status); !asked) {
                    return fail(asked.error());
                }
                known = true;
                isFolder = S_ISDIR(status.stx_mode);
            }
            if (isFolder) {
                subfolders.push_back(scan.folders[index] / name);
                continue;
            }
            if (!known) {
                if (auto asked = statusOf(folderFd, name, STATX_MTIME, status); !asked) return fail(asked.error());
            }
            auto modified = modificationTimeOf(status);
            if (!modified) return fail(modified.error());
            scan.entries.push_back(MusicScan::Entry{std::string(name, std::strlen(name)), *modified, index});
        }
    }
    // Kept open while its sub-folders are listed.
    if (!subfolders.empty()) state.chain.push_back(FolderWalk::State::Open{scan.folders[index], std::move(*folder)});
    return subfolders;
}

}  // namespace lapsong
