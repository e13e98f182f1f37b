#pragma once

#include <expected>
#include <string>
#include <utility>

namespace lapsong {

// An error is a value that carries the text the user will read.
struct Error {
    std::string message;

    friend bool operator==(const Error&, const Error&) = default;
};

template <typename T>
using Result = std::expected<T, Error>;

// Operating-system error with its locale-independent description: "{description} (os error {n})".
Error osError(int errorNumber);

// Convenience for `std::unexpected(Error{...})`.
inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error{std::move(message)}); }
inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

}  // namespace lapsong
