#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace lapsong::testing {

// Everything under a folder, keyed by relative path: "file:" and the bytes, "folder", or "link:"
// and the link's target. Two equal snapshots mean nothing under the folder changed.
std::map<std::string, std::string> snapshotTree(const std::filesystem::path& root);

// The regular files directly in a folder, name to bytes.
std::map<std::string, std::string> filesIn(const std::filesystem::path& folder);

}  // namespace lapsong::testing
