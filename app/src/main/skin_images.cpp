#include "main/skin_images.h"

#include "uikit/bitmap_file.h"
#include "uikit/skin_combo_box.h"

QImage LoadMaskedBitmap(const QString& name, std::uint32_t key) {
    return uikit::WithTransparentKey(LoadBitmapFile(name), key);
}

CImageList LargeFaceList() {
    CImageList faces;
    for (const char16_t* name : {u"SkinBmp\\vesk-online-L.bmp", u"SkinBmp\\male-L.bmp",
                                 u"SkinBmp\\female-L.bmp", u"SkinBmp\\vesk-offline-L.bmp"})
        faces.AddFile(QString::fromUtf16(name), kMaskMagenta);
    faces.AddFile(QStringLiteral("SkinBmp\\大离线.bmp"), kMaskGrey);
    return faces;
}
