#include "main/main_commands.h"

#include "app/client_app.h"
#include "app/command_ids.h"
#include "app/store_files.h"
#include "app/text_convert.h"
#include "main/popup_menus.h"
#include "uikit/skin_message_box.h"
#include "vesksrc/vesk_agent.h"
#include "vesksrc/vesk_requests.h"
#include "vesksrc/vesk_search.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Shown in the mood box in place of a phrase; IsMoodPhraseChange keeps it from being sent as one.
const QString kMoodPlaceholder = QStringLiteral("心情短语");
// The starting choice for the quiet dialog. SmsQuietPeriod does not list it, so it yields 0.
const QString kNoQuiet = QStringLiteral("取消免打扰设置");

// Message kind of a file in the terminal table: only PC clients take files.
constexpr int kTerminalPc = 2;
bool TerminalTakesFiles(int terminalType) {
    return terminalType == kTerminalPc;
}

// Only status 1 counts as online. Every other value takes the offline path, which lifts the size
// limit and may ask before a file is attached.
bool IsOnline(const BuddyRecord& buddy) {
    return buddy.status == 1;
}

QString FileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

} // namespace

namespace commands {

// The first failed check decides the message. A number already in the roster is reported as
// existing even when the chosen group is the blacklist or the strangers, because the roster is
// searched before the group is judged.
AddBuddyCheck CheckAddBuddy(const AddBuddyInput& input, const CRosterModel& roster) {
    if (input.number.isEmpty()) return AddBuddyCheck::NoNumber;
    if (input.group.isEmpty()) return AddBuddyCheck::NoGroup;
    if (roster.FindInGroups(input.number, 2)) return AddBuddyCheck::Exists;
    if (input.group == kGroupBlacklist) return AddBuddyCheck::IntoBlacklist;
    if (input.group == kGroupStrangers) return AddBuddyCheck::IntoStrangers;
    return AddBuddyCheck::Ok;
}

QString AddBuddyRefusal(AddBuddyCheck check) {
    switch (check) {
    case AddBuddyCheck::NoNumber:
        return QStringLiteral("您没有指定好友的Talvex号码。");
    case AddBuddyCheck::NoGroup:
        return QStringLiteral("您没有指定好友的分组。");
    case AddBuddyCheck::Exists:
        return QStringLiteral("您要添加的好友已经存在了");
    case AddBuddyCheck::IntoBlacklist:
        return QStringLiteral("不能这样移动用户进黑名单");
    case AddBuddyCheck::IntoStrangers:
        return QStringLiteral("不能这样移动用户进陌生人");
    case AddBuddyCheck::Ok:
        break;
    }
    return {};
}

// Accepts a null pointer, which stands for no selection. A buddy that is both blacklisted and
// pending is reported as blacklisted.
ChatRefusal CheckChatTarget(const BuddyRecord* buddy) {
    if (!buddy) return ChatRefusal::NoBuddy;
    if (buddy->groupName == kGroupBlacklist) return ChatRefusal::Blacklisted;
    if (buddy->pending) return ChatRefusal::Pending;
    return ChatRefusal::None;
}

bool IsOverOnlineSizeLimit(int64_t size) {
    // The division rounds down and one is added, so exactly 1 MiB is already over: 1048575 bytes
    // give 1023 + 1 = 1024 and pass, 1048576 bytes give 1024 + 1 = 1025 and are refused.
    return size / 1024 + 1 > 1024;
}

// The terminal type is looked at before the status, so a PC client passes even when offline. For
// other terminals, being online means a refusal and being offline means a question.
FileTargetCheck CheckFileTarget(const BuddyRecord& buddy) {
    if (TerminalTakesFiles(buddy.terminalType)) return FileTargetCheck::Ok;
    return IsOnline(buddy) ? FileTargetCheck::NotSupported : FileTargetCheck::AskOffline;
}

// Goes through the dropped files in order and returns the path to attach, or an empty string. Each
// accepted file replaces the one before, so of three good files the third is attached. The box
// callback shows the messages and returns the button pressed, which keeps this function free of
// any window.
QString ApplyDrops(const std::vector<DroppedFile>& files, const BuddyRecord& buddy,
                   const std::function<int(const QString&, unsigned)>& box) {
    QString attachment;
    // Depends on the buddy alone, so one result holds for all the files.
    const FileTargetCheck target = CheckFileTarget(buddy);
    // Folders are never attached, whichever way the file would be taken.
    auto take = [&](const DroppedFile& f) {
        if (f.isFolder) {
            box(QStringLiteral("暂时不支持文件夹类型"), kMbOk | kMbIconExclamation);
            return;
        }
        attachment = f.path;
    };
    for (const DroppedFile& f : files) {
        // An oversized file is skipped and the next one still gets its turn, whereas an
        // unsupported terminal or a declined question ends the loop.
        if (IsOnline(buddy) && IsOverOnlineSizeLimit(f.size)) {
            box(QStringLiteral("对不起，您选择的文件大于1M."), kMbOk | kMbIconExclamation);
            continue;
        }
        if (target == FileTargetCheck::NotSupported) {
            box(QStringLiteral("不能发送文件，对方终端类型不支持!"), kMbOk | kMbIconStop);
            break;
        }
        if (target == FileTargetCheck::AskOffline) {
            // Asked again for every file. Declining stops the loop but keeps a file accepted
            // earlier, which is still returned.
            if (box(QStringLiteral("不在线用户，终端类型可能不支持接收文件，是否继续!"),
                    kMbYesNo | kMbIconQuestion) != kIdYes)
                break;
        }
        take(f);
    }
    return attachment;
}

// Keeps the order of the drop and leaves out web addresses and paths that no longer exist. Folders
// stay in the list with their flag set, so that ApplyDrops can tell the user about them.
std::vector<DroppedFile> LocalDroppedFiles(const QList<QUrl>& urls) {
    std::vector<DroppedFile> files;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        const QFileInfo info(url.toLocalFile());
        if (!info.exists()) continue;
        files.push_back(DroppedFile{info.absoluteFilePath(), info.size(), info.isDir()});
    }
    return files;
}

