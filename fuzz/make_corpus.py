#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target under fuzz/corpus/<target>/.

The seeds are the exchanges the library's tests play: stanzas of a session,
poll answers, inbox files, links, voice datagrams, proxy and HTTP replies.
Run it again after changing a seed; the files it writes are committed.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

STANZAS = {
    "roster": "<iq type='result' id='r1'><query xmlns='jabber:iq:roster'>"
              "<item jid='200@vesk' subscription='both'/>"
              "<item jid='201@vesk' subscription='both' name='Li'><group>Work</group></item>"
              "<item jid='202@vesk' subscription='none' ask='subscribe'/>"
              "</query></iq>",
    "blacklist": "<iq type='set' id='p1'><query xmlns='jabber:iq:blacklist'>"
                 "<item jid='666@vesk' status='block'/></query></iq>",
    "config": "<iq type='result' id='jcl-0'><x xmlns='jabber:x:config'><audio>1.2.3.4:5000</audio>"
              "<clustername>Groups</clustername><mapping>pub.example:10.0.0.1</mapping>"
              "<http>5.6.7.8:8081</http></x></iq>",
    "login_error": "<iq type='error' id='jcl-0'><error code='401'>Unauthorized</error></iq>",
    "message": "<message from='200@vesk/pc' type='chat'><body>hello \xe4\xbd\xa0\xe5\xa5\xbd</body>"
               "<style>font=SimSun;size=10;color=0</style><thread>7</thread>"
               "<x xmlns='jabber:x:delay' stamp='20240115T08:30:00'/></message>",
    "voice_link": "<message from='200@vesk'><body/><x xmlns='jabber:x:oob'><url>"
                  "ptt://10.0.0.5:9000/12_3.amr?session_id=12;message_id=3;session_key=k;"
                  "sequence_id=0</url></x></message>",
    "file_link": "<message from='200@vesk'><body>pic</body><x xmlns='jabber:x:oob'>"
                 "<url>http://f.example:8080/up/x.JPG</url></x></message>",
    "multi": "<message from='200@vesk' list='a@vesk;b@vesk;c'><body>all</body></message>",
    "error_msg": "<message type='error' from='200@vesk'><error code='404'>Not found</error></message>",
    "stream_error": "<stream:error><conflict/></stream:error>",
    "roster_x": "<message><x xmlns='jabber:x:roster'><item jid='f@vesk'><group>Swap</group>"
                "</item></x></message>",
    "register": "<iq type='set' id='g'><query xmlns='jabber:iq:register'>"
                "<password>pw</password></query></iq>",
    "zone": "<iq type='result' id='z'><query xmlns='jabber:iq:veskzone'>"
            "<item jid='z1@vesk' type='cast' name='Z'/></query></iq>",
    "presence": "<presence from='200@vesk/pc'><show>busy</show><v_msg>yes</v_msg><pc>yes</pc>"
                "</presence><presence type='unavailable' from='200@vesk/pc'/>"
                "<presence from='qq.vesk'><show>away</show></presence>",
    "subscribe": "<presence type='subscribe' from='777@vesk'><status>hello</status></presence>"
                 "<presence type='unsubscribed' from='201@vesk'><status>AUTOREPLY</status>"
                 "</presence>",
    "room": "<iq type='result' id='b' from='conference.vesk'><query xmlns='jabber:iq:browse'>"
            "<item jid='r1@conference.vesk' name='Room'/></query></iq>"
            "<message type='groupchat' from='r1@conference.vesk/ann'><body>x</body></message>",
    "cluster": "<iq type='result' from='cluster.vesk' id='c'>"
               "<query xmlns='vesk:cluster:clusterlist'>"
               "<item jid='a@cluster.vesk' name='A' subscription='member' online='12/30'>"
               "<group>sport</group></item></query></iq>"
               "<message type='groupchat' from='2%a@cluster.vesk' name='n'><body>g</body></message>",
    "ecard": "<iq type='result' id='jcl-3' from='ecard.vesk'><query xmlns='vesk:ecard:count'>"
             "<num>4</num></query></iq>",
    "outcall": "<iq type='result' id='o'><query xmlns='jabber:iq:outcall'/></iq>",
    "vcard": "<iq type='result' from='200@vesk' id='b'><query xmlns='vcard-temp' version='3'>"
             "<NICKNAME>Li</NICKNAME></query></iq>",
    "search": "<iq type='result' from='search.vesk' id='a'><query xmlns='jabber:iq:newsearch'>"
              "<item jid='300@vesk' name='S'/></query></iq>",
    "stream_end": "</stream:stream>",
}


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        # Texts hold UTF-8 bytes as code points below 256.
        data = data.encode("latin-1")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def http_ok(body):
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n\r\n%s" % (
        len(body.encode("latin-1")), body)


