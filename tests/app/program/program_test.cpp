// The executable starts under an X server and keeps running; a message of the
// core reaches the screen as the skinned message box, its Chinese legible.
#include "app/client_app.h"

#include "testsupport/poll.h"
#include "testsupport/screen_shot.h"
#include "uikit/bitmap_file.h"
#include "uikit/control_ids.h"
#include "uikit/skin_message_box.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool OnXServer() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Whether the process has a window mapped on the X display.
bool ShowsWindow(pid_t pid) {
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--pid"), QString::number(pid)});
    return search.waitForFinished(5000) && search.exitCode() == 0 &&
           !search.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

TEST(Program, TheExecutableStartsAndRuns) {
    if (!OnXServer())
        GTEST_SKIP() << "needs an X server";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xdotool";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::unsetenv("QT_QPA_PLATFORM"); // the program picks xcb itself
        ::execl(VESK_EXECUTABLE, VESK_EXECUTABLE, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // Its start-up ends in a window on the screen, and it is still running
    // then: it did not end with a message or a fault.
    int status = 0;
    bool ended = false;
    const bool shown = testsupport::PollUntil(
        [&] {
            ended = ended || ::waitpid(pid, &status, WNOHANG) == pid;
            return ended || ShowsWindow(pid);
        },
        20000, 20);
    EXPECT_TRUE(shown && !ended) << "exit status " << status;
    if (!ended) ended = ::waitpid(pid, &status, WNOHANG) == pid;
    EXPECT_FALSE(ended) << "exit status " << status;
    if (!ended) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, &status, 0);
    }
}

TEST(Program, TheCoresMessageBoxIsSkinnedAndLegible) {
    if (!OnXServer())
        GTEST_SKIP() << "needs an X server";
    CClientApp& app = theApp();
    app.m_appDir = QStringLiteral(VESK_PROGRAM_DIR "/");
    SetProgramFolder(QStringLiteral(VESK_PROGRAM_DIR));
    // The dispatch answer of a number that does not exist.
    app.SetAssignedServer("0.0.0.0", 1);

    QString shown;
    QImage shot;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<CSkinMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        if (auto* text = box->findChild<QLabel*>(ControlName(kIdMessageText)))
            shown = text->text();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
        bool onScreen = false;
        shot = testsupport::GrabWindowShown(*box, &onScreen);
        EXPECT_TRUE(onScreen);
        box->OnButton(1);
    });
    poll.start(50);
    EXPECT_EQ(app.CreateVeskSocket(), 1);
    EXPECT_EQ(shown, QStringLiteral("你输入的Talvex号不存在或者已被禁用！"));
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(QStringLiteral(VESK_MESSAGE_BOX_PNG)));
    // Drawn, not blank: the skin's frame and the text give many colours.
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 8);
    EXPECT_TRUE(QFileInfo::exists(ProgramPath(QStringLiteral("SkinBmp\\不可拖拽对话框.bmp"))));
}
