#pragma once
// Uploads a picture as the user's own portrait and, once the service holds
// it, fetches it back as the own portrait of every pane. The upload is
// prepared through the session on the UI thread, runs without the agent lock
// on a worker and is finished through the session on the UI thread; the fetch
// runs on the worker as the application core does it.

#include <QString>

#include <functional>

class IAppContext;

// Starts the upload of a picture the caller has checked; false while a file
// transfer or another portrait upload runs, or when the upload could not be
// prepared (the failure is shown). It does not hold the file transfers back.
// `done` runs on the UI thread when the worker is through, with true when the
// service took the picture.
bool StartPortraitUpload(IAppContext& context, const QString& path,
                         std::function<void(bool)> done = {});

// An upload runs (or its picture is being fetched back).
bool PortraitUploadRuns();

// Waits for a running portrait transfer to end; the program calls it before
// the agent goes.
void JoinPortraitUpload();
