#pragma once
// Where the service is: "Config/service.conf" in the program folder, lines of
// key=value ('#' starts a comment). Every key has a built-in default, so a
// missing file or key leaves the program talking to the default service.
//
//   dispatch_host   host of the dispatch server
//   dispatch_port   its port
//   service_name    the name the stream server's certificate must carry
//   ca_file         extra trusted certificate authorities (PEM), besides the
//                   system's; relative paths are under the program folder
//   client_version  the version text sent with the dispatch and the login
//   portal_url, register_url, password_url, ad_url, download_url, guide_url
//                   web pages of the service
//   rights_holder, rights_notice, hotline   lines of the about text
//   signup_keyword, short_code   the SMS that signs a user up, in the promotion

#include <QByteArray>
#include <QString>

#include <string>

struct ServiceConfig {
    std::string dispatchHost = "127.0.0.1";
    int dispatchPort = 80;
    std::string serviceName = "vesk";
    QString caFile;
    std::string clientVersion = "2.0.1";
    QString portalUrl = QStringLiteral("https://www.talvex.example/");
    QString registerUrl = QStringLiteral("https://www.talvex.example/register");
    QString passwordUrl = QStringLiteral("https://www.talvex.example/password");
    QString adUrl = QStringLiteral("https://www.talvex.example/ad");
    QString downloadUrl = QStringLiteral("https://www.talvex.example/download");
    QString guideUrl = QStringLiteral("https://www.talvex.example/guide");
    QString rightsHolder = QStringLiteral("Norvia 版权所有");
    QString rightsNotice = QStringLiteral("Copyright (C) 2007 Norvia");
    QString hotline = QStringLiteral("400-800-0000");
    QString signupKeyword = QStringLiteral("KT");
    QString shortCode = QStringLiteral("10660000");
};

// The settings of the text over the defaults. Values that are too long, or
// ports and hosts that are not plain, keep their default.
ServiceConfig ParseServiceConfig(const QByteArray& text);
// The file's settings (the defaults when it cannot be read). A relative CA
// file is made absolute against the folder.
ServiceConfig LoadServiceConfig(const QString& path, const QString& programFolder);
