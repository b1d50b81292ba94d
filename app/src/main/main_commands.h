#pragma once
// The main window's commands: its buttons, the items of its menus and those
// the drift window forwards, the drop of files and the mood phrase. The
// window owns one CMainCommands and hands it every command id; the rules the
// commands follow are plain functions below, so they are tested without a
// window or a dialog.

#include "app/chat_char_format.h"
#include "app/roster_model.h"
#include "app/window_factory.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace commands {

// Checks of a confirmed add-buddy dialog, in their order.
enum class AddBuddyCheck { Ok, NoNumber, NoGroup, Exists, IntoBlacklist, IntoStrangers };
AddBuddyCheck CheckAddBuddy(const AddBuddyInput& input, const CRosterModel& roster);
// The refusal's message; empty for Ok.
QString AddBuddyRefusal(AddBuddyCheck check);

// Why a chat or a file cannot go to the selected buddy.
enum class ChatRefusal { None, NoBuddy, Blacklisted, Pending };
ChatRefusal CheckChatTarget(const BuddyRecord* buddy);

// An online buddy takes a file only while size / 1024 + 1 <= 1024 (so up to
// 1,048,575 bytes); sizes are 64-bit, so a 4 GiB file cannot wrap below it.
bool IsOverOnlineSizeLimit(int64_t size);

// What an attempt to hand the selected buddy a file leads to, before any
// file is chosen.
enum class FileTargetCheck {
    Ok,           // the buddy can receive files
    NotSupported, // online, and his terminal takes no files: stop
    AskOffline,   // offline, and his terminal may take no files: ask
};
FileTargetCheck CheckFileTarget(const BuddyRecord& buddy);

// One dropped file as the drop handling sees it.
struct DroppedFile {
    QString path;
    int64_t size = 0;
    bool isFolder = false;
};
// The files of one drop in order, for the selected buddy: the file that ends
// on the attachment line (empty when none was taken). `box` shows a message
// or asks (text, type) and gives its result.
QString ApplyDrops(const std::vector<DroppedFile>& files, const BuddyRecord& buddy,
                   const std::function<int(const QString&, unsigned)>& box);
// The local files among dropped addresses (other schemes are left out).
std::vector<DroppedFile> LocalDroppedFiles(const QList<QUrl>& urls);

// The quiet period in seconds of a do-not-disturb choice.
int SmsQuietPeriod(const QString& choice);

// The buddy list as one line of XML in GBK, groups in roster order without
// "陌生人" and "黑名单"; texts entity-escaped.
QByteArray WriteBuddyListXml(const CRosterModel& roster);
// A text as it goes into an attribute of that file: the five characters that
// XML reserves as entity references, other control characters as "?".
QString XmlAttributeText(const QString& text);

// The combo's text asks for a new mood phrase.
bool IsMoodPhraseChange(const QString& comboText, const QString& storedMood);

} // namespace commands

// What the commands ask of the main window (and, through it, of the rest of
// the program).
class IMainCommandHost {
  public:
    virtual ~IMainCommandHost() = default;

    // The main window: parent of dialogs, owner of menus.
    virtual QWidget* Window() = 0;
    // The buddy the buddy list has selected, or null.
    virtual const BuddyRecord* SelectedBuddy() = 0;
    virtual void Repaint() = 0;

    virtual void HideMainWindow() = 0;
    // Shown normally and brought to the front.
    virtual void ShowMainWindow() = 0;
    virtual void ShowDriftWindow() = 0;
    virtual void HideDriftWindow() = 0;
    virtual void SetTopmost(bool topmost) = 0;

    virtual void ShowNewestUnread() = 0;
    // One of the four status commands.
    virtual void SetOwnStatus(int command) = 0;
    virtual void OpenChatWindow(const BuddyRecord& buddy) = 0;
    virtual void OpenMultiChatWindow(const std::string& clusterId) = 0;

    // The window's hidden one-line input.
    virtual void ClearInput() = 0;
    virtual void ApplyInputFormat(const ChatCharFormat& format) = 0;
    virtual void InsertInputPicture(const QString& path) = 0;
    // Top-left corner of the emoticon button, global.
    virtual QPoint EmoticonAnchor() = 0;

    // The login dialog's password box.
    virtual void SetLoginPassword(const QString& password) = 0;

    // The program's stores and its end.
    virtual bool SaveCharFormat(const ChatCharFormat& format) = 0;
    virtual void SaveUserList() = 0;
    virtual void ApplyAutoStart() = 0;
    virtual void CloseApp() = 0;
    virtual void RestartProgram() = 0;
};

// The boxes and common dialogs the commands show; a test replaces them.
class ICommandUi {
  public:
    virtual ~ICommandUi() = default;
    // Through the application's skinned message box.
    virtual int MessageBox(const QString& text, unsigned type) = 0;
    // An existing file to send, or empty.
    virtual QString ChooseFileToSend(QWidget* parent) = 0;
    // Where to export the buddy list, or empty.
    virtual QString ChooseExportFile(QWidget* parent) = 0;
    // The chat font: the stored one when there is one, else the default.
    virtual std::optional<ChatCharFormat> ChooseFont(QWidget* parent,
                                                     const ChatCharFormat* stored) = 0;
    // An http or https address in the user's browser.
    virtual void OpenUrl(const QString& url) = 0;
};
std::unique_ptr<ICommandUi> MakeQtCommandUi();

class CMainCommands {
  public:
    explicit CMainCommands(IMainCommandHost& host, std::unique_ptr<ICommandUi> ui = nullptr);
    ~CMainCommands();

    // Every command id of the main window; unknown ids do nothing.
    void OnCommand(int id);
    // A right press in the client area; below 88 pixels the help menu.
    void OnRButtonDown(int y);
    void OnDropFiles(const QList<QUrl>& urls);
    // The mood-phrase combo lost the focus with this text.
    void OnMoodPhraseChanged(const QString& comboText);
    // The service confirmed a password change with this password.
    void OnPasswordChanged(const QString& password);

    void OnAddBuddy();
    void OnOpenChatButton();
    void OnSendFile();
    void OnChangeFont();
    void OnEmoticons();
    void OnSettings(int page);
    void OnChangePassword();
    void OnInvite();
    void OnSmsQuiet();
    void OnNewMultiChat();
    void LogoutAndRestart();
    void ExportBuddyList();

    // The attachment line: the file it stands for and the text shown.
    const QString& AttachmentPath() const { return m_attachmentPath; }
    const QString& AttachmentText() const { return m_attachmentText; }
    void ClearAttachment();
    const QString& SmsQuietChoice() const { return m_smsChoice; }
    bool SettingsOpen() const { return m_settingsOpen; }

  private:
    int Box(const QString& text, unsigned type);
    // Shows why a chat or a file cannot go to the buddy; false when it can.
    bool RefuseChatTarget(const BuddyRecord* buddy, const QString& noBuddy, unsigned pendingType);
    void SetAttachment(const QString& path);
    void OpenPage(const QString& url);

    IMainCommandHost& m_host;
    std::unique_ptr<ICommandUi> m_ui;
    QString m_attachmentPath;
    QString m_attachmentText;
    QString m_smsChoice;
    // A changed password waits here until the service confirms it.
    QString m_pendingPassword;
    bool m_settingsOpen = false;
    bool m_fateSearchOpen = false;
    QPointer<QWidget> m_facePicker;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
