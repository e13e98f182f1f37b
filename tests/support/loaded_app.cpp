/*
 * Loads a drive into a fresh App through loadDrive and marks the calling test failed, without
 * stopping it, when the load fails.
 */
#include "support/loaded_app.h"

#include <variant>

#include <gtest/gtest.h>

#include "app/drive_work.h"

namespace lapsong::testing {

App loadedApp(const std::filesystem::path& drive) {
    App app;
    loadDrive(app, drive);
    if (const auto* failure = std::get_if<LoadFailure>(&app.library)) ADD_FAILURE() << failure->message;
    if (loadedLibrary(app) == nullptr) ADD_FAILURE() << "the drive did not load: " << app.status.text;
    return app;
}

}  // namespace lapsong::testing
