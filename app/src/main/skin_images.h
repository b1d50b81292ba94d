#pragma once
// Skin pictures as the main window and the buddy list use them, masked by a
// key colour.

#include "uikit/image_list.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

constexpr std::uint32_t kMaskMagenta = 0xFF00FF;
constexpr std::uint32_t kMaskGrey = 0xF4F4F4; // RGB(244,244,244)
constexpr std::uint32_t kMaskWhite = 0xFFFFFF;

// The skin picture with its key colour made transparent; null when missing.
QImage LoadMaskedBitmap(const QString& name, std::uint32_t keyColorRef);

// The large faces by face index: the brand face, the four male and four
// female portraits, the offline face and the big offline picture.
CImageList LargeFaceList();
