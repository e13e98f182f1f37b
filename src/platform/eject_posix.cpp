#include "platform/eject.h"

#include <dirent.h>
#include <gio/gio.h>
#include <gio/gunixmounts.h>
#include <glib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "playlists/error.h"
#include "playlists/file_access.h"
#include "playlists/translate.h"

namespace lapsong {
namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GOwned = std::unique_ptr<T, GObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorOwned = std::unique_ptr<GError, ErrorFree>;

struct MountEntryFree {
    void operator()(GUnixMountEntry* entry) const { g_unix_mount_free(entry); }
};

std::string processName(int pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? "?" : name;
}

// "sleep (process 812), bash (process 640)": what the user can find and close.
std::string processesText(const std::set<int>& pids) {
    std::string text;
    for (const int pid : pids) {
        if (!text.empty()) text += ", ";
        text += trFormat("{} (process {})", processName(pid), pid);
    }
    return text;
}

bool onDevice(const std::string& path, dev_t device) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0 && status.st_dev == device;
}

// The processes whose working folder, root or open files lie on `device`, as far as this user may
// see them: what fuser -m tells.
std::set<int> processesOn(dev_t device) {
    std::set<int> pids;
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    if (!proc) return pids;
    while (const dirent* entry = ::readdir(proc.get())) {
        int pid = 0;
        const std::string_view name(entry->d_name);
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ptr != name.data() + name.size()) continue;
        const std::string base = "/proc/" + std::string(name);
        bool holds = onDevice(base + "/cwd", device) || onDevice(base + "/root", device);
        if (!holds) {
            std::error_code error;
            for (std::filesystem::directory_iterator fd(base + "/fd", error), end; !error && fd != end;
                 fd.increment(error)) {
                if (onDevice(fd->path().string(), device)) {
                    holds = true;
                    break;
                }
            }
        }
        if (holds) pids.insert(pid);
    }
    return pids;
}

EjectError busyError(dev_t device, std::string systemReason) {
    const std::set<int> holders = processesOn(device);
    if (holders.empty()) return EjectError{true, std::move(systemReason)};
    return EjectError{true, trFormat("used by {}", processesText(holders))};
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.')) text.pop_back();
    return text;
}

// A mount with no GIO object of its own (hidden from the desktop, such as one under /tmp): the
// kernel's unmount, or, where this user may not, the umount command, which honours fstab's "user"
// mounts as GIO itself does for them.
std::expected<void, EjectError> unmountPlain(const std::string& mountPath, dev_t device) {
    if (::umount2(mountPath.c_str(), UMOUNT_NOFOLLOW) == 0) return {};
    const int error = errno;
    if (error == EBUSY) return std::unexpected(busyError(device, osError(error).message));
    if (error != EPERM) return std::unexpected(EjectError{false, osError(error).message});
    const char* argv[] = {"umount", mountPath.c_str(), nullptr};
    const char* envp[] = {"LC_ALL=C", nullptr};
    gchar* errorOutput = nullptr;
    gint waitStatus = 0;
    GError* raw = nullptr;
    const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), const_cast<gchar**>(envp),  // NOLINT
                                  static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr,
                                  nullptr, nullptr, &errorOutput, &waitStatus, &raw);
    const GErrorOwned spawnError(raw);
    const std::unique_ptr<gchar, decltype(&g_free)> output(errorOutput, &g_free);
    if (!ran) return std::unexpected(EjectError{false, spawnError ? spawnError->message : "umount did not start"});
    if (g_spawn_check_wait_status(waitStatus, nullptr)) return {};
    const std::string reason = trimmed(output ? output.get() : "");
    if (reason.find("busy") != std::string::npos) return std::unexpected(busyError(device, reason));
    return std::unexpected(EjectError{false, reason.empty() ? osError(EPERM).message : reason});
}

// What the mount operation learnt while GIO worked: the processes a busy drive named.
struct OperationState {
    bool done = false;
    GErrorOwned error;
    std::set<int> holders;
};

