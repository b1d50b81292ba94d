/*
 * Renders a desktop entry, and writes or removes it under a path worked out from the name. Writing
 * and removing both go through AutostartEntryPath, so an entry is found again only under the same
 * name and the same XDG_CONFIG_HOME. Nothing is kept between calls.
 */
#include "platform/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// The escapes of a string value: backslash, newline, tab and carriage return.
QString EscapeStringValue(const QString& value) {
    QString out;
    out.reserve(value.size() + 8);
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

QString DesktopEntryExecQuote(const QString& programPath) {
    // The argument is always quoted; inside the quotes '"', '`', '$' and '\'
    // take a backslash, '%' is doubled so it is no field code, and then the
    // escapes of a string value apply to the whole.
    QString quoted = QStringLiteral("\"");
    for (QChar c : programPath) {
        // The two layers of escaping add up: /opt/a$b becomes "/opt/a\$b" here and "/opt/a\\$b"
        // after EscapeStringValue, and a single backslash in the path ends up as four.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return EscapeStringValue(quoted);
}

QString AutostartEntryText(const QString& name, const QString& programPath) {
    const QString folder = QFileInfo(programPath).absolutePath();
    // The three values go into one arg call, which replaces all the markers in a single pass.
    // Chained calls would take a "%2" inside the name for a marker.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Exec=%2\n"
                          "Path=%3\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(EscapeStringValue(name), DesktopEntryExecQuote(programPath),
             EscapeStringValue(folder));
}

QString AutostartFolder() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored like an empty one, since it would depend on the
    // current folder.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString AutostartEntryPath(const QString& name) {
    return AutostartFolder() + QLatin1Char('/') + name + QStringLiteral(".desktop");
}

bool WriteAutostartEntry(const QString& name, const QString& programPath) {
    if (!QDir().mkpath(AutostartFolder())) return false;
    QSaveFile file(AutostartEntryPath(name));
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray text = AutostartEntryText(name, programPath).toUtf8();
    // The sizes compared are UTF-8 bytes, not characters. Returning before commit discards the
    // temporary file and leaves an older entry as it was.
    if (file.write(text) != text.size()) return false;
    return file.commit();
}

bool RemoveAutostartEntry(const QString& name) {
    const QString path = AutostartEntryPath(name);
    return !QFileInfo::exists(path) || QFile::remove(path);
}
