#include "dialogs/find_buddy_dlg.h"

#include "app/app_context.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/search_result_dlg.h"
#include "uikit/colorref.h"
#include "uikit/control_ids.h"
#include "uikit/skin_button.h"
#include "uikit/skin_combo_box.h"
#include "uikit/skin_message_box.h"
#include "uikit/small_controls.h"

#include <QDateTime>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>

namespace {

constexpr QSize kSize(205, 393);
constexpr std::uint32_t kLabelColor = 0xAE9A8F;
constexpr int kFieldsTop = 182;
constexpr int kRowStep = 26;
constexpr int kLabelX = 35;
constexpr int kFieldX = 69;
constexpr int kFieldWidth = 100;
constexpr int kFieldHeight = 18;
const QString kAny = QStringLiteral("不限");
const QString kDefaultAge = QStringLiteral("16-22");

// Pads to two digits, "01" to "12" for 12, so that ShowModeFields can find the month and day cut
// from a birthday by exact text.
QStringList Numbered(int last) {
    QStringList out;
    for (int i = 1; i <= last; ++i)
        out << QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    return out;
}

// The combo starts hidden, and ShowModeFields later places and shows those the mode needs. An
// empty item list leaves no selection.
CSkinComboBox* MakeCombo(QWidget* parent, int id, const QStringList& items) {
    auto* combo = new CSkinComboBox(parent);
    combo->setObjectName(ControlName(id));
    combo->addItems(items);
    combo->setCurrentIndex(items.isEmpty() ? -1 : 0);
    combo->hide();
    return combo;
}

// Fields and painted labels share this row grid: row 2 starts at y 182 + 2 * 26 = 234.
QRect FieldRect(int row) {
    return QRect(kFieldX, kFieldsTop + row * kRowStep, kFieldWidth, kFieldHeight);
}

// A text that is not among the items leaves both the selection and the edit part as they were; the
// age restore in ShowModeFields has to allow for that.
void Select(CSkinComboBox* combo, const QString& text) {
    const int i = combo->findText(text);
    if (i < 0) return;
    combo->setCurrentIndex(i);
    // The edit part may show a text of its own (the fate mode's range).
    if (combo->isEditable()) combo->setEditText(combo->itemText(i));
}

OwnSearchProfile OwnSearchFields(const OwnProfile& own) {
    return {own.gender, own.birthday, own.birthYear, own.city};
}

// Both the displayed fate range and the request take their year from here, so they are worked out
// from the same calendar, which is UTC.
int CurrentYear() {
    return QDateTime::currentDateTimeUtc().date().year();
}

} // namespace

CFindBuddyDlg::CFindBuddyDlg(IAppContext& context, QWidget* parent)
    : CSkinDialog(parent), m_context(context) {
    SetPaintMode(kPaintBlit);
}

CFindBuddyDlg::~CFindBuddyDlg() = default;

// Before the controls exist this only stores the mode and title, which OnInitDialog applies later.
// Afterwards the radio group, fields and painted labels follow at once. Setting the custom mode
// again keeps the user's selections, because ShowModeFields restores them only on a change of
// mode.
void CFindBuddyDlg::SetSearchMode(int mode) {
    m_searchMode = mode;
    const QString name = FindModeName(mode);
    if (name.isEmpty()) return;
    m_title = name;
    setWindowTitle(m_title);
    if (m_modes) {
        m_modes->SelectItem(m_title);
        ShowModeFields();
        update();
    }
}

bool CFindBuddyDlg::OnInitDialog() {
    SetFixedSkinSize(this, kSize);
    setWindowTitle(m_title);
    CreateControls();
    CSkinDialog::OnInitDialog();
    FillProvinces();
    m_hlrList = ReadHlrList(m_context.ProgramFolder());
    OnProvinceChanged();
    // The custom mode starts with the other sex and the youngest adults.
    m_keptSex = OppositeSex(m_context.Own().gender);
    m_keptAge = kDefaultAge;
    Select(m_sex, m_keptSex);
    Select(m_age, m_keptAge);
    m_lastMode = m_searchMode;
    ShowModeFields();
    return true;
}

