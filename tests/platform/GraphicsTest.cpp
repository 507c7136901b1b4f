// Pictures: BMP depths and palettes, JPEG headers and lazy decoding, loading by extension, failures.
#include <cstdio>
#include <functional>
#include <vector>

#include <QImageReader>
#include <QPainter>
#include <gtest/gtest.h>

#include <jpeglib.h>

#include "platform/BmpFormat.h"
#include "platform/Graphics.h"
#include "tests/TestSupport.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::TTempDir;
using testsupport::WriteFileBytes;

// ---- Files made by hand, independent of the bitmap's own writer.

struct TBmpSpec {
    // The defaults give a 5 x 3, 24-bit bitmap with no compression, no masks and no palette.
    int Width = 5, Height = 3, Bits = 24;
    uint32_t Compression = 0;                // 3: bit fields, masks below
    std::vector<uint32_t> Masks;             // red, green, blue
    std::vector<uint32_t> Palette;           // $RRGGBB
    // Called as Value(x, y) once for every pixel, in the file's row order.
    std::function<uint32_t(int, int)> Value; // palette index, or the raw pixel value
    // A top-down file stores its top row first and writes a negative height.
    bool TopDown = false;
};

// A BMP file with a 40-byte header; rows bottom-up unless TopDown.
std::string MakeBmp(const TBmpSpec& B)
{
    std::string Rows;
    for (int I = 0; I < B.Height; ++I) {
        const int Y = B.TopDown ? I : B.Height - 1 - I;
        std::string Row;
        uint32_t Acc = 0;
        int AccBits = 0;
        for (int X = 0; X < B.Width; ++X) {
            const uint32_t V = B.Value(X, Y);
            // Depths below 8 pack pixels starting from the most significant bit: at 4 bits the
            // first pixel fills the high nibble. A byte is emitted once 8 bits have gathered,
            // which requires Bits to divide 8.
            if (B.Bits < 8) {
                Acc = Acc << B.Bits | V;
                AccBits += B.Bits;
                if (AccBits == 8) {
                    Row += static_cast<char>(Acc);
                    Acc = 0;
                    AccBits = 0;
                }
            } else {
                // Wider values are written least significant byte first. A 24-bit 0xRRGGBB comes
                // out as blue, green, red, and 16 bits write only the two low bytes.
                for (int K = 0; K < B.Bits / 8; ++K)
                    Row += static_cast<char>(V >> (8 * K) & 0xFF);
            }
        }
        // A partial last byte is shifted up so its pixels keep the top bits. In the 1-bit case, 9
        // wide, the ninth pixel ends up in bit 7 of a second byte.
        if (AccBits > 0) Row += static_cast<char>(Acc << (8 - AccBits));
        // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits are 15 bytes, padded to
        // 16.
        while (Row.size() % 4)
            Row += '\0';
        Rows += Row;
    }
    // Pixel data starts after the 14-byte file header, the 40-byte info header and 4 bytes per
    // mask and per palette entry. Two palette entries give an offset of 62.
    const uint32_t Off = 14 + 40 + 4 * static_cast<uint32_t>(B.Masks.size() + B.Palette.size());
    std::string S = "BM";
    // This field order fixes the offsets the tests patch: pixel offset at 10, header size at 14,
    // width at 18, height at 22, bits per pixel at 28 and compression at 30.
    Put32(S, Off + static_cast<uint32_t>(Rows.size()));
    Put32(S, 0);
    Put32(S, Off);
    Put32(S, 40);
    Put32(S, static_cast<uint32_t>(B.Width));
    Put32(S, static_cast<uint32_t>(B.TopDown ? -B.Height : B.Height));
    Put16(S, 1);
    Put16(S, static_cast<uint32_t>(B.Bits));
    Put32(S, B.Compression);
    Put32(S, static_cast<uint32_t>(Rows.size()));
    // The horizontal and vertical resolution fields hold the same value.
    Put32(S, 2835);
    Put32(S, 2835);
    // The colours-used field equals the palette's length, so a reader takes exactly that many
    // entries.
    Put32(S, static_cast<uint32_t>(B.Palette.size()));
    Put32(S, 0);
    // Masks come right after the info header and before the palette, matching how the offset above
    // counts them.
    for (uint32_t M : B.Masks)
        Put32(S, M);
    for (uint32_t C : B.Palette)
        Put32(S, C); // stored as blue, green, red, 0
    return S + Rows;
}

// Puts V at AAt of a file's bytes, least significant byte first.
void SetU32(std::string& ABytes, size_t AAt, uint32_t V)
{
    for (int I = 0; I < 4; ++I)
        ABytes[AAt + I] = static_cast<char>(V >> (8 * I));
}

// Red goes in the low byte and blue in the third, the TGraphicsColor layout this file compares
// against.
TGraphicsColor Rgb(int R, int G, int B)
{
    return R | G << 8 | B << 16;
}

// Palette specs are 0xRRGGBB, and this reorders them into Rgb's layout: 0x102030 gives Rgb(0x10,
// 0x20, 0x30).
TGraphicsColor FromPalette(uint32_t C)
{
    return Rgb(C >> 16 & 0xFF, C >> 8 & 0xFF, C & 0xFF);
}

// A JPEG file written by libjpeg: 1 (grey), 3 (RGB) or 4 (CMYK) components from APixel(x, y, channel).
std::string MakeJpeg(int AWidth, int AHeight, int AComponents, bool AAdobe,
                     const std::function<int(int, int, int)>& APixel)
{
    // Adapts a per-channel callback to JpegBytes's callback, which fills one sample per component
    // for each pixel.
    return testsupport::JpegBytes(AWidth, AHeight, AComponents, AAdobe, [&](int X, int Y, uint8_t* ASamples) {
        for (int K = 0; K < AComponents; ++K)
            ASamples[K] = static_cast<uint8_t>(APixel(X, Y, K));
    });
}

// Whether two colours differ by at most ATolerance in every channel (JPEG is lossy).
::testing::AssertionResult Near(TGraphicsColor A, TGraphicsColor B, int ATolerance)
{
    // Compares the three low bytes one channel at a time and ignores any higher bits.
    for (int Shift = 0; Shift < 24; Shift += 8)
        if (std::abs((A >> Shift & 0xFF) - (B >> Shift & 0xFF)) > ATolerance)
            return ::testing::AssertionFailure() << std::hex << A << " is not near " << B;
    return ::testing::AssertionSuccess();
}

// Runs AAction and checks that it raises E with a message that contains AText.
template <class E>
::testing::AssertionResult RaisesWith(const std::function<void()>& AAction, const std::string& AText)
{
    // E is tried first, so it is judged by its message even if it also derives from
    // std::exception. The message only has to contain AText, not equal it.
    try {
        AAction();
    } catch (const E& Ex) {
        if (Ex.Message().find(AText) == std::string::npos)
            return ::testing::AssertionFailure()
                   << "message \"" << Ex.Message() << "\" lacks \"" << AText << "\"";
        return ::testing::AssertionSuccess();
    } catch (const std::exception& Ex) {
        return ::testing::AssertionFailure() << "other exception: " << Ex.what();
    }
    // An action that returns normally is a failure.
    return ::testing::AssertionFailure() << "nothing raised";
}

std::vector<uint32_t> GreyPalette()
{
    std::vector<uint32_t> P;
    for (uint32_t I = 0; I < 256; ++I)
        P.push_back(I << 16 | I << 8 | I);
    return P;
}

std::vector<TPaletteEntry> Palette(const TBitmap& B)
{
    // Asks for up to 256 entries and shrinks to the count returned, so a bitmap without a palette
    // yields an empty vector.
    std::vector<TPaletteEntry> Entries(256);
    Entries.resize(static_cast<size_t>(B.GetPaletteEntries(0, 256, Entries.data())));
    return Entries;
}

// ---- BMP files of every depth

struct TDepthCase {
    const char* Name;
    TBmpSpec Spec;
    TPixelFormat Format;
    // The colour each pixel must read back as.
    std::function<TGraphicsColor(int, int)> Expected;
};

