/*
 * Test-only fault injection, preloaded into a test process with LD_PRELOAD. It counts every
 * call that changes files under one folder and makes exactly one of them fail.
 *
 * Counted calls ("failure points"), each only for a path under LAPSONG_FAULT_UNDER:
 *   open    open/openat/creat for writing or with O_CREAT or O_TRUNC
 *   write   write/pwrite/writev on a file opened that way
 *   flush   fsync/fdatasync on such a file
 *   mkdir   mkdir/mkdirat
 *   unlink  unlink/unlinkat/rmdir
 *   rename  rename/renameat/renameat2
 *
 * Environment:
 *   LAPSONG_FAULT_UNDER  absolute, link-free folder whose contents are watched (required)
 *   LAPSONG_FAULT_AT     k: the k-th counted call fails instead of running; 0 or unset: none fails
 *   LAPSONG_FAULT_ERRNO  the error number the failed call gives (default EIO)
 *   LAPSONG_FAULT_LOG    file that gets one line per counted call: "<n> <kind> <path>", with
 *                        " FAILED" added to the call that was made to fail
 *   LAPSONG_FAULT_FLUSH_DELAY_MS  each counted flush first sleeps this long: a slow drive
 *   LAPSONG_FAULT_WRITE_DELAY_MS  each counted write first sleeps this long
 *   LAPSONG_FAULT_HOOK_AT, LAPSONG_FAULT_HOOK
 *                        k and a shell command run just before the k-th counted call (without this
 *                        library), to change the world at that moment: unmount the drive, say
 *
 * The watched files must be changed by one thread at a time (other threads may do anything
 * elsewhere); file descriptors up to 4095 are tracked.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#define TRACKED_FDS 4096

static int configured;
static char watched[PATH_MAX];
static size_t watchedLength;
static long failAt;
static long hookAt;
static const char* hook;
static int failErrno = EIO;
static int logFd = -1;
static long flushDelayMs;
static long writeDelayMs;
static long counted;
static char* fdPaths[TRACKED_FDS];

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static void configure(void) {
    if (configured) return;
    configured = 1;
    const char* under = getenv("LAPSONG_FAULT_UNDER");
    if (under == NULL || under[0] != '/' || strlen(under) >= sizeof watched) return;
    strcpy(watched, under);
    watchedLength = strlen(watched);
    while (watchedLength > 1 && watched[watchedLength - 1] == '/') watched[--watchedLength] = '\0';
    const char* at = getenv("LAPSONG_FAULT_AT");
    if (at != NULL) failAt = strtol(at, NULL, 10);
    const char* hookAtText = getenv("LAPSONG_FAULT_HOOK_AT");
    if (hookAtText != NULL) hookAt = strtol(hookAtText, NULL, 10);
    hook = getenv("LAPSONG_FAULT_HOOK");
    const char* error = getenv("LAPSONG_FAULT_ERRNO");
    if (error != NULL) failErrno = (int)strtol(error, NULL, 10);
    const char* flushDelay = getenv("LAPSONG_FAULT_FLUSH_DELAY_MS");
    if (flushDelay != NULL) flushDelayMs = strtol(flushDelay, NULL, 10);
    const char* writeDelay = getenv("LAPSONG_FAULT_WRITE_DELAY_MS");
    if (writeDelay != NULL) writeDelayMs = strtol(writeDelay, NULL, 10);
    const char* log = getenv("LAPSONG_FAULT_LOG");
    if (log != NULL) {
        int (*realOpen)(const char*, int, ...) = REAL(open);
        logFd = realOpen(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
}

/* The path a call names, made absolute against the working folder or the folder of dirFd. */
static int absolutePath(int dirFd, const char* path, char* out, size_t size) {
    if (path == NULL) return 0;
    if (path[0] == '/') return snprintf(out, size, "%s", path) < (int)size;
    char base[PATH_MAX];
    if (dirFd == AT_FDCWD) {
        if (getcwd(base, sizeof base) == NULL) return 0;
    } else {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
        const ssize_t length = readlink(link, base, sizeof base - 1);
        if (length < 0) return 0;
        base[length] = '\0';
    }
    return snprintf(out, size, "%s/%s", base, path) < (int)size;
}

static int isWatched(const char* path) {
    if (watchedLength == 0) return 0;
    return strncmp(path, watched, watchedLength) == 0 && (path[watchedLength] == '/' || path[watchedLength] == '\0');
}

static void writeLog(const char* line) {
    if (logFd < 0) return;
    ssize_t (*realWrite)(int, const void*, size_t) = REAL(write);
    size_t left = strlen(line);
    while (left > 0) {
        const ssize_t done = realWrite(logFd, line, left);
        if (done <= 0) return;
        line += done;
        left -= (size_t)done;
    }
}

/* Counts one call on `path`; gives 1 when this call is the one to fail. */
static int countCall(const char* kind, const char* path) {
    ++counted;
    if (counted == hookAt && hook != NULL) {
        unsetenv("LD_PRELOAD");
        if (system(hook) != 0) writeLog("0 hook FAILED - FAILED\n");
    }
    const int fail = counted == failAt;
    char line[PATH_MAX + 64];
    snprintf(line, sizeof line, "%ld %s %s%s\n", counted, kind, path, fail ? " FAILED" : "");
    writeLog(line);
    return fail;
}

