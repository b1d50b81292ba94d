/*
 * Writes the settings record as raw bytes to SystemSetting.conf; on failure the previous file
 * stays, because QSaveFile replaces it at commit.
 */
#include "app/settings_save.h"

#include "app/client_app.h"

#include <QDir>
#include <QSaveFile>

#include <cstring>

bool SaveSettingsRecord() {
    CClientApp& app = theApp();
    SystemSetting copy = app.m_setting;
    // Blanked in the copy, so the file gets zeros while the running program keeps its proxy
    // passwords.
    std::memset(copy.szSocksPassword, 0, sizeof copy.szSocksPassword);
    std::memset(copy.szHttpPassword, 0, sizeof copy.szHttpPassword);
    // Joined without a separator, so m_appDir has to end with a slash.
    const QString folder = app.m_appDir + QStringLiteral("Config");
    if (!QDir().mkpath(folder)) return false;
    QSaveFile file(folder + QStringLiteral("/SystemSetting.conf"));
    // Unbuffered, so a short write shows in the count (a buffered one can pass
    // unnoticed to the commit).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(reinterpret_cast<const char*>(&copy), sizeof copy) != qint64(sizeof copy)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void ApplyAutoStart() {}

void SaveLoginState() {}