// Serves as the 4-bit case's palette and, indexed the same way, as its expected colours.
const std::vector<uint32_t> Sixteen = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                       0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                       0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

std::vector<TDepthCase> DepthCases()
{
    // Spreads the indexes over all 16 entries: pixel (4, 2) gets (12 + 10) % 16 = 6.
    const auto Index16 = [](int X, int Y) { return static_cast<uint32_t>((X * 3 + Y * 5) % 16); };
    // The expected colour of the direct-colour cases: red runs from 0 to 160, green from 0 to 128,
    // and blue is 200.
    const auto Direct = [](int X, int Y) { return Rgb(X * 40, Y * 64, 200); };
    std::vector<TDepthCase> Cases;
    // At 9 pixels wide, each 1-bit row takes two bytes and exercises the packed tail. The pixels
    // alternate between the two palette entries like a chessboard.
    Cases.push_back(
        {"1bit",
         {9, 3, 1, 0, {}, {0x102030, 0xF0E0D0}, [](int X, int Y) { return uint32_t((X + Y) % 2); }},
         pf1bit,
         [](int X, int Y) { return FromPalette((X + Y) % 2 ? 0xF0E0D0 : 0x102030); }});
    Cases.push_back({"4bit", {5, 3, 4, 0, {}, Sixteen, Index16}, pf4bit, [=](int X, int Y) {
                         return FromPalette(Sixteen[Index16(X, Y)]);
                     }});
    // Indexes run up to 4 * 50 + 2 = 202 in the grey palette, so each pixel expects the grey level
    // of its own index.
    Cases.push_back({"8bit",
                     {5, 3, 8, 0, {}, GreyPalette(), [](int X, int Y) { return uint32_t(X * 50 + Y); }},
                     pf8bit,
                     [](int X, int Y) { return Rgb(X * 50 + Y, X * 50 + Y, X * 50 + Y); }});
    // Uncompressed 16 bits are read as 5 bits per channel, with red at bits 10 to 14. X * 40, Y *
    // 64 and 200 are all multiples of 8, so their top 5 bits lose nothing.
    Cases.push_back(
        {"15bit",
         {5,
          3,
          16,
          0,
          {},
          {},
          [=](int X, int Y) { return uint32_t((X * 40 >> 3) << 10 | (Y * 64 >> 3) << 5 | 200 >> 3); }},
         pf15bit,
         [](int X, int Y) { return Rgb(X * 40, Y * 64, 200 & ~7); }});
    // With bit fields 0xF800, 0x07E0 and 0x001F, green gets 6 bits, so its value is shifted right
    // by 2 instead of 3.
    Cases.push_back(
        {"16bit",
         {5,
          3,
          16,
          3,
          {0xF800, 0x07E0, 0x001F},
          {},
          [=](int X, int Y) { return uint32_t((X * 40 >> 3) << 11 | (Y * 64 >> 2) << 5 | 200 >> 3); }},
         pf16bit,
         [](int X, int Y) { return Rgb(X * 40, Y * 64, 200 & ~7); }});
    // The value is 0xRRGGBB with blue in the low byte, which MakeBmp writes first: the order a
    // 24-bit row stores.
    Cases.push_back(
        {"24bit",
         {5, 3, 24, 0, {}, {}, [=](int X, int Y) { return uint32_t(200 | Y * 64 << 8 | X * 40 << 16); }},
         pf24bit,
         Direct});
    // The same pixels with the rows stored the other way round and a negative height, so the
    // expected colours are identical.
    Cases.push_back({"24bitTopDown",
                     {5,
                      3,
                      24,
                      0,
                      {},
                      {},
                      [=](int X, int Y) { return uint32_t(200 | Y * 64 << 8 | X * 40 << 16); },
                      true},
                     pf24bit,
                     Direct});
    // The same value in 4 bytes per pixel, with the top byte zero.
    Cases.push_back(
        {"32bit",
         {5, 3, 32, 0, {}, {}, [=](int X, int Y) { return uint32_t(200 | Y * 64 << 8 | X * 40 << 16); }},
         pf32bit,
         Direct});
    return Cases;
}

// 5-bit channels widen by repeating their top bits, so compare the 15/16-bit cases on the top 5 bits.
bool SameColour(TGraphicsColor A, TGraphicsColor B, TPixelFormat AFormat)
{
    // 0xF8F8F8 keeps the top 5 bits of each channel, so a 16-bit green's sixth bit is ignored as
    // well.
    const int Mask = AFormat == pf15bit || AFormat == pf16bit ? 0xF8F8F8 : 0xFFFFFF;
    return (A & Mask) == (B & Mask);
}

TEST(Bitmap, LoadsEveryDepthWithItsPixelFormatPaletteAndColours)
{
    TTempDir Dir;
    for (const TDepthCase& C : DepthCases()) {
        SCOPED_TRACE(C.Name);
        const auto Path = (Dir / (std::string(C.Name) + ".bmp")).string();
        WriteFileBytes(Path, MakeBmp(C.Spec));
        TPicture Picture;
        Picture.LoadFromFile(Path);
        TBitmap* B = Picture.Bitmap();
        ASSERT_NE(B, nullptr);
        // A BMP file must not produce a JPEG picture.
        EXPECT_EQ(dynamic_cast<TJPEGImage*>(B), nullptr);
        EXPECT_EQ(B->PixelFormat(), C.Format);
        EXPECT_EQ(Picture.Width(), C.Spec.Width);
        EXPECT_EQ(Picture.Height(), C.Spec.Height);
        EXPECT_FALSE(B->Empty());
        const std::vector<TPaletteEntry> Entries = Palette(*B);
        // Direct-colour depths expect no palette entries at all.
        ASSERT_EQ(Entries.size(), C.Spec.Palette.size());
        for (size_t I = 0; I < Entries.size(); ++I)
            EXPECT_EQ(Rgb(Entries[I].peRed, Entries[I].peGreen, Entries[I].peBlue),
                      FromPalette(C.Spec.Palette[I]));
        for (int Y = 0; Y < C.Spec.Height; ++Y)
            for (int X = 0; X < C.Spec.Width; ++X) {
                const TGraphicsColor Want = C.Expected(X, Y);
                EXPECT_TRUE(SameColour(B->Pixel(X, Y), Want, C.Format)) << X << "," << Y;
                // Colors gives 16-bit channels whose high byte equals the 8-bit channel from
                // Pixel, with full alpha.
                const TFPColor F = B->Colors(X, Y);
                EXPECT_EQ(F.red >> 8, B->Pixel(X, Y) & 0xFF);
                EXPECT_EQ(F.blue >> 8, B->Pixel(X, Y) >> 16 & 0xFF);
                EXPECT_EQ(F.alpha, 0xFFFF);
            }
    }
}

TEST(Bitmap, EightBitChannelsReadAsSixteenBitsWithTheSameHighByte)
{
    QImage Image(2, 1, QImage::Format_RGB888);
    Image.setPixel(0, 0, qRgb(255, 0, 0));
    Image.setPixel(1, 0, qRgb(0x12, 0x34, 0x56));
    TBitmap B;
    B.SetImage(Image);
    EXPECT_EQ(B.PixelFormat(), pf24bit);
    // An 8-bit channel v becomes v * 257: 0x12 reads as 0x1212 and 255 as 0xFFFF.
    const TFPColor Red = B.Colors(0, 0), Other = B.Colors(1, 0);
    EXPECT_EQ(Red.red, 0xFFFF);
    EXPECT_EQ(Red.green, 0);
    EXPECT_EQ(Other.red, 0x1212);
    EXPECT_EQ(Other.green, 0x3434);
    EXPECT_EQ(Other.blue, 0x5656);
    EXPECT_EQ(B.Pixel(0, 0), clRed);
}

