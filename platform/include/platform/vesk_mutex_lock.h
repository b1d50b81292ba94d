#pragma once

#include <string>

// Scoped lock on the program's system-wide mutex. Nested locks on the owning
// thread do not block; other threads of the process wait for the owner, and
// other processes of the same user wait on an flock of one file in the user's
// runtime folder.
class CVeskMutexLock {
  public:
    CVeskMutexLock();
    virtual ~CVeskMutexLock();
    CVeskMutexLock(const CVeskMutexLock&) = delete;
    CVeskMutexLock& operator=(const CVeskMutexLock&) = delete;

    // The file whose flock orders the processes: "<runtime folder>/Vesk_Mutex_001.lock".
    // The runtime folder is $XDG_RUNTIME_DIR, else a private folder under /tmp.
    static std::string LockFilePath();
};
