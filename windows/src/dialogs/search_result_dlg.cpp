/*
 * Shows the found people one page at a time in a five-column list, with buttons for paging, for a
 * person's profile and for adding him. The pages themselves live in the application context; the
 * pager keeps the position among them and decides which buttons are usable. List, pager and
 * buttons must change together, which ShowPage and FreePages take care of. New pages enter through
 * ShowResults, and a request for more goes out to the find window.
 */
#include "dialogs/search_result_dlg.h"

#include "app/agent_session.h"
#include "app/app_context.h"
#include "app/roster_model.h"
#include "dialogs/add_buddy_dlg.h"
#include "dialogs/buddy_dialog_rules.h"
#include "dialogs/buddy_info_dlg.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/find_buddy_dlg.h"
#include "dialogs/identifiers.h"
#include "uikit/colorref.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_list_ctrl.h"
#include "uikit/skin_message_box.h"

#include <QPainter>

namespace {

constexpr QSize kSize(400, 280);
constexpr std::uint32_t kFill = 0xFFF4E9;
constexpr std::uint32_t kLineColor = 0xAE9A8F;

const QString kChooseSomeone = QStringLiteral("请选择一个用户");

} // namespace

// The pager is built on the context's own SearchPages, the same container that ShowPage reads and
// FreePages clears.
CSearchResultDlg::CSearchResultDlg(IAppContext& context, QWidget* parent)
    : CSkinDialog(parent), m_context(context), m_pager(context.SearchPages()) {
    SetPaintMode(kPaintBlit);
    setWindowTitle(QStringLiteral("查找结果"));
    // ShowPage looks pictures up by number in this list, so the order of these files matters: one
    // inserted in the middle would shift the numbers after it.
    m_images.AddFile(QStringLiteral("SkinBmp\\vesk-online.bmp"), 0xFF00FF);
    m_images.AddFile(QStringLiteral("SkinBmp\\male-s.bmp"), 0xFFFFFF);
    m_images.AddFile(QStringLiteral("SkinBmp\\female-s.bmp"), 0xFFFFFF);
    m_images.AddFile(QStringLiteral("SkinBmp\\vesk-offline.bmp"), 0xF4F4F4);

    m_list = new CSkinListCtrl(this);
    m_list->setObjectName(ControlName(kIdResultList));
    m_list->setColumnCount(5);
    m_list->setHeaderLabels({QStringLiteral("Talvex号码"), QStringLiteral("昵称"),
                             QStringLiteral("性别"), QStringLiteral("年龄"),
                             QStringLiteral("地区")});
    // The widths add up to 368, which is the list's width in OnInitDialog (400 - 32). Widening one
    // column means narrowing another.
    const int widths[] = {100, 105, 49, 49, 65};
    for (int i = 0; i < 5; ++i)
        m_list->header()->resizeSection(i, widths[i]);
    for (int i = 2; i < 5; ++i)
        m_list->headerItem()->setTextAlignment(i, Qt::AlignCenter);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFont(KitFont(14));
    m_list->setIconSize(m_images.Size().isEmpty() ? QSize(16, 16) : m_images.Size());
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            &CSearchResultDlg::OnSelectionChanged);
}

CSearchResultDlg::~CSearchResultDlg() = default;

CSearchResultDlg* CSearchResultDlg::Instance(IAppContext& context) {
    return qobject_cast<CSearchResultDlg*>(context.SearchResultWindow().get());
}

CSearchResultDlg* CSearchResultDlg::Create(IAppContext& context) {
    if (CSearchResultDlg* existing = Instance(context)) return existing;
    // Made without a parent, so the context's unique_ptr is the only owner and no parent widget
    // deletes the window as well.
    context.SearchResultWindow() = std::make_unique<CSearchResultDlg>(context);
    return Instance(context);
}

