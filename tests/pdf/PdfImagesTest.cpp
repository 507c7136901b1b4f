// The image creators: samples, colour spaces and lookup strings of bitmap and JPEG pictures, the
// registry names, and a rendered document that shows every picture in its true colours.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <functional>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <jpeglib.h>

#include "pdf/PdfDoc.h"
#include "pdf/PdfImages.h"
#include "pdf/PdfJpegImage.h"
#include "pdf/PdfRegistry.h"
#include "platform/BmpFormat.h"
#include "platform/Graphics.h"
#include "tests/LibjpegVerdict.h"
#include "tests/OutsideReaders.h"
#include "tests/TestSupport.h"
#include "tests/pdf/PdfTestUtil.h"

using testsupport::ExpectRaises;
using testsupport::JpegBytes;
using testsupport::JpegOf;

namespace {

// SetImage also sets the pixel format from the QImage format: the tests below rely on RGB888
// giving pf24bit, Indexed8 pf8bit and Mono pf1bit.
std::unique_ptr<TBitmap> BitmapOf(const QImage& AImage)
{
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->SetImage(AImage);
    return Bitmap;
}

// An 8-bit image whose palette holds AColors and whose pixel (X, Y) has index AIndex(X, Y).
QImage IndexedImage(int W, int H, const QList<QRgb>& AColors, const std::function<int(int, int)>& AIndex)
{
    // Each pixel holds an index into AColors, not a colour.
    QImage Image(W, H, QImage::Format_Indexed8);
    Image.setColorTable(AColors);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            Image.setPixel(X, Y, static_cast<uint>(AIndex(X, Y)));
    return Image;
}

QList<QRgb> GreyRamp()
{
    QList<QRgb> Colors;
    for (int I = 0; I < 256; ++I)
        Colors.append(qRgb(I, I, I));
    return Colors;
}

// The stream's raw bytes; bitmap images have an empty Filter array, so these are the samples
// themselves.
std::string Samples(TPdfImage& AImage)
{
    return AImage.Stream().DataString();
}

// Keys in the dictionary's own order, which the tests compare exactly.
std::vector<std::string> Keys(const TPdfDictionary& ADict)
{
    std::vector<std::string> Result;
    for (int32_t I = 0; I < ADict.GetItemCount(); ++I)
        Result.push_back(ADict.GetItems(I)->GetKey());
    return Result;
}

// "(none)" when the lookup returns null, so a missing key fails the comparison instead of
// crashing.
std::string NameValue(const TPdfDictionary& ADict, const std::string& AKey)
{
    TPdfName* Name = ADict.PdfNameByName(AKey);
    return Name ? Name->Value() : "(none)";
}

// -1 when the lookup returns null; no tested width, height or bit count is negative.
int32_t NumberValue(const TPdfDictionary& ADict, const std::string& AKey)
{
    TPdfNumber* Number = ADict.PdfNumberByName(AKey);
    return Number ? Number->Value() : -1;
}

// The lookup string of an indexed colour space, after checking the array's fixed items.
std::string LookupOf(const TPdfArray& AColorSpace)
{
    // After a failed count the function returns early so that GetItems below never reads past the
    // array.
    EXPECT_EQ(AColorSpace.GetItemCount(), 4);
    if (AColorSpace.GetItemCount() != 4) return {};
    EXPECT_EQ(dynamic_cast<TPdfName&>(*AColorSpace.GetItems(0)).Value(), "Indexed");
    EXPECT_EQ(dynamic_cast<TPdfName&>(*AColorSpace.GetItems(1)).Value(), "DeviceRGB");
    EXPECT_EQ(dynamic_cast<TPdfNumber&>(*AColorSpace.GetItems(2)).Value(), 255);
    // A dynamic_cast to a reference throws std::bad_cast when the item has another type, which
    // gtest reports as a failure.
    return dynamic_cast<TPdfBinary&>(*AColorSpace.GetItems(3)).Stream().DataString();
}

// Entry AIndex of a lookup string, "RRGGBB".
std::string LookupEntry(const std::string& ALookup, int AIndex)
{
    return ALookup.substr(1 + 7 * AIndex, 6);
}

// TFPColor channels are 16-bit, so the high byte is shifted down, e.g. red 0xFFFF gives "FF".
std::string Hex(const TFPColor& C)
{
    char Buf[8];
    std::snprintf(Buf, sizeof Buf, "%02X%02X%02X", C.red >> 8, C.green >> 8, C.blue >> 8);
    return Buf;
}

// Whether every pixel of the indexed image, looked up, gives the picture's own colour.
void ExpectIndexedShowsPicture(const TBitmap& APicture, TPdfImage& AImage)
{
    // 1794 is '<', 256 entries of seven characters and '>': the lookup always has 256 entries,
    // however short the palette.
    const std::string Lookup = LookupOf(*AImage.Attributes().PdfArrayByName("ColorSpace"));
    ASSERT_EQ(Lookup.size(), 1794u);
    EXPECT_EQ(Lookup.front(), '<');
    EXPECT_EQ(Lookup.back(), '>');
    const std::string Data = Samples(AImage);
    // One index byte per pixel, rows top first.
    ASSERT_EQ(Data.size(), static_cast<size_t>(APicture.Width()) * APicture.Height());
    for (int Y = 0; Y < APicture.Height(); ++Y)
        for (int X = 0; X < APicture.Width(); ++X) {
            // The index is read as unsigned, so indexes 128..255 address the right entry.
            const auto Index = static_cast<uint8_t>(Data[static_cast<size_t>(Y) * APicture.Width() + X]);
            ASSERT_EQ(LookupEntry(Lookup, Index), Hex(APicture.Colors(X, Y))) << X << "," << Y;
        }
}

// Samples that fill the left half of a picture with ALeft and the right half with ARight.
std::function<void(int, int, uint8_t*)> Halves(int W, std::vector<uint8_t> ALeft, std::vector<uint8_t> ARight)
{
    // Each pixel takes all its bytes from ALeft when X lies in the left half, else from ARight.
    return [=](int X, int, uint8_t* P) {
        const auto& Src = X < W / 2 ? ALeft : ARight;
        std::copy(Src.begin(), Src.end(), P);
    };
}

// ---------------------------------------------------------------------------------------------

TEST(BitmapImage, RgbPictureGivesRedGreenBlueHighBytes)
{
    QImage Pixels(2, 1, QImage::Format_RGB888);
    Pixels.setPixel(0, 0, qRgb(255, 0, 0));
    Pixels.setPixel(1, 0, qRgb(0, 0, 255));
    auto Bitmap = BitmapOf(Pixels);
    ASSERT_EQ(Bitmap->PixelFormat(), pf24bit);

    auto Image = CreatePdfImage(Bitmap.get(), "Pdf-Bitmap");
    ASSERT_TRUE(Image);
    // Three bytes per pixel, red, green, blue: red then blue here.
    EXPECT_EQ(Samples(*Image), std::string("\xFF\x00\x00\x00\x00\xFF", 6));
    const TPdfDictionary& Attr = Image->Attributes();
    // Filter is present but empty, and Length comes first.
    EXPECT_EQ(Keys(Attr), (std::vector<std::string>{"Length", "Filter", "Type", "Subtype", "ColorSpace",
                                                    "Width", "Height", "BitsPerComponent"}));
    EXPECT_EQ(NameValue(Attr, "Type"), "XObject");
    EXPECT_EQ(NameValue(Attr, "Subtype"), "Image");
    EXPECT_EQ(NameValue(Attr, "ColorSpace"), "DeviceRGB");
    EXPECT_EQ(NumberValue(Attr, "Width"), 2);
    EXPECT_EQ(NumberValue(Attr, "Height"), 1);
    EXPECT_EQ(NumberValue(Attr, "BitsPerComponent"), 8);
    EXPECT_EQ(Attr.PdfArrayByName("Filter")->GetItemCount(), 0);
    EXPECT_EQ(Image->GetObjectType(), otDirectObject);
}

// Every direct-colour format takes the RGB path, each sample the high byte of the picture's channel; a
// pixel that is not opaque as Qt draws it on white paper.
class BitmapRgbFormats : public ::testing::TestWithParam<QImage::Format> {};

TEST_P(BitmapRgbFormats, SamplesAreThePictureColours)
{
    QImage Source(7, 3, QImage::Format_ARGB32);
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 7; ++X)
            Source.setPixel(X, Y, qRgba(X * 37, Y * 90 + 5, 255 - X * 30, X == 3 ? 128 : 255));
    auto Bitmap = BitmapOf(Source.convertToFormat(GetParam()));
    // Grayscale8 and RGBA64 are in the list too, and none of the formats may turn into a palette
    // format.
    ASSERT_FALSE(Bitmap->PixelFormat() == pf1bit || Bitmap->PixelFormat() == pf8bit);

