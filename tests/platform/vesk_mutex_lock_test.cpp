#include "platform/vesk_mutex_lock.h"

#include "testsupport/poll.h"
#include "testsupport/tempdir.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

// Each test gets its own runtime folder, so the lock file is the test's.
class VeskMutexLockTest : public ::testing::Test {
  protected:
    void SetUp() override { setenv("XDG_RUNTIME_DIR", m_dir.str().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }

    // What a second process sees: a fresh open file description of the lock file.
    bool OtherProcessCouldLock() const {
        int fd = open(CVeskMutexLock::LockFilePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        // LOCK_NB makes a held lock fail at once instead of waiting. If the probe does get the
        // lock, the close below gives it back.
        bool got = flock(fd, LOCK_EX | LOCK_NB) == 0;
        close(fd);
        return got;
    }

    testsupport::TempDir m_dir;
};

// A thread that takes the lock, and tells when it sleeps in the kernel on
// the way in (its state in /proc): it waits for the lock's owner then.
class Taker {
  public:
    Taker()
        : m_thread([this] {
              m_tid = gettid();
              CVeskMutexLock mine;
              m_entered = true;
          }) {}
    ~Taker() { Join(); }
    void Join() {
        if (m_thread.joinable()) m_thread.join();
    }
    bool Entered() const { return m_entered; }
    bool Waiting() const {
        const pid_t tid = m_tid;
        if (tid == 0 || m_entered) return false;
        std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t name = line.rfind(')');
        return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
    }

  private:
    std::atomic<pid_t> m_tid{0};
    std::atomic<bool> m_entered{false};
    std::thread m_thread;
};

TEST_F(VeskMutexLockTest, LockFileLiesInTheRuntimeFolder) {
    EXPECT_EQ(CVeskMutexLock::LockFilePath(), m_dir.str() + "/Vesk_Mutex_001.lock");
}

TEST_F(VeskMutexLockTest, NestedLocksOnOneThreadHoldTheFileUntilTheOutermostEnds) {
    {
        CVeskMutexLock outer;
        EXPECT_FALSE(OtherProcessCouldLock());
        {
            CVeskMutexLock inner;
            EXPECT_FALSE(OtherProcessCouldLock());
        }
        // The end of the inner lock must not release the file while the outer one lives.
        EXPECT_FALSE(OtherProcessCouldLock());
    }
    EXPECT_TRUE(OtherProcessCouldLock());
}

TEST_F(VeskMutexLockTest, AnotherThreadWaitsForTheOwner) {
    std::optional<Taker> other;
    {
        CVeskMutexLock held;
        other.emplace();
        EXPECT_TRUE(testsupport::PollUntil([&] { return other->Waiting(); }));
        EXPECT_FALSE(other->Entered());
    }
    other->Join();
    EXPECT_TRUE(other->Entered());
}

TEST_F(VeskMutexLockTest, WaitsWhileAnotherProcessHoldsTheFile) {
    int fd = open(CVeskMutexLock::LockFilePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    Taker waiter;
    EXPECT_TRUE(testsupport::PollUntil([&] { return waiter.Waiting(); }));
    EXPECT_FALSE(waiter.Entered());
    close(fd);
    waiter.Join();
    EXPECT_TRUE(waiter.Entered());
}

TEST_F(VeskMutexLockTest, AnUnusableRuntimeFolderStillLocksWithinTheProcess) {
    // The test never creates this folder, so no lock file can be opened there. Passing means that
    // both constructors return, the nested one included.
    setenv("XDG_RUNTIME_DIR", (m_dir.str() + "/missing").c_str(), 1);
    CVeskMutexLock outer;
    CVeskMutexLock inner;
    SUCCEED();
}

} // namespace
