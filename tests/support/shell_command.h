#pragma once

#include <filesystem>
#include <string>

namespace lapsong::testing {

struct CommandResult {
    int status = -1;     // as pclose gives it; -1 when the command could not be started
    std::string output;  // standard output and error together
};

// Runs a shell command line for test set-up (mounting, making images). The mount tools live in
// sbin, which a test runner's PATH may lack, so it is added.
CommandResult runCommand(const std::string& command);

// The path in single quotes, for a command line. Test paths hold no single quote.
std::string quotedPath(const std::filesystem::path& path);

// True in CI (CI=true), where tests that need root or mounts must run rather than skip.
bool inCi();

}  // namespace lapsong::testing