TEST(Bitmap, IndexedPicturesWidenToEightBitsKeepingPaletteAndIndexes)
{
    TTempDir Dir;
    for (const TDepthCase& C : DepthCases()) {
        if (C.Format != pf1bit && C.Format != pf4bit) continue;
        SCOPED_TRACE(C.Name);
        const auto Path = (Dir / "p.bmp").string();
        WriteFileBytes(Path, MakeBmp(C.Spec));
        TBitmap B;
        B.LoadFromFile(Path);
        // Widening keeps the 2- or 16-entry palette instead of growing it to 256, and each
        // scan-line byte is the original index.
        B.SetPixelFormat(pf8bit);
        EXPECT_EQ(B.PixelFormat(), pf8bit);
        EXPECT_EQ(Palette(B).size(), C.Spec.Palette.size());
        for (int Y = 0; Y < C.Spec.Height; ++Y)
            for (int X = 0; X < C.Spec.Width; ++X) {
                EXPECT_EQ(B.ScanLine(Y)[X], C.Spec.Value(X, Y));
                EXPECT_EQ(B.Pixel(X, Y), C.Expected(X, Y));
            }
    }
}

TEST(Bitmap, DirectColourPicturesConvertToTwentyFourBitRows)
{
    TTempDir Dir;
    for (const TDepthCase& C : DepthCases()) {
        // The 8-bit grey case is converted too, so its palette must drop to no entries.
        if (C.Format == pf1bit || C.Format == pf4bit || C.Format == pf24bit) continue;
        SCOPED_TRACE(C.Name);
        const auto Path = (Dir / "p.bmp").string();
        WriteFileBytes(Path, MakeBmp(C.Spec));
        TBitmap B;
        B.LoadFromFile(Path);
        const TGraphicsColor Before = B.Pixel(2, 1);
        B.SetPixelFormat(pf24bit);
        EXPECT_EQ(B.PixelFormat(), pf24bit);
        EXPECT_EQ(B.GetPaletteEntries(0, 256, std::vector<TPaletteEntry>(256).data()), 0);
        // Pixel 2 of a 24-bit row is bytes 6 to 8, read here as red, green, blue. It must match
        // the colour read before the conversion.
        const uint8_t* Row = B.ScanLine(1);
        EXPECT_EQ(Rgb(Row[6], Row[7], Row[8]), Before);
    }
}

TEST(Bitmap, ManyColoursNarrowToSixteenStandardOnes)
{
    QImage Image(20, 20, QImage::Format_RGB32);
    for (int Y = 0; Y < 20; ++Y)
        for (int X = 0; X < 20; ++X)
            Image.setPixel(X, Y, qRgb(X * 12, Y * 12, 0));
    TBitmap B;
    B.SetImage(Image);
    // The colour set here is one of the standard sixteen, so it survives narrowing exactly while
    // the gradient's colours are matched to the palette.
    B.SetPixel(0, 0, clBlue);
    B.SetPixelFormat(pf4bit);
    EXPECT_EQ(B.PixelFormat(), pf4bit);
    EXPECT_EQ(Palette(B).size(), 16u);
    EXPECT_EQ(B.Pixel(0, 0), clBlue);
    // Every index of the narrowed image must be below 16.
    for (int Y = 0; Y < 20; ++Y)
        for (int X = 0; X < 20; ++X)
            EXPECT_LT(B.Image().pixelIndex(X, Y), 16);
}

TEST(Bitmap, SavesAndReloadsEveryPixelFormat)
{
    TTempDir Dir;
    QImage Source(7, 4, QImage::Format_RGB32);
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 7; ++X)
            Source.setPixel(X, Y, qRgb(X * 32, Y * 64, (X + Y) % 2 ? 255 : 0));
    // Each format is made from the same source by SetPixelFormat, then saved and reloaded. The
    // palette size and colours must survive, with 15 and 16 bits compared on their top 5 bits.
    for (TPixelFormat Format : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(Format);
        TBitmap B;
        B.SetImage(Source);
        B.SetPixelFormat(Format);
        const auto Path = (Dir / "round.bmp").string();
        B.SaveToFile(Path);
        TBitmap Back;
        Back.LoadFromFile(Path);
        EXPECT_EQ(Back.PixelFormat(), Format);
        ASSERT_EQ(Back.Width(), 7);
        ASSERT_EQ(Back.Height(), 4);
        EXPECT_EQ(Palette(Back).size(), Palette(B).size());
        for (int Y = 0; Y < 4; ++Y)
            for (int X = 0; X < 7; ++X)
                EXPECT_TRUE(SameColour(Back.Pixel(X, Y), B.Pixel(X, Y), Format)) << X << "," << Y;
    }
}

