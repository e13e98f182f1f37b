#include "platform/open_link.h"

#include <gio/gio.h>

#include <memory>

namespace lapsong {
namespace {

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

}  // namespace

// GIO starts the handler without a shell, through an intermediate child that it reaps at once, so
// the handler never lingers as our zombie and inherits none of our files, such as the display
// connection. Forking stays inside GLib, which does it safely in a threaded process.
Result<void> openLink(const std::string& address) {
    GError* raw = nullptr;
    if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &raw)) return {};
    const std::unique_ptr<GError, ErrorFree> error(raw);
    return fail(error ? error->message : "no program opens this address");
}

}  // namespace lapsong
