#include "support/read_only_mount.h"

namespace lapsong::testing {

// Bind mounts are Linux's; the tests that need a write-protected drive are skipped on Windows.
ReadOnlyMount::ReadOnlyMount(const std::filesystem::path&, const std::filesystem::path& mountPoint)
    : mountPoint_(mountPoint), reason_("read-only bind mounts exist on Linux only") {}

ReadOnlyMount::~ReadOnlyMount() = default;

}  // namespace lapsong::testing
