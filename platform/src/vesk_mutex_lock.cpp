#include "platform/vesk_mutex_lock.h"

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kLockName = "Vesk_Mutex_001";

// One owner thread at a time inside the process; the flock is taken when the
// outermost lock of the owner begins and dropped when it ends.
struct ProcessLock {
    std::mutex guard;
    std::condition_variable freed;
    std::thread::id owner;
    int depth = 0;
    int fd = -1;
};

ProcessLock& State() {
    static ProcessLock state;
    return state;
}

// A folder under /tmp is only trusted when it is ours, a real folder and private.
bool UsableFolder(const std::string& dir) {
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

std::string RuntimeFolder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/') return xdg;
    std::string dir = "/tmp/vesk-" + std::to_string(static_cast<unsigned long>(getuid()));
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return UsableFolder(dir) ? dir : std::string();
}

int OpenLockFile() {
    std::string dir = RuntimeFolder();
    if (dir.empty()) return -1;
    std::string path = dir + "/" + kLockName + ".lock";
    return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

} // namespace

std::string CVeskMutexLock::LockFilePath() {
    std::string dir = RuntimeFolder();
    return dir.empty() ? std::string() : dir + "/" + kLockName + ".lock";
}

CVeskMutexLock::CVeskMutexLock() {
    ProcessLock& s = State();
    std::unique_lock<std::mutex> lk(s.guard);
    const std::thread::id me = std::this_thread::get_id();
    if (s.depth > 0 && s.owner == me) {
        ++s.depth;
        return;
    }
    s.freed.wait(lk, [&] { return s.depth == 0; });
    s.owner = me;
    s.depth = 1;
    lk.unlock();
    // Without a lock file the order holds within the process only; loads must
    // not fail because the runtime folder is unusable.
    int fd = OpenLockFile();
    if (fd >= 0) {
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    lk.lock();
    s.fd = fd;
}

CVeskMutexLock::~CVeskMutexLock() {
    ProcessLock& s = State();
    std::unique_lock<std::mutex> lk(s.guard);
    if (--s.depth > 0) return;
    if (s.fd >= 0) {
        flock(s.fd, LOCK_UN);
        close(s.fd);
        s.fd = -1;
    }
    s.owner = std::thread::id();
    lk.unlock();
    s.freed.notify_one();
}
