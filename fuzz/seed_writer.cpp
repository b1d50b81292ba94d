// Writes the seed corpora of the targets over the program's own parsers and
// the local service's readers, each from what really produces that input:
// the program's writers (font descriptions, settings, accounts, gateway and
// chat font files), the build's drawn files (number-segment table, sounds),
// the text scripts/run writes, the requests the protocol library sends, and
// the answers the local service gives them with its sample accounts.
//
//   fuzz_seed_writer <corpus folder> <program folder> <sample accounts>
//
// The files it writes are committed; run it again after changing a writer.
#include "agent_fixture.h"

#include "app/gbk_field.h"
#include "app/store_files.h"
#include "app/text_convert.h"
#include "chat/font_description.h"
#include "dialogs/gateway_account.h"

#include "accounts.h"
#include "frontdoor.h"
#include "hub.h"
#include "xmlnode.h"

#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_dispatch.h"
#include "vesksrc/vesk_requests.h"
#include "vesksrc/vesk_search.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QSslCertificate>
#include <QSslKey>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

QString g_corpus;

void Write(const char* target, const char* name, const QByteArray& bytes) {
    const QString folder = g_corpus + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(folder);
    QFile f(folder + QLatin1Char('/') + QLatin1String(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s/%s\n", target, name);
        std::exit(1);
    }
}

QByteArray Byte(int v) {
    return QByteArray(1, char(v));
}

template <class T> QByteArray Raw(const T& record) {
    return QByteArray(reinterpret_cast<const char*>(&record), sizeof record);
}

QByteArray ReadProgramFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return f.readAll();
}

// --- The program's writers ------------------------------------------------------

ChatCharFormat Chosen() {
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPointSize(12);
    font.setBold(true);
    font.setUnderline(true);
    return FromFontChoice(font, QColor(0x20, 0x40, 0xC0));
}

void FontSeeds() {
    Write("fuzz_font_description", "written_default",
          Byte(0) + BuildFontDescription(DefaultChatFormat()).toUtf8());
    Write("fuzz_font_description", "written_chosen",
          Byte(0) + BuildFontDescription(Chosen()).toUtf8());
    Write("fuzz_font_description", "format_default", Byte(1) + Raw(DefaultChatFormat()));
    Write("fuzz_font_description", "format_chosen", Byte(1) + Raw(Chosen()));
}

void ChatTextSeeds() {
    const QString peer = QStringLiteral("你好:)\n今天(H)一起吃饭吗？\r\n:-o 8-| P(: ({) :'( (6)\n");
    // Budget 601 (bits 1 to 7 of the first byte give 1 + 5 x 120).
    Write("fuzz_chat_text", "peer_text", Byte(120 << 1) + peer.toUtf8());
    const QString longText = QString(599, QLatin1Char('a')) + QStringLiteral("中") +
                             QString(300, QChar(0x6587)) + QStringLiteral(":D");
    Write("fuzz_chat_text", "long_text", Byte(120 << 1) + longText.toUtf8());
    // What the input box may hold: an emoji beside a double-byte character.
    const QString box = QString(598, QLatin1Char('b')) + QStringLiteral("😀中:P\r");
    QByteArray units;
    for (QChar c : box) {
        units.append(char(c.unicode() & 0xFF));
        units.append(char(c.unicode() >> 8));
    }
    Write("fuzz_chat_text", "input_box", Byte(1 | 40 << 1) + units);
}

QByteArray Capacity(int v) {
    return Byte(v >> 8) + Byte(v & 0xFF);
}

void GbkSeeds() {
    Write("fuzz_gbk_convert", "identifier", Capacity(260) + QByteArray("10001@vesk"));
    Write("fuzz_gbk_convert", "nickname_gbk", Capacity(128) + ToGbk(QStringLiteral("小明的好友")));
    Write("fuzz_gbk_convert", "piece",
          Capacity(602) + QStringLiteral("今天一起吃饭吗？ok").toUtf8());
    Write("fuzz_gbk_convert", "too_small", Capacity(9) + ToGbk(QStringLiteral("深圳市南山区")));
}

AccountRecord Account(const char* number, uint8_t remember, uint8_t autoLogin) {
    AccountRecord r{};
    std::snprintf(r.number, sizeof r.number, "%s", number);
    r.rememberPassword = remember;
    r.autoLogin = autoLogin;
    return r;
}

