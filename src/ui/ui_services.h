#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "playlists/error.h"

struct ImFont;

namespace lapsong {

// What the views need from the platform, kept behind plain functions so the views never include
// the window shell, GTK or the process API, and tests can substitute their own.
struct UiServices {
    // Opens the native folder chooser and waits: a folder, nothing when cancelled, or an error
    // when the chooser cannot be opened at all.
    std::function<Result<std::optional<std::filesystem::path>>()> pickFolder;
    // Hands an address to the system's opener without waiting.
    std::function<void(const std::string& address)> openLink;
    // Why the last address handed over could not be opened ("Could not open {address}: {reason}"),
    // until the next is handed over; empty when nothing is known to have failed.
    std::function<std::string()> linkFailure;
    // Whether headphones plugged in are found with no click (a mount watcher runs).
    bool drivesNoticed = false;
};

// The text styles. Filled by the platform's font loader; every pointer is a font of the current
// ImGui atlas. Small and heading are sizes of the body face; monospace is its own face.
struct Fonts {
    ImFont* body = nullptr;
    ImFont* small = nullptr;
    ImFont* heading = nullptr;
    ImFont* monospace = nullptr;
    // The desktop's scale the fonts were rasterised at: pixels per point.
    float pixelsPerPoint = 1.0f;
};

}  // namespace lapsong
