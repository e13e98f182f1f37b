/*
 * POSIX side of the test fixtures. It makes a temporary folder with mkdtemp and removes it
 * recursively, sets modification times with utimensat, and lists MUSIC depth-first through
 * readdir. Each folder's files are listed before any of its sub-folders is walked. A short-lived
 * worker thread drops the capabilities that bypass permission bits, then runs a test body.
 */
#include "support/drive_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <thread>

namespace lapsong::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lapsong-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place in pattern's buffer, so the new folder's name is read
    // back from pattern.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Give back write permission that a test may have taken away, so everything can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Links are skipped so chmod never changes a folder outside the temporary one, and only
        // folders need the bits back for their entries to be removed.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0755);
    }
    std::filesystem::remove_all(path_, ignored);
}

void setModified(const std::filesystem::path& path, std::int64_t seconds, std::uint32_t nanoseconds) {
    // The same time goes to both entries, access and modification, and AT_SYMLINK_NOFOLLOW below
    // sets a link's own time.
    const timespec times[2] = {{static_cast<time_t>(seconds), static_cast<long>(nanoseconds)},
                               {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throw std::runtime_error("cannot set time of " + path.string());
    }
}

std::vector<std::string> musicInListingOrder(const std::filesystem::path& drive) {
    std::vector<std::string> found;
    std::function<void(const std::filesystem::path&, const std::string&)> walk =
        [&](const std::filesystem::path& folder, const std::string& prefix) {
            DIR* dir = ::opendir(folder.c_str());
            if (dir == nullptr) throw std::runtime_error("cannot list " + folder.string());
            std::vector<std::string> subfolders;
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name == "." || name == "..") continue;
                struct stat status{};
                ::lstat((folder / name).c_str(), &status);
                if (S_ISDIR(status.st_mode)) {
                    subfolders.push_back(name);
                } else {
                    found.push_back(prefix + name);
                }
            }
            ::closedir(dir);
            // Sub-folders are walked after all of the folder's own entries, each adding its name
            // and a slash to the prefix, giving paths such as "Rock/live/a.mp3".
            for (const auto& sub : subfolders) walk(folder / sub, prefix + sub + "/");
        };
    walk(drive / "MUSIC", "");
    return found;
}

bool runBoundByPermissions(const std::function<void()>& body) {
    bool ran = false;
    // Capabilities belong to a thread, so only this short-lived worker loses them.
    std::thread worker([&] {
        // Version 3 capabilities span two 32-bit data words, hence the array of two; pid 0 names
        // the calling thread.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) return;
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
            // A capability's bit sits in word capability / 32 at position capability % 32; both
            // numbers here are below 32, so they land in the first word.
            data[capability / 32].effective &= ~(1U << (capability % 32));
        }
        if (::syscall(SYS_capset, &header, data) != 0) return;
        // ran is set only after capset succeeds, so a false result means body never ran.
        ran = true;
        body();
    });
    // Joining before returning makes ran safe to read and keeps the reference captures alive while
    // the worker uses them.
    worker.join();
    return ran;
}

}  // namespace lapsong::testing
