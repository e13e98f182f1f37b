#pragma once

#include <filesystem>
#include <string>

namespace lapsong::testing {

// A read-only view of a folder through a bind mount, the way a write-protected drive behaves even
// for root (whom permission bits do not stop). Needs the right to mount; check available() and
// skip with reason() when it is missing. Unmounted when destroyed.
class ReadOnlyMount {
public:
    ReadOnlyMount(const std::filesystem::path& source, const std::filesystem::path& mountPoint);
    ~ReadOnlyMount();
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    bool available() const { return mounted_; }
    const std::string& reason() const { return reason_; }

private:
    std::filesystem::path mountPoint_;
    bool mounted_ = false;
    std::string reason_;
};

}  // namespace lapsong::testing