static int countPathCall(const char* kind, int dirFd, const char* path) {
    configure();
    char absolute[PATH_MAX];
    if (!absolutePath(dirFd, path, absolute, sizeof absolute) || !isWatched(absolute)) return 0;
    return countCall(kind, absolute);
}

static void sleepMilliseconds(long milliseconds) {
    struct timespec left = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

/* A flush or write on a watched file: first the drive's delay for it, then the count. */
static int countFdCall(const char* kind, int fd) {
    configure();
    if (fd < 0 || fd >= TRACKED_FDS || fdPaths[fd] == NULL) return 0;
    const long delay = strcmp(kind, "flush") == 0 ? flushDelayMs : strcmp(kind, "write") == 0 ? writeDelayMs : 0;
    if (delay > 0) {
        const int saved = errno;
        sleepMilliseconds(delay);
        errno = saved;
    }
    return countCall(kind, fdPaths[fd]);
}

static void forgetFd(int fd) {
    if (fd < 0 || fd >= TRACKED_FDS) return;
    free(fdPaths[fd]);
    fdPaths[fd] = NULL;
}

static void trackFd(int fd, int dirFd, const char* path) {
    forgetFd(fd);
    char absolute[PATH_MAX];
    if (fd < 0 || fd >= TRACKED_FDS || !absolutePath(dirFd, path, absolute, sizeof absolute)) return;
    if (isWatched(absolute)) fdPaths[fd] = strdup(absolute);
}

static int opensForWriting(int flags) { return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0; }

static mode_t modeArgument(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

static int openCounted(int (*real)(int, const char*, int, ...), int dirFd, const char* path, int flags, mode_t mode) {
    if (opensForWriting(flags) && countPathCall("open", dirFd, path)) {
        errno = failErrno;
        return -1;
    }
    const int fd = real(dirFd, path, flags, mode);
    if (fd >= 0) {
        if (opensForWriting(flags)) {
            trackFd(fd, dirFd, path);
        } else {
            forgetFd(fd);
        }
    }
    return fd;
}

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openCounted(REAL(openat), AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openCounted(REAL(openat64), AT_FDCWD, path, flags, mode);
}

int openat(int dirFd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openCounted(REAL(openat), dirFd, path, flags, mode);
}

int openat64(int dirFd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openCounted(REAL(openat64), dirFd, path, flags, mode);
}

/* A fortified build calls these when the flags are not known at compile time (never with O_CREAT,
 * which needs a mode); without them such opens would slip past the counting. */
int __open_2(const char* path, int flags) { return openCounted(REAL(openat), AT_FDCWD, path, flags, 0); }
int __open64_2(const char* path, int flags) { return openCounted(REAL(openat64), AT_FDCWD, path, flags, 0); }
int __openat_2(int dirFd, const char* path, int flags) { return openCounted(REAL(openat), dirFd, path, flags, 0); }
int __openat64_2(int dirFd, const char* path, int flags) { return openCounted(REAL(openat64), dirFd, path, flags, 0); }

int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }
int creat64(const char* path, mode_t mode) { return open64(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

int close(int fd) {
    forgetFd(fd);
    return REAL(close)(fd);
}

#define FAIL_IF(counting)      \
    do {                       \
        if (counting) {        \
            errno = failErrno; \
            return -1;         \
        }                      \
    } while (0)

ssize_t write(int fd, const void* buffer, size_t size) {
    FAIL_IF(countFdCall("write", fd));
    return REAL(write)(fd, buffer, size);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
    FAIL_IF(countFdCall("write", fd));
    return REAL(pwrite)(fd, buffer, size, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off64_t offset) {
    FAIL_IF(countFdCall("write", fd));
    return REAL(pwrite64)(fd, buffer, size, offset);
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
    FAIL_IF(countFdCall("write", fd));
    return REAL(writev)(fd, parts, count);
}

int fsync(int fd) {
    FAIL_IF(countFdCall("flush", fd));
    return REAL(fsync)(fd);
}

int fdatasync(int fd) {
    FAIL_IF(countFdCall("flush", fd));
    return REAL(fdatasync)(fd);
}

int mkdir(const char* path, mode_t mode) {
    FAIL_IF(countPathCall("mkdir", AT_FDCWD, path));
    return REAL(mkdir)(path, mode);
}

int mkdirat(int dirFd, const char* path, mode_t mode) {
    FAIL_IF(countPathCall("mkdir", dirFd, path));
    return REAL(mkdirat)(dirFd, path, mode);
}

int unlink(const char* path) {
    FAIL_IF(countPathCall("unlink", AT_FDCWD, path));
    return REAL(unlink)(path);
}

int unlinkat(int dirFd, const char* path, int flags) {
    FAIL_IF(countPathCall("unlink", dirFd, path));
    return REAL(unlinkat)(dirFd, path, flags);
}

int rmdir(const char* path) {
    FAIL_IF(countPathCall("unlink", AT_FDCWD, path));
    return REAL(rmdir)(path);
}

int rename(const char* from, const char* to) {
    FAIL_IF(countPathCall("rename", AT_FDCWD, from));
    return REAL(rename)(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    FAIL_IF(countPathCall("rename", fromDir, from));
    return REAL(renameat)(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    FAIL_IF(countPathCall("rename", fromDir, from));
    return REAL(renameat2)(fromDir, from, toDir, to, flags);
}
