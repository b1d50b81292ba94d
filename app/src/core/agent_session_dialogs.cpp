// The session's operations for the search, the buddy and own profiles, adding
// a contact and the SMS invitation.

#include "app/agent_session.h"
#include "app/callback_bridge.h"
#include "app/message_kinds.h"
#include "app/window_factory.h"

#include "vesksrc/vesk_api.h"
#include "vesksrc/vesk_msg.h"
#include "vesksrc/vesk_requests.h"
#include "vesksrc/vesk_search.h"

// The copies' kinds and flags are the library's numbers.
static_assert(kMsgKindOther == VESK_MSG_KIND_OTHER && kMsgKindText == VESK_MSG_KIND_TEXT &&
              kMsgKindAmr == VESK_MSG_KIND_AMR && kMsgKindGsm == VESK_MSG_KIND_GSM &&
              kMsgKindQcp == VESK_MSG_KIND_QCP && kMsgKindMp3 == VESK_MSG_KIND_MP3 &&
              kMsgKindGif == VESK_MSG_KIND_GIF && kMsgKindPng == VESK_MSG_KIND_PNG &&
              kMsgKindJpg == VESK_MSG_KIND_JPG && kMsgKindVoice == VESK_MSG_KIND_VOICE &&
              kMsgKindVoiceComplete == VESK_MSG_KIND_VOICE_COMPLETE &&
              kMsgKind3gp == VESK_MSG_KIND_3GP && kMsgKindMp4 == VESK_MSG_KIND_MP4 &&
              kMsgKindBmp == VESK_MSG_KIND_BMP && kMsgKindTxt == VESK_MSG_KIND_TXT);
static_assert(kMsgFlagOwn == VESK_MSG_OWN && kMsgFlagRead == VESK_MSG_READ);
static_assert(kGatewayInvisible == VESK_REGISTER_INVISIBLE &&
              kGatewayGroups == VESK_REGISTER_GROUP);
// SearchBuddies hands its type to the library untranslated, which works only while these numbers
// agree.
static_assert(CAgentSession::kSearchCity == VESK_SEARCH_CITY &&
              CAgentSession::kSearchBirthday == VESK_SEARCH_BIRTHDAY &&
              CAgentSession::kSearchAgeSex == VESK_SEARCH_AGE_SEX &&
              CAgentSession::kSearchCityAgeSex == VESK_SEARCH_CITY_AGE_SEX);

namespace {

// The library takes a missing criterion as null.
const char* OrNull(const std::string& text) {
    // The pointer borrows the string's buffer, so the string must outlive the library call.
    // SearchBuddies meets this by passing its own reference parameters.
    return text.empty() ? nullptr : text.c_str();
}

} // namespace

// True says only that the library call returned 0; what is found arrives through OnSearchResult. A
// search by city alone leaves birthday, age and sex empty, and all three reach the library as
// null.
bool CAgentSession::SearchBuddies(int type, int city, const std::string& birthday,
                                  const std::string& age, const std::string& sex) {
    Hold hold(*this);
    if (!m_agent) return false;
    return vesk_agent_search(m_agent, type, city, OrNull(birthday), OrNull(age), OrNull(sex),
                             OnSearchResult) == 0;
}

// Unlike the search criteria, an empty group or note is passed as an empty string, not as null.
bool CAgentSession::AddContact(const std::string& group, const std::string& identifier,
                               const std::string& note) {
    Hold hold(*this);
    if (!m_agent) return false;
    return vesk_agent_add_contact(m_agent, group.c_str(), identifier.c_str(), "", note.c_str()) ==
           0;
}

// The profile itself comes through OnBuddyInfoResult, so a true result does not mean it is already
// here.
bool CAgentSession::RequestProfile(const std::string& identifier) {
    Hold hold(*this);
    if (!m_agent) return false;
    return vesk_agent_get_vcard(m_agent, identifier.c_str(), OnBuddyInfoResult) == 0;
}

// An empty identifier is passed on as null, so the library still gets asked. An empty result can
// mean either no agent or no name.
QString CAgentSession::LookupName(const std::string& identifier) {
    Hold hold(*this);
    if (!m_agent) return QString();
    const char* name =
        vesk_agent_lookup_name(m_agent, nullptr, identifier.empty() ? nullptr : identifier.c_str());
    // The text is copied into the QString before the Hold ends, so no library pointer leaves the
    // lock.
    return QString::fromUtf8(name ? name : "");
}

// Here an empty identifier ends the call before the library is asked, unlike in LookupName.
QString CAgentSession::PortraitUrl(const std::string& identifier) {
    Hold hold(*this);
    if (!m_agent || identifier.empty()) return QString();
    const char* address = vesk_agent_portrait_url(m_agent, identifier.c_str());
    return QString::fromUtf8(address ? address : "");
}

// All the fields are passed in one call, and an empty string goes as it stands, not as null. The
// caller therefore fills the whole OwnVcard, even to change a single field.
bool CAgentSession::SetOwnProfile(const OwnVcard& vcard) {
    Hold hold(*this);
    if (!m_agent) return false;
    return vesk_agent_set_vcard(m_agent, vcard.nickname.c_str(), vcard.sex.c_str(),
                                vcard.birthday.c_str(), vcard.mood.c_str(), vcard.icon) == 0;
}

// True means the library call returned 0; it is no proof that the invitation was delivered.
bool CAgentSession::SendSmsInvitation(const std::string& number, const std::string& name) {
    Hold hold(*this);
    if (!m_agent) return false;
    return vesk_agent_send_sms(m_agent, number.c_str(), name.c_str()) == 0;
}
