// The drawn skin holds together: faces and status marks can be told apart,
// every state of a button looks different, and a button's normal face
// continues the window background it is placed on.

#include "skin_test_support.h"

#include <QImage>
#include <QImageReader>

#include <cmath>
#include <map>

using namespace skintest;

namespace {

// Takes a path relative to the program folder. Format_RGB32 drops transparency and makes every
// alpha 255, so the tests here compare drawn colours only. If the file cannot be read, the result
// is a null image.
QImage Load(const QString& path) {
    return QImageReader(ProgramDir() + QLatin1Char('/') + path)
        .read()
        .convertToFormat(QImage::Format_RGB32);
}

// Returns a pointer to the inventory's own entry, or null if no path matches exactly.
const SkinEntry* Find(const QString& path) {
    for (const SkinEntry& e : Inventory())
        if (e.path == path) return &e;
    return nullptr;
}

// The pictures of a strip, cut by its height as the image lists do.
std::vector<QImage> Cut(const QImage& strip) {
    // Cells are square: a strip of 160x40 gives four pictures of 40x40. A remainder narrower than
    // the height is dropped, so a strip of the wrong width shows up as a wrong count in the
    // callers.
    std::vector<QImage> out;
    for (int x = 0; x + strip.height() <= strip.width(); x += strip.height())
        out.push_back(strip.copy(x, 0, strip.height(), strip.height()));
    return out;
}

// The average absolute difference per channel, from 0 to 255. Two pictures that differ by 24 in
// red everywhere and agree in green and blue score 24 / 3 = 8. The loops run over the size of a,
// so b must be at least as large.
double MeanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (a.width() * a.height() * 3.0);
}

// The default key has a bit set above the 24 colour bits, so no masked pixel can equal it and the
// whole picture counts. If every pixel is key, the result is 0 and there is no division by zero.
double Saturation(const QImage& img, QRgb key = 0x1000000) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if ((c & 0xFFFFFF) == key) continue;
            sum += QColor(c).hsvSaturationF();
            ++n;
        }
    return n ? sum / n : 0;
}

TEST(SkinLook, NinePortraitsAndTheOfflineFaceAreDistinctInBothSizes) {
    for (const char* size : {"S", "L"}) {
        SCOPED_TRACE(size);
        // Only the large single faces carry a suffix. The comparison goes through std::string
        // because == on two char pointers would compare addresses.
        const QString suffix = size == std::string("S") ? QString() : QStringLiteral("-L");
        std::vector<QImage> faces;
        faces.push_back(Load(QStringLiteral("SkinBmp/vesk-online%1.bmp").arg(suffix)));
        for (const QImage& f :
             Cut(Load(QStringLiteral("SkinBmp/male-%1.bmp").arg(QLatin1String(size)))))
            faces.push_back(f);
        for (const QImage& f :
             Cut(Load(QStringLiteral("SkinBmp/female-%1.bmp").arg(QLatin1String(size)))))
            faces.push_back(f);
        // Added last on purpose: the saturation loop below stops one short of the end to leave
        // this face out of the comparison with itself.
        const QImage offline = Load(QStringLiteral("SkinBmp/vesk-offline%1.bmp").arg(suffix));
        faces.push_back(offline);
        // One online face, the cells of both strips and the offline face, so the two strips must
        // hold eight pictures together.
        ASSERT_EQ(faces.size(), 10u) << "face indexes 0 to 8 and the offline face 9";
        // Starting j at i + 1 compares each pair once, which makes 45 pairs for ten faces.
        for (size_t i = 0; i < faces.size(); ++i)
            for (size_t j = i + 1; j < faces.size(); ++j)
                EXPECT_GT(MeanDifference(faces[i], faces[j]), 8.0) << "faces " << i << " and " << j;
        // Offline reads as grey next to every coloured face.
        for (size_t i = 0; i + 1 < faces.size(); ++i)
            EXPECT_GT(Saturation(faces[i]), Saturation(offline) + 0.1) << "face " << i;
    }
}

TEST(SkinLook, StatusMarksDifferInColour) {
    const std::vector<QImage> marks = Cut(Load(QStringLiteral("SkinBmp/小状态.bmp")));
    ASSERT_EQ(marks.size(), 4u);
    std::vector<QColor> mean;
    for (const QImage& m : marks) {
        long r = 0, g = 0, b = 0, n = 0;
        for (int y = 0; y < m.height(); ++y)
            for (int x = 0; x < m.width(); ++x) {
                const QRgb c = m.pixel(x, y);
                // Key pixels are left out so that the mean reflects the colour of the mark and not
                // how much of the cell it fills.
                if ((c & 0xFFFFFF) == 0xFF00FF) continue;
                r += qRed(c), g += qGreen(c), b += qBlue(c), ++n;
            }
        // Also makes n at least 1, which the divisions below depend on.
        ASSERT_GT(n, m.width() * m.height() / 3) << "a mark covers its cell";
        mean.push_back(QColor(int(r / n), int(g / n), int(b / n)));
    }
    for (size_t i = 0; i < mean.size(); ++i)
        for (size_t j = i + 1; j < mean.size(); ++j) {
            // Sums the differences of the three channel means: (200, 60, 60) against (60, 200, 60)
            // gives 280, while two shades 30 apart in every channel give exactly 90 and fail.
            const int d = std::abs(mean[i].red() - mean[j].red()) +
                          std::abs(mean[i].green() - mean[j].green()) +
                          std::abs(mean[i].blue() - mean[j].blue());
            EXPECT_GT(d, 90) << "marks " << i << " and " << j;
        }
}