// Turns the dialog's wording into seconds: one day is 86400, three days are 3 * 86400 = 259200 and
// a week is 7 * 86400 = 604800. The texts must match the dialog's entries exactly, since any other
// text gives 0.
int SmsQuietPeriod(const QString& choice) {
    if (choice == QStringLiteral("24小时不接收短信")) return 86400;
    if (choice == QStringLiteral("三天不接收短信")) return 259200;
    if (choice == QStringLiteral("一周不接收短信")) return 604800;
    return 0;
}

// Works in one pass over the UTF-16 units, so the ampersands it writes are not escaped a second
// time. Both kinds of quotes are replaced, which lets the result stand inside either. The halves
// of a surrogate pair go through the default branch unchanged and stay together.
QString XmlAttributeText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        default:
            // XML 1.0 allows no other control character, not even as a reference.
            if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
                out += QLatin1Char('?');
            else
                out += c;
        }
    }
    return out;
}

// Builds the whole document as Unicode text and converts it to GBK once at the end. Strangers and
// blacklisted users are left out, while a group without buddies is still written as an empty
// element.
QByteArray WriteBuddyListXml(const CRosterModel& roster) {
    QString text = QStringLiteral("<?xml version='1.0' encoding='gb2312' ?><Talvex>");
    for (const auto& group : roster.m_groupList) {
        if (group->name == kGroupStrangers || group->name == kGroupBlacklist) continue;
        text += QStringLiteral("<group name = \"%1\">").arg(XmlAttributeText(group->name));
        for (const auto& buddy : group->buddies) {
            // Both values go into a single arg call on purpose: with two chained calls, a number
            // containing %2 would have the nickname inserted into it.
            text += QStringLiteral("   <item id = \"%1\" name = \"%2\"/>")
                        .arg(XmlAttributeText(buddy->number), XmlAttributeText(buddy->nickname));
        }
        text += QStringLiteral("</group>");
    }
    text += QStringLiteral("</Talvex>");
    return ToGbk(text);
}

// An empty text counts as a change when a phrase is stored, so a phrase can be removed this way.
bool IsMoodPhraseChange(const QString& comboText, const QString& storedMood) {
    return comboText != kMoodPlaceholder && comboText != storedMood;
}

} // namespace commands

