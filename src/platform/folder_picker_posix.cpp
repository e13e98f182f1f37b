#include "platform/folder_picker.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <fmt/format.h>

#include <cstdlib>
#include <string>

#include "platform/process_end.h"

namespace lapsong {
namespace {

bool startGtk(float scale) {
    static const bool configured = [scale] {
        // GTK scales its icons only by a whole window scale; its text already follows the
        // desktop's font resolution, so the text scale is taken back by the same factor. A scale
        // the user set for GTK stays.
        const int whole = static_cast<int>(scale);
        if (whole >= 2) {
            setenv("GDK_SCALE", std::to_string(whole).c_str(), 0);
            setenv("GDK_DPI_SCALE", fmt::format("{}", 1.0 / whole).c_str(), 0);
        }
        // GTK would otherwise switch the whole process to the user's locale, which changes the
        // system's error texts and number formatting everywhere else in the program.
        gtk_disable_setlocale();
        // The window is an X11 window; keep the chooser on the same display server.
        gdk_set_allowed_backends("x11");
        return true;
    }();
    (void)configured;
    // Safe to call again: after a success it returns at once, after a failure it tries again.
    if (!gtk_init_check(nullptr, nullptr)) return false;
    // GTK's own connection to the display, and its handler that would end the process at once.
    surviveDisplayLoss(static_cast<void*>(gdk_x11_display_get_xdisplay(gdk_display_get_default())));
    // The chooser would add the picked folder to the user's recent files, a file on the computer.
    g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr);
    return true;
}

// The window's own event handlers are set aside while the chooser is open. Releases still reach
// them, so no key or button stays held down in the window's view; presses, typing and scrolling
// are dropped; exposure and resizing ask for the last frame to be painted again.
struct SetAside {
    GLFWkeyfun key = nullptr;
    GLFWmousebuttonfun button = nullptr;
    GLFWscrollfun scroll = nullptr;
    GLFWcharfun character = nullptr;
    GLFWwindowrefreshfun refresh = nullptr;
    GLFWframebuffersizefun resize = nullptr;
    bool repaint = false;
};
SetAside g_setAside;

void setAside(GLFWwindow* window) {
    g_setAside = SetAside{};
    g_setAside.key = glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
        if (action == GLFW_RELEASE && g_setAside.key != nullptr) g_setAside.key(w, key, scancode, action, mods);
    });
    g_setAside.button = glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int mods) {
        if (action == GLFW_RELEASE && g_setAside.button != nullptr) g_setAside.button(w, button, action, mods);
    });
    g_setAside.scroll = glfwSetScrollCallback(window, [](GLFWwindow*, double, double) {});
    g_setAside.character = glfwSetCharCallback(window, [](GLFWwindow*, unsigned int) {});
    g_setAside.refresh = glfwSetWindowRefreshCallback(window, [](GLFWwindow*) { g_setAside.repaint = true; });
    g_setAside.resize =
        glfwSetFramebufferSizeCallback(window, [](GLFWwindow*, int, int) { g_setAside.repaint = true; });
}

void putBack(GLFWwindow* window) {
    glfwSetKeyCallback(window, g_setAside.key);
    glfwSetMouseButtonCallback(window, g_setAside.button);
    glfwSetScrollCallback(window, g_setAside.scroll);
    glfwSetCharCallback(window, g_setAside.character);
    glfwSetWindowRefreshCallback(window, g_setAside.refresh);
    glfwSetFramebufferSizeCallback(window, g_setAside.resize);
    g_setAside = SetAside{};
}

// Handles what reached the window since the last look.
void serviceWindow(const ShellWindow& shell) {
    glfwPollEvents();
    if (g_setAside.repaint) {
        g_setAside.repaint = false;
        shell.repaintLastFrame();
    }
}

struct Outcome {
    bool closed = false;
    gint response = GTK_RESPONSE_CANCEL;
};

void onResponse(GtkDialog*, gint response, gpointer outcome) {
    static_cast<Outcome*>(outcome)->closed = true;
    static_cast<Outcome*>(outcome)->response = response;
}

}  // namespace

Result<std::optional<std::filesystem::path>> pickFolder(const ShellWindow& shell,
                                                        const std::filesystem::path& startFolder) {
    float scale = 1.0f;
    glfwGetWindowContentScale(shell.window, &scale, nullptr);
    if (!startGtk(scale)) {
        return std::unexpected(Error{"the folder chooser cannot start: GTK cannot open the display"});
    }
    // GTK's own dialog rather than the portal-capable native one: only the dialog itself can be
    // made transient for a window that GTK did not create, so that the window manager keeps it
    // above the program's window and alt-tabbing cannot bury it.
    GtkWidget* chooser =
        gtk_file_chooser_dialog_new(folderChooserTitle(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                    GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
    // A useful first view instead of "Recent": where drives are mounted, or the home folder.
    const std::string start = startFolder.empty() ? std::string(g_get_home_dir()) : startFolder.string();
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());
    Outcome outcome;
    g_signal_connect(chooser, "response", G_CALLBACK(onResponse), &outcome);
    gtk_widget_realize(chooser);
    GdkWindow* parent =
        gdk_x11_window_foreign_new_for_display(gtk_widget_get_display(chooser), glfwGetX11Window(shell.window));
    if (parent != nullptr) gdk_window_set_transient_for(gtk_widget_get_window(chooser), parent);

    // GTK's loop runs until the chooser closes; it also wakes when the window's display connection
    // has events, so the window is repainted and its input dropped as it comes.
    setAside(shell.window);
    Display* display = glfwGetX11Display();
    const guint windowEvents =
        display == nullptr ? 0
                           : g_unix_fd_add(
                                 ConnectionNumber(display), G_IO_IN,
                                 [](gint, GIOCondition, gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    gtk_widget_show(chooser);
    while (!outcome.closed) {
        serviceWindow(shell);
        g_main_context_iteration(nullptr, TRUE);
    }
    if (windowEvents != 0) g_source_remove(windowEvents);

    std::optional<std::filesystem::path> chosen;
    if (outcome.response == GTK_RESPONSE_ACCEPT) {
        if (gchar* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            chosen = std::filesystem::path(folder);
            g_free(folder);
        }
    }
    gtk_widget_destroy(chooser);
    if (parent != nullptr) g_object_unref(parent);
    // Let GTK take the dialog off the screen, and drop what reached the window meanwhile.
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    // A response that comes while GTK is drawing a frame leaves GTK's input held until the frame's
    // end, which is due in GTK's loop only after this returns; while held, GTK's loop sends none
    // of its requests, and the dialog would stay on the screen, dead, until the next chooser.
    gdk_display_flush(gdk_display_get_default());
    serviceWindow(shell);
    putBack(shell.window);
    return chosen;
}

}  // namespace lapsong