bool CSearchResultDlg::OnInitDialog() {
    // The size is fixed first because the buttons and the list below are placed from width() and
    // height().
    SetFixedSkinSize(this, kSize);
    CSkinDialog::OnInitDialog();
    const int w = width(), h = height();
    connect(MakeCloseButton(this, {w - 30, 0}), &QPushButton::clicked, this,
            &CSearchResultDlg::OnClose);
    // Positions count from the right and bottom edges: at 400 x 280 the close button lands at
    // (329, 250).
    const struct {
        int id;
        const char* text;
        QPoint at;
        void (CSearchResultDlg::*handler)();
    } buttons[] = {
        {kIdResultClose, "关闭", {w - 71, h - 30}, &CSearchResultDlg::OnClose},
        {kIdResultAdd, "加为好友", {w - 151, h - 30}, &CSearchResultDlg::OnAddBuddy},
        {kIdResultDetails, "详细资料", {w - 228, h - 55}, &CSearchResultDlg::OnDetails},
        {kIdResultPrevious, "上一页", {w - 147, h - 55}, &CSearchResultDlg::OnPreviousPage},
        {kIdResultNext, "下一页", {w - 78, h - 55}, &CSearchResultDlg::OnNextPage},
    };
    for (const auto& b : buttons)
        connect(MakeTextButton(this, b.id, QString::fromUtf8(b.text), b.at), &QPushButton::clicked,
                this, b.handler);
    m_list->setGeometry(10, 38, w - 32, 168);
    m_list->Init();
    UpdateButtons();
    return true;
}

void CSearchResultDlg::UpdateButtons() {
    // The pager alone decides what is usable; this only copies its answer. A button that does not
    // exist is skipped, and the close button is not in the table because it stays enabled.
    const PagerButtons& b = m_pager.Buttons();
    const std::pair<int, bool> states[] = {{kIdResultDetails, b.details},
                                           {kIdResultAdd, b.add},
                                           {kIdResultPrevious, b.previous},
                                           {kIdResultNext, b.next}};
    for (const auto& [id, enabled] : states)
        if (QWidget* button = findChild<QWidget*>(ControlName(id))) button->setEnabled(enabled);
}

void CSearchResultDlg::ShowResults() {
    // The newest page is the last one: with three pages, position 2 is shown. The empty test keeps
    // size() - 1 from wrapping around on an unsigned 0.
    if (!m_context.SearchPages().empty()) ShowPage(m_context.SearchPages().size() - 1);
}

int CSearchResultDlg::ShowPage(std::size_t pos) {
    // The pager is asked before the list is touched, so a refused position leaves the old rows
    // standing.
    if (!m_pager.ShowPage(pos)) return -1;
    // Repainting is off while the rows are replaced, so the half-filled list is not drawn.
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    const SearchPage& page = m_context.SearchPages()[pos];
    for (const ResultRow& row : BuildResultRows(page, m_context.Own().jid)) {
        // Passing the list as parent appends the row and gives the list its ownership, so clear()
        // deletes it.
        auto* item =
            new QTreeWidgetItem(m_list, {row.number, row.nickname, row.sex, row.age, row.area});
        for (int i = 2; i < 5; ++i)
            item->setTextAlignment(i, Qt::AlignCenter);
        // A portrait number outside the image list shows no picture.
        item->setIcon(0, m_images.Picture(row.picture));
    }
    m_list->setUpdatesEnabled(true);
    // A fresh page has no selected row. The pager must know this before UpdateButtons reads its
    // state.
    m_pager.Select(false);
    UpdateButtons();
    return 0;
}

void CSearchResultDlg::FreePages() {
    m_context.SearchPages().clear();
    // The pager is reset along with the pages; otherwise it would keep a position among pages that
    // are gone.
    m_pager.Reset();
    m_list->clear();
    UpdateButtons();
}

