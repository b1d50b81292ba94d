/*
 * Feeds the portrait view from a small HTTP server, from local files and from addresses it has to
 * refuse, then checks both the picture it keeps and the image its document draws. The page mode is
 * set before a load and read afterwards: a portrait reported missing switches the view to local
 * mode with the default picture, while other unusable replies leave it remote and blank. Load()
 * ties a test to the end of the download, so the checks after it see a settled view. Colours tell
 * the sources apart: green is the default portrait, red comes from the server and yellow from a
 * local file.
 */
#include "../support/tiny_http.h"
#include "../support/test_pictures.h"
#include "app/client_app.h"
#include "app/portrait_decision.h"
#include "app/vesk_html_view.h"
#include "testsupport/tempdir.h"
#include "uikit/bitmap_file.h"

#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

class PortraitPane : public ::testing::Test {
  protected:
    void SetUp() override {
        SetProgramFolder(QStringLiteral(VESK_PROGRAM_DIR));
        theApp().m_appDir = QString::fromStdString(m_dir.str()) + QLatin1Char('/');
        theApp().m_setting = DefaultSystemSetting();
        QDir().mkpath(theApp().m_appDir + QStringLiteral("SkinBmp"));
        QImage fallback(100, 100, QImage::Format_RGB32);
        fallback.fill(Qt::green);
        ASSERT_TRUE(fallback.save(CVeskHtmlView::DefaultPortraitPath(), "BMP"));
        m_view.resize(100, 100);
        m_view.show();
    }

    // Loads the address and waits until the pane is done with it.
    bool Load(const QString& address) {
        // The spy exists before the call because DownloadComplete can be emitted inside
        // Navigate2(); waiting for it after that would run into the five second limit.
        QSignalSpy done(&m_view, &CVeskHtmlView::DownloadComplete);
        const bool started = m_view.Navigate2(address);
        if (done.isEmpty()) {
            EXPECT_TRUE(done.wait(5000)) << address.toStdString();
        }
        return started;
    }
    // The image the document draws, already scaled to the pane. Picture() keeps the original size,
    // 40 by 30 in the first test.
    QImage Shown() {
        return m_view.document()
            ->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("vesk-portrait:picture")))
            .value<QImage>();
    }

    testsupport::TempDir m_dir;
    TinyHttp m_http;
    // Declared last and so destroyed first, while the server and the folder still exist.
    CVeskHtmlView m_view;
};

TEST_F(PortraitPane, ShowsAPictureScaledToThePane) {
    m_http.Answer("/portrait?id=1", TinyHttp::Response(200, PngBytes(40, 30, Qt::red)));
    m_view.SetPageMode(CVeskHtmlView::kModeRemote);
    EXPECT_TRUE(Load(m_http.Url(QStringLiteral("/portrait?id=1"))));
    EXPECT_EQ(m_view.PageMode(), CVeskHtmlView::kModeRemote);
    EXPECT_EQ(m_view.Picture().size(), QSize(40, 30));
    const QImage shown = Shown();
    EXPECT_EQ(shown.size(), m_view.viewport()->size());
    EXPECT_EQ(QColor(shown.pixel(50, 50)), QColor(Qt::red));

    // No new load follows: resizing alone has to scale the kept picture again.
    m_view.resize(60, 60);
    EXPECT_EQ(Shown().size(), QSize(60, 60));
}

TEST_F(PortraitPane, AMissingPortraitBecomesTheDefaultOne) {
    // A portrait can be missing in two ways: by the status code, or by a page sent with status 200
    // whose text reports the 404.
    struct Case {
        const char* path;
        QByteArray response;
    } cases[] = {
        {"/status", TinyHttp::Response(404, "")},
        {"/page", TinyHttp::Response(200, "<html><body>HTTP Status 404 - not found</body></html>")},
    };
    for (const Case& c : cases) {
        m_http.Answer(c.path, c.response);
        // Set again for each case, since the one before left the view in local mode.
        m_view.SetPageMode(CVeskHtmlView::kModeRemote);
        Load(m_http.Url(QString::fromLatin1(c.path)));
        EXPECT_EQ(m_view.PageMode(), CVeskHtmlView::kModeLocal) << c.path;
        EXPECT_EQ(m_view.PicturePath(), CVeskHtmlView::DefaultPortraitPath()) << c.path;
        EXPECT_EQ(QColor(Shown().pixel(10, 10)), QColor(Qt::green)) << c.path;
    }
}

