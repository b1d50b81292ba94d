#pragma once
// The search results window's rules without the window: which page is shown,
// which buttons are enabled, what previous and next do, and the rows a page
// gives.

#include "app/search_page.h"

#include <QString>

#include <optional>
#include <vector>

struct PagerButtons {
    bool details = false;
    bool add = false;
    bool previous = false;
    bool next = false;
    bool operator==(const PagerButtons&) const = default;
};

// Walks the pages received since the window was last closed. The pages are
// the application's list; the pager holds only a position in it.
class CSearchPager {
  public:
    enum class Step {
        None,    // nothing to do
        Show,    // show the page at Current()
        AskMore, // no further page held: ask the find window for more
    };

    explicit CSearchPager(const std::vector<SearchPage>& pages) : m_pages(pages) {}

    // Shows the page at pos; false, and nothing changed, when there is none.
    bool ShowPage(std::size_t pos);
    // Shows the newest page (a new answer arrived).
    bool ShowNewest();
    Step Next(bool hasOwner);
    Step Previous();
    // A row was selected in the list, or none is.
    void Select(bool rowSelected);
    // The pages were freed: nothing is shown and every button is off.
    void Reset();

    std::optional<std::size_t> Current() const { return m_current; }
    const PagerButtons& Buttons() const { return m_buttons; }

  private:
    const std::vector<SearchPage>& m_pages;
    std::optional<std::size_t> m_current;
    PagerButtons m_buttons;
};

struct ResultRow {
    QString number; // the identifier without its domain
    QString nickname;
    QString sex;
    QString age; // "%d岁"
    QString area;
    int picture = 0; // the portrait number when online, else 9
    bool online = false;
};

constexpr int kOfflinePicture = 9;

// The rows of a page in list order: online people at the top (each put above
// the previous one), offline people below in slot order; empty slots and the
// user's own number (ownNumber without domain) left out.
std::vector<ResultRow> BuildResultRows(const SearchPage& page, const QString& ownNumber);