def agent_seeds():
    # First byte of the stream target: state (value % 4: open, login sent,
    # logged in, stream login) and piece size (value >> 2, 0 = whole).
    # Of the HTTP target: state, tick flag (4) and piece size (value >> 3).
    for name, text in STANZAS.items():
        state = 1 if name in ("config", "login_error") else 2
        write("fuzz_tcp_recv", name, bytes([state]) + text.encode("latin-1"))
        write("fuzz_http_recv", name, bytes([state]) + http_ok("<jabber>" + text + "</jabber>")
              .encode("latin-1"))
    session = "".join(STANZAS[k] for k in ("roster", "presence", "message", "voice_link"))
    write("fuzz_tcp_recv", "session_in_pieces", bytes([2 | (7 << 2)]) + session.encode("latin-1"))
    write("fuzz_tcp_recv", "stream_login",
          b"\x03" + b"<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
          b"xmlns:stream='http://etherx.jabber.org/streams' id='0123456789abcdef0123' from='vesk'>"
          + STANZAS["config"].replace("jcl-0", "x").encode("latin-1"))
    login = "<jabber><sid>S1</sid><id>0123456789abcdef0123456789abcdef</id></jabber>"
    write("fuzz_http_recv", "login_reply", b"\x01" + http_ok(login).encode("latin-1"))
    write("fuzz_http_recv", "refusal", b"\x01" + http_ok(
        "<jabber><jerror>\xe5\xaf\x86\xe7\xa0\x81\xe9\x94\x99\xe8\xaf\xaf</jerror></jabber>")
        .encode("latin-1"))
    two = http_ok("<jabber>" + STANZAS["message"] + "</jabber>") + http_ok(
        "<jabber>" + STANZAS["presence"] + "</jabber>")
    write("fuzz_http_recv", "two_in_pieces_with_ticks", bytes([2 | 4 | (5 << 3)]) + two.encode("latin-1"))
    write("fuzz_http_recv", "no_length", b"\x02HTTP/1.1 200 OK\r\n\r\n<jabber>" +
          STANZAS["message"].encode("latin-1") + b"</jabber>")
    write("fuzz_http_recv", "empty_answer", b"\x06HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")


def dispatch_seeds():
    bodies = [
        "id=10001@vesk&ip=10.0.0.5:8000&10.0.0.6:8001&port2=443",
        "ID_x=9&IPADDR=host-a.example:80&ZWP=host-b:81&Port2x=5",
        "&&&id=3&&&what=1&notice=x&ip=1.2.3.4:5",
        "id=1&password=pw&ip=2.2.2.2:3&disp_ip=3.3.3.3:4&dest=d&mo=m&version=2.1"
        "&ad_interval=60&ad=1&url=http://u.example/a?b=1&amp;c=2",
    ]
    for i, body in enumerate(bodies):
        reply = "HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n%s" % (len(body), body)
        write("fuzz_dispatch_reply", "reply%d" % i, bytes([i & 1]) + reply.encode("latin-1"))
    write("fuzz_dispatch_reply", "not_found", b"\x00HTTP/1.1 404 Not Found\r\n\r\nid=1&ip=1.2.3.4:80")
    write("fuzz_dispatch_reply", "no_body", b"\x01HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")


def u16(v):
    return struct.pack(">H", v)


def u32(v):
    return struct.pack(">I", v)


def s(text):
    b = text.encode("utf-8")
    return u16(len(b)) + b


def inbox_entry(kind, flags, sender, body, text="", receivers=(), length=0, message=0, session=0):
    # The entry as the inbox writes it: big-endian numbers, strings as a
    # 16-bit length and the bytes.
    out = bytes([kind, flags]) + u16(length) + s(text) + u16(message) + u32(session)
    out += s(sender) + s(body) + u32(0x11223344) + u32(0x55667788)
    out += u16(len(receivers)) + b"".join(u32(0) + s(r) for r in receivers)
    return out


def inbox_seeds():
    entries = [
        inbox_entry(1, 4, "100@vesk", "hello", receivers=("a@vesk", "b")),
        inbox_entry(10, 0, "7@vesk", "", text="data/12_3.amr", length=350, message=3, session=12),
        inbox_entry(9, 0, "200@vesk", "pic", text="http://f.example:8080/up/x.JPG"),
        inbox_entry(1, 16 | 32, "9@cast.vesk", "ad"),
    ]
    head = u16(0) + u16(2)
    write("fuzz_inbox_load", "three", head + u16(3) + b"".join(entries[:3]))
    write("fuzz_inbox_load", "with_outside", head + u16(4) + b"".join(entries))
    write("fuzz_inbox_load", "cut_short", (head + u16(2) + b"".join(entries[:2]))[:-7])
    write("fuzz_inbox_load", "empty", head + u16(0))


