#include "platform/process.h"

#include <glib.h>

#include <cstdlib>

#include <fmt/format.h>

#include "platform/process_end.h"

namespace lapsong {
namespace {

// GLib's and GTK's messages have nowhere to go: the window is all the user sees, and the only
// line on the error stream is the start-up failure.
GLogWriterOutput dropLogMessage(GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }

}  // namespace

void prepareProcess() {
    // Lapsong writes nothing on the computer, and neither may the libraries it loads. Each switch is
    // the library's own, set for this process only, before the window and GTK start:
    // Mesa keeps no shader cache on disk,
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    setenv("MESA_GLSL_CACHE_DISABLE", "true", 1);  // its name in Mesa before 20.3
    // and GSettings (which GTK reads) keeps its settings in memory instead of dconf's files.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    // GTK's recent-files list is switched off when GTK starts (folder_picker_posix.cpp).
    g_log_set_writer_func(dropLogMessage, nullptr, nullptr);
    // Before any thread starts, so that all of them leave these signals to the watcher.
    holdEndSignals();
}

void reportStartupFailure(std::string_view description) { fmt::print(stderr, "Error: {}\n", description); }

}  // namespace lapsong
