#include "platform/shell.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fonts.h"
#include "platform/frame_pacer.h"
#include "platform/frame_schedule.h"
#include "platform/key_queue.h"
#include "platform/process_end.h"
#include "ui/keyboard.h"

namespace lapsong {
namespace {

// After input, a few more frames let hover highlights, ImGui's own two-frame layouts and
// keyboard-navigation moves settle; then the loop sleeps until the next event. A click arrives
// as press and release on separate frames, and a scroll area that resizes to newly opened
// content needs two more after that, so three frames left it one step short.
constexpr int kSettleFrames = 6;
// Progress alone is drawn at most ten times a second: enough for a bar and a count to move
// smoothly, and a long load no longer spends as much CPU drawing as loading.
constexpr auto kProgressGap = std::chrono::milliseconds(100);

std::string g_lastGlfwError;

// Wakes from other threads: a frame is owed, and whether GLFW is up to deliver the empty event.
std::atomic<bool> g_wakeOwed = false;
// Progress reported since the last frame began: set by the reporting thread, which wakes the loop
// only when it sets it, so that reports between two frames cost one wake in all.
std::atomic<bool> g_progressOwed = false;
std::mutex g_wakeMutex;
bool g_shellRunning = false;
// Asked from outside the window (an end signal): handled as the close button is.
std::atomic<bool> g_closeRequested = false;

void rememberGlfwError(int /*code*/, const char* description) {
    g_lastGlfwError = description != nullptr ? description : "unknown window system error";
}

Error glfwFailure(const char* whatFailed) {
    if (g_lastGlfwError.empty()) return Error{whatFailed};
    return Error{std::exchange(g_lastGlfwError, {})};
}

// Set by every event the window receives, so the loop knows to draw.
struct Activity {
    bool seen = true;
    float contentScale = 1.0f;  // the latest the window system reported
    KeyEventQueue keys;
    GLFWkeyfun deliverKey = nullptr;  // ImGui's handler, which the queued keys go to
};

Activity& activityOf(GLFWwindow* window) { return *static_cast<Activity*>(glfwGetWindowUserPointer(window)); }

void markActivity(GLFWwindow* window) { activityOf(window).seen = true; }

// Keys wait in the queue and reach ImGui one frame's worth at a time, so a short tap is not lost.
void queueKey(GLFWwindow* window, int key, int scancode, int action, int mods) {
    activityOf(window).keys.push(KeyEvent{key, scancode, action, mods});
    markActivity(window);
}

void deliverKeysForFrame(GLFWwindow* window) {
    Activity& activity = activityOf(window);
    if (activity.deliverKey == nullptr) return;
    for (const KeyEvent& event : activity.keys.takeFrame()) {
        activity.deliverKey(window, event.key, event.scancode, event.action, event.mods);
    }
}

// Installed before ImGui's handlers, which pass every event on to these.
void watchEvents(GLFWwindow* window) {
    glfwSetWindowRefreshCallback(window, markActivity);
    glfwSetWindowCloseCallback(window, markActivity);
    glfwSetWindowSizeCallback(window, [](GLFWwindow* w, int, int) { markActivity(w); });
    glfwSetFramebufferSizeCallback(window, [](GLFWwindow* w, int, int) { markActivity(w); });
    glfwSetWindowContentScaleCallback(window, [](GLFWwindow* w, float scale, float) {
        static_cast<Activity*>(glfwGetWindowUserPointer(w))->contentScale = scale;
        markActivity(w);
    });
    glfwSetWindowFocusCallback(window, [](GLFWwindow* w, int) { markActivity(w); });
    glfwSetWindowIconifyCallback(window, [](GLFWwindow* w, int) { markActivity(w); });
    glfwSetCursorEnterCallback(window, [](GLFWwindow* w, int) { markActivity(w); });
    glfwSetCursorPosCallback(window, [](GLFWwindow* w, double, double) { markActivity(w); });
    glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int, int, int) { markActivity(w); });
    glfwSetScrollCallback(window, [](GLFWwindow* w, double, double) { markActivity(w); });
    glfwSetKeyCallback(window, [](GLFWwindow* w, int, int, int, int) { markActivity(w); });
    glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int) { markActivity(w); });
}

