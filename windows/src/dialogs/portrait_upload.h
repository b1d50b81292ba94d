#pragma once
// Uploads a picture as the user's own portrait and, once the service holds
// it, fetches it back and shows it in every pane of the own portrait. Each
// transfer is prepared under the agent lock on the UI thread, runs without the
// lock on a worker, and is finished under the lock on the UI thread again.

#include <QString>

#include <functional>

// Starts the upload of a picture the caller has checked; false when another
// transfer runs or the upload could not be prepared (the failure is shown).
// `done` runs on the UI thread when everything is over, with the local path
// of the fetched portrait or an empty path after a failure.
bool StartPortraitUpload(const QString& path, std::function<void(const QString&)> done = {});

// Waits for a running portrait transfer to end; the program calls it before
// the agent goes.
void JoinPortraitUpload();

// The path of a file whose name has no blanks: the file itself, or a copy in
// the program's "tempdir/" under its name without blanks (an older copy is
// removed first, so a failed copy never sends an older file).
QString BlankFreePath(const QString& path);
