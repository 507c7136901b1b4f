// The JPEG image creator: embeds a JPEG picture's data unchanged under the DCTDecode filter.
#pragma once

#include "pdf/PdfImages.h"

// Accepts only TJPEGImage pictures (else EPdfInvalidValue "only jpeg image is allowed.").
class TPdfJpegImage : public TPdfImageCreator {
public:
    std::unique_ptr<TPdfImage> CreateImage(const TGraphic* AImage) override;
};

// Registers TPdfJpegImage as "Pdf-Jpeg".
void PdfJpegImageInitialize();
// Takes TPdfJpegImage out of the class table.
void PdfJpegImageFinalize();