    auto Image = CreatePdfImage(Bitmap.get(), "Pdf-Bitmap");
    EXPECT_EQ(NameValue(Image->Attributes(), "ColorSpace"), "DeviceRGB");
    const std::string Data = Samples(*Image);
    ASSERT_EQ(Data.size(), 7u * 3u * 3u);
    // A translucent pixel is expected as Qt composites it on white, not as its raw channels.
    const QImage OnWhite = testsupport::OnWhitePaper(Bitmap->Image());
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 7; ++X) {
            const TFPColor C = Bitmap->Colors(X, Y);
            const QRgb Drawn = OnWhite.pixel(X, Y);
            const bool Opaque = C.alpha == 0xFFFF;
            // Only column 3 is translucent, and only when the converted format keeps an alpha
            // channel.
            EXPECT_EQ(Opaque, X != 3 || !Bitmap->Image().hasAlphaChannel());
            const size_t At = (static_cast<size_t>(Y) * 7 + X) * 3;
            // An opaque pixel's sample is the high byte of its 16-bit channel; a translucent one
            // is Qt's blended colour.
            EXPECT_EQ(static_cast<uint8_t>(Data[At]), Opaque ? C.red >> 8 : qRed(Drawn)) << X << "," << Y;
            EXPECT_EQ(static_cast<uint8_t>(Data[At + 1]), Opaque ? C.green >> 8 : qGreen(Drawn))
                << X << "," << Y;
            EXPECT_EQ(static_cast<uint8_t>(Data[At + 2]), Opaque ? C.blue >> 8 : qBlue(Drawn))
                << X << "," << Y;
        }
}

INSTANTIATE_TEST_SUITE_P(Formats, BitmapRgbFormats,
                         ::testing::Values(QImage::Format_RGB888, QImage::Format_RGB32, QImage::Format_ARGB32,
                                           QImage::Format_RGB16, QImage::Format_RGB555,
                                           QImage::Format_Grayscale8, QImage::Format_RGBA64));

TEST(BitmapImage, GreyPaletteGivesGreyLevelsAndTheFullLookup)
{
    // Index Y * 16 + X gives each of the 256 pixels its own index, so the samples are the bytes
    // 0..255 in order.
    auto Bitmap = BitmapOf(IndexedImage(16, 16, GreyRamp(), [](int X, int Y) { return Y * 16 + X; }));
    ASSERT_EQ(Bitmap->PixelFormat(), pf8bit);

    auto Image = CreatePdfImage(Bitmap.get(), "Pdf-Bitmap");
    std::string Expected;
    for (int I = 0; I < 256; ++I)
        Expected += static_cast<char>(I);
    EXPECT_EQ(Samples(*Image), Expected);

    // The expected lookup, "<000000 010101 ... FFFFFF >", keeps a space after the last entry.
    std::string Lookup = "<";
    for (int I = 0; I < 256; ++I) {
        char Buf[8];
        std::snprintf(Buf, sizeof Buf, "%02X%02X%02X ", I, I, I);
        Lookup += Buf;
    }
    Lookup += ">";
    EXPECT_EQ(LookupOf(*Image->Attributes().PdfArrayByName("ColorSpace")), Lookup);
    EXPECT_EQ(Keys(Image->Attributes()),
              (std::vector<std::string>{"Length", "Filter", "Type", "Subtype", "ColorSpace", "Width",
                                        "Height", "BitsPerComponent"}));
    EXPECT_EQ(NumberValue(Image->Attributes(), "Width"), 16);
    EXPECT_EQ(NumberValue(Image->Attributes(), "Height"), 16);
}

TEST(BitmapImage, OneBitPictureIsIndexedWithZeroEntriesPastItsPalette)
{
    QImage Mono(5, 2, QImage::Format_Mono);
    Mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 5; ++X)
            Mono.setPixel(X, Y, (X + Y) % 2);
    auto Bitmap = BitmapOf(Mono);
    ASSERT_EQ(Bitmap->PixelFormat(), pf1bit);

    auto Image = CreatePdfImage(Bitmap.get(), "Pdf-Bitmap");
    ExpectIndexedShowsPicture(*Bitmap, *Image);
    const std::string Lookup = LookupOf(*Image->Attributes().PdfArrayByName("ColorSpace"));
    EXPECT_EQ(Lookup.substr(0, 15), "<000000 FFFFFF ");
    // Entries past the two palette colours are black, "000000".
    for (int I = 2; I < 256; ++I)
        EXPECT_EQ(LookupEntry(Lookup, I), "000000") << I;
    // One byte per pixel: the 1-bit indexes are widened to bytes, not packed.
    EXPECT_EQ(Samples(*Image), std::string("\0\1\0\1\0\1\0\1\0\1", 10));
}

TEST(BitmapImage, FourBitPictureIsIndexed)
{
    QList<QRgb> Sixteen;
    for (int I = 0; I < 16; ++I)
        Sixteen.append(qRgb(I * 16, 255 - I * 16, (I * 77) % 256));
    auto Bitmap = BitmapOf(IndexedImage(9, 4, Sixteen, [](int X, int Y) { return (X * 3 + Y) % 16; }));
    // The picture is converted to 4-bit indexes before the creator sees it, and must still come
    // out indexed.
    Bitmap->SetPixelFormat(pf4bit);
    ASSERT_EQ(Bitmap->PixelFormat(), pf4bit);

    auto Image = CreatePdfImage(Bitmap.get(), "Pdf-Bitmap");
    ExpectIndexedShowsPicture(*Bitmap, *Image);
}

