/*
 * Checks that a scoped lock keeps out other threads and other processes, and that one thread may
 * nest it. Another process is played by opening the lock file a second time, because flock ties a
 * lock to the open file description, so two opens conflict even within one process.
 */
#include "platform/vesk_mutex_lock.h"

#include "testsupport/tempdir.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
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
    std::atomic<bool> entered{false};
    std::thread other;
    {
        CVeskMutexLock held;
        other = std::thread([&] {
            CVeskMutexLock mine;
            entered = true;
        });
        // Gives the other thread time to get in if the lock did not hold it back.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(entered);
    }
    // Joined only after the held lock has ended, as joining inside the block would wait forever.
    other.join();
    EXPECT_TRUE(entered);
}

TEST_F(VeskMutexLockTest, WaitsWhileAnotherProcessHoldsTheFile) {
    int fd = open(CVeskMutexLock::LockFilePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    std::atomic<bool> entered{false};
    std::thread waiter([&] {
        CVeskMutexLock mine;
        entered = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(entered);
    // This is the only descriptor of its open file description, so closing it drops the lock. It
    // must come before the join, or the waiter never ends.
    close(fd);
    waiter.join();
    EXPECT_TRUE(entered);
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