namespace {

// The chat font between its stored layout and the font dialog.
QFont FontOf(const ChatCharFormat& f) {
    // The face name is stored as GBK in a fixed field, hence the bounded read. A height of 180
    // gives 9 points; a height of zero or less leaves Qt's default size.
    QFont font(FromGbkField(f.szFaceName, sizeof f.szFaceName));
    // Heights are stored in twips: 20 a point.
    if (f.yHeight > 0) font.setPointSizeF(f.yHeight / 20.0);
    font.setBold(f.dwEffects & kCfeBold);
    font.setItalic(f.dwEffects & kCfeItalic);
    font.setUnderline(f.dwEffects & kCfeUnderline);
    font.setStrikeOut(f.dwEffects & kCfeStrikeOut);
    return font;
}

// The reverse of FontOf, with the text colour added. Starting from a zeroed structure also
// supplies the terminator after the face name.
ChatCharFormat FormatOf(const QFont& font, QColor color) {
    ChatCharFormat f{};
    // A nonzero size also marks the format as present: OnChangeFont takes cbSize 0 to mean that
    // none is stored.
    f.cbSize = sizeof f;
    f.dwMask = kCfmBold | kCfmItalic | kCfmUnderline | kCfmStrikeOut | kCfmFace | kCfmColor |
               kCfmSize | kCfmCharSet;
    f.dwEffects = (font.bold() ? kCfeBold : 0) | (font.italic() ? kCfeItalic : 0) |
                  (font.underline() ? kCfeUnderline : 0) | (font.strikeOut() ? kCfeStrikeOut : 0);
    // A font set in pixels reports a point size of -1, so 9 points are used for it. 10.5 points
    // become 210 twips, and the fallback gives 180.
    f.yHeight =
        static_cast<int32_t>(std::lround((font.pointSizeF() > 0 ? font.pointSizeF() : 9) * 20));
    // Red sits in the lowest byte, then green, then blue: red 255, green 128 and blue 0 give 255 +
    // 128 * 256 = 33023. ChooseFont unpacks the value in the same order.
    f.crTextColor = static_cast<uint32_t>(color.red() | color.green() << 8 | color.blue() << 16);
    f.bCharSet = 134; // GB2312
    // One byte less than the field is taken, so the last byte stays zero.
    const QByteArray face = ToGbk(font.family()).left(int(sizeof f.szFaceName) - 1);
    std::memcpy(f.szFaceName, face.constData(), static_cast<size_t>(face.size()));
    return f;
}

// The real dialogs behind ICommandUi. The two file choosers return an empty string on cancel, and
// the callers take that as the end of the command.
class CQtCommandUi : public ICommandUi {
  public:
    int MessageBox(const QString& text, unsigned type) override {
        return theApp().DoMessageBox(text, type);
    }
    QString ChooseFileToSend(QWidget* parent) override {
        QFileDialog dialog(parent, QString(), QDir::homePath(), QStringLiteral("All Files (*)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return dialog.selectedFiles().front();
    }
    QString ChooseExportFile(QWidget* parent) override {
        QFileDialog dialog(parent, QString(), QDir::currentPath(),
                           QStringLiteral("Talvex好友列表文件 (*.xml)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("xml"));
        // Turning this option off keeps Qt's question before an existing file is replaced.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
        return dialog.selectedFiles().front();
    }
    // Two dialogs follow each other, font and then colour. Cancelling the font gives no result at
    // all, while cancelling the colour still returns the new font with the colour it started from.
    std::optional<ChatCharFormat> ChooseFont(QWidget* parent,
                                             const ChatCharFormat* stored) override {
        bool ok = false;
        // Without a stored format the dialogs start at 9 points and black.
        const QFont initial = stored ? FontOf(*stored) : QFont(QStringLiteral("宋体"), 9);
        const QFont font = QFontDialog::getFont(&ok, initial, parent);
        if (!ok) return std::nullopt;
        const uint32_t rgb = stored ? stored->crTextColor : 0;
        const QColor initialColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
        const QColor color = QColorDialog::getColor(initialColor, parent);
        return FormatOf(font, color.isValid() ? color : initialColor);
    }
    void OpenUrl(const QString& url) override { QDesktopServices::openUrl(QUrl(url)); }
};

} // namespace

std::unique_ptr<ICommandUi> MakeQtCommandUi() {
    return std::make_unique<CQtCommandUi>();
}

// A null ui selects the Qt dialogs; a caller can pass its own implementation to answer the
// questions without windows.
CMainCommands::CMainCommands(IMainCommandHost& host, std::unique_ptr<ICommandUi> ui)
    : m_host(host), m_ui(ui ? std::move(ui) : MakeQtCommandUi()), m_smsChoice(kNoQuiet) {}

CMainCommands::~CMainCommands() {
    // The password waited in memory only.
    m_pendingPassword.fill(QChar(0));
}

int CMainCommands::Box(const QString& text, unsigned type) {
    return m_ui->MessageBox(text, type);
}

// Opens web pages only. An address with any other scheme, or an empty one, is dropped without a
// message.
void CMainCommands::OpenPage(const QString& url) {
    const QUrl address(url);
    if (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))
        return;
    m_ui->OpenUrl(url);
}

void CMainCommands::OnCommand(int id) {
    CWindowFactory& windows = WindowFactory();
    switch (id) {
    case kIdMenuButton:
        ShowMainMenu(m_host.Window());
        break;
    case kIdMainMinimize:
        m_host.HideMainWindow();
        m_host.ShowDriftWindow();
        break;
    case kIdMainClose:
        m_host.HideMainWindow();
        break;
    case kIdAddBuddyButton:
        OnAddBuddy();
        break;
    case kIdFindBuddyButton:
        windows.ShowFindBuddy(m_host.Window(), 4);
        break;
    case kIdInviteButton:
    case kCmdInvite:
        OnInvite();
        break;
    case kIdFateSearchButton:
        if (!m_fateSearchOpen) {
            m_fateSearchOpen = true;
            windows.RunFindBuddy(m_host.Window(), 1);
            m_fateSearchOpen = false;
        }
        break;
    case kIdSendButton:
        break;
    case kIdFontButton:
        OnChangeFont();
        break;
    case kIdEmoticonButton:
        OnEmoticons();
        break;
    case kIdSendFileButton:
        OnSendFile();
        break;
    case kIdOpenChatButton:
        OnOpenChatButton();
        break;
    case kIdNewMessageButton:
    case kCmdShowNewestUnread:
        m_host.ShowNewestUnread();
        break;
    case kIdHomePageButton:
    case kCmdSelfService:
        OpenPage(theApp().m_service.portalUrl);
        break;
    case kIdSettingsButton:
    case kCmdSystemSettings:
        OnSettings(3);
        break;
    case kCmdPersonalSettings:
    case kCmdChangeFace:
        OnSettings(1);
        break;
    case kCmdChangePassword:
        OnChangePassword();
        break;
    case kCmdLogout:
        LogoutAndRestart();
        break;
    case kCmdExit:
        m_host.CloseApp();
        break;
    case kCmdHideDrift:
        m_host.HideDriftWindow();
        break;
    case kCmdShowMain:
        m_host.HideDriftWindow();
        m_host.ShowMainWindow();
        break;
    case kCmdStatusOnline:
    case kCmdStatusAway:
    case kCmdStatusBusy:
    case kCmdStatusInvisible:
        m_host.SetOwnStatus(id);
        break;
    case kCmdHelpWhatIs:
        windows.ShowInfo(m_host.Window(), InfoPage::Introduction);
        break;
    case kCmdHelpPictures:
        windows.ShowInfo(m_host.Window(), InfoPage::PictureHelp);
        break;
    case kCmdHelpVoice:
        windows.ShowInfo(m_host.Window(), InfoPage::VoiceHelp);
        break;
    case kCmdAbout:
        windows.ShowInfo(m_host.Window(), InfoPage::About);
        break;
    case kCmdDeleteAttachmentLine:
        ClearAttachment();
        m_host.Repaint();
        break;
    case kCmdSmsQuiet:
        OnSmsQuiet();
        break;
    case kCmdMultiChat:
        OnNewMultiChat();
        break;
    case kCmdExportBuddies:
        ExportBuddyList();
        break;
    // The service's pages are settings with built-in defaults.
    case kCmdPagePasswordProtection:
        OpenPage(theApp().m_service.passwordUrl);
        break;
    case kCmdPageClientDownload:
        OpenPage(theApp().m_service.downloadUrl);
        break;
    case kCmdPageRegistration:
        OpenPage(theApp().m_service.registerUrl);
        break;
    case kCmdPageUserGuide:
        OpenPage(theApp().m_service.guideUrl);
        break;
    default:
        break;
    }
}

void CMainCommands::OnRButtonDown(int y) {
    // The strip down to and including y = 88 has no menu; 89 is the first position that opens it.
    if (y > 88) ShowHelpMenu(m_host.Window());
}

void CMainCommands::OnAddBuddy() {
    const std::optional<AddBuddyInput> confirmed = WindowFactory().RunAddBuddy(m_host.Window());
    if (!confirmed) return;
    const AddBuddyInput& input = *confirmed;
    CClientApp& app = theApp();
    const commands::AddBuddyCheck check = commands::CheckAddBuddy(input, app.m_roster);
    if (check != commands::AddBuddyCheck::Ok) {
        Box(commands::AddBuddyRefusal(check), kMbOk | kMbIconExclamation);
        return;
    }
    const QByteArray jid = (input.number + QStringLiteral("@vesk")).toUtf8();
    const int sent = app.Session().Call([&](vesk_agent* agent) {
        // The note the user wrote goes with the request as its text.
        return agent ? vesk_agent_add_contact(agent, input.group.toUtf8().constData(),
                                              jid.constData(), input.nickname.toUtf8().constData(),
                                              input.note.toUtf8().constData())
                     : -1;
    });
    // A request that did not go out is not reported as sent, and its group
    // stays among the empty ones.
    if (sent != 0) {
        Box(QStringLiteral("添加好友的请求没有发出，请稍后再试。"), kMbOk | kMbIconExclamation);
        return;
    }
    app.m_roster.TakeOutEmptyGroup(input.group);
    Box(QStringLiteral("你已经请求增加对方为好友，请等待对方验证。"), kMbOk | kMbIconExclamation);
}

// Returns true when the buddy was refused and the message shown, and the caller must then stop.
// False also guarantees that the pointer is not null, which both callers rely on when they
// dereference it. Only the blacklist and pending refusals clear the input; a missing selection
// leaves the typed text alone.
bool CMainCommands::RefuseChatTarget(const BuddyRecord* buddy, const QString& noBuddy,
                                     unsigned pendingType) {
    switch (commands::CheckChatTarget(buddy)) {
    case commands::ChatRefusal::NoBuddy:
        Box(noBuddy, kMbOk | kMbIconExclamation);
        return true;
    case commands::ChatRefusal::Blacklisted:
        m_host.ClearInput();
        Box(QStringLiteral("该用户在黑名单中，不能向他发送信息"), kMbOk | kMbIconExclamation);
        return true;
    case commands::ChatRefusal::Pending:
        m_host.ClearInput();
        Box(QStringLiteral("尚未通过对方验证，不能向他发送信息"), pendingType);
        return true;
    case commands::ChatRefusal::None:
        break;
    }
    return false;
}

void CMainCommands::OnOpenChatButton() {
    const BuddyRecord* buddy = m_host.SelectedBuddy();
    if (RefuseChatTarget(buddy, QStringLiteral("请选择要聊天的好友。"), kMbOk | kMbIconExclamation))
        return;
    m_host.OpenChatWindow(*buddy);
}

// Checks the buddy first, then the terminal, and only then lets the user pick a file, so nobody
// chooses a file for a buddy who cannot take one. The size is checked last because it needs the
// file, and it matters only for an online buddy.
void CMainCommands::OnSendFile() {
    const BuddyRecord* selected = m_host.SelectedBuddy();
    // The pending refusal of a file comes without an icon.
    if (RefuseChatTarget(selected, QStringLiteral("请选择聊天好友"), kMbOk)) return;
    // The buddy record may be rebuilt while the dialogs run: work on a copy.
    const BuddyRecord buddy = *selected;
    switch (commands::CheckFileTarget(buddy)) {
    case commands::FileTargetCheck::NotSupported:
        Box(QStringLiteral("不能发送文件，对方终端类型不支持!"), kMbOk | kMbIconStop);
        return;
    case commands::FileTargetCheck::AskOffline:
        if (Box(QStringLiteral("不在线用户，终端类型可能不支持接收文件，是否继续!"),
                kMbYesNo | kMbIconQuestion) != kIdYes)
            return;
        break;
    case commands::FileTargetCheck::Ok:
        break;
    }
    const QString path = m_ui->ChooseFileToSend(m_host.Window());
    // Cancelling keeps an attachment chosen earlier.
    if (path.isEmpty()) return;
    const QFileInfo info(path);
    if (info.isDir()) {
        Box(QStringLiteral("暂时不支持文件夹类型"), kMbOk | kMbIconExclamation);
    } else if (IsOnline(buddy) && commands::IsOverOnlineSizeLimit(info.size())) {
        Box(QStringLiteral("对不起，您选择的文件大于1M."), kMbOk | kMbIconExclamation);
    } else {
        SetAttachment(info.absoluteFilePath());
    }
    m_host.Repaint();
}

// The dropped files pass through the same terminal and size rules as the file button, but in
// ApplyDrops, which handles several files at once.
void CMainCommands::OnDropFiles(const QList<QUrl>& urls) {
    const BuddyRecord* selected = m_host.SelectedBuddy();
    if (!selected) return;
    // A copy again, since ApplyDrops may open message boxes while it still reads the buddy.
    const BuddyRecord buddy = *selected;
    const QString taken = commands::ApplyDrops(
        commands::LocalDroppedFiles(urls), buddy,
        [this](const QString& text, unsigned type) { return Box(text, type); });
    // An empty result means that nothing was accepted, and the earlier attachment then stays.
    if (!taken.isEmpty()) SetAttachment(taken);
    m_host.Repaint();
}

// There is one attachment at a time, so a new path replaces the old one. The path and the shown
// file name are set together here and cleared together in ClearAttachment, so they always belong
// to the same file.
void CMainCommands::SetAttachment(const QString& path) {
    m_attachmentPath = path;
    m_attachmentText = FileNameOf(path);
}

void CMainCommands::ClearAttachment() {
    m_attachmentPath.clear();
    m_attachmentText.clear();
}

// The format is applied to the input and saved only after the dialogs are confirmed; a cancel
// changes neither.
void CMainCommands::OnChangeFont() {
    CClientApp& app = theApp();
    const bool stored = app.m_charFormat.cbSize != 0;
    std::optional<ChatCharFormat> chosen =
        m_ui->ChooseFont(m_host.Window(), stored ? &app.m_charFormat : nullptr);
    if (!chosen) return;
    m_host.ApplyInputFormat(*chosen);
    m_host.SaveCharFormat(*chosen);
}

void CMainCommands::OnEmoticons() {
    // One picker at a time: the pointer stays set until the picker reports back.
    if (m_facePicker) return;
    // The picker may report after these commands are gone (it closes with
    // its owner): it finds them through the token only.
    std::weak_ptr<int> alive = m_alive;
    m_facePicker = WindowFactory().OpenEmoticonPicker(m_host.Window(), m_host.EmoticonAnchor(),
                                                      [this, alive](const QString& picture) {
                                                          // This test must come before any member is used,
                                                          // because the captured this pointer is no longer
                                                          // valid once the token has expired.
                                                          if (alive.expired()) return;
                                                          if (!picture.isEmpty())
                                                              m_host.InsertInputPicture(picture);
                                                          // Also done when no picture was chosen; otherwise
                                                          // the button could not open the picker again.
                                                          m_facePicker.clear();
                                                      });
}

void CMainCommands::OnSettings(int page) {
    if (m_settingsOpen) return;
    CClientApp& app = theApp();
    const SystemSetting before = app.m_setting;
    m_settingsOpen = true;
    bool leftPage = false;
    const bool confirmed = WindowFactory().RunSettings(m_host.Window(), page, &leftPage);
    m_settingsOpen = false;
    // Opened on the personal page, the options change only when the user
    // went to another page.
    if (!confirmed || (page == 1 && !leftPage)) return;
    m_host.SetTopmost(app.m_setting.bAlwaysOnTop != 0);
    if (app.m_setting.bAutoStart != before.bAutoStart) m_host.ApplyAutoStart();
}

void CMainCommands::OnChangePassword() {
    std::optional<QString> password = WindowFactory().RunChangePassword(m_host.Window());
    if (!password || password->isEmpty()) return;
    CClientApp& app = theApp();
    QByteArray utf8 = password->toUtf8();
    const int sent = app.Session().Call([&](vesk_agent* agent) {
        return agent ? vesk_agent_change_password(agent, utf8.constData()) : -1;
    });
    utf8.fill('\0');
    // Nothing is committed before the service confirms the change.
    if (sent == 0) m_pendingPassword = *password;
    password->fill(QChar(0));
}

void CMainCommands::OnPasswordChanged(const QString& password) {
    if (m_pendingPassword.isEmpty() || password != m_pendingPassword) return;
    CClientApp& app = theApp();
    QString own = app.m_own.jid;
    if (own.isEmpty())
        own = app.Session()
                  .Call([](vesk_agent* agent) {
                      return agent ? QString::fromUtf8(vesk_agent_get_user(agent)) : QString();
                  })
                  .section(QLatin1Char('@'), 0, 0);
    const QByteArray gbk = ToGbk(password);
    bool remembered = false;
    for (AccountRecord& account : app.m_accountList) {
        if (FromGbkField(account.number, sizeof account.number) != own || !account.rememberPassword)
            continue;
        std::memset(account.password, 0, sizeof account.password);
        std::memcpy(account.password, gbk.constData(),
                    std::min(sizeof account.password - 1, static_cast<size_t>(gbk.size())));
        remembered = true;
    }
    if (remembered) m_host.SaveUserList();
    // The login box shows the password that now logs in, remembered or not.
    m_host.SetLoginPassword(password);
    app.m_curPassword = password;
    m_pendingPassword.fill(QChar(0));
    m_pendingPassword.clear();
    Box(QStringLiteral("密码已成功修改!"), kMbOk | kMbIconInformation);
}

void CMainCommands::OnInvite() {
    WindowFactory().RunSmsInvite(m_host.Window());
}

void CMainCommands::OnSmsQuiet() {
    std::optional<QString> choice = WindowFactory().RunSmsQuiet(m_host.Window(), m_smsChoice);
    if (!choice) return;
    CClientApp& app = theApp();
    app.Session().Call([&](vesk_agent* agent) {
        if (agent) vesk_agent_sms_status(agent, commands::SmsQuietPeriod(*choice));
    });
    m_smsChoice = *choice;
}

void CMainCommands::OnNewMultiChat() {
    CClientApp& app = theApp();
    char name[VESK_MAKE_NAME_MIN + 1] = {};
    const int length = app.Session().Call([&](vesk_agent* agent) {
        return agent ? vesk_agent_make_name(agent, name, sizeof name) : 0;
    });
    if (length <= 0) return;
    m_host.OpenMultiChatWindow(std::string(name, static_cast<size_t>(length)));
}

void CMainCommands::OnMoodPhraseChanged(const QString& comboText) {
    CClientApp& app = theApp();
    if (!commands::IsMoodPhraseChange(comboText, app.m_own.mood)) return;
    // The same fields as the personal settings send; the stored phrase
    // changes when the own profile comes back.
    app.Session().Call([&](vesk_agent* agent) {
        if (!agent) return;
        vesk_agent_set_vcard(agent, app.m_own.nick.toUtf8().constData(),
                             app.m_own.gender.toUtf8().constData(),
                             app.m_own.birthday.toUtf8().constData(),
                             comboText.toUtf8().constData(), app.m_own.portrait);
    });
}

// The order matters: the running session is closed first and the program is started again
// afterwards.
void CMainCommands::LogoutAndRestart() {
    m_host.CloseApp();
    m_host.RestartProgram();
}

// A cancelled dialog and a successful export both end silently; only a failed write brings up a
// message.
void CMainCommands::ExportBuddyList() {
    const QString path = m_ui->ChooseExportFile(m_host.Window());
    if (path.isEmpty()) return;
    if (!WriteFileAtomic(path, commands::WriteBuddyListXml(theApp().m_roster)))
        Box(QStringLiteral("导出好友列表失败，文件没有写成。"), kMbOk | kMbIconExclamation);
}