TEST(BitmapImage, RunLengthPicturesGiveTheirRowsTopFirst)
{
    // A 5 x 3 BMP file whose rows, as stored, are runs of indexes 1, 2 and 3 into a grey palette: from
    // the bottom up, or from the top down where its height is negative.
    const std::string Runs("\x05\x01\x00\x00\x05\x02\x00\x00\x05\x03\x00\x01", 12);
    for (const int Height : {3, -3}) {
        SCOPED_TRACE(Height);
        std::string File = "BM";
        // The file size: 14-byte file header, 40-byte info header, 256 four-byte palette entries
        // and the runs.
        Put32(File, 14 + 40 + 1024 + static_cast<uint32_t>(Runs.size()));
        Put32(File, 0);
        // Where the pixel data starts, right after the palette.
        Put32(File, 14 + 40 + 1024);
        // Header size, width 5 and height; -3 becomes its two's-complement 32-bit value.
        for (const uint32_t V : {40u, 5u, static_cast<uint32_t>(Height)})
            Put32(File, V);
        Put16(File, 1);                                   // planes
        Put16(File, 8);                                   // bits per pixel
        for (const uint32_t V : {1u, 0u, 0u, 0u, 0u, 0u}) // run-length 8 bits, the rest unset
            Put32(File, V);
        for (const QRgb Grey : GreyRamp())
            Put32(File, Grey & 0xFFFFFF);
        TMemoryStream Stream;
        Stream.WriteBuffer((File + Runs).data(), static_cast<int64_t>(File.size() + Runs.size()));
        Stream.SetPosition(0);
        TBitmap Bitmap;
        Bitmap.LoadFromStream(Stream);

        auto Image = CreatePdfImage(&Bitmap, "Pdf-Bitmap");
        const std::string Top(5, '\1'), Middle(5, '\2'), Bottom(5, '\3');
        // Top, Middle and Bottom name the rows as stored with a negative height; with a positive
        // height the first stored run is the bottom row, so the samples, written top row first,
        // come out reversed.
        EXPECT_EQ(Samples(*Image), Height < 0 ? Top + Middle + Bottom : Bottom + Middle + Top);
        ExpectIndexedShowsPicture(Bitmap, *Image);
    }
}

// Whether a channel that Qt draws as AQt on white paper from a mask of ABits bits prints as APrinted: the
// same, or, below 8 bits, widened by repeating its high bits.
bool SameChannel(int AQt, int APrinted, int ABits)
{
    if (APrinted == AQt) return true;
    if (ABits >= 8) return false;
    int Widened = AQt & (0xFF00 >> ABits) & 0xFF;
    for (int Filled = ABits; Filled < 8; Filled *= 2)
        Widened |= Widened >> Filled;
    return APrinted == Widened;
}

TEST(BitmapImage, BmpFilesPrintTheColoursQtsReaderGives)
{
    using testsupport::Rows;
    const std::string Rle4("\x05\x12\x00\x00\x05\x34\x00\x00\x05\x56\x00\x01", 12);
    // A 9 x 3 palette picture of ABits whose file stores AColours palette entries and declares
    // ADeclared colours used.
    const auto Indexed = [](int ABits, int AColours, int ADeclared) {
        return testsupport::TBmpFields{.Width = 9,
                                       .Bits = static_cast<uint16_t>(ABits),
                                       .ColoursUsed = static_cast<uint32_t>(ADeclared),
                                       .PaletteEntries = AColours,
                                       .Pixels = Rows(9, 3, ABits)};
    };
    // A 5 x 3 picture with compression 3, whose channels are given by AMasks.
    const auto Fields = [](int ABits, std::vector<uint32_t> AMasks, uint32_t AHeaderSize = 40) {
        return testsupport::TBmpFields{.HeaderSize = AHeaderSize,
                                       .Bits = static_cast<uint16_t>(ABits),
                                       .Compression = 3,
                                       .Masks = std::move(AMasks),
                                       .Pixels = Rows(5, 3, ABits)};
    };
    const struct {
        std::string Name;
        testsupport::TBmpFields File;
        std::array<uint32_t, 3> Masks; // of the channels; 0 for a palette's 8 bits
    } Cases[] = {
        {"1 bit, 2 colours", Indexed(1, 2, 0), {}},
        {"1 bit, 3 colours declared", Indexed(1, 3, 3), {}},
        {"1 bit, 256 colours declared", Indexed(1, 256, 256), {}},
        {"4 bits, 5 colours", Indexed(4, 5, 5), {}},
        {"4 bits, 16 colours", Indexed(4, 16, 16), {}},
        {"4 bits, 17 colours", Indexed(4, 17, 17), {}},
        {"4 bits, 256 colours", Indexed(4, 256, 256), {}},
        {"run-length 4 bits, 20 colours",
         {.Bits = 4, .Compression = 2, .ColoursUsed = 20, .PaletteEntries = 20, .Pixels = Rle4},
         {}},
        {"8 bits, 100 colours", Indexed(8, 100, 100), {}},
        {"8 bits, 256 colours", Indexed(8, 256, 0), {}},
        {"16 bits", {.Bits = 16, .Pixels = Rows(5, 3, 16)}, {0x7C00, 0x03E0, 0x001F}},
        {"16 bits, 5-5-5 fields", Fields(16, {0x7C00, 0x03E0, 0x001F}), {0x7C00, 0x03E0, 0x001F}},
        {"16 bits, 5-6-5 fields", Fields(16, {0xF800, 0x07E0, 0x001F}), {0xF800, 0x07E0, 0x001F}},
        {"16 bits, 8-4-4 fields", Fields(16, {0xFF00, 0x00F0, 0x000F}), {0xFF00, 0x00F0, 0x000F}},
        {"16 bits, 4-4-4 fields", Fields(16, {0x0F00, 0x00F0, 0x000F}), {0x0F00, 0x00F0, 0x000F}},
        {"16 bits, 6-5-5 fields", Fields(16, {0xFC00, 0x03E0, 0x001F}), {0xFC00, 0x03E0, 0x001F}},
        {"16 bits, 1-1-1 fields", Fields(16, {0x8000, 0x4000, 0x0001}), {0x8000, 0x4000, 0x0001}},
        {"16 bits, 9-3-4 fields", Fields(16, {0xFF80, 0x0070, 0x000F}), {0xFF80, 0x0070, 0x000F}},
        {"16 bits, 5-5-5 fields and alpha",
         Fields(16, {0x7C00, 0x03E0, 0x001F, 0x8000}, 108),
         {0x7C00, 0x03E0, 0x001F}},
        {"24 bits", {.Pixels = Rows(5, 3, 24)}, {0xFF0000, 0xFF00, 0xFF}},
        {"32 bits", {.Bits = 32, .Pixels = Rows(5, 3, 32)}, {0xFF0000, 0xFF00, 0xFF}},
        {"32 bits, 8-8-8 fields", Fields(32, {0xFF0000, 0xFF00, 0xFF}), {0xFF0000, 0xFF00, 0xFF}},
        {"32 bits, high 8-8-8 fields",
         Fields(32, {0xFF000000, 0xFF0000, 0xFF00}),
         {0xFF000000, 0xFF0000, 0xFF00}},
        {"32 bits, 4-4-4 fields", Fields(32, {0x0F00, 0x00F0, 0x000F}), {0x0F00, 0x00F0, 0x000F}},
        {"32 bits, 10-10-10 fields",
         Fields(32, {0x3FF00000, 0x000FFC00, 0x000003FF}),
         {0x3FF00000, 0x000FFC00, 0x000003FF}},
    };
    // Each case compares the PDF's colours with what Qt reads from the same bytes, drawn on white.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Bytes = testsupport::BmpFile(C.File);
        const QImage Expected = testsupport::ReadBmpByQt(Bytes);
        ASSERT_FALSE(Expected.isNull());
        TMemoryStream Stream;
        Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
        Stream.SetPosition(0);
        TBitmap Bitmap;
        Bitmap.LoadFromStream(Stream);

        auto Image = CreatePdfImage(&Bitmap, "Pdf-Bitmap");
        const TPdfArray* Space = Image->Attributes().PdfArrayByName("ColorSpace");
        // A colour-space array appears exactly in the palette cases; the direct cases name
        // DeviceRGB instead.
        ASSERT_EQ(Space != nullptr, C.Masks[0] == 0);
        const std::string Lookup = Space ? LookupOf(*Space) : "", Data = Samples(*Image);
        const int W = Expected.width();
        ASSERT_EQ(Data.size(), static_cast<size_t>(W) * Expected.height() * (Space ? 1 : 3));
        const QImage OnWhite = testsupport::OnWhitePaper(Expected);
        for (int Y = 0; Y < Expected.height(); ++Y)
            for (int X = 0; X < W; ++X) {
                const size_t At = static_cast<size_t>(Y) * W + X;
                int Printed[3];
                for (int K = 0; K < 3; ++K)
                    Printed[K] = Space ? std::stoi(LookupEntry(Lookup, static_cast<uint8_t>(Data[At]))
                                                       .substr(2 * static_cast<size_t>(K), 2),
                                                   nullptr, 16)
                                       : static_cast<uint8_t>(Data[3 * At + K]);
                const QRgb Qt = OnWhite.pixel(X, Y);
                const int Given[3] = {qRed(Qt), qGreen(Qt), qBlue(Qt)};
                for (int K = 0; K < 3; ++K)
                    ASSERT_TRUE(SameChannel(Given[K], Printed[K], Space ? 8 : std::popcount(C.Masks[K])))
                        << "pixel " << X << ", " << Y << ", channel " << K << ": Qt draws " << Given[K]
                        << ", the PDF " << Printed[K];
            }
    }
}

