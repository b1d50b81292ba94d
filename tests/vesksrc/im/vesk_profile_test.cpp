#include "iks_test_support.h"

#include "vesksrc/vesk_port.h"
#include "vesksrc/vesk_profile.h"
#include "vesksrc/vesk_vcard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace iks_test;

TEST(Profile, EveryFieldOfAFullVcard) {
    Tree v = parse("<query xmlns='vcard-temp' jid='100@vesk'>"
                   "<NICKNAME>Nick</NICKNAME><TEL>123</TEL><X_SECURITY_NUMBER>999"
                   "</X_SECURITY_NUMBER><ADR><PCODE>M</PCODE><REGION>North</REGION>"
                   "<HLR_CITY>571</HLR_CITY></ADR><ROLE>27</ROLE><X_BREWCLASSID>bc"
                   "</X_BREWCLASSID><X_SUPPORTBREWSMS>1</X_SUPPORTBREWSMS><X_ACCEPTBREWSMS>2"
                   "</X_ACCEPTBREWSMS><ONLINE>yes</ONLINE><ICON>35</ICON><DESC>hi</DESC>"
                   "<BIRTHDAY>1990-02-03</BIRTHDAY><FAX>f</FAX><EMAIL>e@x</EMAIL>"
                   "<RANK>4</RANK><RANK_NAME>gold</RANK_NAME></query>");
    Stack stack(iks_stack_new(512, 512));
    vesk_profile p;
    vesk_profile_parse(&p, v.get(), stack.get());
    EXPECT_EQ(str(p.version), "(null)") << "the caller sets the version";
    EXPECT_EQ(str(p.jid), "100@vesk");
    EXPECT_EQ(str(p.nickname), "Nick");
    EXPECT_EQ(str(p.telephone), "999") << "the security number replaces the telephone";
    EXPECT_EQ(str(p.postcode), "M");
    EXPECT_EQ(str(p.role), "27");
    EXPECT_EQ(str(p.region), "North");
    EXPECT_EQ(str(p.brew_class_id), "bc");
    EXPECT_EQ(p.brew_sms_supported, 1);
    EXPECT_EQ(p.brew_sms_accepted, 2);
    EXPECT_EQ(p.online, 1);
    EXPECT_EQ(p.icon, 35);
    EXPECT_EQ(str(p.description), "hi");
    EXPECT_EQ(p.city, 571);
    EXPECT_EQ(str(p.birthday), "1990-02-03");
    EXPECT_EQ(str(p.fax), "f");
    EXPECT_EQ(str(p.email), "e@x");
    EXPECT_EQ(p.rank, 4);
    EXPECT_EQ(str(p.rank_name), "gold");

    EXPECT_EQ(str(vesk_record_get2(&p)), "Nick");
    EXPECT_EQ(str(vesk_record_get4(&p)), "M");
    EXPECT_EQ(vesk_record_get_int5(&p), 27);
    EXPECT_EQ(vesk_record_get_b34(&p), 1);
    EXPECT_EQ(vesk_record_get_b35(&p), 35);
    EXPECT_EQ(str(vesk_record_get11(&p)), "1990-02-03");
}

TEST(Profile, MissingElementsStayNullAndAnEmptyDescriptionIsEmpty) {
    Tree v = parse("<vCard><TEL>5</TEL><DESC/><ONLINE>no</ONLINE></vCard>");
    Stack stack(iks_stack_new(512, 512));
    vesk_profile p;
    vesk_profile_parse(&p, v.get(), stack.get());
    EXPECT_EQ(str(p.telephone), "5");
    EXPECT_EQ(str(p.description), "");
    EXPECT_EQ(p.nickname, nullptr);
    EXPECT_EQ(p.postcode, nullptr);
    EXPECT_EQ(p.jid, nullptr);
    EXPECT_EQ(p.online, 0);
    EXPECT_EQ(p.city, 0);
    EXPECT_EQ(vesk_record_get_int5(&p), 0);

    EXPECT_EQ(vesk_record_get2(nullptr), nullptr);
    EXPECT_EQ(vesk_record_get11(nullptr), nullptr);
    EXPECT_EQ(vesk_record_get_b34(nullptr), 0);
}

TEST(ClusterProfile, AdmissionAndSpeak) {
    struct Case {
        const char* body;
        int admission;
        int speak;
    };
    const Case cases[] = {
        {"<AUTH>open</AUTH><SPEAK>yes</SPEAK>", 0, 1},
        {"<AUTH>auth</AUTH><SPEAK>YES</SPEAK>", 1, 1},
        {"<AUTH>close</AUTH><SPEAK>no</SPEAK>", 2, 0},
        {"<AUTH>Close</AUTH>", 0, 0},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        Tree v = parse(std::string("<vCard>") + c.body + "</vCard>");
        vesk_cluster_profile* p = vesk_cluster_profile_parse(v.get());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->admission, c.admission) << c.body;
        EXPECT_EQ(p->speak, c.speak) << c.body;
        EXPECT_EQ(p->address, nullptr);
        vesk_port_free(p);
    }
}

TEST(ClusterProfile, OneBlockWithTheTextsAndTheAddress) {
    Tree v = parse("<vCard><NICKNAME>Band</NICKNAME><OWNER>1@vesk</OWNER><DESC>d</DESC>"
                   "<CATEGORY>music/rock</CATEGORY></vCard>");
    vesk_cluster_profile* p = vesk_cluster_profile_parse_for(v.get(), "g@cluster.vesk");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(str(p->address), "g@cluster.vesk");
    EXPECT_EQ(str(p->nickname), "Band");
    EXPECT_EQ(str(p->owner), "1@vesk");
    EXPECT_EQ(str(p->description), "d");
    EXPECT_EQ(str(p->category), "music/rock");
    vesk_port_free(p);

    Stack stack(iks_stack_new(512, 512));
    Tree item = parse("<item jid='h@cluster.vesk'><NICKNAME>H</NICKNAME><AUTH>auth</AUTH></item>");
    vesk_cluster_profile it;
    vesk_cluster_item_parse(&it, item.get(), stack.get());
    EXPECT_EQ(str(it.address), "h@cluster.vesk");
    EXPECT_EQ(str(it.nickname), "H");
    EXPECT_EQ(it.admission, 1);
    EXPECT_EQ(it.owner, nullptr);
}

TEST(VcardSummary, FieldsAndSexCodes) {
    struct Case {
        const char* sex;
        int code;
    };
    const Case cases[] = {{"f", 2}, {"F", 2}, {"m", 1}, {"M", 1}, {"x", 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        std::string xml = "<vCard><NICKNAME>n</NICKNAME><TELEPHONE>t</TELEPHONE>"
                          "<EMAIL>e</EMAIL><DESC>d</DESC>";
        if (c.sex) xml += std::string("<SEX>") + c.sex + "</SEX>";
        Tree v = parse(xml + "</vCard>");
        struct vesk_vcard_summary* s = vesk_vcard_summary(v.get());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->sex, c.code) << str(c.sex);
        EXPECT_EQ(str(s->nickname), "n");
        EXPECT_EQ(str(s->telephone), "t");
        EXPECT_EQ(str(s->email), "e");
        EXPECT_EQ(str(s->description), "d");
        vesk_port_free(s);
    }
    EXPECT_EQ(vesk_vcard_summary(nullptr), nullptr);
}

} // namespace