struct GlfwSession {
    GlfwSession() = default;
    GlfwSession(const GlfwSession&) = delete;
    // Without its display GLFW cannot close anything; the process is about to end anyway.
    ~GlfwSession() {
        if (!displayLost()) glfwTerminate();
    }
};

struct WindowDeleter {
    void operator()(GLFWwindow* window) const {
        if (!displayLost()) glfwDestroyWindow(window);
    }
};
using WindowHandle = std::unique_ptr<GLFWwindow, WindowDeleter>;

// The smallest size, in pixels at the desktop's scale.
void limitSize(GLFWwindow* window, const WindowSettings& settings, float scale) {
    if (settings.minimumWidth <= 0 || settings.minimumHeight <= 0 || scale <= 0.0f) return;
    glfwSetWindowSizeLimits(window, static_cast<int>(std::lround(static_cast<float>(settings.minimumWidth) * scale)),
                            static_cast<int>(std::lround(static_cast<float>(settings.minimumHeight) * scale)),
                            GLFW_DONT_CARE, GLFW_DONT_CARE);
}

Result<WindowHandle> openWindow(const WindowSettings& settings) {
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);  // shown once App is loaded and the fonts are built
    // The size is in points: on a desktop scaled to 2, the window opens twice as many pixels wide.
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, settings.applicationId.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, settings.applicationId.c_str());
    WindowHandle window(glfwCreateWindow(settings.width, settings.height, settings.title.c_str(), nullptr, nullptr));
    if (!window) return std::unexpected(glfwFailure("the window could not be created"));

    glfwMakeContextCurrent(window.get());
    const int major = glfwGetWindowAttrib(window.get(), GLFW_CONTEXT_VERSION_MAJOR);
    const int minor = glfwGetWindowAttrib(window.get(), GLFW_CONTEXT_VERSION_MINOR);
    if (major < 3) {
        return std::unexpected(
            Error{fmt::format("OpenGL 3.0 or newer is needed, but the display offers OpenGL {}.{}", major, minor)});
    }
    glfwSwapInterval(1);

    // GLFW scales the size itself on some systems; on X11 it leaves that to the program.
    float scale = 1.0f;
    glfwGetWindowContentScale(window.get(), &scale, nullptr);
    int width = 0;
    int height = 0;
    glfwGetWindowSize(window.get(), &width, &height);
    if (scale > 0.0f && scale != 1.0f && width == settings.width && height == settings.height) {
        glfwSetWindowSize(window.get(), static_cast<int>(std::lround(static_cast<float>(settings.width) * scale)),
                          static_cast<int>(std::lround(static_cast<float>(settings.height) * scale)));
    }

    limitSize(window.get(), settings, scale);

    GLFWimage icon{settings.icon.width, settings.icon.height, const_cast<unsigned char*>(settings.icon.rgba.data())};
    glfwSetWindowIcon(window.get(), 1, &icon);
    return window;
}

// A copy of a finished frame's drawing, which ImGui itself discards at the next NewFrame.
class FrameCopy {
public:
    FrameCopy() = default;
    FrameCopy(const FrameCopy&) = delete;
    ~FrameCopy() { clear(); }

    void keep(const ImDrawData& frame) {
        clear();
        data_ = frame;
        for (int i = 0; i < frame.CmdListsCount; ++i) lists_.push_back(frame.CmdLists[i]->CloneOutput());
        data_.CmdLists = lists_.data();
    }
    ImDrawData* data() { return data_.Valid ? &data_ : nullptr; }

private:
    void clear() {
        for (ImDrawList* list : lists_) IM_DELETE(list);
        lists_.clear();
        data_ = ImDrawData();
    }

    ImDrawData data_;
    std::vector<ImDrawList*> lists_;
};

