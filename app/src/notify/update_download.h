#pragma once
// The update download. A system notice whose link points at an installer
// offers an upgrade; when the user confirms the notice, the package downloads
// on a worker while the progress dialog runs, then the user is asked, with the
// package's source, name, size and SHA-256 before him, whether to quit, and
// the updater "PatchPilot" of the program folder is started with the file.
//
// The download never holds the agent lock: it is prepared on the UI thread,
// runs on its worker, and is finished on the UI thread. Each download has a
// serial; a completion or progress report of another serial is dropped.

#include "app/app_event.h"
#include "app/unread_message.h"
#include "app/window_factory.h"
#include "vesksrc/vesk_types.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class QWidget;

namespace update {

// What of a notice decides whether it offers an upgrade.
struct OfferFacts {
    bool systemSender = false; // IsSystemSender of the message
    int kind = 0;
    int flags = 0;
    std::string link;
};
// From the service, no room, group, outside or cluster message, not a text
// or voice message (kinds 1 and 11), and a link holding "http://",
// "zel-setup" and ".exe".
bool IsOffer(const OfferFacts& facts);

// The progress word of a download: the library hands it back with every
// progress report of that transfer, so the update's progress is told from a
// chat transfer's by the word alone.
vesk_userdata ProgressWord(uint32_t serial);
bool IsUpdateProgressWord(vesk_userdata word);
uint32_t SerialOfWord(vesk_userdata word);

// The bar position of done bytes of total, in 64 bits, truncated; -1 when the
// total is 0 or less.
int ProgressPercent(int64_t done, int64_t total);

// The updater beside the program, and whether it can be started.
QString UpdaterPath(const QString& programDir);
bool IsStartableUpdater(const QString& path);

// The quit question with what the user needs to judge the package.
QString QuitQuestion(const QString& host, const QString& name, int64_t size, const QString& sha256);
// Lower-case hex SHA-256 of a file; empty when it cannot be read.
QString FileSha256(const QString& path);

} // namespace update

// Called by the library's transfer-progress callback on the transfer's
// thread: true when the word is the update download's, whose progress is then
// posted to the main window as WM_TRANSFER_PROGRESS marked as the update's,
// against the announced size when one is known, and only when the bar would
// move.
bool ForwardUpdateProgress(vesk_userdata word, long done, long total);

// What the update asks of the main window.
class IUpdateHost {
  public:
    virtual ~IUpdateHost() = default;
    virtual QWidget* Window() = 0;
    // Through the application's skinned message box.
    virtual int MessageBox(const QString& text, unsigned type) = 0;
    // After the system notices went from the unread list.
    virtual void Repaint() = 0;
    virtual void SaveInbox() = 0;
    virtual void CloseApp() = 0;
};

class CUpdateDownload : public QObject {
    Q_OBJECT
  public:
    enum class Result {
        NotAnOffer,     // an ordinary notice
        Busy,           // a download is already running: nothing started
        NoDialog,       // no progress dialog could be shown: the notice stays
        Cancelled,      // the user stopped the download
        Failed,         // nothing usable was downloaded
        NoUpdater,      // the updater is missing or cannot be started
        Declined,       // the user chose to go on with the program
        UpdaterStarted, // the program closed and the updater runs
        UpdaterFailed,  // the program closed, the updater could not be started
    };

    explicit CUpdateDownload(IUpdateHost& host);
    ~CUpdateDownload() override;

    // The user confirmed the notice shown for this record (its message, by
    // its id, still in the inbox). Runs the progress dialog while the package downloads.
    Result OnNoticeConfirmed(const UnreadMessage& record);
    // WM_DOWNLOAD_DONE, and WM_TRANSFER_PROGRESS of the update, forwarded by
    // the main window.
    void OnDownloadDone(intptr_t serial, const QString& path);
    void OnProgress(uint32_t serial, int64_t done, int64_t total);
    // Handles the download's events: WM_DOWNLOAD_DONE and the update's
    // WM_TRANSFER_PROGRESS. False for any other (a chat transfer's progress).
    bool HandleEvent(CAppEvent* event);
    // Stops a running download at once and waits a bounded time for its
    // worker (exit and cancel).
    void Shutdown();

    bool Running() const { return m_job != nullptr; }
    bool Busy() const { return m_busy; }
    // How long a stopped worker is waited for before it is left to end alone.
    void SetStopWait(int ms) { m_stopWaitMs = ms; }

  private:
    struct Job;
    bool Start(uint64_t messageId, uint16_t announced);
    void Abandon();
    Result RunUpdater(const QString& path, const std::string& link);
    void RemoveSystemNotices();

    IUpdateHost& m_host;
    std::shared_ptr<Job> m_job;
    uint32_t m_serial = 0;
    bool m_busy = false;
    IUpdateProgressDialog* m_dialog = nullptr;
    bool m_completed = false;
    QString m_result;
    int m_stopWaitMs = 3000;
};
