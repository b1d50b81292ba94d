#pragma once

#include <QValidator>

// Keeps an edit's text within a number of GBK bytes, the capacity of the
// fixed field the text ends up in. Typing past the limit is refused; a paste
// that does not fit is cut at the last whole character that does.
class CGbkLengthValidator : public QValidator {
    Q_OBJECT
  public:
    CGbkLengthValidator(int maxBytes, QObject* parent = nullptr);

    int MaxBytes() const { return m_maxBytes; }
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

  private:
    int m_maxBytes;
};

// The longest start of the text that fits in maxBytes GBK bytes, cut between
// characters (a surrogate pair stays whole).
QString CutToGbkBytes(const QString& text, int maxBytes);
