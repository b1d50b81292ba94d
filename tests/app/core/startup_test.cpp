// The rules of the start-up: the restart's arguments and the service
// settings.
#include "app/client_app.h"
#include "app/service_config.h"

#include "testsupport/tempdir.h"
#include "uikit/bitmap_file.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

TEST(Restart, TheOptionIsAddedExactlyOnce) {
    const QString program = QStringLiteral("/opt/v/vesk");
    struct Case {
        QStringList args;
        bool suppressed;
        QStringList restart;
    };
    // The restart's arguments leave out the program's name and gain the option if it is not there
    // yet. Four separate words count as the option, so nothing is added to them. "dont not auto
    // login" looks much like it but is something else, and the option is added. "a b" stays one
    // argument and is not split at its space.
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
        {{program, QStringLiteral("dont not auto login")},
         false,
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

    // Spaces around the equals sign are dropped, and the comment line and the unknown key do no
    // harm.
    const ServiceConfig c = ParseServiceConfig("# local service\n"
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
    // A key that is not given keeps its built-in value.
    EXPECT_EQ(c.registerUrl, defaults.registerUrl);

    // Values that cannot stand keep their defaults.
    const ServiceConfig bad = ParseServiceConfig("dispatch_host=evil host\n"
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
    // A relative path is taken from the folder given as the second argument, not from where the
    // settings file lies; otherwise the result would be Config/Config/ca.pem.
    EXPECT_EQ(LoadServiceConfig(folder + QStringLiteral("/Config/service.conf"), folder).caFile,
              folder + QStringLiteral("/Config/ca.pem"));
    // A settings file that does not exist is no error and gives the defaults.
    EXPECT_EQ(LoadServiceConfig(folder + QStringLiteral("/missing"), folder).dispatchPort, 80);
}

TEST(StatusImages, EachListHoldsThePictureTwiceThenTheOfflineFace) {
    testsupport::TempDir dir;
    SetProgramFolder(QString::fromStdString(dir.str()));
    // Saving an image does not create folders, so this one has to exist first.
    QDir().mkpath(ProgramPath(QStringLiteral("SkinBmp")));
    // 40 by 10 pixels hold four faces of 10 by 10. The pixel at x 35 lies in the fourth, at 35 -
    // 30 = 5.
    QImage strip(40, 10, QImage::Format_RGB32);
    // This grey is the mask colour. The format has no transparency, so a clear pixel found later
    // was made by the loading.
    strip.fill(QColor(244, 244, 244));
    strip.setPixel(35, 5, qRgb(4, 5, 6));
    QImage offline(10, 10, QImage::Format_RGB32);
    offline.fill(QColor(9, 9, 9));
    for (const char* name : {"SkinBmp\\male-L.bmp", "SkinBmp\\female-S.bmp"})
        ASSERT_TRUE(strip.save(ProgramPath(QString::fromUtf8(name))));
    ASSERT_TRUE(offline.save(ProgramPath(QStringLiteral("SkinBmp\\大离线.bmp"))));
    ASSERT_TRUE(offline.save(ProgramPath(QStringLiteral("SkinBmp\\小离线.bmp"))));

    CClientApp& app = theApp();
    // The first and the last name have a file behind them and the two in the middle do not, which
    // is why lists 0 and 3 are checked for pictures and lists 1 and 2 for being empty.
    app.LoadStatusImages(QStringLiteral("SkinBmp\\male-L.bmp"), QStringLiteral("SkinBmp\\none.bmp"),
                         QStringLiteral("SkinBmp\\none.bmp"),
                         QStringLiteral("SkinBmp\\female-S.bmp"));
    for (size_t i : {size_t(0), size_t(3)}) {
        const CImageList& list = app.m_statusImages[i];
        // Four faces twice and one offline face make 4 * 2 + 1 = 9.
        ASSERT_EQ(list.Count(), 9) << i;
        EXPECT_EQ(list.Size(), QSize(10, 10));
        // Index 7 is the fourth face of the second copy, 4 + 3, so the marked pixel also proves
        // that the strip was added twice. Index 8 is the offline face.
        const QImage fourth = list.Picture(7).toImage();
        EXPECT_EQ(qAlpha(fourth.pixel(0, 0)), 0); // the mask colour is clear
        EXPECT_EQ(fourth.pixel(5, 5), qRgb(4, 5, 6));
        EXPECT_EQ(list.Picture(8).toImage().pixel(1, 1), qRgb(9, 9, 9));
    }
    // A missing picture leaves its list empty.
    EXPECT_EQ(app.m_statusImages[1].Count(), 0);
    EXPECT_EQ(app.m_statusImages[2].Count(), 0);
}
