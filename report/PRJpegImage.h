// The JPEG picture item: embeds a JPEG picture's data unchanged.
#pragma once

#include "report/PReport.h"

// A picture item that takes only JPEG pictures and embeds their data; it prints nothing while it is
// not printable, whoever calls it.
class TPRJpegImage : public TPRImage {
    Q_OBJECT

public:
    using TPRImage::TPRImage;

    // Copies Value's picture (null or empty clears) and repaints; a picture that is not a JPEG picture
    // raises Exception "only jpeg image is allowed." and keeps the old one.
    void SetPicture(const TPicture* Value) override;
    void Print(TPRCanvas& ACanvas, const TRect& ARect) override;
};

// Unit start-up: enters TPRJpegImage in the class table; shutdown takes it out.
void PRJpegImageInitialize();
void PRJpegImageFinalize();
