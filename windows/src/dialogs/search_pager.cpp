/*
 * Moves a position through the received result pages, keeps the four button states in step with
 * it, and turns one page into display rows. The pager reads the page list by reference, so whoever
 * empties that list has to call Reset as well. ShowPage is the one place that sets the position,
 * and the steps tell the window whether to redraw, ask for more or do nothing.
 */
#include "dialogs/search_pager.h"

#include "dialogs/identifiers.h"

bool CSearchPager::ShowPage(std::size_t pos) {
    if (pos >= m_pages.size()) return false;
    m_current = pos;
    // Next stays on even at the last page, because pressing it there is how more results are
    // requested.
    m_buttons.next = true;
    return true;
}

bool CSearchPager::ShowNewest() {
    return !m_pages.empty() && ShowPage(m_pages.size() - 1);
}

CSearchPager::Step CSearchPager::Next(bool hasOwner) {
    if (!m_current) return Step::None;
    m_buttons.previous = true;
    m_buttons.details = m_buttons.add = false;
    // With three pages held, position 1 moves to 2 and gives Show; position 2 gives AskMore when
    // there is an owner.
    if (*m_current + 1 < m_pages.size()) {
        ShowPage(*m_current + 1);
        return Step::Show;
    }
    return hasOwner ? Step::AskMore : Step::None;
}

CSearchPager::Step CSearchPager::Previous() {
    if (!m_current) return Step::None;
    m_buttons.details = m_buttons.add = false;
    if (*m_current > 0 && ShowPage(*m_current - 1)) return Step::Show;
    m_buttons.previous = false;
    return Step::None;
}

void CSearchPager::Select(bool rowSelected) {
    m_buttons.details = m_buttons.add = rowSelected;
}

void CSearchPager::Reset() {
    m_current.reset();
    m_buttons = PagerButtons();
}

std::vector<ResultRow> BuildResultRows(const SearchPage& page, const QString& ownNumber) {
    std::vector<ResultRow> rows;
    const std::string own = AppendJidDomain(ownNumber).toStdString();
    for (const SearchSlot& slot : page) {
        if (slot.jid.empty() || (!ownNumber.isEmpty() && slot.jid == own)) continue;
        ResultRow row;
        row.number = StripJidDomain(QString::fromStdString(slot.jid));
        row.nickname = QString::fromStdString(slot.nickname);
        row.sex = QString::fromStdString(slot.sex);
        row.age = QStringLiteral("%1岁").arg(slot.age);
        row.area = QString::fromStdString(slot.area);
        row.online = slot.online != 0;
        row.picture = row.online ? slot.portrait : kOfflinePicture;
        // Slots A offline, B online, C online come out as C, B, A.
        if (row.online)
            rows.insert(rows.begin(), std::move(row));
        else
            rows.push_back(std::move(row));
    }
    return rows;
}
