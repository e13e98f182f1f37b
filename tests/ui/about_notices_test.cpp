/*
 * Checks the built-in third-party notices. parseNotices splits the text into its head lines and
 * entries, each with a component name, a "Used by" list and a license text. The first tests check
 * that layout, that no license text repeats, and that LGPL texts are complete. When the build
 * defines the program file and the source folder, one more test works in two steps. It checks that
 * every component the notice script lists appears in some entry. It then maps each library the
 * program dynamically needs (found with readelf and ldd) to its Debian package with dpkg-query,
 * and requires the script to list that package.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <sys/wait.h>

#include "ui/about_window.h"

namespace lapsong {
namespace {

using ::testing::HasSubstr;

// One entry: the name from the line after the opening rule, the comma-separated items of its "Used
// by: " line, and the lines that follow it up to the next entry.
struct Entry {
    std::string name;
    std::vector<std::string> usedBy;
    std::string text;
};

struct Notices {
    std::vector<std::string> head;  // the lines before the first entry
    std::vector<Entry> entries;
};

// Splits on line feeds with no empty item at the end: "a\nb\n" gives {"a","b"} and "a\n\nb" gives
// {"a","","b"}. npos is clamped to the size, so the last line needs no line feed.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The <= lets an empty list still give one empty item. "x 1, y 2" gives {"x 1","y 2"}: start jumps
// past the two-character separator, and after the last item it passes the size, which ends the
// loop.
std::vector<std::string> splitList(std::string_view list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(", ", start), list.size());
        items.emplace_back(list.substr(start, end - start));
        start = end + 2;
    }
    return items;
}

// Reads the notices by their layout; a line of 80 "-" opens an entry only when a name and a
// "Used by: " line and another such line follow it.
Notices parseNotices(std::string_view text) {
    // An entry's header is five lines: rule, name, "Used by: …", rule, blank. The i + 4 < size
    // test keeps all five lookups in range.
    const std::string rule(80, '-');
    const std::vector<std::string> lines = splitLines(text);
    Notices notices;
    Entry* current = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool opensEntry = lines[i] == rule && i + 4 < lines.size() && lines[i + 2].starts_with("Used by: ") &&
                                lines[i + 3] == rule && lines[i + 4].empty();
        if (opensEntry) {
            // Every stored line ends with a line feed, so the previous entry loses its final one
            // before a new entry starts; for example, "MIT\n\n" becomes "MIT\n".
            if (current != nullptr && current->text.ends_with('\n')) current->text.pop_back();
            // substr(9) skips the nine characters of "Used by: ".
            notices.entries.push_back({lines[i + 1], splitList(std::string_view(lines[i + 2]).substr(9)), ""});
            // This pointer into entries stays valid only until the next push_back, and it is reset
            // right after each one.
            current = &notices.entries.back();
            // Skips the name, "Used by", closing-rule and blank lines; the loop's ++i then moves
            // past the last of them.
            i += 4;
        } else if (current == nullptr) {
            notices.head.push_back(lines[i]);
        } else {
            current->text += lines[i] + "\n";
        }
    }
    return notices;
}

// Runs a command through the shell and gives its standard output; fails the test when it fails.
std::string output(const std::string& command) {
    std::string result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        // ADD_FAILURE rather than an assertion, so the caller goes on with whatever output it has.
        ADD_FAILURE() << "cannot run " << command;
        return result;
    }
    char buffer[4096];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) result.append(buffer, read);
    const int status = pclose(pipe);
    // pclose returns a wait status; a command killed by a signal fails the WIFEXITED test, and one
    // that exits does so only with status 0.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ADD_FAILURE() << command << " failed";
    return result;
}

TEST(ComponentNotices, FollowTheLayoutWithOneEntryPerDistinctLicenseText) {
    const Notices notices = parseNotices(componentNoticesText());
    ASSERT_GE(notices.head.size(), 5u);
    EXPECT_EQ(notices.head[0], "Third-party licenses");
    // Twenty "=" is the length of "Third-party licenses", so the underline matches the title.
    EXPECT_EQ(notices.head[1], std::string(20, '='));
    EXPECT_EQ(notices.head[2], "");
    EXPECT_THAT(notices.head[3], HasSubstr("Lapsong"));
    EXPECT_THAT(notices.head[3], HasSubstr("open-source"));
    EXPECT_EQ(notices.head[4], "");
    EXPECT_EQ(notices.head.size(), 5u);

    ASSERT_GE(notices.entries.size(), 10u);
    std::set<std::string> texts;
    for (const Entry& entry : notices.entries) {
        SCOPED_TRACE(entry.name);
        EXPECT_FALSE(entry.name.empty());
        EXPECT_GT(entry.text.size(), 20u);
        // Each user must be a name, a space, then a token with no spaces that starts with a digit,
        // such as "Example 1.2.3".
        for (const std::string& user : entry.usedBy) EXPECT_THAT(user, ::testing::MatchesRegex(".+ [0-9][^ ]*"));
        // insert's second member is false when the same license text was already seen.
        EXPECT_TRUE(texts.insert(entry.text).second) << "the same text twice";
    }
}

TEST(ComponentNotices, LgplTextsAreComplete) {
    const Notices notices = parseNotices(componentNoticesText());
    bool lesser = false;
    for (const Entry& entry : notices.entries) {
        if (entry.text.find("GNU LESSER GENERAL PUBLIC LICENSE") == std::string::npos) continue;
        lesser = true;
        EXPECT_THAT(entry.text, HasSubstr("END OF TERMS AND CONDITIONS"));
        EXPECT_THAT(entry.usedBy, ::testing::Contains(::testing::StartsWith("GTK ")));
        EXPECT_THAT(entry.usedBy, ::testing::Contains(::testing::StartsWith("GNU C Library ")));
    }
    EXPECT_TRUE(lesser);
}

#if defined(LAPSONG_PROGRAM_FILE) && defined(LAPSONG_SOURCE_DIR)

// The paths a library from ldd's output may have in dpkg's records, which may sit on either side of
// the /usr merge.
std::vector<std::string> recordedPaths(const std::string& library, const std::string& lddOutput) {
    // Takes the ldd line that names the library followed by a space and has an arrow; the path
    // runs from after " => " to the next space, before ldd's load address. Returns that path, its
    // canonical form, and the canonical form with /usr added or removed. For example,
    // /lib/x/libfoo.so.1 gives /usr/lib/x/libfoo.so.1, and /usr/lib/… gives /lib/….
    std::istringstream lines(lddOutput);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t arrow = line.find(" => ");
        if (line.find(library + " ") == std::string::npos || arrow == std::string::npos) continue;
        std::string path = line.substr(arrow + 4);
        path = path.substr(0, path.find(' '));
        const std::string canonical = std::filesystem::weakly_canonical(path).string();
        return {path, canonical, canonical.starts_with("/usr/") ? canonical.substr(4) : "/usr" + canonical};
    }
    return {};
}

// Path -> Debian package, for those of the paths that a package holds (one dpkg call: it is slow).
std::map<std::string, std::string> packagesHolding(const std::set<std::string>& paths) {
    std::string command = "dpkg-query -S";
    // All paths go to one dpkg-query -S call, each in single quotes.
    for (const std::string& path : paths) command += " '" + path + "'";
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    std::map<std::string, std::string> packages;
    if (pipe == nullptr) return packages;
    std::string text;
    char buffer[4096];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, read);
    pclose(pipe);  // not found paths make it fail; the rest are still listed
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t separator = line.find(": ");
        if (separator == std::string::npos) continue;
        // Lines read "package: path". The package is cut at the first colon, which also drops an
        // architecture suffix such as ":amd64", while the path starts after the last ": ".
        const std::string package = line.substr(0, line.find(':'));
        packages[line.substr(separator + 2)] = package;
    }
    return packages;
}

TEST(ComponentNotices, NameEveryLibraryTheProgramLinksAndEveryComponentTheScriptKnows) {
    const std::string program = LAPSONG_PROGRAM_FILE;
    const std::string source = LAPSONG_SOURCE_DIR;
    std::set<std::string> users;
    for (const Entry& entry : parseNotices(componentNoticesText()).entries)
        users.insert(entry.usedBy.begin(), entry.usedBy.end());

    // package -> "Component version", as the notices name it.
    std::map<std::string, std::string> components;
    // The script prints one "package<TAB>Component version" per line; every component must appear
    // in some entry's "Used by" list.
    std::istringstream listed(output("/usr/bin/python3 '" + source + "/scripts/generate-notices.py' --packages"));
    for (std::string line; std::getline(listed, line);) {
        const std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        components[line.substr(0, tab)] = line.substr(tab + 1);
    }
    ASSERT_FALSE(components.empty());
    for (const auto& [package, component] : components) {
        EXPECT_TRUE(users.contains(component))
            << component << " (" << package
            << ") is missing from the built-in notices; run scripts/generate-notices.py";
    }

    const std::string ldd = output("ldd '" + program + "'");
    std::istringstream dynamic(output("readelf -d --wide '" + program + "'"));
    std::map<std::string, std::vector<std::string>> linked;  // library -> its possible paths
    std::set<std::string> paths;
    for (std::string line; std::getline(dynamic, line);) {
        if (line.find("(NEEDED)") == std::string::npos) continue;
        // A NEEDED line names the library in brackets, such as [libc.so.6]; the text between the
        // brackets is the library name.
        const std::size_t begin = line.find('[') + 1;
        const std::string library = line.substr(begin, line.find(']') - begin);
        linked[library] = recordedPaths(library, ldd);
        paths.insert(linked[library].begin(), linked[library].end());
    }
    const std::map<std::string, std::string> holders = packagesHolding(paths);
    for (const auto& [library, candidates] : linked) {
        std::string package;
        for (const std::string& path : candidates) {
            // Any candidate path that a package holds names the package; when several match, the
            // last one is used.
            if (holders.contains(path)) package = holders.at(path);
        }
        ASSERT_FALSE(package.empty()) << "no Debian package holds " << library;
        EXPECT_TRUE(components.contains(package))
            << "the program links " << library << " from " << package
            << ", which the notices do not cover: add it to scripts/generate-notices.py";
    }
    const auto needed = linked.size();
    // Fails when readelf yielded five or fewer NEEDED libraries; with so few, the checks above
    // would cover almost nothing.
    EXPECT_GT(needed, 5u);
}

#endif

}  // namespace
}  // namespace lapsong
