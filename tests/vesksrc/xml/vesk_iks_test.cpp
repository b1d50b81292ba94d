/*
 * Checks the XMPP helpers in three steps: splitting an identifier, classifying a parsed stanza and
 * building stanzas. Split and built results live on a vesk_iks_stack that the fixture creates and
 * frees for each test. Builders empty the stack they are given before they use it, so a result
 * must be copied, and any input must live elsewhere, before the next builder runs.
 */
#include "vesksrc/vesk_iks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class Iks : public testing::Test {
  protected:
    void SetUp() override { m_stack = vesk_iks_stack_new(1024); }
    void TearDown() override { vesk_iks_stack_free(m_stack); }
    // Prints into the packet's own stack, so there is nothing to free, and returns a std::string
    // copy that outlives the next emptying of that stack. A null packet reads as "null" instead of
    // being dereferenced.
    std::string str(iks* x) { return x ? iks_string(iks_stack(x), x) : "null"; }
    vesk_iks_stack* m_stack = nullptr;
};

TEST_F(Iks, SplitsIdentifiers) {
    // nullptr stands for a part whose separator is absent, "" for one that is present but empty:
    // "123@vesk" has no resource, while "@vesk/" has an empty user and an empty resource. The
    // first slash ends the server, so "a@b/c/d" has the resource "c/d". A leading "jabber:" is
    // dropped from full as well.
    struct Case {
        const char *text, *user, *server, *resource, *partial, *full;
    } cases[] = {
        {"jabber:123@vesk/pc", "123", "vesk", "pc", "123@vesk", "123@vesk/pc"},
        {"123@vesk", "123", "vesk", nullptr, "123@vesk", "123@vesk"},
        {"cluster.vesk", nullptr, "cluster.vesk", nullptr, "cluster.vesk", "cluster.vesk"},
        {"a@b/c/d", "a", "b", "c/d", "a@b", "a@b/c/d"},
        // An "@" in the resource names no user; empty parts stay empty texts.
        {"a/b@c", nullptr, "a", "b@c", "a", "a/b@c"},
        {"@vesk/", "", "vesk", "", "@vesk", "@vesk/"},
    };
    // Two nulls match and a null never matches a text, so a missing part cannot pass for an empty
    // one. Both pointers are tested before a std::string is made from either.
    auto eq = [](const char* a, const char* b) {
        return (!a && !b) || (a && b && std::string(a) == b);
    };
    for (const Case& c : cases) {
        iksid* id = vesk_iks::iks_id_new(m_stack->s, c.text);
        ASSERT_NE(id, nullptr);
        EXPECT_TRUE(eq(id->user, c.user)) << c.text;
        EXPECT_TRUE(eq(id->server, c.server)) << c.text;
        EXPECT_TRUE(eq(id->resource, c.resource)) << c.text;
        EXPECT_TRUE(eq(id->partial, c.partial)) << c.text;
        EXPECT_TRUE(eq(id->full, c.full)) << c.text;
    }
    EXPECT_EQ(vesk_iks::iks_id_new(m_stack->s, nullptr), nullptr);
}

