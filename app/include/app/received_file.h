#pragma once
// Paths that come with messages (inbox texts, cached voice files, local file
// links) and the one opener of received files. A path from a message is
// used (opened, played, measured, copied, deleted) only when it resolves to
// a regular file inside the program's "data/" folder.

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The canonical path of a message's local path: relative paths lie under the
// program folder (appDir, with its trailing '/'); symbolic links are
// resolved. Nothing when the file is missing, not a regular file, or lies
// outside appDir + "data/".
std::optional<QString> ConfineToData(const QString& appDir, const QString& path);

// Why the opener refused a file.
enum class OpenRefusal { None, NotInData, Executable, NotOpened };

// Opens a received file with the desktop's handler: only a file that
// ConfineToData accepts, without an execute bit and whose type is not an
// executable, a script or a desktop entry; nothing goes through a shell.
OpenRefusal OpenReceivedFile(const QString& appDir, const QString& path);
// Opens a peer's web address, only as http or https ("www." as http).
bool OpenWebLink(const QString& text);

// The type test of the opener, on a resolved path.
bool IsExecutableFile(const QString& canonicalPath);

// Replaces the desktop's handler (tests); null restores it.
using UrlLauncher = std::function<bool(const QUrl&)>;
void SetUrlLauncher(UrlLauncher launcher);
