/*
 * Reads the service settings from a text of key=value lines, starting from the defaults of
 * ServiceConfig. A value replaces its default after passing the check that fits its key, so an
 * unknown key or a bad value costs just its own line. Loading adds the file access and turns a
 * relative CA path into one under the program folder. If the file cannot be read, the defaults
 * stand.
 */
#include "app/service_config.h"

#include "app/store_files.h"

#include <QDir>
#include <QList>

namespace {

constexpr qint64 kFileLimit = 64 * 1024;
constexpr qsizetype kValueLimit = 1024;

// A host name or a dotted address: letters, digits, '-' and '.', at most the
// 33 characters the agent's dispatch host holds.
bool PlainHost(const QByteArray& v) {
    if (v.isEmpty() || v.size() > 33) return false;
    for (char c : v)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.'))
            return false;
    return true;
}

bool PrintableAscii(const QByteArray& v, qsizetype limit) {
    if (v.isEmpty() || v.size() > limit) return false;
    // The range leaves out the space, control characters and bytes from 0x80 up, whether char is
    // signed or not.
    for (char c : v)
        if (c < 0x21 || c > 0x7E) return false;
    return true;
}

// One line of text for the user to read: UTF-8 without control characters.
bool ShownText(const QByteArray& v) {
    // The limit counts bytes: at three bytes for a Chinese character, 42 of them fit.
    if (v.isEmpty() || v.size() > 128)
        return false;
    // Without the cast, bytes of multi-byte characters could be negative and would be refused as
    // control characters.
    for (char c : v)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

bool WebAddress(const QByteArray& v) {
    return PrintableAscii(v, kValueLimit) && (v.startsWith("http://") || v.startsWith("https://"));
}

} // namespace

ServiceConfig ParseServiceConfig(const QByteArray& text) {
    ServiceConfig c;
    // Trimming also removes the '\r' of Windows line ends. When a key appears twice, the later
    // valid line wins.
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const qsizetype eq = line.indexOf('=');
        // Drops lines without '=' or without a key. The first '=' splits, so a value such as
        // "x?a=b" stays whole.
        if (eq <= 0) continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if (value.size() > kValueLimit) continue;
        // A value that fails its check falls through to the last branch, where its key matches
        // nothing, and the default stays.
        if (key == "dispatch_host" && PlainHost(value)) {
            c.dispatchHost = value.toStdString();
        } else if (key == "dispatch_port") {
            bool ok = false;
            const int port = value.toInt(&ok);
            // Values such as "0", "70000" or "80x" leave the default port.
            if (ok && port > 0 && port < 65536) c.dispatchPort = port;
        } else if (key == "service_name" && PlainHost(value)) {
            c.serviceName = value.toStdString();
        } else if (key == "ca_file") {
            c.caFile = QString::fromUtf8(value);
        } else if (key == "client_version" && PrintableAscii(value, 63)) {
            c.clientVersion = value.toStdString();
        } else if (key == "portal_url" && WebAddress(value)) {
            c.portalUrl = QString::fromLatin1(value);
        } else if (key == "register_url" && WebAddress(value)) {
            c.registerUrl = QString::fromLatin1(value);
        } else if (key == "password_url" && WebAddress(value)) {
            c.passwordUrl = QString::fromLatin1(value);
        } else if (key == "ad_url" && WebAddress(value)) {
            c.adUrl = QString::fromLatin1(value);
        } else if (key == "download_url" && WebAddress(value)) {
            c.downloadUrl = QString::fromLatin1(value);
        } else if (key == "guide_url" && WebAddress(value)) {
            c.guideUrl = QString::fromLatin1(value);
        } else if (ShownText(value)) {
            const QString text = QString::fromUtf8(value);
            if (key == "rights_holder")
                c.rightsHolder = text;
            else if (key == "rights_notice")
                c.rightsNotice = text;
            else if (key == "hotline")
                c.hotline = text;
            else if (key == "signup_keyword")
                c.signupKeyword = text;
            else if (key == "short_code")
                c.shortCode = text;
        }
    }
    return c;
}

ServiceConfig LoadServiceConfig(const QString& path, const QString& programFolder) {
    QByteArray text;
    if (!ReadFileBounded(path, kFileLimit, &text)) return ServiceConfig();
    ServiceConfig c = ParseServiceConfig(text);
    if (!c.caFile.isEmpty() && QDir::isRelativePath(c.caFile))
        c.caFile = QDir(programFolder).filePath(c.caFile);
    return c;
}
