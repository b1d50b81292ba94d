// The application's widget and logic tests share one application object for
// the whole run: CClientApp with its defaults, started on the offscreen
// platform unless the test asks for another.
#include "app/client_app.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    CClientApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
