// One session per account: a second login of the account ends the first with
// the service's "logged in elsewhere" error, as a stream error on a stream
// and as the refusal of the next poll in the HTTP session mode.
#include "hub.h"

namespace svc {

namespace {
const QString kElsewhere = QStringLiteral("您已在其它地方登录");
}

void Hub::endOtherSessions(const Session* keep) {
    const auto it = m_online.constFind(keep->number());
    if (it == m_online.constEnd())
        return;
    // A copy: each session detaches itself as it ends.
    const QList<Session*> others = *it;
    for (Session* s : others)
        if (s != keep)
            s->endElsewhere();
}

void Session::endElsewhere() {
    if (!m_online)
        return;
    m_hub.log(QStringLiteral("%1 logged in elsewhere").arg(m_number));
    goOffline();
    const QByteArray text = escapeXml(kElsewhere).toUtf8();
    if (m_mode == Mode::Http) {
        m_sink("<jerror>" + text + "</jerror>");
        return;
    }
    m_sink("<stream:error code='600'>" + text + "</stream:error></stream:stream>");
    if (m_closer)
        m_closer();
}

} // namespace svc
