#include "platform/process_end.h"

#include <X11/Xlib.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <thread>
#include <utility>

namespace lapsong {
namespace {

sigset_t endSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGINT);
    return signals;
}

std::atomic<bool> g_displayLost = false;

// Xlib calls this first; returning lets it go on to the connection's exit handler below.
int noteLostDisplay(Display*) {
    g_displayLost = true;
    return 0;
}

// Xlib's own exit handler would end the process; returning leaves the connection dead but the
// process running. The shell's loop, which may be waiting for an event, is woken to see it
// (GLFW wakes through a pipe of its own, not through the display).
void keepRunningWithoutDisplay(Display*, void*) {
    g_displayLost = true;
    glfwPostEmptyEvent();
}

}  // namespace

void holdEndSignals() {
    const sigset_t signals = endSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

struct EndSignalWatcher::State {
    int signals = -1;
    int stop = -1;
    std::thread thread;
};

EndSignalWatcher::EndSignalWatcher(std::function<void()> requestClose) : state_(std::make_unique<State>()) {
    const sigset_t signals = endSignals();
    state_->signals = signalfd(-1, &signals, SFD_CLOEXEC);
    state_->stop = eventfd(0, EFD_CLOEXEC);
    if (state_->signals < 0 || state_->stop < 0) return;
    state_->thread = std::thread([state = state_.get(), requestClose = std::move(requestClose)] {
        for (;;) {
            pollfd watched[2] = {{state->signals, POLLIN, 0}, {state->stop, POLLIN, 0}};
            if (poll(watched, 2, -1) < 0) continue;
            if ((watched[1].revents & POLLIN) != 0) return;
            signalfd_siginfo received{};
            if ((watched[0].revents & POLLIN) != 0 &&
                read(state->signals, &received, sizeof received) == static_cast<ssize_t>(sizeof received)) {
                requestClose();
            }
        }
    });
}

EndSignalWatcher::~EndSignalWatcher() {
    if (state_->thread.joinable()) {
        const std::uint64_t one = 1;
        // An eventfd takes a write of eight bytes at once; only a signal can interrupt it.
        while (write(state_->stop, &one, sizeof one) < 0 && errno == EINTR) {
        }
        state_->thread.join();
    }
    if (state_->signals >= 0) close(state_->signals);
    if (state_->stop >= 0) close(state_->stop);
}

void surviveDisplayLoss(void* xDisplay) {
    if (xDisplay == nullptr) return;
    // One handler for the whole process, which GTK replaces with its own when it starts.
    XSetIOErrorHandler(noteLostDisplay);
    XSetIOErrorExitHandler(static_cast<Display*>(xDisplay), keepRunningWithoutDisplay, nullptr);
}

void surviveDisplayLoss(GLFWwindow*) { surviveDisplayLoss(static_cast<void*>(glfwGetX11Display())); }

bool displayLost() { return g_displayLost; }

}  // namespace lapsong