TEST_F(Iks, ClassifiesPackets) {
    // Expected show is 1 for an available presence with no show or an unknown one, 2 to 7 for the
    // known words, and 0 for everything else, even an unavailable presence that carries a show.
    // Presences of the four subscription types count as IKS_PAK_S10N. The namespace of an iq comes
    // from its first child tag, past any text before it.
    struct Case {
        const char* xml;
        int type, subtype, show;
        const char* ns;
    } cases[] = {
        {"<message type='chat'/>", IKS_PAK_MESSAGE, IKS_TYPE_CHAT, 0, nullptr},
        {"<message type='groupchat'/>", IKS_PAK_MESSAGE, IKS_TYPE_GROUPCHAT, 0, nullptr},
        {"<message type='headline'/>", IKS_PAK_MESSAGE, IKS_TYPE_HEADLINE, 0, nullptr},
        {"<message type='error'/>", IKS_PAK_MESSAGE, IKS_TYPE_ERROR, 0, nullptr},
        {"<message/>", IKS_PAK_MESSAGE, IKS_TYPE_NONE, 0, nullptr},
        {"<presence/>", IKS_PAK_PRESENCE, IKS_TYPE_AVAILABLE, 1, nullptr},
        {"<presence><show>chat</show></presence>", IKS_PAK_PRESENCE, IKS_TYPE_AVAILABLE, 2,
         nullptr},
        {"<presence><show>away</show></presence>", IKS_PAK_PRESENCE, IKS_TYPE_AVAILABLE, 3,
         nullptr},
        {"<presence><show>xa</show></presence>", IKS_PAK_PRESENCE, IKS_TYPE_AVAILABLE, 4, nullptr},
        {"<presence><show>dnd</show></presence>", IKS_PAK_PRESENCE, IKS_TYPE_AVAILABLE, 5, nullptr},
        {"<presence><show>busy</show></presence>", IKS_PAK_PRESENCE, IKS_TYPE_AVAILABLE, 6,
         nullptr},
        {"<presence><show>iv</show></presence>", IKS_PAK_PRESENCE, IKS_TYPE_AVAILABLE, 7, nullptr},
        {"<presence><show>odd</show></presence>", IKS_PAK_PRESENCE, IKS_TYPE_AVAILABLE, 1, nullptr},
        {"<presence type='unavailable'><show>busy</show></presence>", IKS_PAK_PRESENCE,
         IKS_TYPE_UNAVAILABLE, 0, nullptr},
        {"<presence type='probe'/>", IKS_PAK_PRESENCE, IKS_TYPE_PROBE, 0, nullptr},
        {"<presence type='error'/>", IKS_PAK_PRESENCE, IKS_TYPE_ERROR, 0, nullptr},
        {"<presence type='subscribe'/>", IKS_PAK_S10N, IKS_TYPE_SUBSCRIBE, 0, nullptr},
        {"<presence type='subscribed'/>", IKS_PAK_S10N, IKS_TYPE_SUBSCRIBED, 0, nullptr},
        {"<presence type='unsubscribe'/>", IKS_PAK_S10N, IKS_TYPE_UNSUBSCRIBE, 0, nullptr},
        {"<presence type='unsubscribed'/>", IKS_PAK_S10N, IKS_TYPE_UNSUBSCRIBED, 0, nullptr},
        {"<iq type='get'><query xmlns='a:b'/></iq>", IKS_PAK_IQ, IKS_TYPE_GET, 0, "a:b"},
        {"<iq type='set'>text<vCard xmlns='vcard-temp'/></iq>", IKS_PAK_IQ, IKS_TYPE_SET, 0,
         "vcard-temp"},
        {"<iq type='result'/>", IKS_PAK_IQ, IKS_TYPE_RESULT, 0, nullptr},
        {"<iq type='error'/>", IKS_PAK_IQ, IKS_TYPE_ERROR, 0, nullptr},
        {"<other/>", IKS_PAK_NONE, IKS_TYPE_NONE, 0, nullptr},
    };
    for (const Case& c : cases) {
        int err = 0;
        // A length of 0 lets the parser measure the text itself.
        iks* x = iks_tree(c.xml, 0, &err);
        ASSERT_NE(x, nullptr) << c.xml;
        ikspak* pak = vesk_iks::iks_packet(x);
        ASSERT_NE(pak, nullptr);
        EXPECT_EQ(pak->type, c.type) << c.xml;
        EXPECT_EQ(pak->subtype, c.subtype) << c.xml;
        EXPECT_EQ(static_cast<int>(pak->show), c.show) << c.xml;
        if (c.ns)
            EXPECT_STREQ(pak->ns, c.ns) << c.xml;
        else
            EXPECT_EQ(pak->ns, nullptr) << c.xml;
        // The tree goes after the last look at the packet, which has no free of its own here.
        iks_delete(x);
    }
}

TEST_F(Iks, BuildersEmptyTheStackAndBuildTheStanza) {
    using namespace vesk_iks;
    // Each builder replaces the previous packet, so each is printed at once.
    EXPECT_EQ(str(iks_make_pres(1, nullptr, m_stack)), "<presence/>");
    // The show numbers are those of the classifying test: 0 turns into type='unavailable', 1 needs
    // no show element, 3 is away and 7 is iv.
    EXPECT_EQ(str(iks_make_pres(0, "bye", m_stack)),
              "<presence type='unavailable'><status>bye</status></presence>");
    EXPECT_EQ(str(iks_make_pres(7, nullptr, m_stack)), "<presence><show>iv</show></presence>");
    EXPECT_EQ(str(iks_make_pres(3, nullptr, m_stack)), "<presence><show>away</show></presence>");
    // Body text is escaped when it is printed, so "a<b" cannot open a tag.
    EXPECT_EQ(str(iks_make_msg(IKS_TYPE_GROUPCHAT, "r@vesk", "a<b", m_stack)),
              "<message type='groupchat' to='r@vesk'><body>a&lt;b</body></message>");
    // A type of 0 and null texts are left out, with no empty attributes or elements in their
    // place.
    EXPECT_EQ(str(iks_make_msg(0, nullptr, nullptr, m_stack)), "<message/>");
    EXPECT_EQ(str(iks_make_s10n(IKS_TYPE_UNSUBSCRIBED, "2@vesk", "no", m_stack)),
              "<presence type='unsubscribed' to='2@vesk'><status>no</status></presence>");
    // A probe goes through the same builder as the subscription types, though the classifier
    // reports it as a plain presence.
    EXPECT_EQ(str(iks_make_s10n(IKS_TYPE_PROBE, "2@vesk", nullptr, m_stack)),
              "<presence type='probe' to='2@vesk'/>");
    EXPECT_EQ(str(iks_make_iq(IKS_TYPE_RESULT, "jabber:iq:roster", m_stack)),
              "<iq type='result'><query xmlns='jabber:iq:roster'/></iq>");
    // The id needs a stack of its own. On m_stack it would be wiped when the builder empties that
    // stack, before its user and resource are read.
    ikstack* tmp = iks_stack_new(256, 256);
    iksid* id = vesk_iks::iks_id_new(tmp, "12@vesk/vesk");
    // User and resource come from the id, 12 and vesk, and the apostrophe in the password is
    // printed as an entity.
    EXPECT_EQ(str(iks_make_auth(id, "p'w", m_stack)),
              "<iq type='set'><query xmlns='jabber:iq:auth'><username>12</username>"
              "<resource>vesk</resource><password>p&apos;w</password></query></iq>");
    iks_stack_delete(tmp);
    // Without a stack there is nowhere to build, and the result is null.
    EXPECT_EQ(iks_make_iq(IKS_TYPE_GET, "x", nullptr), nullptr);
}

} // namespace
