// The floor of the start-up: a bare Qt dialog with two edits, a check box and
// two buttons, the least a login window is. Its texts are Chinese as the
// login dialog's are, so it pays the same font fallback.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLineEdit);
    auto* password = new QLineEdit;
    password->setEchoMode(QLineEdit::Password);
    layout->addWidget(password);
    layout->addWidget(new QCheckBox(QStringLiteral("记住密码")));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QPushButton(QStringLiteral("登录")));
    buttons->addWidget(new QPushButton(QStringLiteral("关闭")));
    layout->addLayout(buttons);
    dialog.show();
    return app.exec();
}
