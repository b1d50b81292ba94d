#pragma once

#include <QByteArray>
#include <QImage>

#include <vector>

// Encodes frames of one size as a GIF89a with one global colour table and
// LZW-compressed image data. Pixels with alpha below 128 become the
// transparent index; the others are flattened onto white. More than 255
// colours are reduced by merging neighbouring colours. Several frames loop
// for ever with the given delay (1/100 s). Returns an empty array for no
// frames, frames of different sizes or a size beyond 65535.
QByteArray EncodeGif(const std::vector<QImage>& frames, int delayCs);
