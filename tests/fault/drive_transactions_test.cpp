// Every change of a drive a transaction. Drive actions run in child processes (fault_victim)
// with the fault-injection library preloaded: cut off at each of their changes, raced by a second
// process on the same drive, and with links swapped in while they run. Whatever happens, every
// backup the list shows is complete and restores byte for byte, PL.TXT agrees with the playlist
// files, and nothing is written off the drive.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "fault/support/mounts.h"
#include "playlists/backups.h"
#include "playlists/drive_files.h"
#include "playlists/drive_lock.h"
#include "playlists/file_access.h"
#include "support/drive_fixture.h"
#include "support/shell_command.h"
#include "support/tree_snapshot.h"

namespace lapsong {
namespace {

namespace fs = std::filesystem;
using lapsong::testing::filesIn;
using lapsong::testing::FixtureDrive;
using lapsong::testing::quotedPath;
using lapsong::testing::readFile;
using lapsong::testing::snapshotTree;
using lapsong::testing::TempDir;
using lapsong::testing::writeFile;

using Files = std::map<std::string, std::string>;

// One fault_victim process, started at once and waited for by finish().
class Victim {
public:
    struct Outcome {
        std::string status;
        std::vector<std::string> calls;  // the fault library's log: "<n> <kind> <path>[ FAILED]"
    };

    // `action`: "create", or "restore"/"delete" and the backup's name. failAt 0: nothing fails.
    Victim(const fs::path& drive, const std::vector<std::string>& action, long failAt,
           const std::string& environment = "")
        : log_(logDir_.path() / "calls.log") {
        std::string command = fmt::format("{} LD_PRELOAD={} LAPSONG_FAULT_UNDER={} LAPSONG_FAULT_AT={} "
                                          "LAPSONG_FAULT_ERRNO=28 LAPSONG_FAULT_LOG={} {} {}",
                                          environment, quotedPath(LAPSONG_FAULT_LIBRARY), quotedPath(drive), failAt,
                                          quotedPath(log_), quotedPath(LAPSONG_FAULT_VICTIM), quotedPath(drive));
        for (const auto& argument : action) command += " " + quotedPath(fs::path(argument));
        pipe_ = ::popen(command.c_str(), "r");
        if (pipe_ == nullptr) ADD_FAILURE() << "cannot start " << command;
    }
    Victim(const Victim&) = delete;
    ~Victim() {
        if (pipe_ != nullptr) ::pclose(pipe_);
    }

    Outcome finish() {
        Outcome outcome;
        if (pipe_ == nullptr) return outcome;
        std::array<char, 4096> buffer{};
        while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe_)) {
            outcome.status.append(buffer.data(), got);
        }
        EXPECT_EQ(::pclose(std::exchange(pipe_, nullptr)), 0) << outcome.status;
        if (fs::exists(log_)) {
            std::istringstream lines(readFile(log_));
            for (std::string line; std::getline(lines, line);) outcome.calls.push_back(line);
        }
        return outcome;
    }

private:
    TempDir logDir_;
    fs::path log_;
    FILE* pipe_ = nullptr;
};

Victim::Outcome runVictim(const fs::path& drive, const std::vector<std::string>& action, long failAt = 0,
                          const std::string& environment = "") {
    return Victim(drive, action, failAt, environment).finish();
}

