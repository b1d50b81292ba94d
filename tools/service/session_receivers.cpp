// The other receivers of a message sent to several accounts, which each
// receiver gets in the "list" attribute so that his answer reaches them all.
#include "hub.h"

#include <QSet>

namespace svc {

QString otherReceivers(const QStringList& receivers, const QString& number) {
    QStringList others;
    QSet<QString> seen{number};
    for (const QString& to : receivers) {
        const QString other = numberOf(to.trimmed());
        if (other.isEmpty() || seen.contains(other))
            continue;
        seen.insert(other);
        others << bareJid(other);
    }
    return others.join(QLatin1Char(';'));
}

void setReceiverList(Node& message, const QString& list) {
    message.attrs.removeIf([](const std::pair<QString, QString>& a) {
        return a.first == QLatin1String("list");
    });
    if (!list.isEmpty())
        message.set(QStringLiteral("list"), list);
}

} // namespace svc
