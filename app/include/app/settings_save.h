#pragma once
// Writes the settings record of the application object to its file.

// The whole record to "Config/SystemSetting.conf", through a temporary file
// renamed over the old one; the proxy passwords never reach the file. False
// when the file could not be written (the old one is then unchanged).
bool SaveSettingsRecord();

// Creates or removes the autostart entry as bAutoStart says.
void ApplyAutoStart();
// Has the login dialog remember the account in use.
void SaveLoginState();
