#pragma once
// Skin pictures as the main window and the buddy list use them, masked by a
// key colour, and texts shortened to a width.

#include <QFontMetrics>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

constexpr std::uint32_t kMaskMagenta = 0xFF00FF;
constexpr std::uint32_t kMaskGrey = 0xF4F4F4; // RGB(244,244,244)
constexpr std::uint32_t kMaskWhite = 0xFFFFFF;

// The skin picture with its key colour made transparent; null when missing.
QImage LoadMaskedBitmap(const QString& name, std::uint32_t keyColorRef);

// The text shortened from its end, whole characters at a time, with "..."
// appended, until it fits the width (or only "..." is left).
QString FitToWidth(const QString& text, const QFontMetrics& metrics, int width);
