#include "platform/mount_watcher.h"

#include <windows.h>
#include <dbt.h>

#include <future>
#include <utility>

namespace lapsong {
namespace {

constexpr const wchar_t* kWindowClass = L"LapsongVolumeWatcher";
// Posted to itself: the change is handled after the system's broadcast has returned, so that a
// discovery on a slow drive never holds up the sender.
constexpr UINT kVolumesChanged = WM_APP + 1;

bool isVolumeChange(WPARAM event, LPARAM data) {
    if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return false;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    return header != nullptr && header->dbch_devicetype == DBT_DEVTYP_VOLUME;
}

LRESULT CALLBACK watcherProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DEVICECHANGE:
            if (isVolumeChange(wParam, lParam)) PostMessageW(window, kVolumesChanged, 0, 0);
            return TRUE;
        case WM_CLOSE: DestroyWindow(window); return 0;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

// The system tells of a drive letter arriving or leaving only by a broadcast to top-level windows,
// which a message-only window never receives: the watcher's thread owns a top-level window that
// is never shown.
MountWatcher::MountWatcher(std::function<void()> changed) : onChange_(std::move(changed)) {
    std::promise<HWND> created;
    auto window = created.get_future();
    thread_ = std::thread([this, &created] {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = watcherProcedure;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kWindowClass;
        RegisterClassExW(&windowClass);  // fails harmlessly when a watcher registered it before
        HWND own = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                   instance, nullptr);
        // With no desktop to put windows on (wine without a display), a message-only window still
        // hears the notices sent to it alone.
        if (own == nullptr) {
            own = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
        }
        created.set_value(own);
        if (own == nullptr) return;
        watch();
    });
    window_ = window.get();
    if (window_ == nullptr) thread_.join();
}

MountWatcher::~MountWatcher() {
    if (!thread_.joinable()) return;
    PostMessageW(static_cast<HWND>(window_), WM_CLOSE, 0, 0);
    thread_.join();
}

// The posted change comes through the thread's queue; everything else goes to the window.
void MountWatcher::watch() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == kVolumesChanged) {
            changed_ = true;
            if (onChange_) onChange_();
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

}  // namespace lapsong
