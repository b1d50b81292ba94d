#pragma once
// What the windows need of the application, handed to them by the window
// factory: the agent's session and the values and stores of the program they
// show or change. The application object implements it; a window never
// reaches the application object itself.

#include "app/chat_char_format.h"
#include "app/own_profile.h"
#include "app/search_page.h"
#include "app/unread_message.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

class CAgentSession;
class CRosterModel;
class QWidget;
struct ServiceConfig;
struct SystemSetting;

class IAppContext {
  public:
    virtual ~IAppContext() = default;

    virtual CAgentSession& Session() = 0;

    // Every message box of the program, through the skinned message box.
    virtual int MessageBox(const QString& text, unsigned type, unsigned helpId = 0) = 0;
    // The program folder with a trailing '/'.
    virtual const QString& ProgramFolder() const = 0;
    virtual const ServiceConfig& Service() const = 0;
    virtual const OwnProfile& Own() const = 0;
    // The password of the logged-in account (memory only).
    virtual const QString& CurrentPassword() const = 0;
    // The logged-in account's number without domain; empty when it is none.
    virtual std::string AccountNumber() = 0;

    virtual CRosterModel& Roster() = 0;
    // The records waiting for the user, newest at the front.
    virtual UnreadList& Unread() = 0;
    virtual SystemSetting& Settings() = 0;
    // Writes the settings as they are.
    virtual bool WriteSettings() = 0;
    // Puts the autostart entry in line with the settings.
    virtual void ApplyAutoStart() = 0;
    // Stores the remembered accounts with the logged-in one's state.
    virtual void SaveLoginState() = 0;
    // Phone numbers invited by SMS during this run.
    virtual QStringList& InvitedNumbers() = 0;
    virtual ChatCharFormat& CharFormat() = 0;
    // Stores the chat font and keeps it as the one new windows start with.
    virtual int SaveCharFormat(const ChatCharFormat* format) = 0;

    // Result pages of the search being browsed, and the program's one search
    // results window once the first search made it.
    virtual std::vector<SearchPage>& SearchPages() = 0;
    virtual std::unique_ptr<QWidget>& SearchResultWindow() = 0;

    // The open emoticon picker, if any.
    virtual QPointer<QWidget>& FacePicker() = 0;
    virtual void CloseFacePicker() = 0;
    // Fetches the identifier's portrait and shows it as the own portrait (a
    // transfer on the calling thread: call it from a worker).
    virtual void RefreshAvatarViews(const std::string& identifier) = 0;

    // --- Chat windows ---
    // A blank-free copy of a file to send, under "tempdir/"; the path itself
    // when its name has no blank.
    virtual QString MakeSafeFilePath(const QString& path) = 0;
    // False, and says so, for a folder.
    virtual bool CheckNotFolder(const QString& path) = 0;
};
