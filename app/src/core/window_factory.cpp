/*
 * Keeps one installed window factory; with none, or null, callers get the default.
 */
#include "app/window_factory.h"

namespace {

CWindowFactory g_emptyFactory;
CWindowFactory* g_factory = nullptr;

} // namespace

void InstallWindowFactory(CWindowFactory* factory) { g_factory = factory; }

CWindowFactory& WindowFactory() { return g_factory ? *g_factory : g_emptyFactory; }
