#include "app/transfer_job.h"

#include "app/agent_session.h"
#include "vesksrc/vesk_requests.h"

CTransferJob::CTransferJob(CAgentSession& session, vesk_agent* agent, vesk_transfer* transfer)
    : m_session(session), m_agent(agent), m_transfer(transfer) {}

CTransferJob::~CTransferJob() {
    if (m_transfer) vesk_transfer_free(m_transfer);
}

template <class Prepare>
std::unique_ptr<CTransferJob> CTransferJob::Make(CAgentSession& session, Prepare prepare) {
    return session.Call([&](vesk_agent* agent) -> std::unique_ptr<CTransferJob> {
        vesk_transfer* transfer = agent ? prepare(agent) : nullptr;
        if (!transfer) return nullptr;
        return std::unique_ptr<CTransferJob>(new CTransferJob(session, agent, transfer));
    });
}

std::unique_ptr<CTransferJob>
CTransferJob::PrepareUpload(CAgentSession& session, const QString& path, uint32_t progressWord) {
    const QByteArray utf8 = path.toUtf8();
    return Make(session, [&](vesk_agent* agent) {
        return vesk_agent_upload_prepare(agent, utf8.constData(), progressWord);
    });
}

std::unique_ptr<CTransferJob>
CTransferJob::PrepareFetch(CAgentSession& session, const QByteArray& url, uint32_t progressWord) {
    return Make(session, [&](vesk_agent* agent) {
        return vesk_agent_fetch_prepare(agent, url.constData(), progressWord);
    });
}

std::unique_ptr<CTransferJob> CTransferJob::PreparePortrait(CAgentSession& session,
                                                            const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    return Make(session, [&](vesk_agent* agent) {
        return vesk_agent_portrait_prepare(agent, utf8.constData());
    });
}

QByteArray CTransferJob::Run() {
    if (!m_transfer) return QByteArray();
    const char* result = vesk_transfer_run(m_transfer);
    return QByteArray(result ? result : "");
}

void CTransferJob::Cancel() {
    // The connection is shut down, so a blocked run returns at once.
    if (m_transfer) vesk_transfer_cancel(m_transfer);
}

std::string CTransferJob::Finish() {
    if (!m_transfer) return std::string();
    return m_session.Call([&](vesk_agent* agent) {
        // An agent made since then has nothing to do with this transfer; the
        // destructor frees it.
        if (!agent || agent != m_agent) return std::string();
        const char* result = vesk_agent_transfer_finish(agent, m_transfer);
        m_transfer = nullptr;
        return std::string(result ? result : "");
    });
}
