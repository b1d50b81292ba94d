#pragma once
// The real program run in a program folder of its own against a local
// service, as scripts/run sets it up: the folder, the service settings, the
// environment of a session without a secret store, and the login dialog
// found and filled in from outside. Shared by the whole-program test and the
// program's benchmarks.

#include "desktop.h"
#include "main/main_rules.h"

#include <QPoint>
#include <QSize>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace e2e {
class Service;
}

namespace whole {

// Where the login dialog lays its parts out, in its own coordinates.
constexpr QSize kLoginSize(262, 607);
constexpr QPoint kAccountField(80, 227);
constexpr QPoint kAutoLoginBox(34, 335);
// The smallest main window.
constexpr QSize kMainMinimum(283, 582);
static_assert(kMainMinimum.width() == mainrules::kMinWidth &&
              kMainMinimum.height() == mainrules::kMinHeight);

// The program folder as the build made it, with a folder of its own for the
// user's files: the executable linked in (the program folder is the
// executable's), the skin, sounds and tables linked to the built ones.
void MakeProgramFolder(const std::filesystem::path& built, const std::filesystem::path& folder);

// Config/service.conf as scripts/run writes it, for the service.
void WriteServiceConf(const std::filesystem::path& folder, const e2e::Service& service);

// The program's environment on the desktop: home and run-time folders below
// run, no session bus (no secret store and no bus tray, so the passwords live
// for the session only and the icon goes into the tray host).
Env ProgramEnvironment(const Desktop& desktop, const std::filesystem::path& run);

// The first visible window of the process whose title matches and whose
// place fits.
std::optional<XWindow> FindWindow(Desktop& desktop, pid_t pid, const std::string& title,
                                  const std::function<bool(const QRect&)>& fits);
std::optional<XWindow> LoginDialog(Desktop& desktop, pid_t pid);
std::optional<XWindow> MainWindow(Desktop& desktop, pid_t pid);

// Types the number and the password into the login dialog, as a user does.
void FillInLogin(Desktop& desktop, const XWindow& login, const std::string& number,
                 const std::string& password);

} // namespace whole