void CFindBuddyDlg::CreateControls() {
    const int w = width(), h = height();
    CSkinButton* minimize =
        MakeCaptionButton(this, kIdMinimizeButton, QStringLiteral("SkinBmp\\titlemin_normal.bmp"),
                          QStringLiteral("SkinBmp\\titlemin_on.bmp"),
                          QStringLiteral("SkinBmp\\titlemin_down.bmp"), {w - 70, 0});
    connect(minimize, &QPushButton::clicked, this, &QWidget::showMinimized);
    CSkinButton* close =
        MakeCaptionButton(this, kIdCloseButton, QStringLiteral("SkinBmp\\titleclose_normal.bmp"),
                          QStringLiteral("SkinBmp\\titleclose_on.bmp"),
                          QStringLiteral("SkinBmp\\titleclose_down.bmp"), {w - 30, 0});
    // Goes to OnCancelButton rather than reject, so that closing by the caption also clears the
    // table and deletes the window.
    connect(close, &QPushButton::clicked, this, &CFindBuddyDlg::OnCancelButton);
    connect(MakeTextButton(this, kIdFindCancel, QStringLiteral("取消"), {w - 69, h - 62}),
            &QPushButton::clicked, this, &CFindBuddyDlg::OnCancelButton);
    connect(MakeTextButton(this, kIdFindSearch, QStringLiteral("查找"), {w - 125, h - 62}),
            &QPushButton::clicked, this, &CFindBuddyDlg::OnSearch);

    m_modes = new CSkinRadioGroup(this);
    m_modes->setObjectName(ControlName(kIdFindModes));
    // A QRect made from two points includes both corners: at a width of 205 it spans x 50 to 154,
    // which is 105 wide and 75 high.
    m_modes->setGeometry(QRect(QPoint(50, 50), QPoint(w - 51, 124)));
    m_modes->SetValue(m_title);
    // This is the order on screen. OnModeChanged turns the chosen name back into a number with
    // FindModeOf, so each name must lead back to its mode.
    const int order[] = {kFindSameCity, kFindBirthday, kFindFate, kFindCustom};
    for (int row = 0; row < 4; ++row)
        m_modes->AddItem(FindModeName(order[row]), 0, row);
    // Connected only after the value and items are set. A change signalled earlier would reach
    // ShowModeFields while m_modes is set but the combos are still null.
    connect(m_modes, &CSkinRadioGroup::Changed, this, &CFindBuddyDlg::OnModeChanged);

    m_sex = MakeCombo(this, kIdFindSex, {kAny, QStringLiteral("男"), QStringLiteral("女")});
    m_age = MakeCombo(this, kIdFindAge,
                      {kAny, QStringLiteral("0-15"), kDefaultAge, QStringLiteral("23-30"),
                       QStringLiteral("31-40"), QStringLiteral("40-99")});
    // A drop-down whose edit part shows what the fate search computes.
    m_age->SetEditReadOnly(true);
    m_province = MakeCombo(this, kIdFindProvince, {});
    m_city = MakeCombo(this, kIdFindCity, {});
    m_month = MakeCombo(this, kIdFindMonth, Numbered(12));
    m_day = MakeCombo(this, kIdFindDay, Numbered(31));
    connect(m_province, &QComboBox::currentIndexChanged, this, &CFindBuddyDlg::OnProvinceChanged);
    for (CSkinComboBox* combo : {m_sex, m_age, m_province, m_city, m_month, m_day})
        combo->setMaxVisibleItems(12);

    m_region = new QLineEdit(this);
    m_region->setObjectName(ControlName(kIdFindRegion));
    m_region->setFrame(false);
    m_region->setFont(KitFont(14));
    m_region->setEnabled(false);
    m_region->hide();
    SwallowSpaceBar(this);
}

