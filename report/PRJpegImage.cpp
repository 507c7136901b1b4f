// The JPEG picture item.
#include "report/PRJpegImage.h"

void TPRJpegImage::SetPicture(const TPicture* Value)
{
    const TGraphic* Graphic = Value ? Value->Graphic() : nullptr;
    // Only a present graphic that is not a JPEG image is refused. A null Value passes to Assign.
    if (Graphic && !dynamic_cast<const TJPEGImage*>(Graphic)) throw Exception("only jpeg image is allowed.");
    Picture()->Assign(Value);
    Invalidate();
}

void TPRJpegImage::Print(TPRCanvas& ACanvas, const TRect& ARect)
{
    if (!GetPrintable()) return;
    const TGraphic* Graphic = Picture()->Graphic();
    // A missing, empty or bitmap graphic prints nothing and raises no error.
    if (!Graphic || Graphic->Empty() || !dynamic_cast<const TJPEGImage*>(Graphic)) return;
    // Unshared names draw a fresh suffix on every try.
    PrintGraphic(ACanvas, ARect, *Graphic, "Pdf-Jpeg", true);
}

void PRJpegImageInitialize()
{
    // Registers the class under the name "TPRJpegImage".
    RegisterClass(ClassOf<TPRJpegImage>("TPRJpegImage"));
}

void PRJpegImageFinalize()
{
    UnRegisterClass(ClassOf<TPRJpegImage>("TPRJpegImage"));
}