void CSearchResultDlg::OnNextPage() {
    // m_pFindDlg turns null by itself when the find window is destroyed, so the pager learns
    // whether there is still someone to ask for more.
    switch (m_pager.Next(!m_pFindDlg.isNull())) {
    case CSearchPager::Step::Show:
        ShowPage(*m_pager.Current());
        break;
    case CSearchPager::Step::AskMore:
        // Posted, as the find window's answer comes back as a new page.
        QMetaObject::invokeMethod(m_pFindDlg.data(), &CFindBuddyDlg::OnSearchMore,
                                  Qt::QueuedConnection);
        break;
    case CSearchPager::Step::None:
        break;
    }
    // ShowPage refreshes the buttons itself; this call covers the steps that show no page.
    UpdateButtons();
}

void CSearchResultDlg::OnPreviousPage() {
    if (m_pager.Previous() == CSearchPager::Step::Show) ShowPage(*m_pager.Current());
    UpdateButtons();
}

void CSearchResultDlg::OnSelectionChanged() {
    m_pager.Select(!m_list->selectedItems().isEmpty());
    UpdateButtons();
}

QString CSearchResultDlg::SelectedNumber() {
    if (m_list->topLevelItemCount() == 0) return QString();
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) {
        // The message appears only when there are rows to choose from. Callers take the empty
        // result as a sign to stop.
        m_context.MessageBox(kChooseSomeone, kMbIconExclamation);
        return QString();
    }
    // Column 0 holds the number, as ShowPage filled it.
    return selected.first()->text(0);
}

void CSearchResultDlg::OnDetails() {
    const QString number = SelectedNumber();
    if (number.isEmpty()) return;
    CBuddyInfoDlg info(m_context, this);
    // The number has to be set before exec(), which returns only once the profile window is
    // closed.
    info.m_buddyId = number;
    info.exec();
}

void CSearchResultDlg::OnAddBuddy() {
    const QString number = SelectedNumber();
    if (number.isEmpty()) return;
    CAddBuddyDlg add(m_context, this);
    add.m_number = number;
    if (add.exec() != QDialog::Accepted) return;
    QString refusal;
    // The checks read the dialog's fields after it was accepted, not the number picked in the
    // list. The first refusal wins, and the roster is searched only when CheckAddBuddy has no
    // objection.
    if (const auto r = CheckAddBuddy(add.m_number, add.m_group))
        refusal = r->text;
    else if (m_context.Roster().FindInGroups(add.m_number, 2))
        refusal = QStringLiteral("您要添加的好友已经存在了");
    if (!refusal.isEmpty()) {
        m_context.MessageBox(refusal, kMbIconExclamation);
        return;
    }
    // A failed send returns here, before the group is taken out of the empty groups, so the roster
    // stays as it was.
    if (!m_context.Session().AddContact(add.m_group.toStdString(),
                                        AppendJidDomain(add.m_number).toStdString(),
                                        add.m_note.toStdString())) {
        m_context.MessageBox(QStringLiteral("发送请求失败，请稍后再试。"), kMbIconExclamation);
        return;
    }
    // The server learns the group with its first member.
    m_context.Roster().TakeOutEmptyGroup(add.m_group);
    m_context.MessageBox(QStringLiteral("已经发送请求，等待对方验证"), kMbIconInformation);
}

void CSearchResultDlg::OnClose() {
    // The window is hidden, not destroyed, and serves the next search; dropping the pages now
    // keeps old results out of it.
    FreePages();
    hide();
}

void CSearchResultDlg::reject() {
    // QDialog sends Escape and the window's own closing here. The base version is not called, so
    // these ways out free the pages too.
    OnClose();
}

void CSearchResultDlg::paintEvent(QPaintEvent* event) {
    CSkinDialog::paintEvent(event);
    QPainter p(this);
    // The caption band keeps the frame's art; the rest is the window's colour.
    p.fillRect(QRect(0, 35, width(), height() - 35), ColorRef(kFill));
    p.setFont(KitFont(14));
    p.setPen(Qt::black);
    DrawOpenFrame(p, size(), kLineColor);
}
