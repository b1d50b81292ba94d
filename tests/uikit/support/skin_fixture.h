#pragma once

#include "testsupport/tempdir.h"
#include "uikit/bitmap_file.h"
#include "uikit/bitmap_painter.h"

#include <QDir>
#include <QImage>
#include <QStringList>
#include <gtest/gtest.h>

// A private program folder, and the picture-error reports collected instead of shown.
class SkinFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        SetProgramFolder(QString::fromStdString(m_dir.str()));
        uikit::SetPictureErrorReporter([this](const QString& text) { m_reports << text; });
    }
    void TearDown() override { uikit::SetPictureErrorReporter(nullptr); }

    // Saves a picture under the program folder ("SkinBmp/x.bmp") in the format of its suffix.
    QString Put(const QString& relative, const QImage& image) const {
        const QString path = ProgramPath(relative);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        return path;
    }

    static QImage Solid(int w, int h, QColor c) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(c);
        return img;
    }

    testsupport::TempDir m_dir;
    QStringList m_reports;
};
