#pragma once

#include <expected>
#include <string>
#include <utility>

namespace lapsong {

// The failures that the program tells apart from all others.
enum class ErrorKind {
    Other,
    Missing,    // no such file or folder
    DriveGone,  // the device stopped answering: disconnected, unmounted, or failing to read or write
    NoSpace,    // the drive is full
    Refused,    // the program would not do it (a backup folder holding more than its files)
    Busy,       // another window or process of the program is writing to the same drive
};

// An error is a value that carries the text the user will read.
struct Error {
    std::string message;
    ErrorKind kind = ErrorKind::Other;
    std::string systemText = {};  // for a system error, the system's own text: message without any path

    friend bool operator==(const Error&, const Error&) = default;
};

template <typename T>
using Result = std::expected<T, Error>;

// Operating-system error with its locale-independent description: "{description} (os error {n})",
// and its kind.
Error osError(int errorNumber);

// The same error, where a missing file or folder is an ordinary outcome rather than a sign of a
// drive that went away (a backup removed after the list was shown).
inline Error missingAsOrdinary(Error error) {
    if (error.kind == ErrorKind::Missing) error.kind = ErrorKind::Other;
    return error;
}

// Convenience for `std::unexpected(Error{...})`.
inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error{std::move(message)}); }
inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

}  // namespace lapsong
