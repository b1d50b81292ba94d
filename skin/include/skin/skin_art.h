#pragma once

#include "skin/inventory.h"

#include <QImage>

#include <vector>

// Draws the picture an inventory entry declares: every frame of a GIF, one
// image otherwise. Returns an empty list (and a message) for an unknown kind.
std::vector<QImage> PaintSkinEntry(const SkinEntry& entry, QString* error);

// The delay between the frames of an animated picture, in 1/100 s.
int SkinFrameDelay(const SkinEntry& entry);