// The colours that an image's samples print, looked up where its colour space is indexed.
QImage PrintedColours(TPdfImage& AImage)
{
    const TPdfDictionary& Attr = AImage.Attributes();
    const int W = NumberValue(Attr, "Width"), H = NumberValue(Attr, "Height");
    const TPdfArray* Space = Attr.PdfArrayByName("ColorSpace");
    const std::string Lookup = Space ? LookupOf(*Space) : "", Data = Samples(AImage);
    QImage Printed(W, H, QImage::Format_RGB32);
    const size_t Size = static_cast<size_t>(W) * H * (Space ? 1 : 3);
    EXPECT_EQ(Data.size(), Size);
    // On a wrong size the failure is recorded and an unpainted image returned, so no byte past the
    // data is read.
    if (Data.size() != Size) return Printed;
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            const size_t At = static_cast<size_t>(Y) * W + X;
            // The lookup entry's six hex digits become 0xRRGGBB, with the alpha byte set.
            const QRgb Colour =
                Space ? 0xFF000000u |
                            std::stoul(LookupEntry(Lookup, static_cast<uint8_t>(Data[At])), nullptr, 16)
                      : qRgb(static_cast<uint8_t>(Data[3 * At]), static_cast<uint8_t>(Data[3 * At + 1]),
                             static_cast<uint8_t>(Data[3 * At + 2]));
            Printed.setPixel(X, Y, Colour);
        }
    return Printed;
}

// Every pixel of AActual has the colour of the same pixel of AExpected, or of the block of AScale x AScale
// pixels at ALeft, ATop whose centre stands for it.
void ExpectPixels(const QImage& AExpected, const QImage& AActual, int ALeft = 0, int ATop = 0, int AScale = 1)
{
    for (int Y = 0; Y < AExpected.height(); ++Y)
        for (int X = 0; X < AExpected.width(); ++X) {
            const QPoint At(ALeft + X * AScale + AScale / 2, ATop + Y * AScale + AScale / 2);
            ASSERT_TRUE(AActual.valid(At)) << X << ", " << Y;
            // Alpha is masked off, so only colours are compared.
            ASSERT_EQ(AActual.pixel(At) & 0xFFFFFF, AExpected.pixel(X, Y) & 0xFFFFFF) << X << ", " << Y;
        }
}

// The pixels of an 8 x 4 picture at ABits, 8-8-8-8 or 4-4-4-4 bits of alpha, red, green and blue: each
// row a colour, each column an alpha from opaque to none.
std::string TranslucentPixels(int ABits)
{
    // Alphas 254 and 1 lie next to the extremes, and the last two columns are fully clear.
    static const QRgb Colours[4] = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(20, 200, 90), qRgb(250, 250, 250)};
    static const int Alphas[8] = {255, 254, 192, 128, 64, 1, 0, 0};
    std::string Pixels;
    // The rows are stored bottom-up, so Colours[0] ends up as the top row.
    for (int Y = 3; Y >= 0; --Y) // bottom-up
        for (int X = 0; X < 8; ++X) {
            if (ABits == 16) {
                const QRgb C = Colours[Y];
                // Each channel keeps its high four bits, alpha in the top nibble: red at alpha 192
                // packs to 0xC000 | 0x0F00 = 0xCF00.
                Put16(Pixels, static_cast<uint32_t>(Alphas[X] >> 4 << 12 | qRed(C) >> 4 << 8 |
                                                    qGreen(C) >> 4 << 4 | qBlue(C) >> 4));
            } else {
                Put32(Pixels, (Colours[Y] & 0xFFFFFF) | static_cast<uint32_t>(Alphas[X]) << 24);
            }
        }
    return Pixels;
}

