#pragma once
// Looks for new buddies on the service in one of four modes; the answers are
// shown by the search results window.

#include "dialogs/hlr_list.h"
#include "dialogs/search_request.h"
#include "uikit/skin_dialog.h"

#include <QString>

#include <optional>
#include <vector>

class IAppContext;
class CSkinComboBox;
class CSkinRadioGroup;
class QLineEdit;

class CFindBuddyDlg : public CSkinDialog {
    Q_OBJECT
  public:
    explicit CFindBuddyDlg(IAppContext& context, QWidget* parent = nullptr);
    ~CFindBuddyDlg() override;

    // 1, 4, 5 or 6 (search_request.h); another number changes only the mode.
    void SetSearchMode(int mode);
    int SearchMode() const { return m_searchMode; }
    const QString& Title() const { return m_title; }

    void OnModeChanged();
    void OnProvinceChanged();
    // "查找": the results window is made or reused, emptied and shown, and the
    // search of the current mode sent.
    void OnSearch();
    // WM_SEARCH_MORE: the search being browsed is sent again, as it was.
    Q_INVOKABLE void OnSearchMore();
    // "取消" and the close button: the window goes away and forgets the table.
    void OnCancelButton();

    // The request of the current mode and selections; nothing when the mode
    // cannot search.
    std::optional<SearchRequest> CurrentRequest() const;
    const std::vector<HlrRecord>& Table() const { return m_hlrList; }
    CSkinRadioGroup* Modes() const { return m_modes; }

  protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void CreateControls();
    void FillProvinces();
    void ShowModeFields();
    void KeepCustomSelections();
    QStringList ModeLabels() const;

    int m_searchMode = 0;
    QString m_title;
    std::vector<HlrRecord> m_hlrList;
    std::optional<SearchRequest> m_sentRequest;
    // The custom mode's selections, kept while another mode uses the combos.
    QString m_keptSex;
    QString m_keptAge;
    int m_lastMode = 0;

    CSkinRadioGroup* m_modes = nullptr;
    CSkinComboBox* m_sex = nullptr;
    CSkinComboBox* m_age = nullptr;
    CSkinComboBox* m_province = nullptr;
    CSkinComboBox* m_city = nullptr;
    CSkinComboBox* m_month = nullptr;
    CSkinComboBox* m_day = nullptr;
    QLineEdit* m_region = nullptr;

    IAppContext& m_context;
};

constexpr int kIdFindSearch = 1061;
constexpr int kIdFindCancel = 1060;
constexpr int kIdFindModes = 1241;
constexpr int kIdFindSex = 1065;
constexpr int kIdFindAge = 1064;
constexpr int kIdFindProvince = 1221;
constexpr int kIdFindCity = 1222;
constexpr int kIdFindMonth = 1150;
constexpr int kIdFindDay = 1152;
constexpr int kIdFindRegion = 1160;