// Two victims that load the drive and wait for each other. `Start::Together`: both actions start at
// once. `Start::SecondAfterFirst`: the second, loaded before the first acted, as a window left open
// would be, starts only once the first has finished, whole or cut off.
enum class Start { Together, SecondAfterFirst };
std::pair<Victim::Outcome, Victim::Outcome> runTogether(const fs::path& drive, const std::vector<std::string>& first,
                                                        const std::vector<std::string>& second,
                                                        const std::string& environment, long firstFailsAt = 0,
                                                        Start start = Start::Together) {
    TempDir meeting;
    const fs::path go = meeting.path() / "go";
    const fs::path secondGo = start == Start::Together ? go : meeting.path() / "go-b";
    const auto settings = [&](const std::string& who) {
        return fmt::format("{} LAPSONG_VICTIM_READY={} LAPSONG_VICTIM_GO={} LAPSONG_VICTIM_ORDER_SEED={}", environment,
                           quotedPath(meeting.path() / who), quotedPath(who == "a" ? go : secondGo),
                           who == "a" ? 1 : 2);
    };
    Victim a(drive, first, firstFailsAt, settings("a"));
    Victim b(drive, second, 0, settings("b"));
    for (int waited = 0; !(fs::exists(meeting.path() / "a") && fs::exists(meeting.path() / "b")); ++waited) {
        if (waited > 20'000) {
            ADD_FAILURE() << "the victims never got ready";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    writeFile(go, "");
    auto outcomeA = a.finish();
    if (start == Start::SecondAfterFirst) writeFile(secondGo, "");
    auto outcomeB = b.finish();
    return {outcomeA, outcomeB};
}

bool succeeded(const std::string& status) {
    return status.starts_with("Done! ") || status.starts_with("Restored playlists from ") ||
           status.starts_with("Deleted the backup ");
}

// The playListId a playlist file carries.
std::optional<std::string> playlistIdOf(const std::string& bytes) {
    const std::string key = R"("playListId":")";
    const auto at = bytes.find(key);
    if (at == std::string::npos || at + key.size() + 8 > bytes.size()) return std::nullopt;
    return bytes.substr(at + key.size(), 8);
}

// Whether PL.TXT (when there) names only playlists whose files carry its identifiers.
std::string plTxtDisagreement(const Files& files) {
    if (!files.contains("PL.TXT")) return {};
    const auto entries = readPlTxt(files.at("PL.TXT"));
    if (!entries) return "PL.TXT does not read: " + entries.error().message;
    for (const PlTxtEntry& entry : *entries) {
        if (entry.playListId == "ffffffff") continue;
        const std::string file = entry.playListName.substr(0, entry.playListName.size() - 4) + ".temp";
        if (!files.contains(file)) return "PL.TXT names " + file + ", which is missing";
        if (playlistIdOf(files.at(file)) != entry.playListId) {
            return fmt::format("PL.TXT gives {} the identifier {}, its file another", file, entry.playListId);
        }
    }
    return {};
}

// What a victim prints for a create on a drive whose playlists did not load: the window has no
// "Create playlists" then.
bool notOffered(const std::string& status) { return status.starts_with("Create is not offered: "); }

bool isPlaylistOrIndex(const std::string& name) { return name.ends_with(".temp") || name == "PL.TXT"; }

// Whether SYSTEM may hold `files` after an action ran on `before`, whole or cut off at any change. A
// delete leaves SYSTEM alone. A create rewrites playlist files and PL.TXT only, with identifiers of
// its own. A restore of the backup `restoring` puts back its files but its song index, and removes
// the playlist files (and PL.TXT) it lacks. A file cut off while being written may be left empty.
bool mayBeLeftBy(const std::string& action, const Files& restoring, const Files& before, const Files& files) {
    if (action == "delete") return files == before;
    const Files* restored = action == "restore" ? &restoring : nullptr;
    for (const auto& [name, bytes] : files) {
        const auto was = before.find(name);
        if (was != before.end() && was->second == bytes) continue;
        if (restored == nullptr) {
            if (!isPlaylistOrIndex(name)) return false;
            continue;
        }
        const auto put = restored->find(name);
        if (name == "allsong.lst" || put == restored->end() || !(bytes == put->second || bytes.empty())) return false;
    }
    for (const auto& [name, bytes] : before) {
        if (files.contains(name)) continue;
        if (restored == nullptr || !isPlaylistOrIndex(name) || restored->contains(name)) return false;
    }
    return true;
}

// A drive with four playlists' worth of music, a SYSTEM with the headphones' own files, and one
// earlier backup of that state.
struct Drive {
    FixtureDrive fixture{
        {"Rock/b.mp3", "Rock/a.mp3", "Rock/c.mp3", "Jazz/x.mp3", "Jazz/y.mp3", "Pop/p.mp3", "New Folder/n.mp3"}};
    fs::path root = fs::canonical(fixture.root());
    std::string firstBackup;

    Drive() {
        writeFile(root / "SYSTEM" / "PL.TXT", "[]");
        writeFile(root / "SYSTEM" / "Mix.lst", "the headphones' own playlist");
        writeFile(root / "SYSTEM" / "Old.temp", "a playlist of a folder that is gone");
        firstBackup = createBackup(root).value();
    }
};

// Every listed backup is a state SYSTEM had: the files the model knows for it, byte for byte.
// And restoring it, on a copy of the drive, brings exactly those bytes back.
void expectBackupsAsKnown(const fs::path& root, const std::map<std::string, Files>& known) {
    for (const auto& name : listBackups(root)) {
        SCOPED_TRACE("backup " + name);
        ASSERT_TRUE(known.contains(name)) << "a backup nobody made is listed";
        const Files files = filesIn(root / "PLAYLIST_BACKUPS" / name);
        EXPECT_EQ(files, known.at(name)) << "the listed backup is not complete";
        TempDir scratch;
        const fs::path copy = scratch.path() / "drive";
        fs::copy(root, copy, fs::copy_options::recursive);
        const auto restored = restoreBackup(copy, name);
        ASSERT_TRUE(restored.has_value()) << restored.error().message;
        const Files system = filesIn(copy / "SYSTEM");
        for (const auto& [file, bytes] : files) {
            if (file == "allsong.lst") continue;
            EXPECT_TRUE(system.contains(file) && system.at(file) == bytes) << file << " is not back";
        }
        for (const auto& [file, bytes] : system) {
            if (file.ends_with(".temp") || file == "PL.TXT") {
                EXPECT_TRUE(files.contains(file)) << file << " stayed";
            }
        }
    }
}

bool hasUnfinishedFolder(const fs::path& root) {
    if (!fs::exists(root / "PLAYLIST_BACKUPS")) return false;
    return std::any_of(fs::directory_iterator(root / "PLAYLIST_BACKUPS"), fs::directory_iterator(),
                       [](const fs::directory_entry& e) { return e.path().extension() == ".deleting"; });
}

// A delete cut off at any of its changes leaves the backup listed whole or not at all; the next
// change of the drive finishes it, and the other backups and SYSTEM are untouched throughout.
TEST(DriveTransactions, ADeleteCutOffAnywhereLeavesTheBackupWholeOrUnlisted) {
    std::size_t points = 0;
    {
        Drive drive;
        const auto clean = runVictim(drive.root, {"delete", drive.firstBackup});
        EXPECT_TRUE(clean.status.starts_with("Deleted the backup ")) << clean.status;
        points = clean.calls.size();
    }
    ASSERT_GE(points, 5u) << "at least one removal per file (four) and the folder's";
    std::size_t leftUnlisted = 0;
    for (std::size_t k = 1; k <= points; ++k) {
        SCOPED_TRACE(fmt::format("failure point {} of {}", k, points));
        Drive drive;
        const std::string kept = createBackup(drive.root).value();
        const std::map<std::string, Files> known = {
            {drive.firstBackup, filesIn(drive.root / "PLAYLIST_BACKUPS" / drive.firstBackup)},
            {kept, filesIn(drive.root / "PLAYLIST_BACKUPS" / kept)}};
        const Files systemBefore = filesIn(drive.root / "SYSTEM");

        const auto run = runVictim(drive.root, {"delete", drive.firstBackup}, static_cast<long>(k));

        EXPECT_TRUE(run.status.starts_with("Something went wrong: ")) << run.status;
        EXPECT_EQ(filesIn(drive.root / "SYSTEM"), systemBefore);
        expectBackupsAsKnown(drive.root, known);
        const auto listed = listBackups(drive.root);
        if (std::find(listed.begin(), listed.end(), drive.firstBackup) == listed.end()) ++leftUnlisted;

        // The next change of the drive finishes what the cut-off delete left.
        ASSERT_TRUE(createBackup(drive.root).has_value());
        EXPECT_FALSE(hasUnfinishedFolder(drive.root));
    }
    std::cout << points << " failure points; the backup was left unlisted at " << leftUnlisted << "\n";
    EXPECT_GT(leftUnlisted, 0u);
}

// A second process writing the same drive at the same moment writes nothing and says why; the
// drive stays as one of them alone would have left it.
TEST(DriveTransactions, TwoProcessesReleasedTogetherNeverInterleave) {
    Drive drive;
    std::map<std::string, Files> known;
    known[drive.firstBackup] = filesIn(drive.root / "PLAYLIST_BACKUPS" / drive.firstBackup);
    const Files initial = filesIn(drive.root / "SYSTEM");
    std::size_t refused = 0;
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(fmt::format("round {}", round));
        const std::vector<std::string> second = round % 2 == 0 ? std::vector<std::string>{"create"}
                                                               : std::vector<std::string>{"restore", drive.firstBackup};
        const auto before = listBackups(drive.root);
        const Files systemBefore = filesIn(drive.root / "SYSTEM");

        const auto [a, b] = runTogether(drive.root, {"create"}, second, "LAPSONG_FAULT_FLUSH_DELAY_MS=2");

        for (const auto* status : {&a.status, &b.status}) {
            EXPECT_TRUE(succeeded(*status) || *status == anotherWriter().message) << *status;
            if (*status == anotherWriter().message) ++refused;
        }
        EXPECT_TRUE(succeeded(a.status) || succeeded(b.status));
        const Files system = filesIn(drive.root / "SYSTEM");
        EXPECT_EQ(plTxtDisagreement(system), "");
        // Each new backup is SYSTEM as it was before the round, or as one whole action left it.
        for (const auto& name : listBackups(drive.root)) {
            if (std::find(before.begin(), before.end(), name) != before.end()) continue;
            const Files files = filesIn(drive.root / "PLAYLIST_BACKUPS" / name);
            const bool whole = files == systemBefore || (plTxtDisagreement(files).empty() &&
                                                         files.at("allsong.lst") == initial.at("allsong.lst") &&
                                                         files.at("Mix.lst") == initial.at("Mix.lst"));
            EXPECT_TRUE(whole) << name << " holds a state that never existed: " << plTxtDisagreement(files);
            known[name] = files;
        }
    }
    std::cout << "second writers refused: " << refused << " of 100 actions\n";
    EXPECT_GT(refused, 0u) << "the two processes never met";
}