TEST(BitmapImage, BmpFilesPrintAsQtDrawsThemOnWhitePaper)
{
    // A PDF 1.2 image has no transparency: the samples are the picture as Qt draws it on white paper,
    // translucent pixels blended by their alpha, pixels whose index a short palette lacks white. Each reader
    // prints exactly those colours, and the design view draws them.
    using testsupport::BmpFile;
    using testsupport::Rows;
    // Red, green and blue masks, and the alpha mask in the top byte.
    const std::vector<uint32_t> Alpha32 = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    // An 8 x AHeight picture of 16 or 32 bits with the masks AMasks.
    const auto Direct = [](uint32_t AHeaderSize, int ABits, uint32_t ACompression,
                           std::vector<uint32_t> AMasks, std::string APixels, int AHeight = 4) {
        return BmpFile({.HeaderSize = AHeaderSize,
                        .Width = 8,
                        .Height = AHeight,
                        .Bits = static_cast<uint16_t>(ABits),
                        .Compression = ACompression,
                        .Masks = std::move(AMasks),
                        .Pixels = std::move(APixels)});
    };
    // An 8 x 4 picture of ABits whose palette has AColours of the colours its pixels index.
    const auto ShortPalette = [](int ABits, uint32_t AColours) {
        return BmpFile({.Width = 8,
                        .Height = 4,
                        .Bits = static_cast<uint16_t>(ABits),
                        .ColoursUsed = AColours,
                        .PaletteEntries = static_cast<int>(AColours),
                        .Pixels = Rows(8, 4, ABits)});
    };
    // Two rows of eight: the first four pixels of each row are opaque, the other four are all
    // zero, alpha included.
    std::string HalfClear;
    for (int I = 0; I < 16; ++I)
        Put32(HalfClear, I % 8 < 4 ? 0xFF2040C0u : 0u);
    const std::pair<const char*, std::string> Cases[] = {
        {"32 bits, alpha mask, 108-byte header", Direct(108, 32, 3, Alpha32, TranslucentPixels(32))},
        {"32 bits, alpha mask, 124-byte header", Direct(124, 32, 3, Alpha32, TranslucentPixels(32))},
        {"32 bits, alpha mask, no compression", Direct(124, 32, 0, Alpha32, TranslucentPixels(32))},
        {"32 bits, the right half clear black", Direct(124, 32, 3, Alpha32, HalfClear, 2)},
        {"16 bits, 4-4-4-4 alpha mask",
         Direct(108, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, TranslucentPixels(16))},
        {"16 bits, 1-bit alpha mask", Direct(108, 16, 3, {0x7C00, 0x03E0, 0x001F, 0x8000}, Rows(8, 4, 16))},
        {"1 bit, a palette of one colour",
         QByteArray::fromHex(
             "424d42000000000000003a000000280000000800000002000000010001000000000000000000130b0000"
             "130b000001000000000000000000c800aa000000aa000000")
             .toStdString()},
        {"4 bits, a palette of 3 colours", ShortPalette(4, 3)},
        {"8 bits, a palette of 2 colours", ShortPalette(8, 2)},
    };
    // Each picture takes 4 * Scale points of height plus Gap below it.
    constexpr int Scale = 6, Left = 50, Gap = 10;
    testsupport::TTempDir Dir;
    TPdfDoc Doc;
    Doc.NewDoc();
    Doc.AddPage();
    // The layout measures from the page's top, and the page height converts it for the canvas.
    const int PageHeight = Doc.GetCanvas()->GetPageHeight();
    std::vector<QImage> Expected;
    for (const auto& [Name, Bytes] : Cases) {
        SCOPED_TRACE(Name);
        // What Qt draws on white is both the expected sample colours and the expected rendering.
        Expected.push_back(testsupport::OnWhitePaper(testsupport::ReadBmpByQt(Bytes)));
        // One file path serves every case; each case overwrites the file before loading it.
        const std::string Path = (Dir / "picture.bmp").string();
        testsupport::WriteFileBytes(Path, Bytes);
        TBitmap Bitmap;
        Bitmap.LoadFromFile(Path);
        auto Image = CreatePdfImage(&Bitmap, "Pdf-Bitmap");
        ExpectPixels(Expected.back(), PrintedColours(*Image));
        // The bitmap drawn on white must show the same colours as the PDF samples.
        QImage Drawn(Bitmap.Width(), Bitmap.Height(), QImage::Format_RGB32); // the design view
        Drawn.fill(Qt::white);
        {
            QPainter Painter(&Drawn);
            Bitmap.Draw(Painter, Drawn.rect());
        }
        ExpectPixels(Expected.back(), Drawn);
        // The name uses the count after the push, so the first image is Image1.
        const std::string XObject = "Image" + std::to_string(Expected.size());
        // Case n starts Gap + n * (4 * Scale + Gap) down the page: the third case (n = 2) at 10 +
        // 2 * 34 = 78.
        const int Top = Gap + static_cast<int>(Expected.size() - 1) * (4 * Scale + Gap);
        Doc.AddXObject(XObject, std::move(Image));
        // The y passed is PageHeight minus the top and the scaled height, converting the top-down
        // layout into the canvas's y.
        Doc.GetCanvas()->DrawXObject(Left, static_cast<float>(PageHeight - Top - Bitmap.Height() * Scale),
                                     static_cast<float>(Bitmap.Width() * Scale),
                                     static_cast<float>(Bitmap.Height() * Scale), XObject);
    }
    const auto Pdf = Dir / "pictures.pdf";
    {
        TFileStream Out(Pdf.string(), fmCreate);
        Doc.SaveToStream(Out);
    }
    outsidereaders::ExpectReadersAccept(Pdf);
    int Readers = 0;
    for (const outsidereaders::TRenderer& Reader : outsidereaders::Renderers) {
        SCOPED_TRACE(Reader.Name);
        // At 72 dpi one pixel is one point, so the layout positions above are pixel positions in
        // the page.
        const QImage Page = outsidereaders::RenderedPage(Reader, Pdf, 72);
        // A reader that gives no page is skipped, but at least two must render.
        if (Page.isNull()) continue;
        ++Readers;
        for (size_t I = 0; I < Expected.size(); ++I) {
            SCOPED_TRACE(Cases[I].first);
            ExpectPixels(Expected[I], Page, Left, Gap + static_cast<int>(I) * (4 * Scale + Gap), Scale);
        }
    }
    EXPECT_GE(Readers, 2);
}

// Every one of the 2 x 40000 indexes must appear at its own position; the values wrap at 251, so
// each row repeats its pattern.
TEST(BitmapImage, IndexedPictureWiderThanTheRowBufferIsWrittenWhole)
{
    const int W = 40000;
    auto Bitmap = BitmapOf(IndexedImage(W, 2, GreyRamp(), [](int X, int Y) { return (X + Y * 7) % 251; }));
    auto Image = CreatePdfImage(Bitmap.get(), "Pdf-Bitmap");
    const std::string Data = Samples(*Image);
    ASSERT_EQ(Data.size(), 2u * W);
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < W; ++X)
            ASSERT_EQ(static_cast<uint8_t>(Data[static_cast<size_t>(Y) * W + X]), (X + Y * 7) % 251) << X;
    EXPECT_EQ(NumberValue(Image->Attributes(), "Width"), W);
}

TEST(BitmapImage, JpegPictureIsDecodedToRgbSamples)
{
    auto Jpeg =
        JpegOf(JpegBytes(8, 8, 3, false, [](int, int, uint8_t* P) { P[0] = 200, P[1] = 100, P[2] = 50; }));
    // The bitmap creator also takes a JPEG picture and stores its decoded pixels as RGB samples.
    auto Image = CreatePdfImage(Jpeg.get(), "Pdf-Bitmap");
    EXPECT_EQ(NameValue(Image->Attributes(), "ColorSpace"), "DeviceRGB");
    const std::string Data = Samples(*Image);
    ASSERT_EQ(Data.size(), 8u * 8u * 3u);
    // JPEG is lossy, so decoded channels may differ by a few units from the colour encoded.
    EXPECT_NEAR(static_cast<uint8_t>(Data[0]), 200, 4);
    EXPECT_NEAR(static_cast<uint8_t>(Data[1]), 100, 4);
    EXPECT_NEAR(static_cast<uint8_t>(Data[2]), 50, 4);
}

// An 8-bit bitmap whose palette is missing, which the platform's own setters never leave behind.
class TNoPaletteBitmap : public TBitmap {
public:
    // The fields are set directly, so the format says 8 bits while the image has an empty colour
    // table.
    TNoPaletteBitmap()
    {
        FImage = QImage(2, 2, QImage::Format_Indexed8);
        FImage.fill(0);
        FPixelFormat = pf8bit;
    }
};

// CreateIndexedColorArray accepts only 8-bit pictures that have a palette and refuses a null
// bitmap with its own message.
TEST(IndexedColorArray, RefusesUnusableBitmaps)
{
    TPdfBitmapImage Creator;
    auto Rgb = BitmapOf(QImage(2, 2, QImage::Format_RGB888));
    ExpectRaises<EPdfInvalidImageFormat>([&] { Creator.CreateIndexedColorArray(Rgb.get()); },
                                         "only 8 bit color image is allowed.");
    auto NoPalette = std::make_unique<TNoPaletteBitmap>();
    ASSERT_EQ(NoPalette->PixelFormat(), pf8bit);
    ExpectRaises<EPdfInvalidImageFormat>([&] { Creator.CreateIndexedColorArray(NoPalette.get()); },
                                         "failed to get Palette..");
    // The creator's own failure reaches the caller unchanged.
    ExpectRaises<EPdfInvalidImageFormat>([&] { CreatePdfImage(NoPalette.get(), "Pdf-Bitmap"); },
                                         "failed to get Palette..");
    ExpectRaises<EPdfInvalidValue>([&] { Creator.CreateIndexedColorArray(nullptr); },
                                   "CreateIndexedColorArray --the bitmap is null.");
}

