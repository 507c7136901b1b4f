#include "pdf/PdfImages.h"

#include <algorithm>
#include <array>

#include <QImage>
#include <QPainter>

#include "pdf/PdfRegistry.h"
#include "platform/Graphics.h"

namespace {

constexpr int kPaletteSize = 256;

// A new unregistered image with the keys every image starts with.
std::unique_ptr<TPdfImage> NewImage()
{
    auto Image = std::make_unique<TPdfImage>(nullptr);
    Image->Attributes().AddNameItem("Type", "XObject");
    Image->Attributes().AddNameItem("Subtype", "Image");
    return Image;
}

// One palette index per pixel, rows straight from the 8-bit bitmap (no width limit).
void WriteIndexedSamples(const TBitmap& ABitmap, TMemoryStream& AStream)
{
    const int W = ABitmap.Width();
    AStream.Reserve(static_cast<int64_t>(W) * ABitmap.Height());
    for (int Y = 0; Y < ABitmap.Height(); ++Y)
        AStream.WriteBuffer(ABitmap.ScanLine(Y), W);
}

// Whether every pixel of AImage, of TPixel each, is opaque by AOpaque.
template <class TPixel, class F> bool EveryPixel(const QImage& AImage, F AOpaque)
{
    for (int Y = 0; Y < AImage.height(); ++Y) {
        const auto* Row = reinterpret_cast<const TPixel*>(AImage.constScanLine(Y));
        if (!std::all_of(Row, Row + AImage.width(), AOpaque)) return false;
    }
    return true;
}

// Whether every pixel of AImage is opaque, at its own precision: 16 bits a channel hold every alpha.
bool Opaque(const QImage& AImage)
{
    if (!AImage.hasAlphaChannel()) return true;
    if (AImage.format() == QImage::Format_ARGB32)
        return EveryPixel<QRgb>(AImage, [](QRgb C) { return qAlpha(C) == 255; });
    const QImage Wide = AImage.convertToFormat(QImage::Format_RGBA64);
    if (Wide.isNull()) throw EPdfInvalidValue("CreateImage --not enough memory.");
    return EveryPixel<QRgba64>(Wide, [](QRgba64 C) { return C.isOpaque(); });
}

// AImage as Qt draws it on white paper: a PDF 1.2 image has no transparency. A picture whose pixels are all
// opaque stays as it is.
QImage OnWhitePaper(const QImage& AImage)
{
    if (Opaque(AImage)) return AImage;
    QImage Paper(AImage.size(), QImage::Format_RGB32);
    if (Paper.isNull()) throw EPdfInvalidValue("CreateImage --not enough memory.");
    Paper.fill(Qt::white);
    QPainter Painter(&Paper);
    Painter.drawImage(0, 0, AImage);
    return Paper;
}

// Red, green and blue bytes per pixel of the picture on white paper; the high bytes of the 16-bit
// channels are the 8-bit values.
void WriteRgbSamples(const TBitmap& ABitmap, TMemoryStream& AStream)
{
    const QImage Pixels = OnWhitePaper(ABitmap.Image());
    AStream.Reserve(static_cast<int64_t>(Pixels.width()) * Pixels.height() * 3);
    if (Pixels.format() == QImage::Format_RGB888) { // rows already in that order
        for (int Y = 0; Y < Pixels.height(); ++Y)
            AStream.WriteBuffer(Pixels.constScanLine(Y), static_cast<int64_t>(Pixels.width()) * 3);
        return;
    }
    const QImage Rgba = Pixels.convertToFormat(QImage::Format_RGBA8888);
    if (Rgba.isNull()) throw EPdfInvalidValue("CreateImage --not enough memory.");
    const int W = Rgba.width();
    std::string Row(static_cast<size_t>(W) * 3, '\0');
    for (int Y = 0; Y < Rgba.height(); ++Y) {
        const uint8_t* Src = Rgba.constScanLine(Y);
        for (int X = 0; X < W; ++X) {
            Row[X * 3] = static_cast<char>(Src[X * 4]);
            Row[X * 3 + 1] = static_cast<char>(Src[X * 4 + 1]);
            Row[X * 3 + 2] = static_cast<char>(Src[X * 4 + 2]);
        }
        AStream.WriteBuffer(Row.data(), static_cast<int64_t>(Row.size()));
    }
}

} // namespace

