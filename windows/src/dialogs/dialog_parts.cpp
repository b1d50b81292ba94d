#include "dialogs/dialog_parts.h"

#include "uikit/colorref.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_dialog.h"

#include <QFont>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>

void ShapeDialog(CSkinDialog* dialog, int width, int height) {
    dialog->setFixedSize(width, height);
    dialog->ResizeFrameBitmaps();
    dialog->ApplyFrameRegion();
}

void CentreDialog(QWidget* dialog) {
    const QWidget* parent = dialog->parentWidget();
    QRect around;
    if (parent)
        around = parent->window()->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        around = screen->availableGeometry();
    if (around.isValid()) dialog->move(around.center() - dialog->rect().center());
}

CSkinButton* MakeCloseButton(CSkinDialog* dialog, int fromRight) {
    auto* button = new CSkinButton(QStringLiteral("关闭"), dialog);
    button->setObjectName(ControlName(kIdCloseButton));
    SetButtonSkin(button, QStringLiteral("SkinBmp\\close_normal.bmp"),
                  QStringLiteral("SkinBmp\\close_on.bmp"),
                  QStringLiteral("SkinBmp\\close_down.bmp"),
                  QStringLiteral("SkinBmp\\close_normal.bmp"));
    button->move(dialog->width() - fromRight, 0);
    return button;
}

CSkinButton* MakeMinimizeButton(CSkinDialog* dialog, int fromRight) {
    auto* button = new CSkinButton(QStringLiteral("最小化"), dialog);
    button->setObjectName(ControlName(kIdMinimizeButton));
    SetButtonSkin(button, QStringLiteral("SkinBmp\\titlemin_normal.bmp"),
                  QStringLiteral("SkinBmp\\titlemin_on.bmp"),
                  QStringLiteral("SkinBmp\\titlemin_down.bmp"),
                  QStringLiteral("SkinBmp\\titlemin_normal.bmp"));
    button->move(dialog->width() - fromRight, 0);
    QObject::connect(button, &QPushButton::clicked, dialog, &QWidget::showMinimized);
    return button;
}

CSkinButton* MakeTextButton(QWidget* parent, const QString& text, int id, int x, int y) {
    auto* button = new CSkinButton(text, parent);
    button->setObjectName(ControlName(id));
    button->setGeometry(x, y, 60, 22);
    button->BuildFaces();
    button->setAutoDefault(false);
    return button;
}

QLineEdit* MakeFramedEdit(QWidget* parent, int id, const QRect& frame) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(ControlName(id));
    edit->setFrame(false);
    edit->setFont(KitFont(14));
    edit->setGeometry(frame.adjusted(1, 1, -1, -1));
    return edit;
}

QFont NoteFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setWeight(QFont::Light);
    return font;
}

void DrawFrame(QPainter& painter, const QRect& frame, unsigned colorRef) {
    painter.setPen(ColorRef(colorRef));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
}