def link_seeds():
    links = [
        "ptt://10.0.0.7:9000/77_5.amr?session_id=77;message_id=5;session_key=K9;sequence_id=0",
        "ptt://h:9000/7_5.qcp?session_id=7;message_id=5;sequence_id=3",
        "http://files.example:8080/up/x.JPG",
        "http://u:pw@h:81/d.x/f",
        "http://h/p/a.jpg;session_id=12?q=1#frag",
        "rtsp://media.example:554/clip.3gp",
        "ptts://0123456789abcdef0123456789abcdef01234567",
    ]
    for i, link in enumerate(links):
        write("fuzz_link_parse", "link%d" % i, bytes([i * 37 & 0xFF]) + link.encode())
    write("fuzz_link_parse", "mapped", b"\x40pub.example:10.1.1.1;second:10.1.1.1;lone\n"
          b"http://10.1.1.1:81/x.gif")


def voice_packet(session, seq, ptype, message, mode, data=None):
    p = u32(session) + u32(seq) + bytes([ptype]) + u16(message) + bytes([mode])
    if data is not None:
        p += u16(len(data)) + data
    return p


def mr475(fill):
    return bytes([0x04]) + bytes([fill & 0xFF]) * 12


def voice_seeds():
    def record(flag, packet):
        return bytes([flag]) + u16(len(packet)) + packet

    run = b"\x00"
    for seq in range(1, 6):
        frames = b"".join(mr475(seq * 10 + i) for i in range(10))
        run += record(0, voice_packet(300, seq, 4, 40, 0, frames))
    write("fuzz_voice_intake", "five_packets", run)
    gap = b"\x00" + record(0, voice_packet(300, 1, 4, 40, 0, mr475(1)))
    gap += record(0, voice_packet(300, 3, 4, 40, 0, mr475(3)))
    gap += record(0, voice_packet(300, 4, 4, 40, 0, b""))
    gap += record(0, voice_packet(300, 2, 4, 40, 0, mr475(2)))
    write("fuzz_voice_intake", "gap_and_end", gap)
    write("fuzz_voice_intake", "server_request",
          b"\x00" + record(1, voice_packet(77, 3, 2, 5, 1)) + record(1, voice_packet(77, 2, 2, 5, 0)))
    write("fuzz_voice_intake", "qcelp",
          b"\x01" + record(0, voice_packet(300, 1, 4, 40, 1, bytes([0x04]) + b"\x11" * 34)))


def socks_seeds():
    write("fuzz_socks_reply", "socks4_granted", b"\x00\x00\x5a\x1f\x90\x7f\x00\x00\x01")
    write("fuzz_socks_reply", "socks4_refused", b"\x00\x00\x5b\x00\x00\x00\x00\x00\x00")
    write("fuzz_socks_reply", "socks5_connect", b"\x01\x05\x00\x05\x00\x00\x01\x7f\x00\x00\x01\x14\x66")
    write("fuzz_socks_reply", "socks5_auth", b"\x02\x05\x02\x01\x00\x05\x00\x00\x01\x0a\x00\x00\x01\x04\x38")
    write("fuzz_socks_reply", "socks5_auth_refused", b"\x02\x05\x02\x01\x01")
    write("fuzz_socks_reply", "socks5_domain_reply", b"\x01\x05\x00\x05\x00\x00\x03\x07example\x00\x50")
    write("fuzz_socks_reply", "udp_associate", b"\x03\x05\x00\x05\x00\x00\x01\x00\x00\x00\x00\x30\x39")
    write("fuzz_socks_reply", "udp_datagram", b"\x80\x00\x00\x00\x01\x0a\x00\x00\x05\x23\x28hello")
    write("fuzz_socks_reply", "udp_fragment", b"\x80\x00\x00\x01\x01\x0a\x00\x00\x05\x23\x28x")


def http_seeds():
    get = [
        ("plain", b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: image/gif\r\n\r\nGIF89"),
        ("chunked", b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                    b"4\r\nabcd\r\n3;x=1\r\nefg\r\n0\r\nX-Trailer: 1\r\n\r\n"),
        ("no_length", b"HTTP/1.0 200 OK\r\nServer: s\r\n\r\nbody until the end"),
        ("not_found", b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"),
        ("bad_length", b"HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\nabc"),
        ("short", b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"),
    ]
    for name, reply in get:
        write("fuzz_http_response", "get_" + name, b"\x00" + reply)
    upload = [
        ("result", b"HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\nhttp://5.6.7.8:8081/files/upload.txt\r\n"),
        ("chunked", b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                    b"25\r\nhttp://5.6.7.8:8081/files/upload.txt\r\n0\r\n\r\n"),
        ("refused", b"HTTP/1.1 500 Internal Server Error\r\n\r\n"),
    ]
    for name, reply in upload:
        write("fuzz_http_response", "upload_" + name, b"\x01" + reply)


def main():
    agent_seeds()
    dispatch_seeds()
    inbox_seeds()
    link_seeds()
    voice_seeds()
    socks_seeds()
    http_seeds()


if __name__ == "__main__":
    main()
