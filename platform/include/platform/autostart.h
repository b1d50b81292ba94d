#pragma once
// Starting the program with the desktop session: an XDG autostart entry,
// "<config folder>/autostart/<name>.desktop".

#include <QString>

// A value of the Exec key for a program path: quoted by the Desktop Entry
// rules, so a path with blanks, quotes or dollar signs starts exactly that
// program and nothing else.
QString DesktopEntryExecQuote(const QString& programPath);

// The text of the entry that starts the program, named as given.
QString AutostartEntryText(const QString& name, const QString& programPath);

// "$XDG_CONFIG_HOME/autostart" (or "~/.config/autostart").
QString AutostartFolder();
QString AutostartEntryPath(const QString& name);

// Writes the entry (through a temporary file and a rename); false when it
// could not be written.
bool WriteAutostartEntry(const QString& name, const QString& programPath);
// Removes the entry; true when none is left.
bool RemoveAutostartEntry(const QString& name);