void CFindBuddyDlg::FillProvinces() {
    // Signals are held back while the list is rebuilt, so OnProvinceChanged does not run for
    // half-filled contents or before the table is read; OnInitDialog calls it afterwards.
    const QSignalBlocker block(m_province);
    m_province->clear();
    m_province->addItems(HlrProvinces());
    m_province->setCurrentIndex(0);
}

// Blanks are removed from the shown province before the lookup. Each city's item data is an index
// into m_hlrList, which CurrentRequest reads back, so the list must keep its order while these
// items are in use.
void CFindBuddyDlg::OnProvinceChanged() {
    m_city->clear();
    // Each city item names its own record: two cities of one name in
    // different provinces send their own numbers.
    for (int index : HlrCitiesOf(m_hlrList, m_province->currentText().remove(QLatin1Char(' '))))
        m_city->addItem(m_hlrList[std::size_t(index)].city, index);
    // With no cities the index is -1 and the current data is invalid, so CurrentRequest sets no
    // city number.
    m_city->setCurrentIndex(m_city->count() > 0 ? 0 : -1);
}

void CFindBuddyDlg::OnModeChanged() {
    const int mode = FindModeOf(m_modes->Value());
    // A name that belongs to no mode changes nothing, neither the mode nor the title.
    if (mode == 0) return;
    m_searchMode = mode;
    m_title = m_modes->Value();
    setWindowTitle(m_title);
    ShowModeFields();
    update();
}

void CFindBuddyDlg::KeepCustomSelections() {
    m_keptSex = m_sex->currentText();
    m_keptAge = m_age->currentText();
}

void CFindBuddyDlg::ShowModeFields() {
    if (!m_modes) return;
    if (m_lastMode == kFindCustom && m_searchMode != kFindCustom) KeepCustomSelections();
    const bool backToCustom = m_searchMode == kFindCustom && m_lastMode != kFindCustom;
    m_lastMode = m_searchMode;
    for (QWidget* w : std::initializer_list<QWidget*>{m_sex, m_age, m_province, m_city, m_month,
                                                      m_day, m_region})
        w->hide();
    const auto place = [](QWidget* w, int row, bool enabled) {
        w->setGeometry(FieldRect(row));
        w->setEnabled(enabled);
        w->show();
    };
    const OwnProfile& own = m_context.Own();
    switch (m_searchMode) {
    case kFindFate: {
        Select(m_sex, OppositeSex(own.gender));
        const auto range = FateAgeRange(own.birthYear, CurrentYear());
        m_age->setEditText(range ? QStringLiteral("%1-%2").arg(range->first).arg(range->second)
                                 : kAny);
        place(m_sex, 0, false);
        place(m_age, 1, false);
        break;
    }
    case kFindCustom:
        // Another mode showed its own values in the shared combos.
        if (backToCustom) {
            Select(m_sex, m_keptSex);
            Select(m_age, m_keptAge.isEmpty() ? kAny : m_keptAge);
            if (m_age->findText(m_age->currentText()) < 0) m_age->setEditText(kAny);
        }
        place(m_sex, 0, true);
        place(m_age, 1, true);
        place(m_province, 2, true);
        place(m_city, 3, true);
        break;
    case kFindSameCity:
        m_region->setText(own.region);
        place(m_region, 0, false);
        break;
    case kFindBirthday: {
        const QString& birthday = own.birthday;
        const int month = m_month->findText(birthday.mid(5, 2));
        m_month->setCurrentIndex(month >= 0 ? month : 0);
        const int day = m_day->findText(birthday.mid(8, 2));
        m_day->setCurrentIndex(day >= 0 ? day : 0);
        place(m_month, 0, false);
        place(m_day, 1, false);
        break;
    }
    default:
        break;
    }
}