// udisks2 names the processes that hold a busy drive and asks whether to unmount anyway: never
// forced; the answer is no, and the names become the reason.
void onShowProcesses(GMountOperation* operation, gchar*, GArray* processes, GStrv, gpointer data) {
    auto& state = *static_cast<OperationState*>(data);
    for (guint i = 0; i < processes->len; ++i)
        state.holders.insert(static_cast<int>(g_array_index(processes, GPid, i)));
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
}

void onAskQuestion(GMountOperation* operation, gchar*, GStrv, gpointer) {
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
}

void onEjected(GObject* source, GAsyncResult* result, gpointer data) {
    auto& state = *static_cast<OperationState*>(data);
    GError* raw = nullptr;
    g_mount_eject_with_operation_finish(G_MOUNT(source), result, &raw);
    state.error.reset(raw);
    state.done = true;
}

void onUnmounted(GObject* source, GAsyncResult* result, gpointer data) {
    auto& state = *static_cast<OperationState*>(data);
    GError* raw = nullptr;
    g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &raw);
    state.error.reset(raw);
    state.done = true;
}

// The mount's eject where it has one (udisks2 unmounts and powers the drive off), else its
// unmount. GIO answers asynchronously: its calls run on a main context of this thread's own.
std::optional<std::expected<void, EjectError>> ejectMount(GMount* mount, dev_t device) {
    const bool eject = g_mount_can_eject(mount) != 0;
    if (!eject && g_mount_can_unmount(mount) == 0) return std::nullopt;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    OperationState state;
    {
        const GOwned<GMountOperation> operation(g_mount_operation_new());
        g_signal_connect(operation.get(), "show-processes", G_CALLBACK(onShowProcesses), &state);
        g_signal_connect(operation.get(), "ask-question", G_CALLBACK(onAskQuestion), &state);
        if (eject) {
            g_mount_eject_with_operation(mount, G_MOUNT_UNMOUNT_NONE, operation.get(), nullptr, onEjected, &state);
        } else {
            g_mount_unmount_with_operation(mount, G_MOUNT_UNMOUNT_NONE, operation.get(), nullptr, onUnmounted, &state);
        }
        while (!state.done) g_main_context_iteration(context, TRUE);
    }
    // Anything GIO left queued for this context runs before it goes.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    if (!state.error) return std::expected<void, EjectError>{};
    if (!state.holders.empty()) {
        return std::unexpected(EjectError{true, trFormat("used by {}", processesText(state.holders))});
    }
    // A plain mount's unmount through GIO runs umount, whose failure comes back as a generic one:
    // what still holds the drive tells that it was busy.
    const std::string reason = trimmed(state.error->message);
    const std::set<int> holders = processesOn(device);
    if (!holders.empty()) return std::unexpected(EjectError{true, trFormat("used by {}", processesText(holders))});
    const bool busy =
        g_error_matches(state.error.get(), G_IO_ERROR, G_IO_ERROR_BUSY) || reason.find("busy") != std::string::npos;
    return std::unexpected(EjectError{busy, reason});
}

}  // namespace

std::expected<void, EjectError> ejectDrive(const std::filesystem::path& drive) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::canonical(drive, error);
    if (error) return std::unexpected(EjectError{false, osError(error.value()).message});
    struct stat status{};
    if (::stat(folder.c_str(), &status) != 0) return std::unexpected(EjectError{false, osError(errno).message});

    // Only the mount whose root the drive is: a folder on the computer's own disk is never its disk.
    const std::unique_ptr<GUnixMountEntry, MountEntryFree> entry(g_unix_mount_for(folder.c_str(), nullptr));
    if (!entry || folder != std::filesystem::path(g_unix_mount_get_mount_path(entry.get()))) {
        return std::unexpected(EjectError{
            false, trFormat("{} is a folder, not a drive of its own, so it cannot be ejected", displayPath(drive))});
    }

    const GOwned<GFile> file(g_file_new_for_path(folder.c_str()));
    GError* raw = nullptr;
    const GOwned<GMount> mount(g_file_find_enclosing_mount(file.get(), nullptr, &raw));
    const GErrorOwned notFound(raw);
    if (mount) {
        if (auto ejected = ejectMount(mount.get(), status.st_dev)) return std::move(*ejected);
    }
    return unmountPlain(folder, status.st_dev);
}

}  // namespace lapsong
