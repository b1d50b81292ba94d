/*
 * Opens received files and web links with the desktop's handler, or with a launcher set in its
 * place. A file goes through ConfineToData, which resolves it and requires it to lie in the data
 * folder, then IsExecutableFile, and only then Launch. A link must give a valid address first.
 */
#include "app/received_file.h"

#include "app/link_finder.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {

UrlLauncher& Launcher() {
    static UrlLauncher launcher;
    return launcher;
}

bool Launch(const QUrl& url) {
    if (Launcher()) return Launcher()(url);
    return QDesktopServices::openUrl(url);
}

} // namespace

// Replaces the launcher for all later opens. An empty one brings back QDesktopServices.
void SetUrlLauncher(UrlLauncher launcher) {
    Launcher() = std::move(launcher);
}

// Returns the resolved path, or nothing when the file is missing or outside the data folder.
// appDir must end with a slash, since names are appended directly: "/opt/app/" and "data\a.txt"
// give "/opt/app/data/a.txt".
std::optional<QString> ConfineToData(const QString& appDir, const QString& path) {
    if (path.isEmpty() || appDir.isEmpty() || path.contains(QChar(0))) return std::nullopt;
    QString absolute = path;
    absolute.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isRelativePath(absolute)) absolute = appDir + absolute;
    const QString dataDir = QFileInfo(appDir + QLatin1String("data")).canonicalFilePath();
    if (dataDir.isEmpty()) return std::nullopt;
    const QFileInfo target(absolute);
    // Resolves links and "..", so "data/../a.txt" is compared as the file it really names. The
    // result is empty for a file that does not exist.
    const QString canonical = target.canonicalFilePath();
    // The added slash matters: without it, a neighbouring folder such as "database" would also
    // match "data".
    if (canonical.isEmpty() || !canonical.startsWith(dataDir + QLatin1Char('/')))
        return std::nullopt;
    const QFileInfo resolved(canonical);
    if (!resolved.isFile()) return std::nullopt;
    return canonical;
}

// Checks the permission bits first, where an execute bit for anyone is enough, then the file's
// types.
bool IsExecutableFile(const QString& canonicalPath) {
    const QFile::Permissions p = QFile::permissions(canonicalPath);
    if (p & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther)) return true;
    static const char* const kRefused[] = {
        "application/x-executable",
        "application/x-pie-executable",
        "application/x-sharedlib",
        "application/x-elf",
        "application/x-object",
        "application/x-core",
        "application/x-ms-dos-executable",
        "application/vnd.microsoft.portable-executable",
        "application/x-msdownload",
        "application/x-msi",
        "application/x-desktop",
        "application/x-shellscript",
        "application/x-perl",
        "text/x-python",
        "text/x-python3",
        "application/x-ruby",
        "text/x-tcl",
        "application/javascript",
        "application/x-java-archive",
        "application/x-java-jnlp-file",
        "application/x-executable-script",
        "text/x-script",
        "application/x-csh",
        "application/x-sh",
        "application/x-bat",
        "application/x-powershell",
        "application/x-appimage",
        "application/vnd.flatpak.ref",
        "application/x-deb",
        "application/x-rpm",
    };
    const QMimeDatabase db;
    // Both the name and the content count: a script named "x.txt" is still a script.
    const QMimeType byAny = db.mimeTypeForFile(canonicalPath, QMimeDatabase::MatchDefault);
    const QMimeType byName = db.mimeTypeForFile(canonicalPath, QMimeDatabase::MatchExtension);
    const QMimeType byContent = db.mimeTypeForFile(canonicalPath, QMimeDatabase::MatchContent);
    for (const QMimeType& t : {byAny, byName, byContent}) {
        if (!t.isValid()) continue;
        // inherits also matches types derived from a listed one, so the list needs only the base
        // types.
        for (const char* refused : kRefused)
            if (t.inherits(QLatin1String(refused))) return true;
    }
    // Catches launcher files by name, in any letter case, even when the MIME database did not
    // recognise them.
    return canonicalPath.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive);
}

OpenRefusal OpenReceivedFile(const QString& appDir, const QString& path) {
    // The later steps use this resolved path, so the file that was checked is the one named to the
    // launcher.
    const std::optional<QString> canonical = ConfineToData(appDir, path);
    if (!canonical) return OpenRefusal::NotInData;
    if (IsExecutableFile(*canonical)) return OpenRefusal::Executable;
    return Launch(QUrl::fromLocalFile(*canonical)) ? OpenRefusal::None : OpenRefusal::NotOpened;
}

bool OpenWebLink(const QString& text) {
    const QUrl url = WebLinkUrl(text);
    return url.isValid() && Launch(url);
}
