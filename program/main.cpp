// Starts the program: the windows' factory, the application object, its
// start-up, the event loop and the shut-down.
#include "app/client_app.h"
#include "app/startup.h"
#include "windows/vesk_window_factory.h"

#include <QByteArray>

int main(int argc, char** argv) {
    // The program places and shapes its own windows, which Wayland does not
    // allow; under a Wayland session it runs through XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
    int code = 0;
    {
        CClientApp app(argc, argv);
        CVeskWindowFactory factory{app};
        InstallWindowFactory(&factory);
        if (RunStartup(app)) code = app.exec();
        app.ExitInstance();
        InstallWindowFactory(nullptr);
    }
    return code;
}