// The rows of a saved bitmap hold the pixels in the file's order, and zero past them, whatever the
// image's memory holds there.
TEST(Bitmap, SavedRowsHoldThePixelsAndZeroPastThem)
{
    const auto Indexed = [](std::vector<int> AIndexes, int AColours) {
        // An 8-bit image with AColours grey entries, each pixel given by its index.
        QImage Image(static_cast<int>(AIndexes.size()), 1, QImage::Format_Indexed8);
        QList<QRgb> Table;
        for (int I = 0; I < AColours; ++I)
            Table.append(qRgb(I, I, I));
        Image.setColorTable(Table);
        for (size_t X = 0; X < AIndexes.size(); ++X)
            Image.setPixel(static_cast<int>(X), 0, static_cast<uint>(AIndexes[X]));
        return Image;
    };
    const auto Direct = [](QImage::Format AFormat, QRgb AColour) {
        QImage Image(1, 1, AFormat);
        Image.fill(Qt::transparent); // unused bits set where the format has them
        Image.setPixel(0, 0, AColour);
        return Image;
    };
    // Seven 1-bit pixels fit in one byte. fill(1) sets all eight bits and pixel 0 is then cleared,
    // so the saved byte must be 0x7E with the padding bit zero.
    QImage Mono(7, 1, QImage::Format_Mono);
    Mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    Mono.fill(1); // the bit past the seventh pixel too
    Mono.setPixel(0, 0, 0);
    // Traced rows: indexes 1, 2, 3 at 4 bits pack as 0x12 then 0x30. Pure red is 0x7C00 at 15 bits
    // and 0xF800 at 16 bits, stored low byte first. 24 and 32 bits store blue, green, red,
    // followed by padding or alpha.
    const struct {
        const char* Name;
        QImage Image;
        TPixelFormat Format;
        std::string Row;
    } Cases[] = {
        {"1 bit", Mono, pf1bit, std::string("\x7E\0\0\0", 4)},
        {"4 bits", Indexed({1, 2, 3}, 16), pf4bit, std::string("\x12\x30\0\0", 4)},
        {"8 bits", Indexed({5, 6, 7}, 8), pf8bit, std::string("\x05\x06\x07\0", 4)},
        {"15 bits", Direct(QImage::Format_RGB555, qRgb(255, 0, 0)), pf15bit, std::string("\0\x7C\0\0", 4)},
        {"16 bits", Direct(QImage::Format_RGB16, qRgb(255, 0, 0)), pf16bit, std::string("\0\xF8\0\0", 4)},
        {"24 bits", Direct(QImage::Format_RGB888, qRgb(1, 2, 3)), pf24bit, std::string("\x03\x02\x01\0", 4)},
        {"32 bits", Direct(QImage::Format_RGB32, qRgb(1, 2, 3)), pf32bit, "\x03\x02\x01\xFF"},
        {"32 bits, alpha", Direct(QImage::Format_ARGB32, qRgba(1, 2, 3, 4)), pf32bit, "\x03\x02\x01\x04"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TBitmap B;
        B.SetImage(C.Image);
        // Only the 4-bit case is converted. Every other image must come out of SetImage already in
        // its format, as the assertion checks.
        if (C.Format == pf4bit) B.SetPixelFormat(pf4bit);
        ASSERT_EQ(B.PixelFormat(), C.Format);
        TMemoryStream Saved;
        B.SaveToStream(Saved);
        const std::string Data = Saved.DataString();
        // Reads the pixel offset from bytes 10 and 11, since the small files here keep it below
        // 65536.
        const uint32_t OffBits = static_cast<uint8_t>(Data[10]) | static_cast<uint8_t>(Data[11]) << 8;
        EXPECT_EQ(Data.substr(OffBits), C.Row);
    }
}

// Run-length data of a few bytes that claims 16,384 x 16,384 pixels (268 MB) is refused before any
// memory is taken for it, as Qt refuses other pictures over its allocation limit.
TEST(Bitmap, TinyRunLengthDataClaimingAHugePictureIsRefused)
{
    TTempDir Dir;
    // A 4 x 4, 8-bit, run-length (compression 1) file with two palette entries.
    std::string Huge = MakeBmp({4, 4, 8, 1, {}, {0, 0xFFFFFF}, [](int, int) { return 0u; }});
    // Keeps the headers and palette, 62 bytes, and drops the pixel data.
    Huge.resize(14 + 40 + 8);
    Huge += std::string("\0\1", 2); // the end of the bitmap
    // The width at byte 18 and the height at byte 22 both become 16384.
    SetU32(Huge, 18, 16384);
    SetU32(Huge, 22, 16384);
    WriteFileBytes(Dir / "huge.bmp", Huge);
    TBitmap B;
    EXPECT_TRUE(RaisesWith<EInvalidGraphic>([&] { B.LoadFromFile((Dir / "huge.bmp").string()); },
                                            "the bitmap is too big to load"));
    // The refused load leaves the bitmap empty.
    EXPECT_TRUE(B.Empty());
}

// Qt's reader counts every pixel as 32 bits against its limit, whatever image it decodes into: a picture
// of at most the limit's bytes at that depth loads, one more row is refused from its headers, from a
// file and from memory alike, run-length data too.
TEST(Bitmap, PicturesOverQtsAllocationLimitAreRefusedFromTheirHeaders)
{
    const testsupport::TAllocationLimit Limit(1); // 262,144 pixels
    const std::vector<uint32_t> Palette = {0x000000, 0xFFFFFF};
    const struct {
        const char* Name;
        int Bits;
        uint32_t Compression;
        std::vector<uint32_t> Masks;
        int Width;
        bool TopDown;
    } Cases[] = {
        {"1 bit", 1, 0, {}, 5, false},
        {"4 bits", 4, 0, {}, 7, false},
        {"8 bits", 8, 0, {}, 13, false},
        {"8 bits, top-down", 8, 0, {}, 6, true},
        {"run-length 8 bits", 8, 1, {}, 13, false},
        {"run-length 4 bits", 4, 2, {}, 7, false},
        {"16 bits", 16, 0, {}, 5, false},
        {"16 bits, bit fields", 16, 3, {0xF800, 0x07E0, 0x001F}, 5, false},
        {"24 bits", 24, 0, {}, 3, false},
        {"32 bits, bit fields", 32, 3, {0xFF0000, 0xFF00, 0xFF}, 5, false},
    };
    TTempDir Dir;
    const std::string Path = (Dir / "edge.bmp").string();
    for (const auto& C : Cases)
        for (const int Extra : {0, 1}) {
            SCOPED_TRACE(std::string(C.Name) + (Extra ? ", a row over" : ", at the limit"));
            // Width 5 gives 262144 / 5 = 52428 rows, which is 262140 pixels; one row more is
            // 262145. Width 6, top-down, gives 43690 rows, also 262140 pixels.
            const int Height = (1 << 18) / C.Width + Extra;
            const bool RunLength = C.Compression == 1 || C.Compression == 2;
            // Run-length cases are built one row high, because their rows are cut and the height
            // is rewritten below.
            TBmpSpec Spec{C.Width,
                          RunLength ? 1 : Height,
                          C.Bits,
                          C.Compression,
                          C.Masks,
                          C.Bits <= 8 ? Palette : std::vector<uint32_t>(),
                          [](int X, int Y) { return uint32_t((X + Y) & 1); },
                          C.TopDown};
            std::string Bytes = MakeBmp(Spec);
            if (RunLength) { // a few bytes claim the whole height: the end of the bitmap
                // The 62 bytes kept are the headers and the two palette entries.
                Bytes.resize(14 + 40 + 4 * Palette.size());
                Bytes += std::string("\0\1", 2);
                // Only the height is rewritten; the case's width stays, so the claimed pixel count
                // matches the direct cases.
                SetU32(Bytes, 22, static_cast<uint32_t>(Height));
            }
            WriteFileBytes(Path, Bytes);
            TBitmap FromFile, InMemory;
            const auto LoadInMemory = [&] {
                TMemoryStream Stream;
                Stream.Write(Bytes.data(), static_cast<int64_t>(Bytes.size()));
                Stream.SetPosition(0);
                InMemory.LoadFromStream(Stream);
            };
            // At the limit, both the file load and the stream load succeed with the full height.
            if (Extra == 0) {
                FromFile.LoadFromFile(Path);
                LoadInMemory();
                EXPECT_EQ(FromFile.Height(), Height);
                EXPECT_EQ(InMemory.Height(), Height);
                continue;
            }
            // A file load names its path in the message. The stream load has no path, so only the
            // reason is matched there.
            testsupport::ExpectRaises<EInvalidGraphic>([&] { FromFile.LoadFromFile(Path); },
                                                       "Cannot load picture \"" + Path +
                                                           "\": the bitmap is too big to load");
            testsupport::ExpectRaises<EInvalidGraphic>(LoadInMemory, "the bitmap is too big to load");
            // A refused load leaves both bitmaps empty.
            EXPECT_TRUE(FromFile.Empty());
            EXPECT_TRUE(InMemory.Empty());
        }
}

TEST(Bitmap, ResizingKeepsPixelsAndNewBitmapsStartBlack)
{
    TBitmap B;
    EXPECT_TRUE(B.Empty());
    // A new bitmap is empty and has the device format.
    EXPECT_EQ(B.PixelFormat(), pfDevice);
    B.SetPixelFormat(pf8bit);
    // An 8-bit bitmap gets a full 256-entry palette, and its new pixels are black.
    B.SetSize(3, 2);
    EXPECT_EQ(Palette(B).size(), 256u);
    EXPECT_EQ(B.Pixel(2, 1), clBlack);
    B.SetPixel(1, 1, Rgb(7, 7, 7));
    // The 8-bit scan line holds 7 for the colour Rgb(7, 7, 7).
    EXPECT_EQ(B.ScanLine(1)[1], 7);
    // Growing keeps the existing pixels and fills the new area with black.
    B.SetSize(5, 5);
    EXPECT_EQ(B.Pixel(1, 1), Rgb(7, 7, 7));
    EXPECT_EQ(B.Pixel(4, 4), clBlack);
    // Width 5 allows x from 0 to 4 only.
    EXPECT_TRUE(RaisesWith<EInvalidGraphic>([&] { B.Pixel(5, 0); }, "Pixel --pixel out of range."));
    EXPECT_TRUE(RaisesWith<EInvalidGraphic>([&] { B.ScanLine(-1); }, "ScanLine --row out of range."));
    EXPECT_TRUE(RaisesWith<EInvalidGraphic>([&] { B.SetSize(-1, 2); }, "SetSize --invalid size."));
    EXPECT_TRUE(RaisesWith<EInvalidGraphic>([&] { B.SetPixelFormat(pfCustom); }, "SetPixelFormat"));
    // The refused SetSize(-1, 2) leaves the width at 5.
    EXPECT_EQ(B.Width(), 5);
}

TEST(Bitmap, PaletteEntriesStopAtThePalettesEnd)
{
    TBitmap B;
    QImage Image(2, 2, QImage::Format_Indexed8);
    Image.setColorTable({qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9)});
    Image.fill(0);
    B.SetImage(Image);
    std::vector<TPaletteEntry> Entries(256);
    EXPECT_EQ(B.GetPaletteEntries(0, 256, Entries.data()), 3);
    // Copying starts at the given index: from index 1 two entries remain, and Entries[0] now holds
    // palette entry 1.
    EXPECT_EQ(B.GetPaletteEntries(1, 256, Entries.data()), 2);
    EXPECT_EQ(Entries[0].peRed, 4);
    EXPECT_EQ(Entries[1].peBlue, 9);
    EXPECT_EQ(Entries[1].peFlags, 0);
    // Starting at the palette's length gives nothing, and a count of 1 caps the copy at one entry.
    EXPECT_EQ(B.GetPaletteEntries(3, 256, Entries.data()), 0);
    EXPECT_EQ(B.GetPaletteEntries(0, 1, Entries.data()), 1);
}

