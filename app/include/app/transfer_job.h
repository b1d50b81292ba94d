#pragma once
// One upload or download of the library, off the agent lock: prepared under
// the session's lock, run on a worker without it, and freed with the job.
// A portrait upload is finished under the lock again, on the agent it was
// prepared on.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class CAgentSession;
struct vesk_agent;
struct vesk_transfer;

class CTransferJob {
  public:
    // Null when there is no agent or it cannot prepare the transfer. The
    // progress word is what the agent's progress reports carry.
    static std::unique_ptr<CTransferJob> PrepareUpload(CAgentSession& session, const QString& path,
                                                       uint32_t progressWord);
    static std::unique_ptr<CTransferJob> PrepareFetch(CAgentSession& session, const QByteArray& url,
                                                      uint32_t progressWord);
    static std::unique_ptr<CTransferJob> PreparePortrait(CAgentSession& session,
                                                         const QString& path);
    ~CTransferJob();
    CTransferJob(const CTransferJob&) = delete;
    CTransferJob& operator=(const CTransferJob&) = delete;

    // Worker thread, without the agent lock: blocks until the transfer ends.
    // The address an upload returned, the local path of a download, "" on failure.
    QByteArray Run();
    // Any thread, while Run may be running: makes it fail at once.
    void Cancel();
    // UI thread, after Run: keeps the result in the agent and gives it; ""
    // when the transfer failed or the agent is not the one it was prepared on.
    std::string Finish();

  private:
    CTransferJob(CAgentSession& session, vesk_agent* agent, vesk_transfer* transfer);
    // Runs prepare(agent) under the lock; the job of the transfer it made.
    template <class Prepare>
    static std::unique_ptr<CTransferJob> Make(CAgentSession& session, Prepare prepare);

    CAgentSession& m_session;
    vesk_agent* m_agent;       // the agent it was prepared on
    vesk_transfer* m_transfer; // null once finished
};
