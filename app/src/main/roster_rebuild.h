#pragma once
// The UI roster made again from the library's roster after every roster
// change, and single contacts read for presence changes. The caller holds the
// agent lock; nothing here keeps a pointer into the library.

#include "app/roster_model.h"

#include <QString>

#include <string>

struct vesk_agent;
struct vesk_contact;

// A library group name as the user sees it: UTF-8 to text, the one leading
// blank the library stores before roster groups taken off.
QString GroupDisplayName(const char* libraryName);

// The record of one contact in a group. In the strangers and blacklist groups
// the nickname is the number; elsewhere the contact's name, or its number when
// it has none.
BuddyRecord BuddyFromContact(const vesk_contact* contact, const QString& groupName);
// The same into a record that may hold an earlier state of the contact.
void FillBuddyFromContact(BuddyRecord& record, const vesk_contact* contact,
                          const QString& groupName);

// The presence values of a contact as the roster model takes them.
CRosterModel::StatusUpdate StatusFromContact(const vesk_contact* contact);

// Empties the roster (keeping the expanded flags) and, when the agent's own
// session is not offline, fills it from the agent's groups in their order,
// then adds "陌生人" and "黑名单" when the agent had none, and the groups
// the user made that have no member yet. One relayout for the whole rebuild.
// False when the agent's session is offline (the roster stays empty).
bool RebuildRoster(vesk_agent* agent, CRosterModel& roster);