// Links swapped in while an action runs lead nowhere: the folders were resolved once, beneath the
// drive root, before the first change.
TEST(DriveTransactions, LinksSwappedInMidActionAreNeverFollowedOffTheDrive) {
    struct Case {
        const char* what;
        std::vector<std::string> action;
        const char* folder;  // swapped for a link to a folder off the drive
        const char* atCall;  // just before the first call of this kind
    };
    const std::vector<Case> cases = {
        {"PLAYLIST_BACKUPS before the backup's first change, Create", {"create"}, "PLAYLIST_BACKUPS", "mkdir"},
        {"SYSTEM before the backup's rename, Create", {"create"}, "SYSTEM", "rename"},
        {"SYSTEM before the backup's rename, Restore", {"restore", ""}, "SYSTEM", "rename"},
        {"PLAYLIST_BACKUPS before the rename, Delete", {"delete", ""}, "PLAYLIST_BACKUPS", "rename"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        long at = 0;
        for (int pass = 0; pass < 2; ++pass) {
            Drive drive;
            std::vector<std::string> action = c.action;
            if (action.size() == 2) action[1] = drive.firstBackup;
            TempDir outside;
            writeFile(outside.path() / "notes.txt", "a user's notes");
            const auto outsideBefore = snapshotTree(outside.path());
            if (pass == 0) {
                // The clean run tells which counted call to swap the link in before.
                const auto clean = runVictim(drive.root, action);
                const auto call = std::find_if(clean.calls.begin(), clean.calls.end(), [&](const std::string& line) {
                    return line.find(fmt::format(" {} ", c.atCall)) != std::string::npos;
                });
                ASSERT_NE(call, clean.calls.end());
                at = std::stol(*call);
                continue;
            }
            const fs::path folder = drive.root / c.folder;
            const std::string swap =
                fmt::format("mv {0} {0}.moved && ln -s {1} {0}", quotedPath(folder), quotedPath(outside.path()));
            const std::string environment = fmt::format("LAPSONG_FAULT_HOOK_AT={} LAPSONG_FAULT_HOOK=\"{}\"", at, swap);

            const auto run = runVictim(drive.root, action, 0, environment);

            EXPECT_TRUE(fs::is_symlink(folder)) << "the swap did not happen";
            EXPECT_TRUE(succeeded(run.status)) << run.status;
            EXPECT_EQ(snapshotTree(outside.path()), outsideBefore) << "written off the drive";
        }
    }
}

// Random sequences of loads, order changes, Create, Restore and Delete, each cut off at a random
// change (or not), sometimes raced by a second process. After every step each listed backup is
// complete and restores byte for byte, and no unfinished folder survives the next action.
TEST(DriveTransactions, RandomActionsCutOffAndRacedKeepEveryListedBackupWhole) {
    // A failing run prints its seed; LAPSONG_TEST_SEED replays it.
    const char* given = std::getenv("LAPSONG_TEST_SEED");
    const unsigned seed =
        given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::cout << "seed " << seed << "\n";
    SCOPED_TRACE(fmt::format("seed {}", seed));
    std::mt19937 random(seed);
    Drive drive;
    std::map<std::string, Files> known;
    known[drive.firstBackup] = filesIn(drive.root / "PLAYLIST_BACKUPS" / drive.firstBackup);
    for (int step = 0; step < 40; ++step) {
        const auto listed = listBackups(drive.root);
        const auto pick = [&] { return listed[random() % listed.size()]; };
        unsigned kind = listed.empty() ? 0 : random() % 3;
        // While PL.TXT does not read, the last backup is the only way back, and a user keeps it.
        const Files systemBefore = filesIn(drive.root / "SYSTEM");
        const bool unreadable = plTxtDisagreement(systemBefore).starts_with("PL.TXT does not read");
        if (kind == 2 && listed.size() == 1 && unreadable) kind = 1;
        const std::vector<std::string> action = kind == 0   ? std::vector<std::string>{"create"}
                                                : kind == 1 ? std::vector<std::string>{"restore", pick()}
                                                            : std::vector<std::string>{"delete", pick()};
        const long failAt = random() % 3 == 0 ? 0 : static_cast<long>(1 + random() % 30);
        const bool raced = random() % 4 == 0;
        // Under load the racing create may well start only after the first action ended; half the
        // races make that order certain.
        const Start start = raced && random() % 2 == 0 ? Start::SecondAfterFirst : Start::Together;
        SCOPED_TRACE(fmt::format("step {}: {} {}, failing at {}{}", step, action[0], action.size() > 1 ? action[1] : "",
                                 failAt,
                                 !raced                     ? ""
                                 : start == Start::Together ? ", raced by a create"
                                                            : ", then a create loaded before it"));
        // A backup keeps SYSTEM as it was, so one made after a create was cut off holds a PL.TXT that
        // disagrees with its playlists, and restoring it brings exactly that back.
        const Files restoring = action[0] == "restore" ? known[action[1]] : Files();
        const std::string restoredDisagreement = action[0] == "restore" ? plTxtDisagreement(restoring) : std::string();
        const std::string orders = fmt::format("LAPSONG_VICTIM_ORDER_SEED={}", random());

        std::vector<std::string> statuses;
        if (raced) {
            const auto [a, b] = runTogether(drive.root, action, {"create"}, "", failAt, start);
            statuses = {a.status, b.status};
        } else {
            statuses = {runVictim(drive.root, action, failAt, orders).status};
        }

        std::size_t made = 0;
        for (const auto& name : listBackups(drive.root)) {
            const Files files = filesIn(drive.root / "PLAYLIST_BACKUPS" / name);
            // A create in the same second may give a new backup the name this step's delete freed.
            const bool freed = action[0] == "delete" && action[1] == name;
            if (known.contains(name) && (!freed || files == known.at(name))) continue;
            ++made;
            // A new backup holds SYSTEM as it was before this step, as the racing create left it
            // whole, or, when that create came after the first action, as the first action left it.
            EXPECT_TRUE(files == systemBefore || (raced && (plTxtDisagreement(files).empty() ||
                                                            mayBeLeftBy(action[0], restoring, systemBefore, files))))
                << name << " is not a state that existed";
            known[name] = files;
        }
        EXPECT_LE(made, raced ? 2u : 1u);
        expectBackupsAsKnown(drive.root, known);
        // A create is not offered only while PL.TXT does not read: a create or restore was cut off
        // while writing it. Restoring a backup puts it right.
        const auto didNothing = [](const std::string& s) { return s == anotherWriter().message || notOffered(s); };
        if (std::none_of(statuses.begin(), statuses.end(), [](const auto& s) { return s.starts_with("Something"); }) &&
            (action[0] == "create" || raced)) {
            const Files systemAfter = filesIn(drive.root / "SYSTEM");
            if (std::all_of(statuses.begin(), statuses.end(), didNothing) ||
                (raced && action[0] == "delete" && didNothing(statuses[1]))) {
                // No create ran: a delete leaves SYSTEM as it found it, agreeing or not.
                EXPECT_EQ(systemAfter, systemBefore);
            } else {
                const std::string disagreement = plTxtDisagreement(systemAfter);
                EXPECT_TRUE(disagreement.empty() ||
                            (!restoredDisagreement.empty() && disagreement == restoredDisagreement))
                    << disagreement;
            }
        }
        for (const auto& status : statuses) {
            EXPECT_TRUE(succeeded(status) || status.starts_with("Something went wrong: ") ||
                        status == anotherWriter().message || (notOffered(status) && unreadable))
                << status;
        }
        // Deleted backups are forgotten by the model only once they are gone from the list.
        const auto now = listBackups(drive.root);
        std::erase_if(known,
                      [&](const auto& entry) { return std::find(now.begin(), now.end(), entry.first) == now.end(); });
    }
}

}  // namespace
}  // namespace lapsong
