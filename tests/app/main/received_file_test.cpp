/*
 * Checks which paths and links a received message may open. The fixture lays out a small program
 * folder with files inside and outside data and symbolic links to both, and replaces the URL
 * launcher with one that records. Nothing is really opened, and a test can tell a refusal from a
 * launch by looking at the shared list as well as at the result.
 */
#include "app/received_file.h"
#include "testsupport/tempdir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

class ReceivedFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        app = QString::fromStdString(dir.str()) + QLatin1Char('/');
        dir.write("data/a.amr", "#!AMR\n");
        dir.write("data/sub/b.txt", "b");
        dir.write("Config/SystemSetting.conf", "settings");
        dir.write("outside.txt", "x");
        // The first argument is the target, the second the link. Both links lie in data but only
        // one target does, so the verdict has to follow the target.
        std::filesystem::create_symlink(dir / "outside.txt", dir / "data/link.txt");
        std::filesystem::create_symlink(dir / "data/a.amr", dir / "data/inside-link.amr");
        const auto record = [this](const QUrl& url) {
            opened.push_back(url.toString().toStdString());
            return true;
        };
        SetUrlLauncher(record);
    }
    // The recorder captures the fixture, so it must not stay installed after the test.
    void TearDown() override { SetUrlLauncher(nullptr); }

    testsupport::TempDir dir;
    QString app;
    std::vector<std::string> opened;
};

TEST_F(ReceivedFiles, OnlyRegularFilesInsideDataPass) {
    // Results come back fully resolved, and the temporary folder may itself lie behind a link, so
    // the expected prefix is resolved too.
    const std::string data = std::filesystem::canonical(dir / "data").string();
    const struct {
        const char* path;
        std::string resolved; // "" when refused
    } cases[] = {
        {"data/a.amr", data + "/a.amr"},
        {"data\\a.amr", data + "/a.amr"},
        {"data/sub/b.txt", data + "/sub/b.txt"},
        {"data/./sub/../a.amr", data + "/a.amr"},
        {"data/inside-link.amr", data + "/a.amr"},
        {"data/../Config/SystemSetting.conf", ""},
        {"../x", ""},
        {"/etc/passwd", ""},
        {"data/link.txt", ""},
        {"data/missing.amr", ""},
        {"data/sub", ""},
        {"data", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        // A refusal has no value and is turned into an empty string to match the table.
        const auto got = ConfineToData(app, QString::fromUtf8(c.path));
        EXPECT_EQ(got ? got->toStdString() : std::string(), c.resolved) << c.path;
    }
    // An absolute path inside data passes as well.
    EXPECT_TRUE(ConfineToData(app, QString::fromStdString(data + "/a.amr")));
}

// The name alone does not decide: plain.sh.txt is refused for its "#!" start and bits.txt for its
// execute bit, though both end in .txt.
TEST_F(ReceivedFiles, TheOpenerRefusesWhatWouldRun) {
    dir.write("data/run.sh", "#!/bin/sh\necho hi\n");
    dir.write("data/plain.sh.txt", "#!/bin/sh\necho hi\n");
    dir.write("data/app.desktop", "[Desktop Entry]\nType=Application\nExec=xterm\n");
    // The literal is split because a hex escape takes every hex digit that follows, and the E of
    // ELF would become part of it.
    dir.write("data/exec.bin", "\x7f"
                               "ELF\x02\x01\x01");
    dir.write("data/bits.txt", "text");
    ::chmod((dir / "data/bits.txt").c_str(), 0700);
    dir.write("data/photo.txt", "just text");
    const struct {
        const char* path;
        OpenRefusal result;
    } cases[] = {
        {"data/photo.txt", OpenRefusal::None},
        {"data/run.sh", OpenRefusal::Executable},
        {"data/plain.sh.txt", OpenRefusal::Executable},
        {"data/app.desktop", OpenRefusal::Executable},
        {"data/exec.bin", OpenRefusal::Executable},
        {"data/bits.txt", OpenRefusal::Executable},
        {"data/link.txt", OpenRefusal::NotInData},
        {"../outside.txt", OpenRefusal::NotInData},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenReceivedFile(app, QString::fromUtf8(c.path)), c.result) << c.path;
    // Fatal on failure, since the next lines index the list. Only photo.txt may have reached the
    // launcher.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("file://"), std::string::npos);
    EXPECT_NE(opened[0].find("photo.txt"), std::string::npos);
}

TEST_F(ReceivedFiles, WebLinksOpenOnlyAsWebPages) {
    EXPECT_TRUE(OpenWebLink(QStringLiteral("www.a.b")));
    EXPECT_FALSE(OpenWebLink(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(OpenWebLink(QStringLiteral("data/a.amr")));
    // A bare www address gets the http scheme added, and the two refused links left no entry.
    EXPECT_EQ(opened, std::vector<std::string>{"http://www.a.b"});
}

} // namespace