void present(GLFWwindow* window, ImDrawData* drawing) {
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    const ImVec4 background = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(background.x, background.y, background.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (drawing != nullptr) ImGui_ImplOpenGL3_RenderDrawData(drawing);
    glfwSwapBuffers(window);
}

class Frames {
public:
    Frames(GLFWwindow* window, const WindowSettings& settings, const ShellCallbacks& callbacks)
        : window_(window), settings_(settings), callbacks_(callbacks) {}

    // Takes a new desktop scale: the window keeps its size in points, the style and the fonts
    // follow at the next rebuild. Between frames only.
    void rescale(float scale) {
        if (scale <= 0.0f || (scaled_ && scale == scale_)) return;
        if (scaled_) {
            int width = 0;
            int height = 0;
            glfwGetWindowSize(window_, &width, &height);
            glfwSetWindowSize(window_, static_cast<int>(std::lround(static_cast<float>(width) / scale_ * scale)),
                              static_cast<int>(std::lround(static_cast<float>(height) / scale_ * scale)));
        }
        limitSize(window_, settings_, scale);
        scale_ = scale;
        scaled_ = true;
        if (callbacks_.rescale) callbacks_.rescale(scale);
    }

    void rebuildFontsIfNeeded(bool uploadTexture) {
        if (builtGlyphs_ == glyphs_.size() && builtScale_ == scale_) return;
        fonts_ = fontLoader_.build(*ImGui::GetIO().Fonts, glyphs_, scale_);
        ImGui::GetIO().FontDefault = fonts_.body;
        builtGlyphs_ = glyphs_.size();
        builtScale_ = scale_;
        if (uploadTexture) {
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
        }
    }

    // Gathers the characters that the App's texts hold now; true when the atlas lacks some.
    bool collectText() { return callbacks_.collectText(glyphs_) > 0; }

    void draw() {
        deliverKeysForFrame(window_);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        keyboard::mapActivationKeys(ImGui::GetIO());
        ImGui::NewFrame();
        callbacks_.frame(fonts_);
        ImGui::Render();
        lastFrame_.keep(*ImGui::GetDrawData());
        present(window_, ImGui::GetDrawData());
    }

    void repaintLastFrame() { present(window_, lastFrame_.data()); }

private:
    GLFWwindow* window_;
    const WindowSettings& settings_;
    const ShellCallbacks& callbacks_;
    FontLoader fontLoader_;
    GlyphSet glyphs_ = baseGlyphSet();
    std::size_t builtGlyphs_ = 0;
    float scale_ = 1.0f;
    float builtScale_ = 0.0f;
    bool scaled_ = false;  // the window was opened at the first scale; later ones resize it
    Fonts fonts_;
    FrameCopy lastFrame_;
};

// Whether the loop may end: the user asked to close and the program agrees. Once asked, the
// request stands and the program is asked again after every event.
bool closeAgreed(GLFWwindow* window, const ShellCallbacks& callbacks, bool& closeAsked) {
    if (g_closeRequested.exchange(false)) closeAsked = true;
    if (glfwWindowShouldClose(window)) {
        closeAsked = true;
        glfwSetWindowShouldClose(window, GLFW_FALSE);
    }
    return closeAsked && (!callbacks.mayClose || callbacks.mayClose());
}

// The primary monitor's refresh rate, or 0 when the window system does not tell.
int monitorRefreshRate() {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    return mode != nullptr ? mode->refreshRate : 0;
}

void runLoop(GLFWwindow* window, Activity& activity, Frames& frames, const ShellCallbacks& callbacks) {
    FrameSchedule schedule(kSettleFrames, kProgressGap);
    bool closeAsked = false;
    FramePacer pacer(monitorRefreshRate());
    while (!closeAgreed(window, callbacks, closeAsked)) {
        const std::optional<FrameSchedule::Clock::duration> wait = schedule.waitFor(FrameSchedule::Clock::now());
        if (wait == FrameSchedule::Clock::duration::zero()) {
            // Frames go on: no faster than the monitor shows them, then with the freshest input.
            std::this_thread::sleep_for(pacer.waitBeforeFrame(FramePacer::Clock::now(), true));
            glfwPollEvents();
        } else {
            if (wait) {
                glfwWaitEventsTimeout(std::chrono::duration<double>(*wait).count());
            } else {
                glfwWaitEvents();
            }
            pacer.waitBeforeFrame(FramePacer::Clock::now(), false);
        }
        if (activity.seen || g_wakeOwed.exchange(false)) {
            activity.seen = false;
            schedule.eventSeen();
        }
        if (g_progressOwed) schedule.progressReported();
        // Nothing can be drawn or asked any more; the program waits for a running write after the loop.
        if (displayLost()) break;
        if (closeAgreed(window, callbacks, closeAsked)) break;
        const FrameSchedule::Clock::time_point now = FrameSchedule::Clock::now();
        if (!schedule.drawNow(now)) continue;
        // Reports from here on are for the next frame.
        g_progressOwed = false;
        schedule.frameDrawn(now);

        frames.rescale(activity.contentScale);
        frames.rebuildFontsIfNeeded(true);
        frames.draw();
        // An action in this frame may have brought names with new characters: draw them properly.
        if (frames.collectText()) schedule.eventSeen();
        // Keys held back for the next frame; and while a song is dragged, the list may be scrolling
        // under a pointer that holds still.
        if (!activity.keys.empty() || ImGui::GetDragDropPayload() != nullptr) schedule.keepDrawing(1);
    }
}

}  // namespace

