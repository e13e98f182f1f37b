/*
 * Records folders as sorted maps, so tests can compare them before and after an operation.
 * snapshotTree walks every level below the root, and filesIn looks at the top level only. Both
 * read file contents with readFile.
 */
#include "support/tree_snapshot.h"

#include "support/drive_fixture.h"

namespace lapsong::testing {

std::map<std::string, std::string> snapshotTree(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), root).string();
        // The symlink test comes first because is_directory follows links, so a link to a folder
        // would otherwise be recorded as "folder".
        if (it->is_symlink()) {
            entries[relative] = "link:" + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            entries[relative] = "folder";
        } else {
            entries[relative] = "file:" + readFile(it->path());
        }
    }
    return entries;
}

std::map<std::string, std::string> filesIn(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // is_regular_file follows links, so the second test is what keeps links to files out.
        if (entry.is_regular_file() && !entry.is_symlink())
            files[entry.path().filename().string()] = readFile(entry.path());
    }
    return files;
}

}  // namespace lapsong::testing
