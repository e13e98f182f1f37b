#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "playlists/drive_dir.h"
#include "playlists/library.h"
#include "playlists/song_order.h"

namespace lapsong {

// What the status line says, and how it is drawn: a warning and a failure each in their own colour.
enum class StatusKind { Info, Success, Warning, Failure };

struct Status {
    StatusKind kind = StatusKind::Info;
    std::string text;  // empty shows nothing

    bool empty() const { return text.empty(); }
    friend bool operator==(const Status&, const Status&) = default;
};

inline Status infoStatus(std::string text) { return Status{StatusKind::Info, std::move(text)}; }
inline Status successStatus(std::string text) { return Status{StatusKind::Success, std::move(text)}; }
inline Status warningStatus(std::string text) { return Status{StatusKind::Warning, std::move(text)}; }
inline Status failureStatusOf(std::string text) { return Status{StatusKind::Failure, std::move(text)}; }

// The drive's index could not be loaded; the message says why, in the user's words.
struct LoadFailure {
    std::string message;

    friend bool operator==(const LoadFailure&, const LoadFailure&) = default;
};

// Every folder's order (the i-th belongs to library->folders[i]). A "Create playlists" that runs
// takes them as they were at the click, by sharing them in one pointer, not folder by folder; an
// edit while it holds them goes to a copy of the window's own.
class FolderOrders {
public:
    FolderOrders() = default;
    explicit FolderOrders(std::size_t folders) : orders_(std::make_shared<std::vector<FolderOrder>>(folders)) {}

    std::size_t size() const { return orders_ ? orders_->size() : 0; }
    const FolderOrder& operator[](std::size_t i) const { return (*orders_)[i]; }

    // Folder i's order, to change; everyone else keeps what they took.
    FolderOrder& edit(std::size_t i) {
        if (orders_.use_count() > 1) orders_ = std::make_shared<std::vector<FolderOrder>>(*orders_);
        return (*orders_)[i];
    }

    // As they are now; later edits do not reach the share.
    std::shared_ptr<const std::vector<FolderOrder>> share() const { return orders_; }

    friend bool operator==(const FolderOrders& a, const FolderOrders& b) {
        if (a.size() != b.size()) return false;
        return a.size() == 0 || a.orders_ == b.orders_ || *a.orders_ == *b.orders_;
    }

private:
    std::shared_ptr<std::vector<FolderOrder>> orders_;
};

// A loaded drive: the library itself, shared and never changed, and beside it the one thing the
// user changes, each folder's order.
struct LoadedLibrary {
    std::shared_ptr<const Library> library;
    FolderOrders orders;

    LoadedLibrary() = default;
    explicit LoadedLibrary(std::shared_ptr<const Library> loaded)
        : library(std::move(loaded)), orders(library ? library->folders.size() : 0) {}
    explicit LoadedLibrary(Library loaded) : LoadedLibrary(std::make_shared<const Library>(std::move(loaded))) {}

    friend bool operator==(const LoadedLibrary& a, const LoadedLibrary& b) {
        return a.orders == b.orders && (a.library == b.library || (a.library && b.library && *a.library == *b.library));
    }
};

// Nothing loaded yet, a failed load, or a loaded drive.
using LibraryState = std::variant<std::monostate, LoadFailure, LoadedLibrary>;

// The whole state of the program. Plain data, changed only on the window's thread: drive work runs
// on the job and comes back as an outcome value (drive_work.h) that is applied here.
struct App {
    std::vector<std::filesystem::path> drives;       // last discovery, in search order, duplicates kept
    std::vector<std::string> backups;                // listBackups of drivePath: folder names as bytes
    std::optional<std::uint64_t> freeSpace;          // on drivePath, read with the backups; none if unknown
    std::optional<std::string> backupToDelete;       // a backup whose "Delete" awaits confirmation
    Status status;                                   // result of the last action; empty shows nothing
    std::optional<std::filesystem::path> drivePath;  // last chosen drive that passed the check
    std::optional<FolderIdentity> driveIdentity;     // its root when chosen; none if it did not open
    LibraryState library;                            // none while drivePath is none
    // The chosen drive's mount went away, or its root stopped answering: its plan and backups stay
    // on show, dimmed, and nothing starts on it until a drive is loaded again.
    bool driveDisconnected = false;
    bool showAbout = false;
};

inline LoadedLibrary* loaded(App& app) { return std::get_if<LoadedLibrary>(&app.library); }
inline const LoadedLibrary* loaded(const App& app) { return std::get_if<LoadedLibrary>(&app.library); }

inline const Library* loadedLibrary(const App& app) {
    const LoadedLibrary* drive = loaded(app);
    return drive != nullptr ? drive->library.get() : nullptr;
}

// The order chosen for folder `i` of the loaded library; null when none is loaded.
inline FolderOrder* folderOrder(App& app, std::size_t i) {
    LoadedLibrary* drive = loaded(app);
    return drive != nullptr && i < drive->orders.size() ? &drive->orders.edit(i) : nullptr;
}

}  // namespace lapsong
