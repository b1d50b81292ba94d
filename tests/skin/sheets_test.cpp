// Contact sheets: one PNG per folder of the program folder, every picture
// with its name, written into the build folder for a person to look at.

#include "skin_test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <map>
#include <memory>

using namespace skintest;

namespace {

// Text needs fonts, and fonts need an application object for the whole run.
class GuiEnvironment : public testing::Environment {
  public:
    // QGuiApplication keeps references to argc and argv for its whole life, so both are members of
    // the environment and not locals of this function.
    void SetUp() override { m_app = std::make_unique<QGuiApplication>(m_argc, m_argv); }
    // Destroys the application as soon as the tests are over, while the argument members it refers
    // to still exist.
    void TearDown() override { m_app.reset(); }

  private:
    int m_argc = 1;
    char m_name[16] = "skin_sheets";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QGuiApplication> m_app;
};
// The initializer runs before main, so the environment is registered before any test starts.
// Google Test takes ownership of the object; the variable exists only to make the call happen.
[[maybe_unused]] testing::Environment* const kGui =
    testing::AddGlobalTestEnvironment(new GuiEnvironment);

constexpr int kSheetWidth = 1200;
constexpr int kCellMin = 110;
constexpr int kNameHeight = 30;

// Squares of 6 pixels in two greys, drawn behind each picture so that transparent pixels can be
// told from grey or white ones.
QImage Checker(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            img.setPixel(x, y, ((x / 6 + y / 6) % 2) ? qRgb(150, 150, 150) : qRgb(180, 180, 180));
    return img;
}

// Works in passes: load and measure all pictures, place the cells, then draw. The image height is
// known only once the last row has been placed.
QImage Sheet(const QString& folder, const std::vector<const SkinEntry*>& entries) {
    struct Cell {
        QImage picture;
        QString name;
        QSize size;
    };
    std::vector<Cell> cells;
    for (const SkinEntry* e : entries) {
        QImageReader reader(PathOf(*e));
        QImage img = reader.read();
        // Small pictures are shown twice as large so that pixels can be judged.
        const int scale = (img.width() <= 64 && img.height() <= 64) ? 2 : 1;
        // A picture that could not be read stays in the list as a null image and is drawn as a red
        // square later, so it is visible on the sheet. Fast transformation repeats pixels without
        // blending, which keeps edges and key colours as they are.
        if (!img.isNull())
            img = img.scaled(img.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        // Leaves 5 pixels on each side plus room for the name. A 24x24 icon is drawn at 48x48, so
        // its cell is max(110, 58) = 110 wide and 48 + 30 + 10 = 88 high.
        const QSize box(std::max(kCellMin, img.width() + 10), img.height() + kNameHeight + 10);
        cells.push_back(
            {img,
             QFileInfo(e->path).fileName() + QStringLiteral("  %1x%2").arg(e->width).arg(e->height),
             box});
    }
    // Flow layout.
    int x = 0, y = 30, rowH = 0;
    std::vector<QPoint> at;
    for (const Cell& c : cells) {
        // The x > 0 test lets a cell wider than the sheet stay at the start of its row; otherwise
        // it would open a new row after an empty one.
        if (x + c.size.width() > kSheetWidth && x > 0) {
            x = 0;
            y += rowH;
            rowH = 0;
        }
        at.push_back(QPoint(x, y));
        x += c.size.width();
        rowH = std::max(rowH, c.size.height());
    }
    // y is the top of the last row, so that row's height still has to be added.
    QImage sheet(kSheetWidth, y + rowH + 10, QImage::Format_RGB32);
    sheet.fill(QColor(226, 229, 234));
    QPainter p(&sheet);
    QFont title;
    title.setPixelSize(16);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::black);
    p.drawText(QRect(8, 4, kSheetWidth, 24), Qt::AlignLeft | Qt::AlignVCenter,
               folder + QLatin1Char('/'));
    QFont small;
    small.setPixelSize(11);
    p.setFont(small);
    for (size_t i = 0; i < cells.size(); ++i) {
        const Cell& c = cells[i];
        const QPoint o = at[i] + QPoint(5, 5);
        if (!c.picture.isNull()) {
            p.drawImage(o, Checker(c.picture.size()));
            p.drawImage(o, c.picture);
        } else {
            p.fillRect(QRect(o, QSize(40, 40)), Qt::red);
        }
        p.setPen(QColor(40, 40, 40));
        // The box is narrower than the cell, so a long file name wraps onto a second line and does
        // not run into its neighbour.
        p.drawText(QRect(o.x(), o.y() + c.picture.height() + 2, c.size.width() - 8, kNameHeight),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, c.name);
    }
    return sheet;
}

TEST(SkinSheets, OnePngPerFolderWithEveryPicture) {
    std::map<QString, std::vector<const SkinEntry*>> byFolder;
    // Groups by the full folder path, so a nested folder gets a sheet of its own. The pointers
    // refer to the inventory's entries.
    for (const SkinEntry& e : Inventory())
        if (IsPicture(e)) byFolder[QFileInfo(e.path).path()].push_back(&e);
    ASSERT_FALSE(byFolder.empty());
    const QString dir = QString::fromUtf8(VESK_TEST_SHEET_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const auto& [folder, entries] : byFolder) {
        SCOPED_TRACE(folder.toStdString());
        const QImage sheet = Sheet(folder, entries);
        // Slashes and blanks become underscores, so "SkinBmp/list skin" is written as
        // "SkinBmp_list_skin.png" directly in the output folder.
        QString name = folder;
        name.replace(QLatin1Char('/'), QLatin1Char('_'))
            .replace(QLatin1Char(' '), QLatin1Char('_'));
        const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
        EXPECT_TRUE(sheet.save(file, "PNG")) << file.toStdString();
        // Reads the file back from disk, so a PNG that was saved but cannot be decoded also fails.
        EXPECT_FALSE(QImage(file).isNull());
    }
}

} // namespace
