#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/glyph_set.h"
#include "platform/icon.h"
#include "playlists/error.h"
#include "ui/ui_services.h"

struct GLFWwindow;

namespace lapsong {

// The main window's settings; everything not named keeps GLFW's defaults (resizable, placed by
// the system).
struct WindowSettings {
    std::string title;
    std::string applicationId;  // the X11 window class and instance name
    int width = 0;              // inner size, in points: times the desktop's scale in pixels
    int height = 0;
    IconImage icon;
    int minimumWidth = 0;  // the smallest inner size, in points; 0 for none
    int minimumHeight = 0;
};

// The open window, for dialogs that wait modally in the middle of a frame.
struct ShellWindow {
    GLFWwindow* window = nullptr;
    // Draws the last finished frame again: a modal dialog calls it when the window needs painting
    // while no new frame can be made.
    std::function<void()> repaintLastFrame;
};

// What the shell drives.
struct ShellCallbacks {
    // Once, after the window and ImGui are set up and before the first frame.
    std::function<void(const ShellWindow& window)> create;
    // One frame of the window, between ImGui::NewFrame and ImGui::Render.
    std::function<void(const Fonts& fonts)> frame;
    // Adds the characters that the next frame may show; returns how many were new.
    std::function<std::size_t(GlyphSet& glyphs)> collectText;
    // The desktop's scale (pixels per point) at start and whenever the window moves to a monitor
    // of another scale; between frames. The fonts are rebuilt at the new scale by the shell.
    std::function<void(float pixelsPerPoint)> rescale;
    // Asked when the user closes the window, and again after every later event until it answers
    // true: false keeps the window open and drawing. None: the window closes at once.
    std::function<bool()> mayClose;
};

// Makes the running shell draw a frame soon. Safe from any thread, also before the shell starts
// and after it has ended (it then does nothing).
void wakeShell();

// As wakeShell, for a drive operation's progress: the frame that shows it may wait a little, so
// that a stream of reports is drawn a few times a second, not once per report.
void wakeShellForProgress();

// Asks the window to close, as its close button does (the `mayClose` question included). Safe
// from any thread.
void requestShellClose();

// Opens the window, runs frames until the user closes it and closes everything again. An error
// (with GLFW's or OpenGL's description) when the window or its drawing cannot be set up, or when
// the connection to the display was lost; the loop then ends at once, whatever `mayClose` says,
// and the caller waits for a running write before the process ends.
Result<void> runShell(const WindowSettings& settings, const ShellCallbacks& callbacks);

}  // namespace lapsong
