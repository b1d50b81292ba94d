// The autostart entry: its Exec line starts exactly the program, whatever its
// path holds, and the entry comes and goes with the option.
#include "platform/autostart.h"

#include "testsupport/tempdir.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>

// Compares the quoting and entry text functions with exact strings, then writes and removes an
// entry in a temporary folder reached through XDG_CONFIG_HOME. An Exec value is escaped in two
// layers: first for the quoted argument, then for the string value that holds it. The order
// matters, because the second layer doubles the backslashes that the first one added.
TEST(Autostart, ExecIsQuotedByTheDesktopEntryRules) {
    struct Case {
        QString path;
        QString exec;
    };
    // One backslash in a path becomes two by the quoting and four by the string escape. A percent
    // sign is doubled because a single one would start a field code.
    const Case cases[] = {
        {QStringLiteral("/opt/vesk/vesk"), QStringLiteral("\"/opt/vesk/vesk\"")},
        // A blank stays inside the quotes; a quote takes a backslash, which
        // the string escapes double.
        {QStringLiteral("/home/a b/it\"s/vesk"), QStringLiteral("\"/home/a b/it\\\\\"s/vesk\"")},
        {QStringLiteral("/x/$HOME/`id`/vesk"),
         QStringLiteral("\"/x/\\\\$HOME/\\\\`id\\\\`/vesk\"")},
        {QStringLiteral("/x/back\\slash"), QStringLiteral("\"/x/back\\\\\\\\slash\"")},
        {QStringLiteral("/x/100%/vesk"), QStringLiteral("\"/x/100%%/vesk\"")},
        {QStringLiteral("/x/new\nline"), QStringLiteral("\"/x/new\\nline\"")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopEntryExecQuote(c.path), c.exec) << c.path.toStdString();
}

TEST(Autostart, EntryTextForAPathWithABlankAndAQuote) {
    // Only Exec is a quoted command line. Path holds the program's folder with its quotes as they
    // are.
    EXPECT_EQ(
        AutostartEntryText(QStringLiteral("Talvex"), QStringLiteral("/home/u/my \"apps\"/vesk")),
        QStringLiteral("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Talvex\n"
                       "Exec=\"/home/u/my \\\\\"apps\\\\\"/vesk\"\n"
                       "Path=/home/u/my \"apps\"\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n"));
}

TEST(Autostart, EntryIsWrittenAndRemoved) {
    testsupport::TempDir dir;
    // A null result means the variable was not set, which differs from set but empty. The end of
    // the test uses this to choose between unsetting and restoring.
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.str()));
    EXPECT_EQ(AutostartEntryPath(QStringLiteral("Talvex")),
              QString::fromStdString(dir.str()) + QStringLiteral("/autostart/Talvex.desktop"));
    // The test does not create the autostart folder, so the write has to.
    ASSERT_TRUE(WriteAutostartEntry(QStringLiteral("Talvex"), QStringLiteral("/opt/v/vesk")));
    EXPECT_EQ(
        testsupport::TempDir::read(dir / "autostart/Talvex.desktop"),
        AutostartEntryText(QStringLiteral("Talvex"), QStringLiteral("/opt/v/vesk")).toStdString());
    EXPECT_TRUE(RemoveAutostartEntry(QStringLiteral("Talvex")));
    EXPECT_FALSE(QFileInfo::exists(AutostartEntryPath(QStringLiteral("Talvex"))));
    // Removing an entry that is already gone counts as success.
    EXPECT_TRUE(RemoveAutostartEntry(QStringLiteral("Talvex")));
    if (old.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}