// Qt gives such a pixel as transparent: white on the paper.
TEST(Bitmap, IndexesBeyondAShortPaletteGetWhiteEntries)
{
    TTempDir Dir;
    // A 3 x 1, 8-bit file with a two-entry palette whose third pixel uses index 200.
    WriteFileBytes(Dir / "short.bmp", MakeBmp({3, 1, 8, 0, {}, {0xFF0000, 0x00FF00}, [](int X, int) {
                                                   return uint32_t(X == 2 ? 200 : X);
                                               }}));
    TBitmap B;
    B.LoadFromFile((Dir / "short.bmp").string());
    const std::vector<TPaletteEntry> Entries = Palette(B);
    // The palette is extended to 201 entries so index 200 has an entry, and that entry is white.
    ASSERT_EQ(Entries.size(), 201u);
    EXPECT_EQ(Entries[1].peGreen, 255);
    EXPECT_EQ(Entries[200].peRed + Entries[200].peGreen + Entries[200].peBlue, 3 * 255);
    EXPECT_EQ(B.Pixel(0, 0), clRed);
    EXPECT_EQ(B.Pixel(2, 0), clWhite);
}

TEST(Bitmap, RunLengthEncodedFileLoads)
{
    // 4 x 2, RLE8, rows bottom-up: four pixels of index 1; then absolute 0 0 1 (padded), a run of one 1.
    const std::string Rle = std::string("\x04\x01\x00\x00\x00\x03\x00\x00\x01\x00\x01\x01\x00\x01", 14);
    std::string S = "BM";
    // 62 bytes: 14 + 40 + two palette entries of 4 bytes each.
    const uint32_t Off = 14 + 40 + 8;
    Put32(S, Off + static_cast<uint32_t>(Rle.size()));
    Put32(S, 0);
    Put32(S, Off);
    // Header size 40, width 4, height 2.
    for (uint32_t V : {40u, 4u, 2u})
        Put32(S, V);
    Put16(S, 1);
    Put16(S, 8);
    // Compression 1, the data's size, two zero resolutions, two colours used and none important,
    // then the black and white entries.
    for (uint32_t V : {1u, static_cast<uint32_t>(Rle.size()), 0u, 0u, 2u, 0u, 0x000000u, 0xFFFFFFu})
        Put32(S, V);
    TTempDir Dir;
    WriteFileBytes(Dir / "rle.bmp", S + Rle);
    TBitmap B;
    B.LoadFromFile((Dir / "rle.bmp").string());
    EXPECT_EQ(B.PixelFormat(), pf8bit);
    // Rows are stored bottom-up, so the first encoded row is y 1, all white, and y 0 is the second
    // one.
    EXPECT_EQ(B.Pixel(0, 1), clWhite);
    EXPECT_EQ(B.Pixel(0, 0), clBlack);
    EXPECT_EQ(B.Pixel(3, 0), clWhite);
    // The same file cut before its end-of-bitmap code is refused.
    WriteFileBytes(Dir / "cut.bmp", S + Rle.substr(0, Rle.size() - 2));
    // The file loses its last two bytes, the end-of-bitmap code.
    EXPECT_TRUE(RaisesWith<EInvalidGraphic>([&] { B.LoadFromFile((Dir / "cut.bmp").string()); },
                                            "the bitmap data is truncated"));

    // Pixels that the data leaves unset, by ending the bitmap early or by jumping, are palette index 0.
    const std::pair<const char*, std::string> Unset[] = {
        {"ends at once", std::string("\x00\x01", 2)},
        {"jumps over the first row", std::string("\x00\x02\x02\x01\x02\x01\x00\x01", 8)},
    };
    for (const auto& [Name, Data] : Unset) {
        SCOPED_TRACE(Name);
        WriteFileBytes(Dir / "unset.bmp", S + Data);
        TBitmap U;
        U.LoadFromFile((Dir / "unset.bmp").string());
        // The jump lands on the top row (rows are stored bottom-up) and sets its last two pixels.
        const int Set = Data.size() > 2 ? 1 : 0;
        // Expected[y][x] has y 0 as the top row, matching ScanLine.
        const int Expected[2][4] = {{0, 0, Set, Set}, {0, 0, 0, 0}};
        for (int Y = 0; Y < 2; ++Y)
            for (int X = 0; X < 4; ++X)
                EXPECT_EQ(U.ScanLine(Y)[X], Expected[Y][X]) << X << ", " << Y;
    }
}

TEST(Bitmap, CorruptFilesRaiseNamingTheFileAndKeepThePicture)
{
    const std::string Good =
        MakeBmp({5, 3, 24, 0, {}, {}, [](int X, int Y) { return uint32_t(X * 10 + Y); }});
    // Each copy of Good breaks one header field, at the offsets MakeBmp writes.
    std::string BadMagic = Good, BadBits = Good, BadCompression = Good, ZeroWidth = Good, BadHeader = Good;
    BadMagic[0] = 'X';
    BadBits[28] = 7;
    BadCompression[30] = 4; // embedded JPEG
    // Width 5 fits entirely in byte 18, so zeroing that byte gives width 0.
    ZeroWidth[18] = 0;
    BadHeader[14] = 20;
    // Without an offset the pixels follow the palette: bytes inside the palette are not pixel data.
    std::string RleInPalette = MakeBmp({2, 2, 8, 1, {}, {0x000100, 0xFFFFFF}, [](int, int) { return 0u; }});
    RleInPalette.resize(14 + 40 + 8); // the palette's first entry reads as an end of bitmap
    // Only the headers and palette remain, so the palette's own bytes would have to serve as
    // run-length data.
    SetU32(RleInPalette, 10, 0);
    // Jumps that move nothing can make run-length data as long as they like: no further than 8 bytes a
    // pixel, 1 MiB at least.
    std::string Endless = RleInPalette.substr(0, 14 + 40 + 8);
    // This copy points the offset at byte 62, just past the palette, where the appended codes
    // begin.
    SetU32(Endless, 10, 14 + 40 + 8);
    // A picture of 512 x 512 pixels may take 2 MiB.
    std::string EndlessLarge = Endless;
    SetU32(EndlessLarge, 18, 512);
    SetU32(EndlessLarge, 22, 512);
    for (std::string* Data : {&Endless, &EndlessLarge}) {
        // The bound is 8 bytes per pixel with 1 MiB as the floor. 2 x 2 pixels give 32 bytes, so
        // the bound is 1 MiB; 512 x 512 give 2,097,152, or 2 MiB.
        const size_t Bound = Data == &Endless ? 1 << 20 : 2 << 20;
        // Each 4-byte jump moves nothing. The loop appends Bound / 4 + 1 of them, so the
        // end-of-bitmap code lands past the bound.
        for (size_t Added = 0; Added <= Bound; Added += 4)
            *Data += std::string("\x00\x02\x00\x00", 4);
        *Data += std::string("\x00\x01", 2);
    }
    // Qt's reader, reading a file, shows undefined pixels where its headers point past its end.
    std::string OffsetPastTheEnd = Good;
    // The offset points one byte past the end of the file.
    SetU32(OffsetPastTheEnd, 10, static_cast<uint32_t>(Good.size()) + 1);
    // A header that claims 1000 bytes, in a file cut to 74 bytes.
    const std::string HeaderPastTheEnd =
        testsupport::BmpFile({.HeaderSize = 1000, .Os2Fields = true}).substr(0, 14 + 12 + 48);
    // A header size of -14 puts the palette, 64 bytes, at the file's start: the file ends within it.
    const std::string PaletteCutShort = testsupport::BmpFile({.HeaderSize = 0xFFFFFFF2,
                                                              .Os2Fields = true,
                                                              .Width = 8,
                                                              .Height = 2,
                                                              .Bits = 4,
                                                              .Pixels = std::string(24, 'p')});
    // Two rows of 4 bytes, the second one cut. With offset 0 the rows start right after the
    // palette, so the file ends 4 bytes short.
    std::string RowsInPalette = MakeBmp({4, 2, 8, 0, {}, {0, 0xFFFFFF}, [](int, int) { return 1u; }});
    RowsInPalette.resize(RowsInPalette.size() - 4);
    SetU32(RowsInPalette, 10, 0);
    // Each case gives the reason expected after the path. one-row-short drops 16 bytes, one padded
    // row of 5 pixels at 3 bytes each.
    struct TCase {
        const char* Name;
        std::string Bytes;
        const char* Problem;
    } Cases[] = {
        {"empty", "", "the bitmap data is truncated"},
        {"header-only", Good.substr(0, 30), "the bitmap data is truncated"},
        {"one-row-short", Good.substr(0, Good.size() - 16), "the bitmap data is truncated"},
        {"last-byte-missing", Good.substr(0, Good.size() - 1), "the bitmap data is truncated"},
        {"magic", BadMagic, "not a BMP file"},
        {"bits", BadBits, "unsupported bits per pixel 7"},
        {"compression", BadCompression, "unsupported BMP compression 4"},
        {"width", ZeroWidth, "invalid bitmap size"},
        {"header-size", BadHeader,
         "unsupported BMP plane count 3 (Qt's reader reads a 20-byte header as a 12-byte one)"},
        {"pixel-offset-past-the-end", OffsetPastTheEnd, "the bitmap data is truncated"},
        {"header-size-past-the-end", HeaderPastTheEnd, "the bitmap data is truncated"},
        {"palette-over-the-file-header-cut-short", PaletteCutShort, "the bitmap data is truncated"},
        {"run-length-data-in-palette", RleInPalette, "the bitmap data is truncated"},
        {"rows-in-palette", RowsInPalette, "the bitmap data is truncated"},
        {"run-length-data-without-end", Endless,
         "the bitmap's run-length data does not end within 1048576 bytes (8 a pixel, 1 MiB at least)"},
        {"run-length-data-without-end-8-a-pixel", EndlessLarge,
         "the bitmap's run-length data does not end within 2097152 bytes (8 a pixel, 1 MiB at least)"},
    };
    TTempDir Dir;
    const auto GoodPath = (Dir / "good.bmp").string();
    WriteFileBytes(GoodPath, Good);
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const auto Path = (Dir / (std::string(C.Name) + ".bmp")).string();
        WriteFileBytes(Path, C.Bytes);
        TPicture Picture;
        // The good file loads first, so each failing load can be shown to leave it in place.
        Picture.LoadFromFile(GoodPath);
        EXPECT_TRUE(RaisesWith<EInvalidGraphic>([&] { Picture.LoadFromFile(Path); },
                                                "Cannot load picture \"" + Path + "\": " + C.Problem));
        ASSERT_NE(Picture.Bitmap(), nullptr);
        EXPECT_EQ(Picture.Width(), 5);
        // Good's pixel (1, 2) holds the value 12, written as blue 12, green 0, red 0, so it reads
        // back as Rgb(0, 0, 12).
        EXPECT_EQ(Picture.Bitmap()->Pixel(1, 2), Rgb(0, 0, 12));
    }
}

