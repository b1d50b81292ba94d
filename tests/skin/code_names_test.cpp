// Every skin file name that the program's code spells out is a file of the
// skin table, spelled exactly the same (Linux names are case-sensitive).

#include "skin_test_support.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <set>

using namespace skintest;

namespace {

// C++ string literals of a source text, with escapes resolved enough for
// file names: "\\" is one backslash, other escapes keep their character.
std::vector<QString> StringLiterals(const QString& source) {
    std::vector<QString> out;
    const int n = int(source.size());
    for (int i = 0; i < n; ++i) {
        const QChar c = source[i];
        if (c == QLatin1Char('/') && i + 1 < n && source[i + 1] == QLatin1Char('/')) {
            while (i < n && source[i] != QLatin1Char('\n'))
                ++i; // line comment
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && source[i + 1] == QLatin1Char('*')) {
            const int end = source.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (c == QLatin1Char('\'')) { // character literal, such as '"'
            for (++i; i < n && source[i] != QLatin1Char('\''); ++i)
                if (source[i] == QLatin1Char('\\')) ++i;
            continue;
        }
        if (c != QLatin1Char('"')) continue;
        QString lit;
        for (++i; i < n && source[i] != QLatin1Char('"') && source[i] != QLatin1Char('\n'); ++i) {
            if (source[i] == QLatin1Char('\\') && i + 1 < n) ++i;
            lit += source[i];
        }
        out.push_back(lit);
    }
    return out;
}

// The skin file a literal names, relative to the program folder with '/', or
// an empty text when it names none (other files, formats, folder prefixes).
QString SkinNameOf(const QString& literal) {
    static const QRegularExpression full(
        QStringLiteral("^(\\.[\\\\/])?((SkinBmp|Skinbmp|skinbmp|SmileFace|Sound|config|Config)"
                       "[\\\\/].*\\.(bmp|gif|jpe?g|ico|png|wav|txt))$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression emoticon(QStringLiteral("^[1-5]\\.[1-5]\\.gif$"));
    if (literal.contains(QLatin1Char('%'))) return {};
    if (emoticon.match(literal).hasMatch()) return QStringLiteral("SmileFace/") + literal;
    const auto m = full.match(literal);
    if (!m.hasMatch()) return {};
    QString name = m.captured(2);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

TEST(SkinCodeNames, LiteralsAreFoundAndNormalised) {
    const QString source = QString::fromUtf8(R"src(
        LoadBitmapFile("SkinBmp\\close_normal.bmp");   // "SkinBmp\\in_a_comment.bmp"
        /* "SkinBmp\\in_a_block.bmp" */
        const char quote = '"';
        PlaySoundFile(QStringLiteral("Sound/msg.wav"));
        QString f = QString::asprintf("SmileFace\\%s", name);
        table[] = {"1.1.gif", ":)", "SkinBmp\\list skin\\ColumnHeaderEnd.bmp"};
        Open("Config\\SystemSetting.conf"); Open("config\\hlrlist.txt");
        Load(u8"SkinBmp\\发送语音-点击.bmp"); Load("Skinbmp\\发送语音-点击.bmp");
    )src");
    std::vector<QString> names;
    for (const QString& lit : StringLiterals(source))
        if (const QString n = SkinNameOf(lit); !n.isEmpty()) names.push_back(n);
    const std::vector<QString> expected = {
        QStringLiteral("SkinBmp/close_normal.bmp"),
        QStringLiteral("Sound/msg.wav"),
        QStringLiteral("SmileFace/1.1.gif"),
        QStringLiteral("SkinBmp/list skin/ColumnHeaderEnd.bmp"),
        QStringLiteral("config/hlrlist.txt"),
        QString::fromUtf8("SkinBmp/发送语音-点击.bmp"),
        QString::fromUtf8("Skinbmp/发送语音-点击.bmp"),
    };
    EXPECT_EQ(names, expected);
}

TEST(SkinCodeNames, EveryNameTheCodeLoadsIsInTheTable) {
    std::set<QString> table;
    for (const SkinEntry& e : Inventory())
        table.insert(e.path);
    const QString root = QString::fromUtf8(VESK_TEST_SOURCE_DIR);
    int files = 0;
    for (const char* folder : {"uikit", "app", "windows"}) {
        QDirIterator it(root + QLatin1Char('/') + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly) || f.size() > 4 * 1024 * 1024) continue;
            ++files;
            for (const QString& lit : StringLiterals(QString::fromUtf8(f.readAll()))) {
                const QString name = SkinNameOf(lit);
                if (name.isEmpty()) continue;
                EXPECT_TRUE(table.count(name))
                    << path.mid(root.size() + 1).toStdString() << " loads \"" << name.toStdString()
                    << "\", which the skin table does not list";
            }
        }
    }
    // The folders fill up as the program is written; nothing to check before.
    if (files == 0) GTEST_SKIP() << "no program sources yet";
}

} // namespace
