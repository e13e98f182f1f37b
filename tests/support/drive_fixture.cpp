#include "support/drive_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

namespace lapsong::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lapsong-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Give back write permission that a test may have taken away, so everything can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0755);
    }
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

void setModified(const std::filesystem::path& path, std::int64_t seconds, std::uint32_t nanoseconds) {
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
                struct stat status {};
                ::lstat((folder / name).c_str(), &status);
                if (S_ISDIR(status.st_mode)) {
                    subfolders.push_back(name);
                } else {
                    found.push_back(prefix + name);
                }
            }
            ::closedir(dir);
            for (const auto& sub : subfolders) walk(folder / sub, prefix + sub + "/");
        };
    walk(drive / "MUSIC", "");
    return found;
}

bool runBoundByPermissions(const std::function<void()>& body) {
    bool ran = false;
    // Capabilities belong to a thread, so only this short-lived worker loses them.
    std::thread worker([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0) return;
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
            data[capability / 32].effective &= ~(1U << (capability % 32));
        }
        if (::syscall(SYS_capset, &header, data) != 0) return;
        ran = true;
        body();
    });
    worker.join();
    return ran;
}

std::string fixtureIndex(std::size_t n) { return fmt::format("{}", n + 1); }
std::string fixtureKey(std::size_t n) { return fmt::format("key-{}", n + 1); }

FixtureDrive::FixtureDrive(const std::vector<std::string>& songPaths) {
    std::filesystem::create_directories(music());
    std::filesystem::create_directories(system());
    for (const auto& song : songPaths) addSong(song);
    writeAllSongs();
}

void FixtureDrive::addSong(const std::string& relativePath) { writeFile(music() / relativePath, ""); }

std::string FixtureDrive::allSongsText() const {
    const auto songs = musicInListingOrder(root());
    std::string text = fmt::format(R"({{"musicNum":"{:x}","musicList":[)", songs.size());
    for (std::size_t i = 0; i < songs.size(); ++i) {
        if (i > 0) text += ',';
        text += fmt::format(R"({{"index":"{}","key":"{}"}})", fixtureIndex(i), fixtureKey(i));
    }
    text += "]}";
    return text;
}

void FixtureDrive::writeAllSongs() { writeFile(system() / "allsong.lst", allSongsText()); }

}  // namespace lapsong::testing