// The order must match the row numbers ShowModeFields gives the fields, because paintEvent draws
// label i beside row i.
QStringList CFindBuddyDlg::ModeLabels() const {
    switch (m_searchMode) {
    case kFindFate:
        return {QStringLiteral("性别"), QStringLiteral("年龄")};
    case kFindCustom:
        return {QStringLiteral("性别"), QStringLiteral("年龄"), QStringLiteral("省份"),
                QStringLiteral("城市")};
    case kFindSameCity:
        return {QStringLiteral("城市")};
    case kFindBirthday:
        return {QStringLiteral("出生月"), QStringLiteral("出生日")};
    default:
        return {};
    }
}

std::optional<SearchRequest> CFindBuddyDlg::CurrentRequest() const {
    CustomSelections custom;
    if (m_sex) {
        custom.sex = m_sex->currentText();
        custom.age = m_age->currentText();
        const int index = m_city->currentData().isValid() ? m_city->currentData().toInt() : -1;
        if (index >= 0 && index < int(m_hlrList.size()))
            custom.cityNumber = m_hlrList[std::size_t(index)].cityNumber;
    }
    return BuildSearchRequest(m_searchMode, OwnSearchFields(m_context.Own()), custom,
                              CurrentYear());
}

void CFindBuddyDlg::OnSearch() {
    const std::optional<SearchRequest> request = CurrentRequest();
    if (!request) {
        if (m_searchMode == kFindBirthday)
            m_context.MessageBox(BirthdayUnknownText(), kMbIconExclamation);
        return;
    }
    CSearchResultDlg* results = CSearchResultDlg::Create(m_context);
    results->FreePages();
    results->show();
    results->raise();
    results->m_pFindDlg = this;
    m_sentRequest = request;
    SendSearchRequest(m_context.Session(), *request);
}

void CFindBuddyDlg::OnSearchMore() {
    if (m_sentRequest) SendSearchRequest(m_context.Session(), *m_sentRequest);
}

// Runs inside a button's click, so the window is not deleted on the spot but once control returns
// to the event loop. This requires the dialog to have been created with new.
void CFindBuddyDlg::OnCancelButton() {
    done(QDialog::Rejected);
    m_hlrList.clear();
    deleteLater();
}

void CFindBuddyDlg::paintEvent(QPaintEvent* event) {
    CSkinDialog::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(ColorRef(0xC69B75));
    p.setBrush(ColorRef(0xFFF7F0));
    p.drawRoundedRect(QRect(QPoint(15, 142), QPoint(width() - 16, 305)), 3, 3);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(KitFont(14));
    const QRect band(QPoint(35, 134), QPoint(95, 150));
    const QRect titleRect = p.fontMetrics().boundingRect(band, Qt::AlignCenter, m_title);
    // Covers the panel's top border at y 142 behind the title, with two pixels to spare on each
    // side, so the line breaks around the text.
    p.fillRect(titleRect.adjusted(-2, 0, 2, 0), ColorRef(0xFFF7F0));
    p.setPen(ColorRef(0xFF1E00));
    p.drawText(band, Qt::AlignCenter | Qt::TextDontClip, m_title);
    p.setPen(ColorRef(kLabelColor));
    const QStringList labels = ModeLabels();
    for (int row = 0; row < labels.size(); ++row) {
        // A label wider than its place ends before the field instead of under it.
        const int width = p.fontMetrics().horizontalAdvance(labels[row]);
        // A label 30 wide keeps the usual left edge of 35; one 42 wide starts at 69 - 2 - 42 = 25.
        const int left = std::min(kLabelX, kFieldX - 2 - width);
        p.drawText(QRect(left, kFieldsTop + row * kRowStep, width, kFieldHeight),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, labels[row]);
    }
    if (m_searchMode == kFindSameCity) {
        p.setBrush(Qt::NoBrush);
        // The outline lies just outside the edit: for a field at (69, 182) of 100 by 18 it runs
        // from (68, 181) to (169, 200).
        p.drawRect(m_region->geometry().adjusted(-1, -1, 0, 0));
    }
}
