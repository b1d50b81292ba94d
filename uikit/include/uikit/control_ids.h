#pragma once

#include <QString>

// Controls keep their numeric ids as object names, so owners and tests find them.
inline QString ControlName(int id) {
    return QStringLiteral("id%1").arg(id);
}

constexpr int kIdMinimizeButton = 1051;
constexpr int kIdCloseButton = 1052;
constexpr int kIdMaximizeButton = 1068;
