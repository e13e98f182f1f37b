#pragma once

#include <imgui.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "app/drive_job.h"
#include "playlists/error.h"
#include "ui/ui_services.h"

namespace lapsong::testing {

// A labelled item as it landed in the last frame.
struct FoundItem {
    std::string label;
    ImVec2 min;
    ImVec2 max;
    std::string window;  // name of the ImGui window that holds it
    ImGuiID id = 0;      // identity of the last item when the label was noted

    ImVec2 center() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

// Headless ImGui: a context without a window, a real font atlas (DejaVu Sans, shared by every
// harness of the process with the same scale) and frames driven by the test, with simulated mouse
// and keyboard. `pixelsPerPoint` is the desktop's scale: fonts and style sizes follow it, as in the
// program.
class UiHarness {
public:
    explicit UiHarness(ImVec2 displaySize = ImVec2(640.0f, 720.0f), float pixelsPerPoint = 1.0f);
    ~UiHarness();
    UiHarness(const UiHarness&) = delete;
    UiHarness& operator=(const UiHarness&) = delete;

    const Fonts& fonts() const;

    // One frame: NewFrame, `draw`, Render. Records every labelled item of the frame.
    void frame(const std::function<void()>& draw);

    // Input, taken by the next frame.
    void setDisplaySize(ImVec2 size);
    void setMousePos(ImVec2 position);
    void setMouseDown(int button, bool down);
    void setKeyDown(ImGuiKey key, bool down);
    void setModifiers(bool ctrl, bool shift, bool alt);
    void setMouseWheel(float steps);

    // What the last frame showed.
    const std::vector<FoundItem>& items() const { return items_; }
    std::vector<FoundItem> findAll(std::string_view label) const;
    std::optional<FoundItem> find(std::string_view label) const;  // the first one
    bool shows(std::string_view label) const { return find(label).has_value(); }
    // Labels that start with `prefix`, in drawing order.
    std::vector<std::string> labelsStartingWith(std::string_view prefix) const;
    // Colours of the triangles drawn across the rectangle (clipped-away ones excluded), by the
    // windows whose name contains `window` (all windows when empty). Occlusion is not considered.
    std::vector<ImU32> colorsIn(ImVec2 min, ImVec2 max, std::string_view window = "") const;
    // Positions of the vertices drawn in exactly this colour.
    std::vector<ImVec2> verticesOfColor(ImU32 color) const;
    ImGuiMouseCursor mouseCursor() const { return cursor_; }
    // The rectangle of the first window whose name contains `part`, from ImGui's window list.
    struct Rect {
        ImVec2 min;
        ImVec2 max;
    };
    std::optional<Rect> windowRect(std::string_view part) const;
    // The item that keyboard navigation is on.
    ImGuiID navId() const;
    ImGuiContext* context() const { return context_; }

private:
    ImGuiContext* context_;
    const Fonts& fonts_;
    std::vector<FoundItem> items_;
    ImGuiMouseCursor cursor_ = ImGuiMouseCursor_Arrow;
};

// The whole window over an App: drawFrame on every frame, and input by the labels of the items.
class WindowHarness {
public:
    explicit WindowHarness(App app = {}, ImVec2 displaySize = ImVec2(640.0f, 720.0f), float pixelsPerPoint = 1.0f);

    App app;
    // Called on the worker at each progress report of a drive operation (a test may hold it there).
    std::function<void()> onDriveProgress;
    // What the system answers to "Eject", on the job; none refuses.
    EjectDrive ejectDrive;
    DriveJob job{[this] {
                     if (onDriveProgress) onDriveProgress();
                 },
                 [this](const std::filesystem::path& drive) -> std::expected<void, EjectError> {
                     if (ejectDrive) return ejectDrive(drive);
                     return std::unexpected(EjectError{false, "no eject in this test"});
                 }};
    UiServices services;
    UiHarness ui;

    // What "Browse…" answers, and how often it was asked.
    Result<std::optional<std::filesystem::path>> pickedFolder = std::optional<std::filesystem::path>{};
    int pickFolderCalls = 0;
    std::vector<std::string> openedLinks;

    void frames(int count = 1);
    // Waits for the drive operation that a click started (if any) to end, then draws the frame
    // that takes in its outcome.
    void finishDriveWork();
    // Pointer to the centre of the index-th item with this label (as of the last frame), press and
    // release. False when there is no such item.
    bool click(std::string_view label, std::size_t index = 0);
    void clickAt(ImVec2 position, int button = 0);
    // Single steps: the pointer moves (two frames), a button goes down or up (one frame).
    void moveTo(ImVec2 position);
    void press(int button = 0);
    void release(int button = 0);
    // Key down for one frame, then up for one frame.
    void pressKey(ImGuiKey key);
    // Mouse wheel turned for one frame (positive scrolls up).
    void wheel(float steps);
};

}  // namespace lapsong::testing
