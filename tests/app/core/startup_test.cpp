// The rules of the start-up: the restart's arguments, the service settings
// and the status image lists.
#include "app/client_app.h"
#include "app/service_config.h"

#include "testsupport/tempdir.h"

#include <QImage>

#include <gtest/gtest.h>

TEST(Restart, TheOptionIsAddedExactlyOnce) {
    const QString program = QStringLiteral("/opt/v/vesk");
    struct Case {
        QStringList args;
        bool suppressed;
        QStringList restart;
    };
    const Case cases[] = {
        {{program}, false, {kNoAutoLoginOption}},
        {{program, kNoAutoLoginOption}, true, {kNoAutoLoginOption}},
        // The option found anywhere, also as separate words from a shell.
        {{program, QStringLiteral("-x"), QStringLiteral("do"), QStringLiteral("not"),
          QStringLiteral("auto"), QStringLiteral("login")},
         true,
         {QStringLiteral("-x"), QStringLiteral("do"), QStringLiteral("not"), QStringLiteral("auto"),
          QStringLiteral("login")}},
        {{program, QStringLiteral("a b")}, false, {QStringLiteral("a b"), kNoAutoLoginOption}},
        {{program, QStringLiteral("dont not auto login")}, false,
         {QStringLiteral("dont not auto login"), kNoAutoLoginOption}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasNoAutoLoginOption(c.args), c.suppressed) << c.args.join('|').toStdString();
        const QStringList once = RestartArguments(c.args);
        EXPECT_EQ(once, c.restart) << c.args.join('|').toStdString();
        // A restarted program restarting again still carries it once.
        EXPECT_EQ(RestartArguments(QStringList{program} + once), once);
    }
}

TEST(ServiceSettings, KeysOverBuiltInDefaults) {
    const ServiceConfig defaults;
    EXPECT_EQ(defaults.dispatchPort, 80);
    EXPECT_EQ(defaults.serviceName, "vesk");

    const ServiceConfig c = ParseServiceConfig(
        "# local service\n"
        "dispatch_host = 127.0.0.1\n"
        "dispatch_port=8000\n"
        "service_name=vesk\n"
        "ca_file=/tmp/ca.pem\n"
        "client_version=3.1\n"
        "portal_url=http://127.0.0.1:8000/\n"
        "unknown=1\n");
    EXPECT_EQ(c.dispatchHost, "127.0.0.1");
    EXPECT_EQ(c.dispatchPort, 8000);
    EXPECT_EQ(c.caFile, QStringLiteral("/tmp/ca.pem"));
    EXPECT_EQ(c.clientVersion, "3.1");
    EXPECT_EQ(c.portalUrl, QStringLiteral("http://127.0.0.1:8000/"));
    EXPECT_EQ(c.registerUrl, defaults.registerUrl);

    // Values that cannot stand keep their defaults.
    const ServiceConfig bad = ParseServiceConfig(
        "dispatch_host=evil host\n"
        "dispatch_port=70000\n"
        "service_name=a/b\n"
        "client_version=\n"
        "portal_url=file:///etc/passwd\n"
        "register_url=javascript:alert(1)\n");
    EXPECT_EQ(bad.dispatchHost, defaults.dispatchHost);
    EXPECT_EQ(bad.dispatchPort, 80);
    EXPECT_EQ(bad.serviceName, "vesk");
    EXPECT_EQ(bad.clientVersion, defaults.clientVersion);
    EXPECT_EQ(bad.portalUrl, defaults.portalUrl);
    EXPECT_EQ(bad.registerUrl, defaults.registerUrl);

    testsupport::TempDir dir;
    dir.write("Config/service.conf", "ca_file=Config/ca.pem\n");
    const QString folder = QString::fromStdString(dir.str());
    EXPECT_EQ(LoadServiceConfig(folder + QStringLiteral("/Config/service.conf"), folder).caFile,
              folder + QStringLiteral("/Config/ca.pem"));
    EXPECT_EQ(LoadServiceConfig(folder + QStringLiteral("/missing"), folder).dispatchPort, 80);
}

TEST(StatusImages, StripsAreCutAndTheirMaskIsClear) {
    QImage strip(40, 10, QImage::Format_RGB32);
    strip.fill(QColor(244, 244, 244));
    strip.setPixel(5, 5, qRgb(1, 2, 3));
    strip.setPixel(35, 5, qRgb(4, 5, 6));
    const std::vector<QImage> images = CutImageStrip(strip, 10, qRgb(244, 244, 244));
    ASSERT_EQ(images.size(), 4u);
    EXPECT_EQ(images[0].size(), QSize(10, 10));
    EXPECT_EQ(qAlpha(images[0].pixel(0, 0)), 0);
    EXPECT_EQ(images[0].pixel(5, 5), qRgb(1, 2, 3));
    EXPECT_EQ(images[3].pixel(5, 5), qRgb(4, 5, 6));
    EXPECT_TRUE(CutImageStrip(QImage(), 10, 0).empty());
    EXPECT_EQ(CutImageStrip(strip, 15, 0).size(), 2u); // only whole images
}
