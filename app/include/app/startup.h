#pragma once
// The program's start-up: the core's (CClientApp::InitInstance), then the
// login and drift windows, the shared pictures and popups, and the main
// window, initialised. False when the program is to end without running its
// event loop (a message was shown).

class CClientApp;

bool RunStartup(CClientApp& app);