TEST_F(PortraitPane, ShowsNothingForWhatIsNoPortrait) {
    // One byte over the limit, the smallest reply that is too long.
    QByteArray big(int(kPortraitReplyLimit) + 1, 'x');
    m_http.Answer("/big", TinyHttp::Response(200, big));
    // The bytes after the header are a valid picture, so it is the announced length of 5000000
    // that keeps it from being shown.
    m_http.Answer("/announced",
                  "HTTP/1.1 200 OK\r\nContent-Length: 5000000\r\n\r\n" + PngBytes(10, 10, Qt::red));
    m_http.Answer("/redirect", TinyHttp::Response(302, "", "Location: /pic\r\n"));
    // A real picture waits at the target: following the redirect would make Picture() non-null as
    // well as show up in the request list.
    m_http.Answer("/pic", TinyHttp::Response(200, PngBytes(10, 10, Qt::red)));
    m_http.Answer("/html", TinyHttp::Response(200, "<html><img src='qrc:/pages/portrait.html'>"
                                                   "<img src='file:///etc/passwd'></html>"));
    for (const char* path : {"/big", "/announced", "/redirect", "/html"}) {
        m_view.SetPageMode(CVeskHtmlView::kModeRemote);
        Load(m_http.Url(QString::fromLatin1(path)));
        EXPECT_TRUE(m_view.Picture().isNull()) << path;
        // Unlike a 404, these replies do not bring in the default portrait.
        EXPECT_EQ(m_view.PageMode(), CVeskHtmlView::kModeRemote) << path;
        EXPECT_TRUE(m_view.document()->toPlainText().trimmed().isEmpty()) << path;
    }
    // The redirect was not followed.
    for (const QByteArray& request : m_http.received)
        EXPECT_FALSE(request.startsWith("GET /pic ")) << request.toStdString();
}

TEST_F(PortraitPane, FetchesWebAddressesOnly) {
    const QString local = theApp().m_appDir + QStringLiteral("SkinBmp/默认头像.bmp");
    for (const QString& address :
         {QUrl::fromLocalFile(local).toString(), QStringLiteral("qrc:/pages/portrait.html"),
          QStringLiteral("ftp://127.0.0.1/x.png")}) {
        // Navigate2() returns false for these, yet DownloadComplete must still come, or Load()
        // itself reports a failure.
        EXPECT_FALSE(Load(address)) << address.toStdString();
        EXPECT_TRUE(m_view.Picture().isNull()) << address.toStdString();
    }
    EXPECT_EQ(m_http.requests, 0);
}

TEST_F(PortraitPane, ShowsALocalPictureThroughTheBuiltInPage) {
    const QString path = theApp().m_appDir + QStringLiteral("mine.png");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(PngBytes(20, 20, Qt::yellow));
    f.close();
    m_view.SetPageMode(CVeskHtmlView::kModeLocal);
    // Path and mode are set first; NavigateResource() is given only the page id and shows the
    // picture chosen here.
    m_view.SetPicturePath(path);
    EXPECT_TRUE(m_view.NavigateResource(kPortraitPageId));
    EXPECT_EQ(QColor(Shown().pixel(5, 5)), QColor(Qt::yellow));
    EXPECT_EQ(m_view.document()->metaInformation(QTextDocument::DocumentTitle),
              QStringLiteral("聊天窗口头像"));
    EXPECT_FALSE(m_view.NavigateResource(187));

    // Every pane of the own portrait follows an upload; the others do not.
    CVeskHtmlView own, other;
    own.resize(50, 50);
    other.resize(50, 50);
    own.SetOwnPortrait(true);
    // A static call with no view passed: it has to find the flagged view by itself, though that
    // one was never shown.
    CVeskHtmlView::ShowOwnPortraitEverywhere(path);
    EXPECT_EQ(own.PageMode(), CVeskHtmlView::kModeLocal);
    EXPECT_FALSE(own.Picture().isNull());
    EXPECT_TRUE(other.Picture().isNull());
}

TEST_F(PortraitPane, ARightClickOpensNoMenu) {
    m_view.SetPicturePath(CVeskHtmlView::DefaultPortraitPath());
    m_view.NavigateResource(kPortraitPageId);
    QTest::mouseClick(m_view.viewport(), Qt::RightButton, {}, QPoint(50, 50));
    // The simulated click delivers mouse events only, so the context menu event is sent
    // separately.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(50, 50), QPoint(50, 50));
    QApplication::sendEvent(m_view.viewport(), &menu);
    QApplication::processEvents();
    // An open popup menu is a top-level widget, so this search finds it whoever its parent is.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMenu*>(w) && w->isVisible());
}

} // namespace