void requestShellClose() {
    g_closeRequested = true;
    wakeShell();
}

void wakeShell() {
    g_wakeOwed = true;
    std::lock_guard lock(g_wakeMutex);
    if (g_shellRunning) glfwPostEmptyEvent();
}

void wakeShellForProgress() {
    if (g_progressOwed.exchange(true)) return;
    std::lock_guard lock(g_wakeMutex);
    if (g_shellRunning) glfwPostEmptyEvent();
}

Result<void> runShell(const WindowSettings& settings, const ShellCallbacks& callbacks) {
    glfwSetErrorCallback(rememberGlfwError);
    if (!glfwInit()) return std::unexpected(glfwFailure("the window system could not be started"));
    GlfwSession session;

    auto window = openWindow(settings);
    if (!window) return std::unexpected(window.error());
    GLFWwindow* handle = window->get();
    surviveDisplayLoss(handle);
    Activity activity;
    glfwGetWindowContentScale(handle, &activity.contentScale, nullptr);
    glfwSetWindowUserPointer(handle, &activity);
    watchEvents(handle);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // The program keeps nothing between runs and writes no file outside the drive.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui_ImplGlfw_InitForOpenGL(handle, true);
    activity.deliverKey = glfwSetKeyCallback(handle, queueKey);
    if (!ImGui_ImplOpenGL3_Init("#version 130")) {
        ImGui_ImplGlfw_Shutdown();
        ImGui::DestroyContext();
        return std::unexpected(Error{"the OpenGL functions could not be loaded"});
    }

    {
        Frames frames(handle, settings, callbacks);
        callbacks.create(ShellWindow{handle, [&frames] { frames.repaintLastFrame(); }});
        frames.rescale(activity.contentScale);
        frames.collectText();
        frames.rebuildFontsIfNeeded(false);
        ImGui_ImplOpenGL3_CreateDeviceObjects();  // uploads the atlas just built
        glfwShowWindow(handle);
        frames.draw();
        {
            std::lock_guard lock(g_wakeMutex);
            g_shellRunning = true;
        }
        runLoop(handle, activity, frames, callbacks);
        std::lock_guard lock(g_wakeMutex);
        g_shellRunning = false;
    }

    if (displayLost()) return std::unexpected(Error{"the connection to the display was lost"});
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    return {};
}

}  // namespace lapsong
