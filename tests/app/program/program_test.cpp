// The executable starts under an X server and keeps running; a message of the
// core reaches the screen as the skinned message box, its Chinese legible.
#include "app/client_app.h"

#include "uikit/bitmap_file.h"
#include "uikit/control_ids.h"
#include "uikit/skin_message_box.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

bool OnXServer() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

} // namespace

TEST(Program, TheExecutableStartsAndRuns) {
    if (!OnXServer())
        GTEST_SKIP() << "needs an X server";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::unsetenv("QT_QPA_PLATFORM"); // the program picks xcb itself
        ::execl(VESK_EXECUTABLE, VESK_EXECUTABLE, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // Running after its start-up: it did not end with a message or a fault.
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 30 && !ended; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
    }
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
    app.m_remoteip = "0.0.0.0";
    app.m_remoteport = 1;

    QString shown;
    QImage shot;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<CSkinMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        QTest::qWait(300);
        if (auto* text = box->findChild<QLabel*>(ControlName(kIdMessageText)))
            shown = text->text();
        const QRect g = box->frameGeometry();
        shot = box->screen()->grabWindow(0, g.x(), g.y(), g.width(), g.height()).toImage();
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
