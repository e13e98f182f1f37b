#pragma once

#include <unistd.h>

#include <utility>

#include "playlists/error.h"

namespace lapsong {

// An open file or folder, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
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

}  // namespace lapsong
