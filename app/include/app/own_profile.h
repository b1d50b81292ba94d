#pragma once
// The logged-in user's own profile as the service last told it (the
// own-profile event and the login fill it).

#include <QString>

struct OwnProfile {
    QString jid; // without domain
    QString nick;
    QString gender; // the sex text the service carries in the postcode field
    QString region;
    QString mood;
    QString birthday;
    int age = 0;
    int portrait = 0;
    int online = 0;
    int city = 0;
    // From a birthday of the form "yyyy-mm-dd" only; 0 otherwise.
    int birthYear = 0;
    int birthMonth = 0;
    int birthDay = 0;
    // The own portrait's local file, once fetched.
    QString portraitPath;
};