void StoredFileSeeds(const QString& accountsFile) {
    (void)accountsFile;
    const SystemSetting defaults = DefaultSystemSetting();
    Write("fuzz_stored_files", "settings_default", Byte(0) + SettingsFileBytes(defaults));
    SystemSetting socks = defaults;
    socks.nConnType = kConnSocks5;
    socks.nSocksPort = 1080;
    CopyGbkField(QStringLiteral("127.0.0.1"), socks.szSocksHost, sizeof socks.szSocksHost);
    CopyGbkField(QStringLiteral("alice"), socks.szSocksUser, sizeof socks.szSocksUser);
    CopyGbkField(QStringLiteral("secret"), socks.szSocksPassword, sizeof socks.szSocksPassword);
    socks.rcMain = {100, 80, 320, 600};
    Write("fuzz_stored_files", "settings_socks5", Byte(0) + SettingsFileBytes(socks));
    Write("fuzz_stored_files", "settings_flags_only", Byte(0) + SettingsFileBytes(socks).left(40));

    const std::vector<AccountRecord> accounts = {Account("10001", 1, 1), Account("10002", 0, 0)};
    Write("fuzz_stored_files", "accounts_two", Byte(1) + SerializeAccounts(accounts));
    // The count form's long variant: 0xFFFF, then the count in 32 bits.
    QByteArray wide = SerializeAccounts(accounts).mid(2);
    wide.prepend(QByteArray("\xFF\xFF\x02\x00\x00\x00", 6));
    Write("fuzz_stored_files", "accounts_count_form", Byte(1) + wide);

    GatewayAccount gateway{};
    SetGatewayLogin(&gateway, kJidKindMsn, QStringLiteral("alice@hotmail.com"), false, false);
    SetGatewayLogin(&gateway, kJidKindQq, QStringLiteral("123456"), true, true);
    Write("fuzz_stored_files", "gateway", Byte(2) + GatewayAccountBytes(gateway));
    Write("fuzz_stored_files", "charformat", Byte(3) + Raw(Chosen()));

    // What scripts/run writes, and a file naming every key.
    Write("fuzz_stored_files", "service_run",
          Byte(4) +
              QByteArray("# Written by scripts/run: the local service with the sample accounts\n"
                         "# (10001/111111, 10002/222222, 10003/333333).\n"
                         "dispatch_host=127.0.0.1\ndispatch_port=8000\nservice_name=vesk\n"
                         "ca_file=/root/.local/share/vesk-service/ca.pem\n"
                         "portal_url=http://127.0.0.1:8000/\n"));
    Write("fuzz_stored_files", "service_every_key",
          Byte(4) +
              QStringLiteral("dispatch_host=chat.example.org\ndispatch_port=80\n"
                             "service_name=chat.example.org\nca_file=certs/ca.pem\n"
                             "client_version=2.0.1\nportal_url=https://www.talvex.example/\n"
                             "register_url=https://r.example/\npassword_url=https://p.example/\n"
                             "ad_url=http://ad.example/a.png\ndownload_url=https://d.example/\n"
                             "guide_url=https://g.example/\nrights_holder=Norvia 版权所有\n"
                             "rights_notice=Copyright (C) 2007 Norvia\nhotline=400-800-0000\n"
                             "signup_keyword=KT\nshort_code=10660000\n")
                  .toUtf8());
}

void ProgramFileSeeds(const QString& programDir) {
    const QByteArray table = ReadProgramFile(programDir + QStringLiteral("/config/hlrlist.txt"));
    Write("fuzz_hlr_list", "table", table);
    // The same lines with the line ends a table edited elsewhere has.
    QByteArray crlf = table.left(400);
    crlf.replace("\n", "\r\n");
    Write("fuzz_hlr_list", "table_crlf", crlf);
    for (const char* name : {"msg", "newonline"}) {
        const QByteArray wav =
            ReadProgramFile(programDir + QStringLiteral("/Sound/%1.wav").arg(QLatin1String(name)));
        // The head and the first samples; the data chunk then claims more
        // than the file holds, which the reader cuts.
        Write("fuzz_wav", (std::string(name) + "_head").c_str(), wav.left(300));
    }
}

void UpdateLinkSeeds() {
    // Bit 0: from the service; bits 1 to 3: the kind (2: a picture notice, 6: a file).
    Write("fuzz_update_link", "offer",
          Byte(1 | 6 << 1) + QByteArray("http://127.0.0.1:8000/files/zel-setup-2.1.exe"));
    Write("fuzz_update_link", "offer_query",
          Byte(1 | 1 << 1) + QByteArray("http://dl.example:8080/pkg/zel-setup.exe?from=notice"));
    Write("fuzz_update_link", "not_an_offer",
          Byte(1) + QByteArray("https://dl.example/zel-setup.msi"));
}

// --- The library's requests and the service's answers ---------------------------

// What an agent sends, kept by the agent's user data.
int Capture(const char*, int, vesk_socket, const void* data, int len, vesk_userdata ud) {
    if (len > 0) reinterpret_cast<QByteArray*>(ud)->append(static_cast<const char*>(data), len);
    return len;
}