// ---- JPEG pictures

struct TJpegCase {
    const char* Name;
    int Components;
    bool Adobe;
    std::function<int(int, int, int)> Pixel;
    // The single colour expected across the whole picture.
    TGraphicsColor Colour; // the picture's (uniform) colour
};

std::vector<TJpegCase> JpegCases()
{
    // cmyk-plain has no Adobe marker and stores ink directly, so full M and Y give red. In the
    // Adobe blue case, the stored C 0, M 0, Y 255, K 255 are inks C 255, M 255, Y 0, K 0, which is
    // blue.
    return {
        {"grey", 1, false, [](int, int, int) { return 0x60; }, Rgb(0x60, 0x60, 0x60)},
        {"rgb", 3, false, [](int, int, int K) { return K == 0   ? 255
                                                       : K == 1 ? 0
                                                                : 0; }, clRed},
        // Adobe's CMYK is stored inverted (255 - ink): red is C 0, M 255, Y 255, K 0 in ink.
        {"cmyk-adobe", 4, true, [](int, int, int K) { return K == 0 || K == 3 ? 255 : 0; }, clRed},
        {"cmyk-plain", 4, false, [](int, int, int K) { return K == 1 || K == 2 ? 255 : 0; }, clRed},
        {"cmyk-adobe-blue", 4, true, [](int, int, int K) { return K == 2 || K == 3 ? 255 : 0; }, clBlue},
    };
}

TEST(JpegImage, ReadsHeaderAtLoadAndKeepsTheBytes)
{
    TTempDir Dir;
    // Upper-case .JPG names select the JPEG kind as well.
    for (const TJpegCase& C : JpegCases())
        WriteFileBytes(Dir / (std::string(C.Name) + ".JPG"), MakeJpeg(17, 9, C.Components, C.Adobe, C.Pixel));
    for (const TJpegCase& C : JpegCases()) {
        SCOPED_TRACE(C.Name);
        const auto Path = (Dir / (std::string(C.Name) + ".JPG")).string();
        TPicture Picture;
        Picture.LoadFromFile(Path);
        auto* J = dynamic_cast<TJPEGImage*>(Picture.Graphic());
        ASSERT_NE(J, nullptr);
        // Bitmap returns the JPEG picture itself rather than a converted copy.
        EXPECT_EQ(Picture.Bitmap(), J);
        EXPECT_EQ(J->Width(), 17);
        EXPECT_EQ(J->Height(), 9);
        EXPECT_EQ(J->ColorComponents(), C.Components);
        EXPECT_EQ(J->HasAdobeMarker(), C.Adobe);
        EXPECT_EQ(J->PixelFormat(), pf24bit);
        // Data holds the file's bytes unchanged, and saving writes those same bytes back.
        EXPECT_EQ(J->Data(), ReadFileBytes(Path));
        TMemoryStream Saved;
        J->SaveToStream(Saved);
        EXPECT_EQ(Saved.DataString(), J->Data());
        // The centre pixel (8, 4) may differ by up to 6 per channel.
        EXPECT_TRUE(Near(J->Pixel(8, 4), C.Colour, 6));
    }
}

TEST(JpegImage, CopiesIntoABitmapAsTwentyFourBitPixels)
{
    TTempDir Dir;
    const auto Path = (Dir / "a.jpeg").string();
    // Columns 0 to 3 are pure red and columns 4 to 7 pure blue.
    WriteFileBytes(
        Path, MakeJpeg(8, 8, 3, false, [](int X, int, int K) { return K == (X < 4 ? 0 : 2) ? 255 : 0; }));
    TJPEGImage J;
    J.LoadFromFile(Path);
    TBitmap B;
    B.Assign(J);
    EXPECT_EQ(B.PixelFormat(), pf24bit);
    EXPECT_EQ(B.Width(), 8);
    EXPECT_TRUE(Near(B.Pixel(0, 0), clRed, 40));
    EXPECT_TRUE(Near(B.Pixel(7, 7), clBlue, 40));
    // The copy has no palette.
    EXPECT_EQ(B.GetPaletteEntries(0, 1, std::vector<TPaletteEntry>(1).data()), 0);
    // The copy is a plain bitmap that can change; the JPEG picture itself cannot.
    B.SetPixelFormat(pf8bit);
    // Changing the copy leaves the JPEG picture's pixels as they were.
    B.SetPixel(0, 0, clWhite);
    EXPECT_TRUE(Near(J.Pixel(0, 0), clRed, 40));
    // Every call that would change the JPEG picture raises, and its width stays 8.
    EXPECT_TRUE(
        RaisesWith<EInvalidGraphic>([&] { J.SetPixel(0, 0, clWhite); }, "a JPEG picture cannot be changed."));
    EXPECT_TRUE(RaisesWith<EInvalidGraphic>([&] { J.SetSize(1, 1); }, "SetSize --"));
    EXPECT_TRUE(RaisesWith<EInvalidGraphic>([&] { J.SetPixelFormat(pf8bit); }, "SetPixelFormat --"));
    EXPECT_TRUE(RaisesWith<EInvalidGraphic>([&] { J.Assign(B); }, "Assign --"));
    EXPECT_EQ(J.Width(), 8);
}