// A null picture and a picture without pixels each raise their own message.
TEST(BitmapImage, RefusesMissingOrEmptyPictures)
{
    TBitmap Empty;
    ExpectRaises<EPdfInvalidValue>([&] { CreatePdfImage(nullptr, "Pdf-Bitmap"); },
                                   "CreateImage --the picture is null.");
    ExpectRaises<EPdfInvalidValue>([&] { CreatePdfImage(&Empty, "Pdf-Bitmap"); },
                                   "CreateImage --the picture is empty.");
}

// ---------------------------------------------------------------------------------------------

struct TJpegCase {
    // One JPEG kind: its label, component count, whether the picture carries the marker tested by
    // HasAdobeMarker, the colour space expected, and whether a Decode array is expected.
    const char* Label;
    int Components;
    bool AdobeMarker;
    const char* ColorSpace;
    bool Decode;
};

// gtest calls this to print a case in failure messages.
void PrintTo(const TJpegCase& C, std::ostream* Os)
{
    *Os << C.Label;
}

class JpegImageCases : public ::testing::TestWithParam<TJpegCase> {};

TEST_P(JpegImageCases, EmbedsTheDataUnderTheComponentsColourSpace)
{
    const TJpegCase& C = GetParam();
    const std::string Data = JpegBytes(12, 5, C.Components, C.AdobeMarker, [&C](int X, int Y, uint8_t* P) {
        // Every component of a pixel gets the same value, so a grey picture writes one byte per
        // pixel.
        std::fill(P, P + C.Components, static_cast<uint8_t>(X * 20 + Y)); // a grey pixel has one byte
    });
    auto Jpeg = JpegOf(Data);
    ASSERT_EQ(Jpeg->ColorComponents(), C.Components);
    ASSERT_EQ(Jpeg->HasAdobeMarker(), C.AdobeMarker);

    auto Image = CreatePdfImage(Jpeg.get(), "Pdf-Jpeg");
    // The JPEG creator embeds the data unchanged under DCTDecode, without decoding it.
    EXPECT_EQ(Samples(*Image), Data);
    const TPdfDictionary& Attr = Image->Attributes();
    std::vector<std::string> ExpectedKeys{"Length",     "Filter", "Type",   "Subtype",
                                          "ColorSpace", "Width",  "Height", "BitsPerComponent"};
    // Only four components with the marker get Decode, [1 0 1 0 1 0 1 0], which inverts each of
    // the four components.
    if (C.Decode) ExpectedKeys.push_back("Decode");
    EXPECT_EQ(Keys(Attr), ExpectedKeys);
    EXPECT_EQ(NameValue(Attr, "ColorSpace"), C.ColorSpace);
    EXPECT_EQ(NumberValue(Attr, "Width"), 12);
    EXPECT_EQ(NumberValue(Attr, "Height"), 5);
    EXPECT_EQ(NumberValue(Attr, "BitsPerComponent"), 8);
    TPdfArray* Filter = Attr.PdfArrayByName("Filter");
    ASSERT_EQ(Filter->GetItemCount(), 1);
    EXPECT_EQ(dynamic_cast<TPdfName&>(*Filter->GetItems(0)).Value(), "DCTDecode");
    if (C.Decode) {
        EXPECT_EQ(pdftest::Written(*Attr.PdfArrayByName("Decode")), "[1 0 1 0 1 0 1 0 ]");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, JpegImageCases,
                         ::testing::Values(TJpegCase{"Grey", 1, false, "DeviceGray", false},
                                           TJpegCase{"Rgb", 3, false, "DeviceRGB", false},
                                           TJpegCase{"RgbAdobe", 3, true, "DeviceRGB", false},
                                           TJpegCase{"Cmyk", 4, false, "DeviceCMYK", false},
                                           TJpegCase{"CmykAdobe", 4, true, "DeviceCMYK", true}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Label); });

// The file loaded through TPicture must be written whole: Length equals its size, and its bytes
// follow "stream" directly.
TEST(JpegImage, FileIsEmbeddedByteForByteWithItsLength)
{
    testsupport::TTempDir Dir;
    const std::string Data = JpegBytes(
        33, 17, 3, false, [](int X, int Y, uint8_t* P) { P[0] = X * 7, P[1] = Y * 15, P[2] = (X ^ Y) * 5; });
    testsupport::WriteFileBytes(Dir / "photo.jpg", Data);
    TPicture Picture;
    Picture.LoadFromFile((Dir / "photo.jpg").string());

    auto Image = CreatePdfImage(Picture.Graphic(), "Pdf-Jpeg");
    const std::string Written = pdftest::Written(*Image);
    EXPECT_EQ(NumberValue(Image->Attributes(), "Length"), static_cast<int32_t>(Data.size()));
    EXPECT_NE(Written.find("/Length " + std::to_string(Data.size())), std::string::npos)
        << Written.substr(0, 200);
    EXPECT_NE(Written.find("stream\r\n" + Data + "\nendstream"), std::string::npos);
}

// The JPEG creator gives one message for any other picture and for null, and another for an empty
// JPEG.
TEST(JpegImage, RefusesOtherPictures)
{
    QImage Pixels(2, 2, QImage::Format_RGB888);
    Pixels.fill(Qt::red);
    auto Bitmap = BitmapOf(Pixels);
    ExpectRaises<EPdfInvalidValue>([&] { CreatePdfImage(Bitmap.get(), "Pdf-Jpeg"); },
                                   "only jpeg image is allowed.");
    ExpectRaises<EPdfInvalidValue>([&] { CreatePdfImage(nullptr, "Pdf-Jpeg"); },
                                   "only jpeg image is allowed.");
    TJPEGImage Empty;
    ExpectRaises<EPdfInvalidValue>([&] { CreatePdfImage(&Empty, "Pdf-Jpeg"); },
                                   "CreateImage --the picture is empty.");
}

// ---------------------------------------------------------------------------------------------

class TNotACreator : public TPersistent {};

// Aliases are matched ignoring case; the base creator's CreateImage gives nothing for any picture.
TEST(CreatePdfImage, FindsCreatorsByNameIgnoringCase)
{
    EXPECT_EQ(PdfLazFindClass("pdf-bitmap"), ClassOf<TPdfBitmapImage>("TPdfBitmapImage"));
    EXPECT_EQ(PdfLazFindClass("PDF-JPEG"), ClassOf<TPdfJpegImage>("TPdfJpegImage"));
    auto Bitmap = BitmapOf(QImage(1, 1, QImage::Format_RGB888));
    EXPECT_TRUE(CreatePdfImage(Bitmap.get(), "pdf-BITMAP"));
    EXPECT_FALSE(TPdfImageCreator().CreateImage(Bitmap.get()));
}

// An unknown name fails in the lookup; a known class that is no image creator fails in
// CreatePdfImage, with the alias in the message.
TEST(CreatePdfImage, RefusesUnknownNamesAndOtherClasses)
{
    auto Bitmap = BitmapOf(QImage(1, 1, QImage::Format_RGB888));
    ExpectRaises<EClassNotFound>([&] { CreatePdfImage(Bitmap.get(), "Pdf-Gif"); }, "No class was found");

    const TPersistentClass Other = ClassOf<TNotACreator>("TNotACreator");
    PdfLazRegisterClassAlias(Other, "Test-NotACreator");
    ExpectRaises<EPdfInvalidValue>([&] { CreatePdfImage(Bitmap.get(), "Test-NotACreator"); },
                                   "CreatePdfImage --Test-NotACreator is not an image creator.");
    // The probe class is removed from the class table so it does not stay registered for later
    // tests.
    UnRegisterClass(Other);
}

