// The session's profile requests: vCards read and set, and the buddy search.
#include "hub.h"

namespace svc {

// An empty "to" asks for the session's own card. If no account matches, the client still gets a
// result, but its vCard holds only the namespace and version, and "from" is built from the number
// that was asked for.
NodePtr Session::vcardResult(const Node& iq) const {
    const QString to = iq.attr(QStringLiteral("to"));
    const Account* who = m_hub.accounts().find(numberOf(to.isEmpty() ? m_number : to));
    auto result = makeIq(QStringLiteral("result"), iq.attr(QStringLiteral("id")));
    result->set(QStringLiteral("from"), bareJid(who ? who->number : numberOf(to)));
    Node& v = result->add(QStringLiteral("vCard"));
    v.set(QStringLiteral("xmlns"), QStringLiteral("vcard-temp"));
    v.set(QStringLiteral("version"), QStringLiteral("2"));
    if (who) addProfileElements(v, *who, m_hub.isOnline(who->number));
    return result;
}

void Session::onVcardSet(const Node& iq, const Node& vcard) {
    Account* a = account();
    if (!a) {
        reply(iq);
        return;
    }
    storeVcard(*a, vcard);
    m_hub.accountsChanged();
    m_hub.log(QStringLiteral("%1 set the vCard").arg(m_number));
    // The answer carries the stored card from the account itself, so the
    // client takes it as its own profile.
    auto result = makeIq(QStringLiteral("result"), iq.attr(QStringLiteral("id")));
    result->set(QStringLiteral("from"), bareJid(m_number));
    Node& v = result->add(QStringLiteral("vCard"));
    v.set(QStringLiteral("xmlns"), QStringLiteral("vcard-temp"));
    v.set(QStringLiteral("version"), QStringLiteral("2"));
    addProfileElements(v, *a, true);
    send(*result);
}

void Session::onSearch(const Node& iq, const Node& query) {
    const SearchCriteria criteria = SearchCriteria::fromQuery(query);
    const QStringList matches = searchMatches(m_hub.accounts(), criteria);
    int from = 0;
    // The cursor is a member, so the paging position outlives this request; "from" is filled in by
    // the call and used only for the log line.
    const QStringList page = nextSearchPage(m_searchCursor, criteria, matches, &from);
    m_hub.log(QStringLiteral("search by %1: %2 -> %3 of %4 from %5")
                  .arg(m_number, criteria.describe())
                  .arg(page.size())
                  .arg(matches.size())
                  .arg(from));

    auto result = makeIq(QStringLiteral("result"), iq.attr(QStringLiteral("id")));
    result->set(QStringLiteral("from"), QStringLiteral("search.vesk"));
    Node& q = result->add(QStringLiteral("query"));
    q.set(QStringLiteral("xmlns"), QStringLiteral("jabber:iq:newsearch"));
    for (const QString& number : page) {
        const Account* a = m_hub.accounts().find(number);
        // Each number is looked up again, and one without an account is left out, so the reply can
        // hold fewer items than the page size logged above.
        if (!a) continue;
        Node& item = q.add(QStringLiteral("item"));
        item.set(QStringLiteral("jid"), bareJid(a->number));
        addProfileElements(item, *a, m_hub.isOnline(a->number));
    }
    send(*result);
}

} // namespace svc
