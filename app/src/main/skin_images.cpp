/*
 * Joins the bitmap loader to the uikit colour-key masking.
 */
#include "main/skin_images.h"

#include "uikit/bitmap_file.h"
#include "uikit/skin_combo_box.h"

QImage LoadMaskedBitmap(const QString& name, std::uint32_t key) {
    return uikit::WithTransparentKey(LoadBitmapFile(name), key);
}