TEST(CreatePdfImage, FinalizeTakesTheCreatorsOutOfTheClassTable)
{
    ASSERT_TRUE(GetClass("TPdfBitmapImage"));
    ASSERT_TRUE(GetClass("TPdfJpegImage"));
    // Finalizing in the reverse order of initializing; the later initialization restores both
    // classes for the other tests.
    PdfJpegImageFinalize();
    PdfImagesFinalize();
    EXPECT_FALSE(GetClass("TPdfBitmapImage"));
    EXPECT_FALSE(GetClass("TPdfJpegImage"));
    PdfImagesInitialize();
    PdfJpegImageInitialize();
    EXPECT_TRUE(GetClass("TPdfBitmapImage"));
    EXPECT_TRUE(GetClass("TPdfJpegImage"));
}

// ---------------------------------------------------------------------------------------------

// Every kind of picture drawn into one document, checked as a PDF reader renders it.
TEST(ImagesRendered, EveryPictureShowsItsColours)
{
    constexpr int W = 32, H = 16, Scale = 4;
    // One picture to draw: its label, the picture, the creator name and the colours expected at
    // the centres of its left and right halves.
    struct TRendered {
        std::string Name;
        std::unique_ptr<TGraphic> Picture;
        const char* Creator;
        QColor Left, Right;
    };
    testsupport::TTempDir Dir;
    std::vector<TRendered> Pictures;

    // BMP files, indexed and RGB, through the platform's loader.
    auto Indexed = BitmapOf(IndexedImage(W, H, {qRgb(0, 160, 0), qRgb(250, 200, 0)},
                                         [](int X, int) { return X < W / 2 ? 0 : 1; }));
    // The bitmaps go through a file so that TPicture's loader decides the graphic type.
    Indexed->SaveToFile((Dir / "indexed.bmp").string());
    QImage RgbPixels(W, H, QImage::Format_RGB888);
    for (int X = 0; X < W; ++X)
        for (int Y = 0; Y < H; ++Y)
            RgbPixels.setPixel(X, Y, X < W / 2 ? qRgb(200, 0, 200) : qRgb(0, 200, 200));
    BitmapOf(RgbPixels)->SaveToFile((Dir / "rgb.bmp").string());
    for (const char* File : {"indexed.bmp", "rgb.bmp"}) {
        TPicture Loaded;
        Loaded.LoadFromFile((Dir / File).string());
        const bool IsIndexed = std::string(File) == "indexed.bmp";
        // Loaded is destroyed at the end of each pass, so its graphic is cloned.
        Pictures.push_back({File, Loaded.Graphic()->Clone(), "Pdf-Bitmap",
                            IsIndexed ? QColor(0, 160, 0) : QColor(200, 0, 200),
                            IsIndexed ? QColor(250, 200, 0) : QColor(0, 200, 200)});
    }

    Pictures.push_back({"grey", JpegOf(JpegBytes(W, H, 1, false, Halves(W, {40}, {220}))), "Pdf-Jpeg",
                        QColor(40, 40, 40), QColor(220, 220, 220)});
    Pictures.push_back({"rgb", JpegOf(JpegBytes(W, H, 3, false, Halves(W, {220, 30, 30}, {30, 30, 220}))),
                        "Pdf-Jpeg", QColor(220, 30, 30), QColor(30, 30, 220)});
    // Adobe's CMYK is stored inverted: 255 is no ink. Left pure yellow ink, right pure cyan ink.
    Pictures.push_back({"cmyk-adobe",
                        JpegOf(JpegBytes(W, H, 4, true, Halves(W, {255, 255, 0, 255}, {0, 255, 255, 255}))),
                        "Pdf-Jpeg", QColor(255, 242, 0), QColor(0, 174, 239)});
    // Plain CMYK stores ink, not its inverse: the same yellow and cyan as above, with the colours
    // expected equal.
    Pictures.push_back({"cmyk", JpegOf(JpegBytes(W, H, 4, false, Halves(W, {0, 0, 255, 0}, {255, 0, 0, 0}))),
                        "Pdf-Jpeg", QColor(255, 242, 0), QColor(0, 174, 239)});

    TPdfDoc Doc;
    Doc.NewDoc();
    Doc.AddPage();
    for (size_t I = 0; I < Pictures.size(); ++I) {
        const std::string Name = "Image" + std::to_string(I);
        Doc.AddXObject(Name, CreatePdfImage(Pictures[I].Picture.get(), Pictures[I].Creator));
        // Each picture is 64 points tall with 20 between; picture I = 0 has its lower edge at y =
        // 800 - 84 = 716.
        Doc.GetCanvas()->DrawXObject(50, static_cast<float>(800 - (I + 1) * (H * Scale + 20)), W * Scale,
                                     H * Scale, Name);
    }
    {
        TFileStream Out((Dir / "images.pdf").string(), fmCreate);
        Doc.SaveToStream(Out);
        // Flushed before the stream closes, so that the outside tools below read the whole file.
        Out.Flush();
    }
    EXPECT_TRUE(testsupport::QpdfCheck(Dir / "images.pdf"));

    int Status = -1;
    // With -singlefile the page is written as page.png; Status receives the command's exit code.
    testsupport::RunCommand("pdftoppm -r 72 -png -singlefile '" + (Dir / "images.pdf").string() + "' '" +
                                (Dir / "page").string() + "' 2>&1",
                            &Status);
    ASSERT_EQ(Status, 0);
    QImage Page((Dir / "page.png").string().c_str());
    ASSERT_FALSE(Page.isNull());
    // At 72 dpi the page is 842 pixels tall, one pixel per point of page height.
    ASSERT_EQ(Page.height(), 842);

    // Channels may differ by up to 24, which covers lossy JPEG data and each reader's colour
    // conversion.
    const auto Near = [](QColor A, QColor B) {
        return std::abs(A.red() - B.red()) <= 24 && std::abs(A.green() - B.green()) <= 24 &&
               std::abs(A.blue() - B.blue()) <= 24;
    };
    for (size_t I = 0; I < Pictures.size(); ++I) {
        // Converts the bottom-up y back to rows from the top: picture 0 starts at 842 - 716 - 64 =
        // 62.
        const int Top = 842 - (800 - static_cast<int>(I + 1) * (H * Scale + 20)) - H * Scale;
        const int MidY = Top + H * Scale / 2;
        // Read at a quarter and three quarters across, halfway down, well inside each half.
        const QColor Left = Page.pixelColor(50 + W * Scale / 4, MidY);
        const QColor Right = Page.pixelColor(50 + W * Scale * 3 / 4, MidY);
        EXPECT_TRUE(Near(Left, Pictures[I].Left)) << Pictures[I].Name << " left " << Left.name().toStdString()
                                                  << " expected " << Pictures[I].Left.name().toStdString();
        EXPECT_TRUE(Near(Right, Pictures[I].Right))
            << Pictures[I].Name << " right " << Right.name().toStdString() << " expected "
            << Pictures[I].Right.name().toStdString();
    }
}

// ---------------------------------------------------------------------------------------------

// Compressor settings: the colours stored as AStored, the markers written, the components named AIds
// (libjpeg's names for AStored when empty).
std::function<void(jpeg_compress_struct&)> Stored(J_COLOR_SPACE AStored, bool AJfif, bool AAdobe,
                                                  std::vector<int> AIds = {})
{
    // jpeg_set_colorspace resets the JFIF and marker flags and the component ids, so those are set
    // after it, in this order.
    return [=](jpeg_compress_struct& AInfo) {
        jpeg_set_colorspace(&AInfo, AStored);
        AInfo.write_JFIF_header = AJfif ? TRUE : FALSE;
        AInfo.write_Adobe_marker = AAdobe ? TRUE : FALSE;
        for (size_t C = 0; C < AIds.size(); ++C)
            AInfo.comp_info[C].component_id = AIds[C];
    };
}