vesk_agent* CapturingAgent(bool http, QByteArray* sent) {
    vesk_agent* a = fuzzsupport::make_agent(http);
    if (!a) std::exit(1);
    vesk_agent_set_send_cb(a, Capture);
    vesk_agent_set_userdata(a, reinterpret_cast<vesk_userdata>(sent));
    return a;
}

// A stream between a library agent and a service session, as the service's
// stream connection carries it; both sides' bytes are kept.
class StreamExchange {
  public:
    StreamExchange(svc::Hub& hub, bool http)
        : m_agent(CapturingAgent(http, &m_sent)),
          m_session(hub, svc::Session::Mode::Stream,
                    [this](const QByteArray& b) { m_answer += b; }) {}
    ~StreamExchange() { vesk_agent_free(m_agent); }

    vesk_agent* agent() { return m_agent; }
    svc::Session& session() { return m_session; }
    // Carries the bytes both ways until neither side has more to say.
    void Pump() {
        for (int round = 0; round < 20 && (!m_sent.isEmpty() || !m_answer.isEmpty()); ++round) {
            const QByteArray sent = std::exchange(m_sent, {});
            client += sent;
            m_reader.feed(sent);
            for (;;) {
                const svc::StanzaReader::Event e = m_reader.next();
                if (e == svc::StanzaReader::Event::None || e == svc::StanzaReader::Event::Error)
                    break;
                if (e == svc::StanzaReader::Event::StreamStart)
                    m_answer += "<?xml version='1.0'?><stream:stream xmlns:stream="
                                "'http://etherx.jabber.org/streams' xmlns='jabber:client' "
                                "from='vesk' id='" +
                                m_session.serverText().toLatin1() + "'>";
                if (e == svc::StanzaReader::Event::Stanza) m_session.onStanza(m_reader.stanza());
            }
            const QByteArray answer = std::exchange(m_answer, {});
            service += answer;
            if (!answer.isEmpty())
                vesk_agent_recv(m_agent, answer.constData(), static_cast<int>(answer.size()));
        }
    }

    QByteArray client;  // every byte the agent sent
    QByteArray service; // every byte the session answered

  private:
    QByteArray m_sent;
    QByteArray m_answer;
    vesk_agent* m_agent;
    svc::Session m_session;
    svc::StanzaReader m_reader;
};

void MarkOnly(vesk_agent* a, const char* jid) {
    vesk_agent_set_chat_mode(a, nullptr, VESK_CHAT_SELECTED);
    vesk_agent_contacts_clear_flags(a);
    vesk_agent_contact_mark(a, jid);
}