std::unique_ptr<TPdfImage> TPdfImageCreator::CreateImage(const TGraphic* /*AImage*/)
{
    return nullptr;
}

std::unique_ptr<TPdfImage> TPdfBitmapImage::CreateImage(const TGraphic* AImage)
{
    if (!AImage) throw EPdfInvalidValue("CreateImage --the picture is null.");
    if (AImage->Empty()) throw EPdfInvalidValue("CreateImage --the picture is empty.");

    auto Image = NewImage();
    TBitmap Bitmap;
    Bitmap.Assign(*AImage);
    const TPixelFormat Format = Bitmap.PixelFormat();
    if (Format == pf1bit || Format == pf4bit || Format == pf8bit) {
        Bitmap.SetPixelFormat(pf8bit);
        WriteIndexedSamples(Bitmap, Image->Stream());
        Image->Attributes().AddItem("ColorSpace", CreateIndexedColorArray(&Bitmap));
    } else {
        WriteRgbSamples(Bitmap, Image->Stream());
        Image->Attributes().AddNameItem("ColorSpace", "DeviceRGB");
    }
    Image->Attributes().AddNumberItem("Width", Bitmap.Width());
    Image->Attributes().AddNumberItem("Height", Bitmap.Height());
    Image->Attributes().AddNumberItem("BitsPerComponent", 8);
    return Image;
}

std::unique_ptr<TPdfArray> TPdfBitmapImage::CreateIndexedColorArray(const TBitmap* ABitmap)
{
    if (!ABitmap) throw EPdfInvalidValue("CreateIndexedColorArray --the bitmap is null.");
    if (ABitmap->PixelFormat() != pf8bit) throw EPdfInvalidImageFormat("only 8 bit color image is allowed.");

    // Entries past the palette's last one stay zero: the lookup always lists 256 colours.
    std::array<TPaletteEntry, kPaletteSize> Entries{};
    if (ABitmap->GetPaletteEntries(0, kPaletteSize, Entries.data()) == 0)
        throw EPdfInvalidImageFormat("failed to get Palette..");

    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string Lookup;
    Lookup.reserve(2 + kPaletteSize * 7);
    Lookup += '<';
    for (const TPaletteEntry& E : Entries) {
        for (uint8_t C : {E.peRed, E.peGreen, E.peBlue}) {
            Lookup += kHex[C >> 4];
            Lookup += kHex[C & 15];
        }
        Lookup += ' ';
    }
    Lookup += '>';

    auto Binary = std::make_unique<TPdfBinary>();
    Binary->Stream().WriteBuffer(Lookup.data(), static_cast<int64_t>(Lookup.size()));
    auto Result = std::make_unique<TPdfArray>(nullptr);
    Result->AddItem(std::make_unique<TPdfName>("Indexed"));
    Result->AddItem(std::make_unique<TPdfName>("DeviceRGB"));
    Result->AddItem(std::make_unique<TPdfNumber>(kPaletteSize - 1));
    Result->AddItem(std::move(Binary));
    return Result;
}

std::unique_ptr<TPdfImage> CreatePdfImage(const TGraphic* AImage, const std::string& ImageClassName)
{
    TPersistentClass Class = PdfLazFindClass(ImageClassName);
    std::unique_ptr<TPersistent> Instance = Class->Create();
    auto* Creator = dynamic_cast<TPdfImageCreator*>(Instance.get());
    if (!Creator) throw EPdfInvalidValue("CreatePdfImage --" + ImageClassName + " is not an image creator.");
    return Creator->CreateImage(AImage);
}

void PdfImagesInitialize()
{
    PdfLazRegisterClassAlias(ClassOf<TPdfBitmapImage>("TPdfBitmapImage"), "Pdf-Bitmap");
}

void PdfImagesFinalize()
{
    UnRegisterClass(ClassOf<TPdfBitmapImage>("TPdfBitmapImage"));
}