// Three-component JPEG data of every kind that decides its colours, drawn by the PDF readers: each
// picture that loads prints the pixels libjpeg decodes (and the program's own decoding gives), with the
// image dictionary of any JPEG picture. The kinds whose colours no image dictionary can make every reader
// take as libjpeg takes them are refused at load.
TEST(JpegImageRendered, EveryReaderDrawsLibjpegsColoursOrThePictureIsRefused)
{
    constexpr int W = 24, H = 16, Scale = 4;
    const std::string ReadersRgb = "unsupported JPEG with a JFIF marker and an Adobe marker that says RGB "
                                   "(libjpeg decodes its colours as YCbCr, PDF readers as RGB)";
    const std::string ReadersYcc = "unsupported JPEG of components named R, G and B without an Adobe marker "
                                   "(libjpeg decodes its colours as RGB, some PDF readers as YCbCr)";
    // Component ids are written as the letters' character codes.
    const int R = 'R', G = 'G', B = 'B';
    const struct {
        const char* Name;
        std::function<void(jpeg_compress_struct&)> Configure;
        // Overwrites the transform byte of the marker written; -1 leaves the byte libjpeg wrote.
        int AdobeTransform; // written over the Adobe marker's; -1 keeps it
        std::string Refusal;
    } Kinds[] = {
        {"JFIF", Stored(JCS_YCbCr, true, false), -1, ""},
        {"JFIF, components named R, G, B", Stored(JCS_YCbCr, true, false, {R, G, B}), -1, ""},
        {"JFIF and Adobe transform 1", Stored(JCS_YCbCr, true, true), -1, ""},
        {"JFIF and Adobe transform 2", Stored(JCS_YCbCr, true, true), 2, ""},
        {"Adobe transform 0, as cjpeg -rgb writes it", Stored(JCS_RGB, false, true), -1, ""},
        {"Adobe transform 0, components named 1, 2, 3", Stored(JCS_RGB, false, true, {1, 2, 3}), -1, ""},
        {"Adobe transform 1", Stored(JCS_YCbCr, false, true), -1, ""},
        {"Adobe transform 1, components named R, G, B", Stored(JCS_YCbCr, false, true, {R, G, B}), -1, ""},
        {"Adobe transform 2", Stored(JCS_YCbCr, false, true), 2, ""},
        {"no marker, components named 1, 2, 3", Stored(JCS_YCbCr, false, false), -1, ""},
        {"no marker, components named 0, 1, 2", Stored(JCS_YCbCr, false, false, {0, 1, 2}), -1, ""},
        {"no marker, components named r, g, b", Stored(JCS_YCbCr, false, false, {'r', 'g', 'b'}), -1, ""},
        // libjpeg takes YCbCr from the JFIF marker; the readers take RGB from the Adobe marker.
        {"JFIF and Adobe transform 0", Stored(JCS_RGB, true, true), -1, ReadersRgb},
        // libjpeg takes RGB from the names; Ghostscript and MuPDF take YCbCr.
        {"no marker, components named R, G, B", Stored(JCS_RGB, false, false), -1, ReadersYcc},
    };
    struct TPrinted {
        const char* Name;
        std::string Samples; // libjpeg's
        // Left and Top are in points, the same as pixels at 72 dpi.
        int Left, Top;       // where it is drawn, in points from the page's top left corner
    };
    std::vector<TPrinted> Printed;
    TPdfDoc Doc;
    Doc.NewDoc();
    Doc.AddPage();
    for (const auto& K : Kinds) {
        SCOPED_TRACE(K.Name);
        std::string Data = JpegBytes(
            W, H, 3, false,
            [](int X, int Y, uint8_t* P) {
                // Red ramps with X and green with Y; blue alternates 220 and 30 in 4 x 4 blocks.
                P[0] = static_cast<uint8_t>(X * 11), P[1] = static_cast<uint8_t>(Y * 17);
                P[2] = (X / 4 + Y / 4) % 2 ? 220 : 30;
            },
            K.Configure);
        // The byte 11 past the start of the string "Adobe" is the one this test treats as the
        // marker's transform.
        if (K.AdobeTransform >= 0) Data[Data.find("Adobe") + 11] = static_cast<char>(K.AdobeTransform);
        libjpeg::TDecoded Decoded;
        // An empty verdict means libjpeg decodes the data, and Decoded then holds the samples it
        // gives.
        ASSERT_EQ(libjpeg::Verdict(Data, UINT64_MAX, &Decoded), "");
        std::unique_ptr<TJPEGImage> Jpeg;
        std::string Refusal;
        try {
            Jpeg = JpegOf(Data);
        } catch (const EInvalidGraphic& E) {
            // The message of a refused picture is compared with the kind's expected refusal, and
            // an empty one means the picture loaded.
            Refusal = E.Message();
        }
        EXPECT_EQ(Refusal, K.Refusal);
        // A refused kind is neither embedded nor drawn.
        if (!Jpeg) continue;
        auto Image = CreatePdfImage(Jpeg.get(), "Pdf-Jpeg");
        // Three-component pictures get no Decode array.
        EXPECT_EQ(Keys(Image->Attributes()),
                  (std::vector<std::string>{"Length", "Filter", "Type", "Subtype", "ColorSpace", "Width",
                                            "Height", "BitsPerComponent"}));
        const int I = static_cast<int>(Printed.size());
        // Four pictures per row: the sixth (I = 5) sits at Left 20 + 116 = 136, Top 20 + 84 = 104.
        Printed.push_back(
            {K.Name, Decoded.Samples, 20 + I % 4 * (W * Scale + 20), 20 + I / 4 * (H * Scale + 20)});
        const std::string Name = "Image" + std::to_string(I);
        Doc.AddXObject(Name, std::move(Image));
        Doc.GetCanvas()->DrawXObject(static_cast<float>(Printed.back().Left),
                                     static_cast<float>(842 - Printed.back().Top - H * Scale), W * Scale,
                                     H * Scale, Name);
    }
    testsupport::TTempDir Dir;
    {
        TFileStream Out((Dir / "kinds.pdf").string(), fmCreate);
        Doc.SaveToStream(Out);
    }
    outsidereaders::ExpectReadersAccept(Dir / "kinds.pdf");
    const auto Pages = outsidereaders::RenderedFirstPages(Dir / "kinds.pdf", 72);
    // The check needs at least two readers that render the page.
    EXPECT_GE(Pages.size(), 2u);
    for (const auto& [Reader, Page] : Pages)
        for (const TPrinted& P : Printed) {
            // The middle of each pixel's square: the readers' decoders differ from libjpeg's by a unit or
            // two at most, a wrong colour transform by about 100 a channel.
            uint64_t Error = 0;
            for (int Y = 0; Y < H; ++Y)
                for (int X = 0; X < W; ++X)
                    for (int C = 0; C < 3; ++C) {
                        // The page is read as three bytes per pixel, at the centre of each pixel's
                        // square.
                        const int Drawn = Page.constScanLine(
                            P.Top + Y * Scale + Scale / 2)[3 * (P.Left + X * Scale + Scale / 2) + C];
                        Error += std::abs(Drawn - static_cast<uint8_t>(P.Samples[3 * (Y * W + X) + C]));
                    }
            // The bound is a mean error of 2 per channel: 2 * 24 * 16 * 3 = 2304 in all.
            EXPECT_LE(Error, 2u * W * H * 3)
                << Reader << ", " << P.Name << ": mean error " << double(Error) / (W * H * 3);
        }
}

} // namespace
