#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <stop_token>
#include <string>

#include "playlists/error.h"
#include "playlists/library.h"
#include "playlists/progress.h"

// Internals of loading a drive, open to tests so that the random draws can be chosen.
namespace lapsong {

// A uniformly random 32-bit number from this thread's generator, seeded once from the clock and
// the thread's identity on first use.
std::uint32_t randomPlaylistNumber();

// Draws until the 8-digit hex text is not in takenIds, adds it there and gives it.
std::string drawPlaylistId(std::set<std::string>& takenIds, const std::function<std::uint32_t()>& draw);

// Steps a to h of a load: the Library, or the message that tells the user why it failed. A load
// asked to stop ends early with an error nobody is shown.
Result<Library> buildLibrary(const std::filesystem::path& drive, const std::function<std::uint32_t()>& draw,
                             const ProgressReport& report = {}, std::stop_token stop = {});

// The name of the music folder that holds a song: the last component of the song's parent, or
// the empty text when the parent has none (no parent, a root, or a path ending in "..").
std::string musicFolderNameOf(const std::filesystem::path& songPath);

}  // namespace lapsong
