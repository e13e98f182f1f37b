#pragma once

#include <unistd.h>

#include <string>
#include <utility>

#include "playlists/error.h"

namespace lapsong {

// An open file or folder, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        // A failure to close is ignored: the data was already flushed, or an error was reported.
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Waits until what was written to `fd` is on the device.
Result<void> flushToDevice(int fd);

// Everything left to read from an open regular file (or folder, which fails at the read with the
// system's text). Pipes, sockets and devices give "not a regular file" rather than blocking or
// never ending. Errors carry no path.
Result<std::string> readWhole(int fd);

}  // namespace lapsong
