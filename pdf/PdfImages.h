// Image creators: turn a platform picture into an unregistered PDF image external object.
#pragma once

#include <memory>
#include <string>

#include "pdf/PdfTypes.h"
#include "platform/Classes.h"
#include "platform/SysUtils.h"

class TGraphic;
class TBitmap;

// A picture whose palette cannot be used.
VD_DECLARE_EXCEPTION(EPdfInvalidImageFormat, Exception);

// Base of the image creators; a creator lives for one CreatePdfImage call and holds no state.
class TPdfImageCreator : public TPersistent {
public:
    // The image made from AImage, owned by the caller; null in the base.
    virtual std::unique_ptr<TPdfImage> CreateImage(const TGraphic* AImage);
};

// Writes any picture that can be copied into a bitmap as uncompressed 8-bit samples (RGB or indexed); a
// picture with pixels that are not opaque as Qt draws it on white paper.
class TPdfBitmapImage : public TPdfImageCreator {
public:
    std::unique_ptr<TPdfImage> CreateImage(const TGraphic* AImage) override;
    // The colour space [/Indexed /DeviceRGB 255 <lookup>] of an 8-bit bitmap; raises
    // EPdfInvalidImageFormat for another pixel format or a bitmap without palette entries.
    std::unique_ptr<TPdfArray> CreateIndexedColorArray(const TBitmap* ABitmap);
};

// Makes the image creator registered under ImageClassName build the image of AImage; the result is not
// yet registered with a document and belongs to the caller. An unknown name raises the registry's error.
std::unique_ptr<TPdfImage> CreatePdfImage(const TGraphic* AImage, const std::string& ImageClassName);

// Registers TPdfBitmapImage as "Pdf-Bitmap".
void PdfImagesInitialize();
// Takes TPdfBitmapImage out of the class table.
void PdfImagesFinalize();
