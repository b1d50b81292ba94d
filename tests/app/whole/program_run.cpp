/*
 * Prepares a program folder, its settings and its environment, then finds the program's windows on
 * a Desktop by title and size and types a login. MakeProgramFolder has to run before
 * WriteServiceConf, because it empties the folder and creates the Config folder the settings go
 * into. The window searches look only once, so a caller waiting for a window repeats them.
 */
#include "program_run.h"

#include "harness.h"

#include <fstream>

namespace whole {

namespace fs = std::filesystem;

void MakeProgramFolder(const fs::path& built, const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder / "Config");
    for (const auto& entry : fs::directory_iterator(built)) {
        const std::string name = entry.path().filename().string();
        if (name == "Config" || name == "ptt" || name == "data" || name == "tempdir") continue;
        if (name == "vesk") {
            std::error_code ec;
            // A hard link cannot cross file systems, hence the copy. With a symbolic link the
            // running process would show the built path, and ProcessesRunningFrom would not find
            // it under this folder.
            fs::create_hard_link(entry.path(), folder / name, ec);
            if (ec) fs::copy_file(entry.path(), folder / name);
        } else {
            fs::create_symlink(entry.path(), folder / name);
        }
    }
}

void WriteServiceConf(const fs::path& folder, const e2e::Service& service) {
    std::ofstream conf(folder / "Config/service.conf");
    conf << "dispatch_host=127.0.0.1\n"
         << "dispatch_port=" << service.port() << "\n"
         << "service_name=vesk\n"
         << "ca_file=" << service.caFile() << "\n";
}

Env ProgramEnvironment(const Desktop& desktop, const fs::path& run) {
    fs::create_directories(run / "home");
    fs::create_directories(run / "runtime");
    // The XDG rules want the run-time folder open to its owner alone.
    fs::permissions(run / "runtime", fs::perms::owner_all);
    return {{"DISPLAY", desktop.Display()},
            {"QT_QPA_PLATFORM", ""}, // the program picks xcb itself
            {"HOME", (run / "home").string()},
            {"XDG_RUNTIME_DIR", (run / "runtime").string()},
            {"XDG_CONFIG_HOME", ""},
            {"XDG_DATA_HOME", ""},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (run / "no-bus").string()}};
}

std::optional<XWindow> FindWindow(Desktop& desktop, pid_t pid, const std::string& title,
                                  const std::function<bool(const QRect&)>& fits) {
    for (const XWindow& w : desktop.Windows(pid, title))
        if (fits(w.rect)) return w;
    return std::nullopt;
}

std::optional<XWindow> LoginDialog(Desktop& desktop, pid_t pid) {
    return FindWindow(desktop, pid, "^Talvex$",
                      [](const QRect& r) { return r.size() == kLoginSize; });
}

std::optional<XWindow> MainWindow(Desktop& desktop, pid_t pid) {
    // Both windows share one title, so the size tells them apart: the login dialog's width of 262
    // is below the minimum of 283.
    return FindWindow(desktop, pid, "^Talvex$", [](const QRect& r) {
        return r.width() >= kMainMinimum.width() && r.height() >= kMainMinimum.height() &&
               r.size() != kLoginSize;
    });
}

void FillInLogin(Desktop& desktop, const XWindow& login, const std::string& number,
                 const std::string& password) {
    // The click gives the account field the focus that Type needs. For a dialog at (100, 50) it
    // lands on (180, 277).
    desktop.Click(login.rect.topLeft() + kAccountField);
    desktop.Type(number);
    desktop.Key("Tab");
    desktop.Type(password);
}

} // namespace whole
