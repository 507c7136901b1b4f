/*
 * Embeds a TJPEGImage's file bytes unchanged in a new image object and adds the attributes a
 * viewer needs to decode them with DCTDecode.
 */
#include "pdf/PdfJpegImage.h"

#include "pdf/PdfRegistry.h"
#include "platform/Graphics.h"

namespace {

// The colour space of the JPEG's component count; other counts never load.
const char* JpegColorSpace(int AComponents)
{
    // One component is grey and four is CMYK; any other count is written as RGB.
    switch (AComponents) {
    case 1:
        return "DeviceGray";
    case 4:
        return "DeviceCMYK";
    default:
        return "DeviceRGB";
    }
}

} // namespace

std::unique_ptr<TPdfImage> TPdfJpegImage::CreateImage(const TGraphic* AImage)
{
    // Any other graphic type is refused, even one the bitmap creator could handle.
    const auto* Jpeg = dynamic_cast<const TJPEGImage*>(AImage);
    if (!Jpeg) throw EPdfInvalidValue("only jpeg image is allowed.");
    if (Jpeg->Empty()) throw EPdfInvalidValue("CreateImage --the picture is empty.");

    auto Image = std::make_unique<TPdfImage>(nullptr);
    Jpeg->SaveToStream(Image->Stream()); // the file's bytes in one write
    TPdfDictionary& Attr = Image->Attributes();
    Attr.AddNameItem("Type", "XObject");
    Attr.AddNameItem("Subtype", "Image");
    Attr.AddNameItem("ColorSpace", JpegColorSpace(Jpeg->ColorComponents()));
    Attr.AddNumberItem("Width", Jpeg->Width());
    Attr.AddNumberItem("Height", Jpeg->Height());
    Attr.AddNumberItem("BitsPerComponent", 8);
    // Adobe's writers store CMYK inverted; only their APP14 marker says so.
    if (Jpeg->ColorComponents() == 4 && Jpeg->HasAdobeMarker())
        Attr.AddItem("Decode", TPdfArray::CreateNumArray(nullptr, {1, 0, 1, 0, 1, 0, 1, 0}));
    // Appends to the filter array so the stream is read as DCT-encoded data.
    Attr.PdfArrayByName("Filter")->AddItem(std::make_unique<TPdfName>("DCTDecode"));
    return Image;
}

void PdfJpegImageInitialize()
{
    // "Pdf-Jpeg" is the name to pass as ImageClassName to CreatePdfImage.
    PdfLazRegisterClassAlias(ClassOf<TPdfJpegImage>("TPdfJpegImage"), "Pdf-Jpeg");
}

void PdfJpegImageFinalize()
{
    UnRegisterClass(ClassOf<TPdfJpegImage>("TPdfJpegImage"));
}
