#include "platform/folder_picker.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <fmt/format.h>

#include "platform/com_ptr_windows.h"
#include "playlists/wide_text.h"

namespace lapsong {
namespace {

Error chooserFailure(HRESULT result) {
    return Error{fmt::format("the folder chooser cannot start: {}", osError(static_cast<int>(result)).message)};
}

// The dialog starts out from the shell's desktop folder. A profile can lack its Desktop folder
// (under wine, a user the prefix was not set up for), and then wine's dialog reads through a null
// folder inside CoCreateInstance and the program crashes. The shell makes the folder when asked to.
Result<void> ensureDesktopFolder() {
    const auto desktopOpens = [] {
        IShellFolder* desktop = nullptr;
        if (FAILED(SHGetDesktopFolder(&desktop)) || desktop == nullptr) return false;
        desktop->Release();
        return true;
    };
    if (desktopOpens()) return {};
    wchar_t path[MAX_PATH] = {};
    const HRESULT made =
        SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path);
    if (FAILED(made)) return std::unexpected(chooserFailure(made));
    if (!desktopOpens()) return std::unexpected(chooserFailure(E_UNEXPECTED));
    return {};
}

// While the dialog runs its own loop, the window is disabled (so it takes no input) and is
// painted from the last finished frame whenever Windows asks.
const ShellWindow* g_paintedWindow = nullptr;

}  // namespace

Result<std::optional<std::filesystem::path>> pickFolder(const ShellWindow& shell,
                                                        const std::filesystem::path& startFolder) {
    // The dialog needs COM on this thread; a second call, or GLFW's own, is harmless.
    const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(started) && started != RPC_E_CHANGED_MODE) return std::unexpected(chooserFailure(started));

    if (auto desktop = ensureDesktopFolder(); !desktop) return std::unexpected(desktop.error());

    IFileOpenDialog* raw = nullptr;
    HRESULT result = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&raw));
    if (FAILED(result)) return std::unexpected(chooserFailure(result));
    ComPtr<IFileOpenDialog> dialog(raw);
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    dialog->SetTitle(widen(folderChooserTitle()).c_str());
    if (!startFolder.empty()) {
        // The shell parses only whole Windows paths: a rooted one such as "/mnt" (a mount folder
        // that exists under wine) gets its drive and backslashes first. Wine's parser crashes on
        // the slashes.
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(startFolder, error).make_preferred();
        IShellItem* start = nullptr;
        if (!error && SUCCEEDED(SHCreateItemFromParsingName(absolute.c_str(), nullptr, IID_PPV_ARGS(&start)))) {
            dialog->SetFolder(start);
            start->Release();
        }
    }

    g_paintedWindow = &shell;
    GLFWwindowrefreshfun previous = glfwSetWindowRefreshCallback(shell.window, [](GLFWwindow*) {
        if (g_paintedWindow != nullptr) g_paintedWindow->repaintLastFrame();
    });
    result = dialog->Show(glfwGetWin32Window(shell.window));
    glfwSetWindowRefreshCallback(shell.window, previous);
    g_paintedWindow = nullptr;

    if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::filesystem::path>();
    if (FAILED(result)) return std::unexpected(chooserFailure(result));

    IShellItem* rawItem = nullptr;
    if (FAILED(dialog->GetResult(&rawItem)) || rawItem == nullptr) return std::optional<std::filesystem::path>();
    ComPtr<IShellItem> item(rawItem);
    wchar_t* folder = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &folder)) || folder == nullptr) {
        return std::optional<std::filesystem::path>();
    }
    std::optional<std::filesystem::path> chosen = std::filesystem::path(folder);
    CoTaskMemFree(folder);
    return chosen;
}

}  // namespace lapsong