// A JPEG picture whose scan is cut short but still ends with the end-of-image marker.
std::string CorruptScanJpeg()
{
    const std::string Good =
        MakeJpeg(64, 64, 3, false, [](int X, int Y, int K) { return (X * 37 + Y * 11 * K) % 256; });
    // The start-of-scan marker is followed by a 2-byte big-endian length that counts itself but
    // not the marker.
    const size_t Sos = Good.find("\xFF\xDA");
    // ScanStart is the first byte of entropy-coded data, after the marker's 2 bytes and its whole
    // segment.
    const size_t ScanStart =
        Sos + 2 + (static_cast<uint8_t>(Good[Sos + 2]) << 8 | static_cast<uint8_t>(Good[Sos + 3]));
    // Keeps a third of the scan data and still ends with the end-of-image marker.
    return Good.substr(0, ScanStart + (Good.size() - ScanStart) / 3) + "\xFF\xD9";
}

TEST(JpegImage, DecodesOnlyWhenPixelsAreNeeded)
{
    TTempDir Dir;
    const auto Path = (Dir / "scan.jpg").string();
    WriteFileBytes(Path, CorruptScanJpeg());
    TPicture Picture;
    Picture.LoadFromFile(Path); // the header and the markers are sound
    auto* J = dynamic_cast<TJPEGImage*>(Picture.Graphic());
    ASSERT_NE(J, nullptr);
    EXPECT_EQ(J->Width(), 64);
    TPicture Copy;
    // Copying the holder and saving the JPEG need no pixels, so neither of them fails.
    Copy.Assign(&Picture);
    TMemoryStream Saved;
    J->SaveToStream(Saved);
    EXPECT_EQ(Saved.DataString(), ReadFileBytes(Path));
    // The damaged scan decodes as libjpeg decodes it, grey where its data ran out.
    TBitmap B;
    // Assigning the JPEG to a bitmap decodes it, and the bitmap's image equals the JPEG's.
    B.Assign(*J);
    EXPECT_EQ(B.Width(), 64);
    EXPECT_EQ(B.Image(), J->Image());
    // The bottom-left pixel lies past the data kept and reads mid-grey.
    EXPECT_EQ(J->Pixel(0, 63), Rgb(128, 128, 128));
}

// A CMYK JPEG picture that declares ASide x ASide pixels in a few hundred bytes (a small picture's frame
// header written over), stored as AConfigure sets: its compressed data runs out, and decodes grey.
std::string DeclaringJpeg(int ASide, const std::function<void(jpeg_compress_struct&)>& AConfigure)
{
    std::string Data = testsupport::JpegBytes(
        16, 16, 4, false, [](int X, int Y, uint8_t* S) { S[0] = X * 9, S[1] = Y * 9, S[2] = 50, S[3] = 20; },
        AConfigure);
    size_t Frame = Data.find("\xFF\xC2"); // progressive
    if (Frame == std::string::npos) Frame = Data.find("\xFF\xC0");
    // The marker's 2 bytes, the 2-byte length and the 1-byte precision come first, so the height
    // sits at +5 and the width at +7, each 16 bits big-endian. Both are set to ASide.
    for (const size_t At : {Frame + 5, Frame + 7}) {
        Data[At] = static_cast<char>(ASide >> 8);
        Data[At + 1] = static_cast<char>(ASide & 0xFF);
    }
    return Data;
}

// Decoding takes at most 256 MiB, libjpeg's buffers counted with the pixels: a picture of 9400 x 9400
// (252.8 MiB of pixels) leaves libjpeg 3.2 MiB, which a picture of one scan needs a tenth of, but whose
// coefficients a picture of several scans keeps whole (2 bytes a sample, 674 MiB). A refusal names the
// picture's file, and comes before the memory is taken.
TEST(JpegImage, DecodingHoldsItsPixelsAndLibjpegsBuffersWithin256MiB)
{
    // One scan per component, each covering the whole spectral range 0 to 63 with no successive
    // approximation.
    static const jpeg_scan_info Separate[] = {
        {1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}, {1, {3}, 0, 63, 0, 0}};
    // 9400 x 9400 x 3 bytes is 265,080,000, under 256 MiB (268,435,456); 9500 x 9500 x 3 is
    // 270,750,000, over it.
    const struct {
        const char* Name;
        int Side;
        std::function<void(jpeg_compress_struct&)> Configure;
        bool Decodes;
    } Cases[] = {
        {"one scan", 9400, {}, true},
        {"progressive", 9400, [](jpeg_compress_struct& I) { jpeg_simple_progression(&I); }, false},
        {"a scan for each component", 9400,
         [](jpeg_compress_struct& I) {
             I.scan_info = Separate;
             I.num_scans = 4;
         },
         false},
        {"pixels over 256 MiB", 9500, {}, false},
    };
    const std::string Reason =
        "decoding it would take more than 256 MiB of memory, its pixels and libjpeg's buffers counted";
    TTempDir Dir;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Data = DeclaringJpeg(C.Side, C.Configure), Path = (Dir / "big.jpg").string();
        WriteFileBytes(Path, Data);
        TJPEGImage FromFile;
        // Loading reads only the headers, so even the refused sizes load.
        FromFile.LoadFromFile(Path);
        TBitmap Copy; // as the design views and the bitmap image creator take it
        // Only the single-scan case decodes, and it decodes to the declared size.
        if (C.Decodes) {
            Copy.Assign(FromFile);
            EXPECT_EQ(Copy.Image().size(), QSize(C.Side, C.Side));
            continue;
        }
        // A picture read from memory has no path, so its message names no file.
        const auto FromMemory = testsupport::JpegOf(Data);
        EXPECT_TRUE(RaisesWith<EInvalidGraphic>([&] { FromMemory->Image(); },
                                                "Cannot decode the JPEG picture: " + Reason));
        EXPECT_TRUE(RaisesWith<EInvalidGraphic>([&] { Copy.Assign(FromFile); },
                                                "Cannot decode picture \"" + Path + "\": " + Reason));
        // The refused copy stays empty, while the JPEG picture keeps the width from its header.
        EXPECT_TRUE(Copy.Empty());
        EXPECT_EQ(FromFile.Width(), C.Side);
    }
}

TEST(JpegImage, TruncatedOrForeignDataIsRefusedAtLoad)
{
    const std::string Good = MakeJpeg(16, 16, 3, false, [](int X, int Y, int K) { return X * 16 + Y * K; });
    const size_t Sos = Good.find("\xFF\xDA");
    std::string ShortSegment = Good;
    // Bytes 4 and 5, after the start-of-image marker and the first segment's marker, hold that
    // segment's length, here set to 1.
    ShortSegment[4] = '\x00'; // the first segment's length: 1
    ShortSegment[5] = '\x01';
    // tables-only is a start-of-image marker followed directly by an end-of-image marker.
    struct TCase {
        const char* Name;
        std::string Bytes;
        const char* Problem;
    } Cases[] = {
        {"empty", "", "not a JPEG file"},
        {"bmp", MakeBmp({2, 2, 24, 0, {}, {}, [](int, int) { return 0u; }}), "not a JPEG file"},
        {"soi-only", Good.substr(0, 2), "the JPEG data is truncated"},
        {"mid-header", Good.substr(0, 30), "the JPEG data is truncated"},
        {"before-scan", Good.substr(0, Sos), "the JPEG data is truncated"},
        {"mid-scan", Good.substr(0, Sos + 40), "the JPEG data is truncated"},
        {"no-eoi", Good.substr(0, Good.size() - 2), "the JPEG data is truncated"},
        {"half-eoi", Good.substr(0, Good.size() - 1), "the JPEG data is truncated"},
        {"tables-only", std::string("\xFF\xD8\xFF\xD9", 4),
         "invalid JPEG data: the JPEG data holds no image"},
    };
    // Bytes after the end-of-image marker are no harm, nor is a header longer than what is read first.
    // libjpeg skips bytes between markers, and reads on after a skipped segment's length below 2.
    const std::pair<const char*, std::string> Loading[] = {
        {"trailing", Good + "trailer"},
        {"long-header", Good.substr(0, 2) + "\xFF\xE5\x4E\x22" + std::string(20000, 'x') + Good.substr(2)},
        {"garbage-between", Good.substr(0, 2) + "xx" + Good.substr(2)},
        {"segment-length", ShortSegment}};
    TTempDir Dir;
    const auto PathOf = [&Dir](const char* AName) { return (Dir / (std::string(AName) + ".jpg")).string(); };
    for (const TCase& C : Cases)
        WriteFileBytes(PathOf(C.Name), C.Bytes);
    for (const auto& [Name, Bytes] : Loading)
        WriteFileBytes(PathOf(Name), Bytes);
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TJPEGImage J;
        EXPECT_TRUE(
            RaisesWith<EInvalidGraphic>([&] { J.LoadFromFile(PathOf(C.Name)); },
                                        "Cannot load picture \"" + PathOf(C.Name) + "\": " + C.Problem));
        // A refused load leaves the picture empty, with width 0.
        EXPECT_TRUE(J.Empty());
        EXPECT_EQ(J.Width(), 0);
    }
    // Each of these loads as the 16 x 16 picture and keeps every byte read, trailing ones
    // included. The long header's length 0x4E22 = 20002 covers its 2 length bytes and the 20000
    // x's.
    for (const auto& [Name, Bytes] : Loading) {
        SCOPED_TRACE(Name);
        TJPEGImage J;
        J.LoadFromFile(PathOf(Name));
        EXPECT_EQ(J.Width(), 16);
        EXPECT_EQ(J.Data(), ReadFileBytes(PathOf(Name)));
    }
}

