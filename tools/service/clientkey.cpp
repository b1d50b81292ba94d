#include "hub.h"

#include "clientkey_tables.h"

#include <QCryptographicHash>

namespace svc {

// The key a client derives from the text the service gave it: the MD5, in
// upper-case hex, of the characters of the text at the positions of the table
// its first character selects.
QString expectedClientKey(const QString& serverText) {
    const QByteArray text = serverText.toLatin1();
    if (text.size() < 32 || text[0] < '1' || text[0] > '3')
        return {};
    const auto& table = kKeyPositions[text[0] - '1'];
    QByteArray material;
    for (int pos : table)
        if (pos < text.size())
            material += text[pos];
    return QString::fromLatin1(QCryptographicHash::hash(material, QCryptographicHash::Md5).toHex().toUpper());
}

} // namespace svc
