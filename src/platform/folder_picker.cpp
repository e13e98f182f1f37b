#include "platform/folder_picker.h"

#include <GLFW/glfw3.h>
#include <gtk/gtk.h>

namespace lapsong {
namespace {

bool startGtk() {
    static const bool configured = [] {
        // GTK would otherwise switch the whole process to the user's locale, which changes the
        // system's error texts and number formatting everywhere else in the program.
        gtk_disable_setlocale();
        // The window is an X11 window; keep the chooser on the same display server.
        gdk_set_allowed_backends("x11");
        return true;
    }();
    (void)configured;
    // Safe to call again: after a success it returns at once, after a failure it tries again.
    return gtk_init_check(nullptr, nullptr);
}

void finishGtkWork() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Clicks, keys and scrolling that reached the window while the chooser was open. Releases still
// pass, so no key or button stays held down in the window's view.
void ignoreScroll(GLFWwindow*, double, double) {}
void ignoreCharacter(GLFWwindow*, unsigned int) {}
GLFWkeyfun g_keyHandler = nullptr;
GLFWmousebuttonfun g_buttonHandler = nullptr;
void passKeyRelease(GLFWwindow* window, int key, int scancode, int action, int mods) {
    if (action == GLFW_RELEASE && g_keyHandler != nullptr) g_keyHandler(window, key, scancode, action, mods);
}
void passButtonRelease(GLFWwindow* window, int button, int action, int mods) {
    if (action == GLFW_RELEASE && g_buttonHandler != nullptr) g_buttonHandler(window, button, action, mods);
}

void dropInputWhileChooserWasOpen(GLFWwindow* window) {
    if (window == nullptr) return;
    g_keyHandler = glfwSetKeyCallback(window, passKeyRelease);
    g_buttonHandler = glfwSetMouseButtonCallback(window, passButtonRelease);
    GLFWscrollfun scroll = glfwSetScrollCallback(window, ignoreScroll);
    GLFWcharfun character = glfwSetCharCallback(window, ignoreCharacter);
    glfwPollEvents();
    glfwSetKeyCallback(window, g_keyHandler);
    glfwSetMouseButtonCallback(window, g_buttonHandler);
    glfwSetScrollCallback(window, scroll);
    glfwSetCharCallback(window, character);
    g_keyHandler = nullptr;
    g_buttonHandler = nullptr;
}

}  // namespace

Result<std::optional<std::filesystem::path>> pickFolder(GLFWwindow* window) {
    if (!startGtk()) {
        return std::unexpected(Error{"the folder chooser cannot start: GTK cannot open the display"});
    }
    // The native chooser: a desktop portal's dialog where there is one, GTK's own dialog otherwise.
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    const gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser));

    std::optional<std::filesystem::path> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* folder = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
            chosen = std::filesystem::path(folder);
            g_free(folder);
        }
    }
    g_object_unref(chooser);
    // Let GTK take the dialog off the screen before the window draws again.
    finishGtkWork();
    dropInputWhileChooserWasOpen(window);
    return chosen;
}

}  // namespace lapsong