// ---- The holder

TEST(Picture, ChoosesThePictureKindByExtension)
{
    TTempDir Dir;
    const std::string Bmp = MakeBmp({2, 2, 24, 0, {}, {}, [](int, int) { return 0xFF0000u; }});
    const std::string Jpeg = MakeJpeg(4, 4, 1, false, [](int, int, int) { return 128; });
    struct TCase {
        const char* File;
        const std::string* Bytes;
        bool IsJpeg;
    } Cases[] = {{"a.bmp", &Bmp, false},
                 {"b.BMP", &Bmp, false},
                 {"c.jpg", &Jpeg, true},
                 {"d.JPeG", &Jpeg, true},
                 {"e.Jpg", &Jpeg, true}};
    // The case of the extension does not matter.
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.File);
        WriteFileBytes(Dir / C.File, *C.Bytes);
        TPicture Picture;
        Picture.LoadFromFile((Dir / C.File).string());
        EXPECT_EQ(dynamic_cast<TJPEGImage*>(Picture.Graphic()) != nullptr, C.IsJpeg);
        EXPECT_NE(Picture.Bitmap(), nullptr);
    }
    // A JPEG file named .bmp is read as a bitmap, and fails as one.
    WriteFileBytes(Dir / "wrong.bmp", Jpeg);
    TPicture Picture;
    EXPECT_TRUE(RaisesWith<EInvalidGraphic>([&] { Picture.LoadFromFile((Dir / "wrong.bmp").string()); },
                                            "not a BMP file"));
    // Only the last extension counts, so g.bmp.txt is refused just like PNG and no extension, even
    // though all three hold BMP bytes.
    for (const char* Name : {"f.png", "noextension", "g.bmp.txt"}) {
        const auto Path = (Dir / Name).string();
        WriteFileBytes(Path, Bmp);
        EXPECT_TRUE(RaisesWith<EInvalidGraphic>([&] { Picture.LoadFromFile(Path); },
                                                "Cannot load picture \"" + Path +
                                                    "\": unknown picture file extension"));
    }
    const auto Missing = (Dir / "missing.jpg").string();
    // A missing file raises EFOpenError naming the path, and the holder is left with no picture.
    EXPECT_TRUE(RaisesWith<EFOpenError>([&] { Picture.LoadFromFile(Missing); }, Missing));
    EXPECT_EQ(Picture.Graphic(), nullptr);
}

TEST(Picture, ReportsEveryChangeAndCopiesIndependently)
{
    TTempDir Dir;
    WriteFileBytes(Dir / "a.bmp",
                   MakeBmp({3, 2, 8, 0, {}, GreyPalette(), [](int X, int) { return uint32_t(X); }}));
    TPicture Picture;
    int Changes = 0;
    Picture.OnChange = [&] { ++Changes; };
    Picture.LoadFromFile((Dir / "a.bmp").string());
    // Each successful load signals once, and a failed one not at all.
    EXPECT_EQ(Changes, 1);
    EXPECT_THROW(Picture.LoadFromFile((Dir / "none.bmp").string()), EFOpenError);
    EXPECT_EQ(Changes, 1);

    TPicture Copy;
    Copy.Assign(&Picture);
    ASSERT_NE(Copy.Bitmap(), nullptr);
    // The copy owns a separate bitmap of the same format.
    EXPECT_NE(Copy.Bitmap(), Picture.Bitmap());
    EXPECT_EQ(Copy.Bitmap()->PixelFormat(), pf8bit);
    Copy.Bitmap()->SetPixel(0, 0, clWhite);
    // The original's pixel 0 is index 0, grey 0, and is still black.
    EXPECT_EQ(Picture.Bitmap()->Pixel(0, 0), clBlack);

    // Assigning a picture to itself does not count as a change.
    Picture.Assign(&Picture);
    EXPECT_EQ(Changes, 1);
    TPicture Empty;
    // Assigning an empty holder clears this one and counts as change 2.
    Picture.Assign(&Empty);
    EXPECT_EQ(Picture.Graphic(), nullptr);
    EXPECT_EQ(Picture.Width(), 0);
    EXPECT_EQ(Changes, 2);
    // Assign, Assign(nullptr), SetGraphic and Clear each signal once, bringing the count to 6.
    Picture.Assign(&Copy);
    Picture.Assign(nullptr);
    Picture.SetGraphic(std::make_unique<TBitmap>());
    Picture.Clear();
    EXPECT_EQ(Changes, 6);
}

TEST(Picture, DrawsScaledIntoARectangle)
{
    TTempDir Dir;
    // The value 0xFF0000 is written as blue, green, red, so pixel 0 is red and pixel 1 is blue.
    WriteFileBytes(Dir / "two.bmp",
                   MakeBmp({2, 1, 24, 0, {}, {}, [](int X, int) { return X == 0 ? 0xFF0000u : 0x0000FFu; }}));
    WriteFileBytes(Dir / "red.jpg",
                   MakeJpeg(8, 8, 3, false, [](int, int, int K) { return K == 0 ? 255 : 0; }));
    TPicture Bmp, Jpeg;
    Bmp.LoadFromFile((Dir / "two.bmp").string());
    Jpeg.LoadFromFile((Dir / "red.jpg").string());
    QImage Canvas(40, 20, QImage::Format_RGB32);
    Canvas.fill(Qt::white);
    {
        QPainter Painter(&Canvas);
        // The 2 x 1 bitmap is stretched to 20 x 10, so (2, 5) falls in the red half and (17, 5) in
        // the blue half.
        Bmp.Graphic()->Draw(Painter, QRect(0, 0, 20, 10));
        Jpeg.Graphic()->Draw(Painter, QRect(20, 10, 20, 10));
        // An empty bitmap draws nothing, leaving (5, 15) white; (25, 5) lies outside every
        // rectangle drawn.
        TBitmap().Draw(Painter, QRect(0, 10, 20, 10)); // empty: nothing
    }
    EXPECT_EQ(Canvas.pixel(2, 5), qRgb(255, 0, 0));
    EXPECT_EQ(Canvas.pixel(17, 5), qRgb(0, 0, 255));
    EXPECT_EQ(Canvas.pixel(25, 5), qRgb(255, 255, 255));
    EXPECT_EQ(Canvas.pixel(5, 15), qRgb(255, 255, 255));
    // The JPEG pixel is repacked into TGraphicsColor's layout, with red in the low byte, before
    // comparing.
    const QRgb Drawn = Canvas.pixel(30, 15);
    EXPECT_TRUE(Near(qRed(Drawn) | qGreen(Drawn) << 8 | qBlue(Drawn) << 16, clRed, 6));
}

} // namespace