void ServiceSeeds(const QString& accountsFile) {
    svc::AccountStore store;
    QString error;
    if (!store.load(accountsFile, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        std::exit(1);
    }
    // A stranger to 10001, who asks to become a buddy.
    if (!store.parse(QStringLiteral("account 10004 %1 小李\n")
                         .arg(svc::hashPassword(QStringLiteral("444444"))),
                     &error))
        std::exit(1);
    svc::ServiceAddress address;
    address.port = 8000;
    address.altPort = 8001;
    address.udpPort = 8002;
    svc::Hub hub(store, address, false);

    // 10001 logs in, searches, asks for two profiles and writes to 10002,
    // who is logged in too and writes back.
    StreamExchange mine(hub, false);
    StreamExchange theirs(hub, false);
    vesk_agent_login(mine.agent(), "10001", "111111", "2.0.1", 0);
    mine.Pump();
    vesk_agent_login(theirs.agent(), "10002", "222222", "2.0.1", 0);
    theirs.Pump();
    mine.Pump();
    vesk_agent_search(mine.agent(), VESK_SEARCH_CITY, 755, nullptr, nullptr, nullptr, nullptr);
    mine.Pump();
    vesk_agent_get_vcard(mine.agent(), "10002@vesk", nullptr);
    mine.Pump();
    vesk_agent_get_vcard(mine.agent(), "10001@vesk", nullptr);
    mine.Pump();
    MarkOnly(mine.agent(), "10002@vesk");
    vesk_agent_set_string1(mine.agent(), BuildFontDescription(Chosen()).toUtf8().constData());
    vesk_agent_send_text(mine.agent(), "你好 :) 明天见");
    vesk_agent_set_string1(mine.agent(), nullptr);
    mine.Pump();
    theirs.Pump();
    MarkOnly(theirs.agent(), "10001@vesk");
    vesk_agent_set_string1(theirs.agent(),
                           BuildFontDescription(DefaultChatFormat()).toUtf8().constData());
    vesk_agent_send_text(theirs.agent(), "好的:D\r\n明天见");
    vesk_agent_set_string1(theirs.agent(), nullptr);
    theirs.Pump();
    mine.Pump();
    StreamExchange stranger(hub, false);
    vesk_agent_login(stranger.agent(), "10004", "444444", "2.0.1", 0);
    stranger.Pump();
    vesk_agent_add_contact(stranger.agent(), nullptr, "10001@vesk", nullptr, "我是小李");
    stranger.Pump();
    mine.Pump();
    // Another login of 10001 ends this one with the service's error.
    mine.session().endElsewhere();
    mine.Pump();

    Write("fuzz_service_xml", "client_session", Byte(0) + mine.client);
    Write("fuzz_service_xml", "client_session_in_pieces", Byte(13) + theirs.client);
    Write("fuzz_service_xml", "stranger_session", Byte(0) + stranger.client);
    Write("fuzz_service_xml", "client_session_small_limit", Byte(0x80) + mine.client);
    Write("fuzz_service_xml", "service_answers", Byte(0) + mine.service);
    // The bridge's agent has sent its login: the answers after the stream's
    // start, the login's result first.
    const qsizetype start = mine.service.indexOf("<iq");
    const QByteArray answers = mine.service.mid(start < 0 ? 0 : start);
    Write("fuzz_bridge_pages", "service_answers", Byte(0) + answers);
    Write("fuzz_bridge_pages", "service_answers_in_pieces", Byte(29) + answers);
    // Any profile answer takes the one pending profile request: without the
    // own profile in front, the other person's answer reaches its request.
    const qsizetype login = answers.indexOf("</iq>") + 5;
    const qsizetype search = answers.lastIndexOf("<iq", answers.indexOf("from='search.vesk'"));
    Write("fuzz_bridge_pages", "search_and_profiles",
          Byte(0) + answers.left(login) + answers.mid(search));
    std::fprintf(stderr, "stream: client %lld bytes, service %lld bytes\n",
                 static_cast<long long>(mine.client.size()),
                 static_cast<long long>(mine.service.size()));
}

// The HTTP side: the library's dispatch request and its HTTP session mode's
// requests, answered by the service's request handler.
void HttpSeeds(const QString& accountsFile) {
    svc::AccountStore store;
    QString error;
    if (!store.load(accountsFile, &error)) std::exit(1);
    svc::ServiceAddress address;
    address.port = 8000;
    svc::Hub hub(store, address, false);
    const QString data = QDir::temp().filePath(QStringLiteral("vesk-seed-writer"));
    svc::FrontDoor door(hub, data, QSslCertificate(), QSslKey());

    QByteArray sent;
    vesk_agent* a = CapturingAgent(true, &sent);
    vesk_agent_set_server_address(a, "127.0.0.1", 8000);
    QByteArray requests;
    svc::HttpReader reader;
    auto pump = [&] {
        for (int round = 0; round < 20; ++round) {
            vesk_agent_tick(a);
            if (sent.isEmpty()) break;
            const QByteArray bytes = std::exchange(sent, {});
            requests += bytes;
            svc::HttpReader::State state = reader.feed(bytes);
            while (state == svc::HttpReader::State::Ready) {
                const QByteArray answer = door.handle(reader.take()).toBytes();
                vesk_agent_recv(a, answer.constData(), static_cast<int>(answer.size()));
                state = reader.feed({});
            }
        }
    };
    vesk_agent_dispatch(a, "10001", "2.0.1", "a");
    Write("fuzz_service_http", "dispatch", Byte(0) + sent);
    sent.clear();
    vesk_agent_login(a, "10001", "111111", "2.0.1", 0);
    pump();
    vesk_agent_search(a, VESK_SEARCH_CITY, 755, nullptr, nullptr, nullptr, nullptr);
    pump();
    Write("fuzz_service_http", "session", Byte(0) + requests);
    Write("fuzz_service_http", "session_in_pieces", Byte(17) + requests);
    std::fprintf(stderr, "http: %lld bytes of requests\n", static_cast<long long>(requests.size()));
    vesk_agent_free(a);
    QDir(data).removeRecursively();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <corpus folder> <program folder> <sample accounts>\n",
                     argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_corpus = QString::fromLocal8Bit(argv[1]);
    FontSeeds();
    ChatTextSeeds();
    GbkSeeds();
    StoredFileSeeds(QString::fromLocal8Bit(argv[3]));
    ProgramFileSeeds(QString::fromLocal8Bit(argv[2]));
    UpdateLinkSeeds();
    ServiceSeeds(QString::fromLocal8Bit(argv[3]));
    HttpSeeds(QString::fromLocal8Bit(argv[3]));
    return 0;
}