// Menus show the strip's bottom rows only (50 at least): the name lies there.
TEST(SkinLook, TheMenuStripsNameLiesInItsBottomRows) {
    const QImage strip = Load(QStringLiteral("SkinBmp/menu_bk_pic.bmp"));
    ASSERT_FALSE(strip.isNull());
    int top = strip.height(), white = 0;
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            if (qRed(strip.pixel(x, y)) > 240 && qBlue(strip.pixel(x, y)) > 240 &&
                qGreen(strip.pixel(x, y)) > 240) {
                top = std::min(top, y);
                ++white;
            }
    EXPECT_GT(white, 40) << "the name is drawn";
    EXPECT_GE(top, strip.height() - 50);
}

TEST(SkinLook, EveryStateOfAButtonLooksDifferent) {
    // Faces of one button share kind, label and look and differ in state.
    std::map<QString, std::map<QString, const SkinEntry*>> buttons;
    for (const SkinEntry& e : Inventory()) {
        if (e.kind != QLatin1String("button") && e.kind != QLatin1String("caption") &&
            e.kind != QLatin1String("stdbtn"))
            continue;
        // The first folder of the path belongs to the identity, so faces with the same label and
        // look in two different folders are not taken for states of one button.
        QString id = e.kind + QLatin1Char('|') + e.label + QLatin1Char('|') +
                     e.path.section(QLatin1Char('/'), 0, 0);
        for (auto it = e.look.cbegin(); it != e.look.cend(); ++it)
            id += QLatin1Char('|') + it.key() + it.value();
        // One entry per state: a second entry with the same identity and state replaces the first.
        buttons[id][e.state] = &e;
    }
    int compared = 0;
    for (const auto& [id, states] : buttons) {
        // Visits each pair of states once: normal, hover and pressed give three comparisons, and a
        // button with a single state gives none.
        for (auto a = states.begin(); a != states.end(); ++a)
            for (auto b = std::next(a); b != states.end(); ++b) {
                SCOPED_TRACE(a->second->path.toStdString() + " / " + b->second->path.toStdString());
                EXPECT_GT(MeanDifference(Load(a->second->path), Load(b->second->path)), 0.5);
                ++compared;
            }
    }
    // Should the identity ever split the states of a button into separate groups, no pair would
    // fail because none would be compared. This bound catches that.
    EXPECT_GT(compared, 50);
}

// What the window shows behind a picture at (x, row) of the backdrop.
QRgb BackdropAt(const QString& backdrop, int row) {
    // The plain names stand for one flat colour and ignore the row; only the bands below depend on
    // it.
    if (backdrop == QLatin1String("white")) return qRgb(255, 255, 255);
    // The constant in the remark has blue in its high byte: F0 is red 240, F7 green 247 and FF
    // blue 255.
    if (backdrop == QLatin1String("body")) return qRgb(240, 247, 255); // the dialogs' 0xFFF7F0
    if (backdrop == QLatin1String("panel"))
        return Load(QStringLiteral("SkinBmp/login_bk.bmp")).pixel(131, 300);
    // The number after the @ is the row of the window picture where the face begins: with
    // "band:main@85", row 3 is read at y = 88. Without an @ the whole text goes to toInt, which
    // fails and gives 0.
    const int at = backdrop.indexOf(QLatin1Char('@'));
    const int top = backdrop.mid(at + 1).toInt();
    if (backdrop.startsWith(QLatin1String("band:light")))
        return Load(QString::fromUtf8("SkinBmp/不可拖拽对话框.bmp")).pixel(100, top + row);
    if (backdrop.startsWith(QLatin1String("band:main")))
        return Load(QString::fromUtf8("SkinBmp/主界面标题栏中.bmp")).pixel(0, top + row);
    if (backdrop.startsWith(QLatin1String("band:drift")))
        return Load(QString::fromUtf8("SkinBmp/浮动窗口背景.bmp")).pixel(80, top + row);
    // An unknown backdrop counts as black, so a face that names one fails unless its corners are
    // black too.
    return 0;
}

TEST(SkinLook, NormalFacesContinueTheirWindowBackground) {
    int checked = 0;
    for (const SkinEntry& e : Inventory()) {
        // Only BMP faces in the normal state that name a backdrop are checked.
        const QString backdrop = e.look.value(QStringLiteral("bg"));
        if (backdrop.isEmpty() || e.state != QLatin1String("normal") ||
            !e.path.endsWith(QLatin1String(".bmp")))
            continue;
        SCOPED_TRACE(e.path.toStdString());
        const QImage img = Load(e.path);
        ASSERT_FALSE(img.isNull());
        // The top-left pixel is never part of a face's own rounded plate.
        EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, BackdropAt(backdrop, 0) & 0xFFFFFF);
        // The bottom-left pixel is checked as well, so a face drawn with the right first row but
        // the wrong gradient below it is noticed.
        EXPECT_EQ(img.pixel(0, e.height - 1) & 0xFFFFFF,
                  BackdropAt(backdrop, e.height - 1) & 0xFFFFFF);
        ++checked;
    }
    // Keeps the filter above from quietly skipping nearly everything, for example after a state is
    // renamed.
    EXPECT_GT(checked, 20);
    // The picture behind the light band must itself be listed in the table.
    ASSERT_NE(Find(QString::fromUtf8("SkinBmp/不可拖拽对话框.bmp")), nullptr);
}

} // namespace
