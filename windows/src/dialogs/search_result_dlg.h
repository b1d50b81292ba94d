#pragma once
// The people a buddy search found, a page of up to ten at a time: previous
// and next page, a found person's profile, and adding him as a buddy. One
// window for the whole program, owned by the application object; closing it
// hides it and discards every page.

#include "dialogs/search_pager.h"
#include "uikit/image_list.h"
#include "uikit/skin_dialog.h"

#include <QPointer>

class IAppContext;
class CFindBuddyDlg;
class CSkinButton;
class CSkinListCtrl;

class CSearchResultDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CSearchResultDlg(IAppContext& context, QWidget* parent = nullptr);
    ~CSearchResultDlg() override;

    // The program's one results window, or null before the first search.
    static CSearchResultDlg* Instance(IAppContext& context);
    // Makes it (owned by the application object) when it does not exist.
    static CSearchResultDlg* Create(IAppContext& context);

    // A new page arrived: the newest page is shown.
    void ShowResults();
    // Shows the page at pos; -1, and nothing changed, when there is none.
    int ShowPage(std::size_t pos);
    // Frees every page; nothing shown, every page button off.
    void FreePages();

    void OnNextPage();
    void OnPreviousPage();
    void OnDetails();
    void OnAddBuddy();
    void OnClose();
    void reject() override;

    // The find window that asks for more (WM_SEARCH_MORE); a find window
    // that is gone is no owner.
    QPointer<CFindBuddyDlg> m_pFindDlg;

    CSkinListCtrl* List() const { return m_list; }
    const CSearchPager& Pager() const { return m_pager; }

  protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void OnSelectionChanged();
    void UpdateButtons();
    // The number of the selected row; empty with a message when none is
    // selected, or quietly when the list is empty.
    QString SelectedNumber();

    IAppContext& m_context;
    CSearchPager m_pager;
    CSkinListCtrl* m_list = nullptr;
    CImageList m_images;
};

constexpr int kIdResultList = 1077;
constexpr int kIdResultDetails = 1078;
constexpr int kIdResultPrevious = 1080;
constexpr int kIdResultNext = 1081;
constexpr int kIdResultAdd = 1082;
constexpr int kIdResultClose = 1083;
