#pragma once
// One login, by hand or automatic, as timed single-shot steps on the UI
// thread: the agent gets number and password, the dispatch finds the server,
// the stream and voice connections are opened (once more on the alternative
// port), the session's timers start, the stored inbox and its unread records
// are loaded, the receive threads start, and after a pause the login request
// goes out; after another pause the dialog goes away. Nothing sleeps, and one
// login runs at a time.
//
// The dispatch exchange and the stream's connection (TCP, proxy negotiation,
// TLS handshake, the voice socket) wait on the network within their bounds:
// each runs on a worker thread of its own while the windows go on answering,
// and its result is applied on the UI thread in the order above.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <thread>

// What a login needs of the rest of the program (the application core and
// the main window); tests record the calls.
class ILoginBackend {
  public:
    virtual ~ILoginBackend() = default;
    // The connection type of the settings (1 direct, 2 SOCKS4, 3 SOCKS5,
    // 4 HTTP proxy), taken again for every login.
    virtual int ConnectionType() = 0;
    // Number and password (UTF-8) to the agent, with the dispatch server.
    virtual void PrepareAgent(const std::string& number, const std::string& password) = 0;
    // UI thread, before the dispatch: what it must not meet (a running
    // session's threads) goes, and HTTP-proxy mode is set up.
    virtual void PrepareDispatch() {}
    // Worker thread: 0, or -1 when no connection to the dispatch server
    // could be made.
    virtual int DispatchServer(const std::string& numberWithDomain) = 0;
    // The plain number to the agent again, after the dispatch.
    virtual void SetAgentNumber(const std::string& number) = 0;
    // UI thread, before the stream is opened.
    virtual void PrepareStream() {}
    // Worker thread: 0, 1 (the dispatch said the number does not exist), or
    // negative.
    virtual int CreateVeskSocket() = 0;
    // Worker thread: takes the alternative port of the dispatch answer for
    // the next try; false when there is none.
    virtual bool UseAlternativePort() = 0;
    // Any thread: a worker's wait on the network ends now (the login is
    // cancelled).
    virtual void AbortConnect() {}
    // Timers 5, 82, 80 and the input watch of the main window.
    virtual void StartSessionTimers() = 0;
    // What a previous session of this run left (unread records, chat windows
    // showing messages of the inbox) goes before the inbox is loaded again.
    virtual void ClearPreviousSession() = 0;
    virtual void LoadInbox(const std::string& number) = 0;
    virtual void LoadUnreadMessages() = 0;
    virtual void StartReceiveThreads() = 0;
    // Off in HTTP-proxy mode, on for a direct connection, unchanged otherwise.
    virtual void SetEncryption(int connectionType) = 0;
    // The agent's login request; 0, or negative when it could not be made.
    virtual int Login(const std::string& number, const std::string& password, bool invisible) = 0;
    // A login whose request could not be made: the receive threads and the
    // session's timers stop again.
    virtual void AbandonSession() = 0;
    virtual int MessageBox(const QString& text, unsigned type) = 0;
};

// What the sequence tells the windows.
class ILoginView {
  public:
    virtual ~ILoginView() = default;
    // The dispatch went through: the account box shows the number typed.
    virtual void OnDispatched(const QString& number) { (void)number; }
    // The login ended before the request went out, or the request could not
    // be made; the message (if any) was shown. showDialog: bring the login
    // dialog back on screen.
    virtual void OnLoginFailed(bool showDialog) = 0;
    // The request went out and the pause after it passed.
    virtual void OnLoginSent(bool automatic) = 0;
};

class CLoginSequence : public QObject {
    Q_OBJECT
  public:
    struct Request {
        std::string number; // digits only
        std::string password;
        bool invisible = false;
        bool automatic = false; // the main window's auto-login
    };
    // Pauses after starting the receive threads and after the request.
    struct Pauses {
        int beforeLogin = 1500;
        int afterLogin = 1000;
    };
    static Pauses ManualPauses() { return {1500, 1000}; }
    static Pauses AutomaticPauses() { return {500, 1000}; }

    CLoginSequence(ILoginBackend& backend, ILoginView& view);
    ~CLoginSequence() override;

    // Other pauses for every later login (tests shorten them).
    void OverridePauses(const Pauses& pauses) {
        m_override = pauses;
        m_hasOverride = true;
    }

    // Starts a login; false (and nothing done) while one runs.
    bool Start(const Request& request);
    bool Running() const { return m_running; }
    // A worker waits on the network for the dispatch or the stream.
    bool Connecting() const { return m_worker.joinable(); }
    // Stops a login between its steps (the program closes); nothing more of
    // it happens.
    void Cancel();

  private:
    void OnDispatchDone(int rc);
    void Connect();
    void OnStreamDone(int rc);
    void SendLogin();
    // Runs work on a worker; then (on the UI thread) done with its result,
    // unless the login was cancelled meanwhile.
    void OffThread(std::function<int()> work, void (CLoginSequence::*done)(int));
    void JoinWorker();
    void Finish();
    void Fail(bool showDialog);
    void After(int ms, void (CLoginSequence::*step)());

    ILoginBackend& m_backend;
    ILoginView& m_view;
    Request m_request;
    Pauses m_pauses;
    Pauses m_override;
    bool m_hasOverride = false;
    int m_connectionType = 1;
    bool m_running = false;
    QTimer m_step;
    std::thread m_worker;
    // Counts logins and cancels: a worker's result of an earlier one is dropped.
    unsigned m_generation = 0;
};

// The message shown when the stream could not be opened twice.
inline const QString kNetworkBusyText = QStringLiteral("网络忙，请稍后再试！");
inline const QString kNoNetworkText = QStringLiteral("网络连接失败，请检查网络是否可用");
inline const QString kUnknownNumberText = QStringLiteral("你输入的Talvex号不存在或者已被禁用！");
