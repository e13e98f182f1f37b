/*
 * Shell helpers for test set-up: one runs a command line and collects its combined output and its
 * pclose status, one single-quotes a path for such a line, and one tells whether CI is exactly
 * "true".
 */
#include "support/shell_command.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace lapsong::testing {

CommandResult runCommand(const std::string& command) {
    CommandResult result;
    const std::string line = "PATH=\"$PATH:/usr/sbin:/sbin\"; " + command + " 2>&1";
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 4096> buffer{};
    // Reads until fread returns 0, at end of output or on error; the pipe has to be drained before
    // pclose, which waits for the command to exit.
    while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        result.output.append(buffer.data(), got);
    }
    result.status = ::pclose(pipe);
    return result;
}

std::string quotedPath(const std::filesystem::path& path) {
    // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) about "'" + a temporary.
    std::string quoted;
    quoted.reserve(path.native().size() + 2);
    quoted += '\'';
    quoted += path.native();
    quoted += '\'';
    return quoted;
}

bool inCi() {
    const char* ci = std::getenv("CI");
    // Only the exact string "true" counts; "1" or "TRUE" do not.
    return ci != nullptr && std::string(ci) == "true";
}

}  // namespace lapsong::testing
