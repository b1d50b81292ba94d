#pragma once
// A secret store of the test's own, as a desktop session has one: a private
// D-Bus session bus (dbus-daemon) with gnome-keyring's Secret Service on it,
// its login keyring made and unlocked in a folder of the test. Once Ready(),
// this process's session bus is that bus, so the program's keychain store
// talks to it. One per test process: the bus a process uses is fixed at its
// first use.

#include "testsupport/tempdir.h"

#include <string>

namespace logine2e {

class PrivateSecretService {
  public:
    // The programs it needs that are not installed, or empty.
    static std::string Missing();

    PrivateSecretService();
    ~PrivateSecretService();
    PrivateSecretService(const PrivateSecretService&) = delete;
    PrivateSecretService& operator=(const PrivateSecretService&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& Address() const { return m_address; }
    std::string Log() const;

  private:
    testsupport::TempDir m_dir;
    int m_bus = -1;
    int m_keyring = -1;
    std::string m_address;
    bool m_ready = false;
};

} // namespace logine2e
