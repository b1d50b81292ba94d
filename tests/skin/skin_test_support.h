/*
 * Shared helpers for the skin tests. Paths are joined to the program directory compiled in as a
 * macro, and the inventory is loaded once per process and handed out by reference.
 */
#pragma once

#include "skin/inventory.h"

#include <QString>

#include <gtest/gtest.h>

#include <vector>

namespace skintest {

inline QString ProgramDir() {
    return QString::fromUtf8(VESK_TEST_PROGRAM_DIR);
}

inline QString PathOf(const SkinEntry& e) {
    return ProgramDir() + QLatin1Char('/') + e.path;
}

inline const std::vector<SkinEntry>& Inventory() {
    // The lambda runs at the first call only, so a failed load is reported in the test that asked
    // first.
    static const std::vector<SkinEntry> entries = [] {
        std::vector<SkinEntry> out;
        QString error;
        if (!LoadSkinInventory(QString::fromUtf8(VESK_TEST_INVENTORY), &out, &error))
            ADD_FAILURE() << error.toStdString();
        return out;
    }();
    return entries;
}

inline bool IsPicture(const SkinEntry& e) {
    return SkinFormatOf(e.path) == SkinFormat::Bmp || SkinFormatOf(e.path) == SkinFormat::Gif;
}

} // namespace skintest
