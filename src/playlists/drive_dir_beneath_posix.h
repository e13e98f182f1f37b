#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace lapsong {

// Opens the folder `name` below the open folder `base` as openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_XDEV would, for kernels without openat2: one component at a time, never letting the
// system follow a link; a link's text is resolved the same way, and an absolute link, a ".." above
// `base` or another device fails with EXDEV. Gives the new descriptor, or -1 with errno set.
int openFolderBeneathByComponents(int base, std::string_view name);

// The file-system UUID udev publishes for the block device `device` (a stat's st_dev) as a link
// in `byUuid` (/dev/disk/by-uuid); empty when none leads to it, or no such folder exists.
std::string publishedVolumeId(const std::filesystem::path& byUuid, std::uint64_t device);

// The file-system UUID read from the superblock of the block device `device` (libblkid), when
// this user may read the device; empty otherwise, and for file systems without a device.
std::string probedVolumeId(std::uint64_t device);

// The number of the mount an open descriptor was reached through: statx's unique mount number
// (Linux 6.8), else STATX_MNT_ID, else the descriptor's "mnt_id" in /proc/self/fdinfo, both of
// which a later mount may get again; 0 when none tells.
std::uint64_t mountIdOf(int fd);

}  // namespace lapsong
