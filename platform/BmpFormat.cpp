#include "platform/BmpFormat.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include <QImageReader>

namespace {

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;
// The least run-length data read, however small the picture.
constexpr uint64_t kRunLengthFloor = 1 << 20;

uint32_t U16(std::string_view D, size_t At)
{
    return static_cast<uint8_t>(D[At]) | static_cast<uint8_t>(D[At + 1]) << 8;
}

uint32_t U32(std::string_view D, size_t At)
{
    return U16(D, At) | U16(D, At + 2) << 16;
}

[[noreturn]] void Truncated()
{
    throw EInvalidGraphic("the bitmap data is truncated");
}

void Need(std::string_view D, uint64_t Size)
{
    if (D.size() < Size) Truncated();
}

// The most pixel data Qt's reader reads: every row; or run-length codes, which jumps that move nothing
// can make as long as they like, up to 8 bytes a pixel (an encoder needs 4 at the most: a jump over
// one) or 1 MiB, whichever is more. No more than a BMP file's 32-bit sizes can describe.
uint64_t PixelDataBound(const TBmpInfo& AInfo)
{
    const uint64_t Pixels = uint64_t{AInfo.Width} * AInfo.Height;
    if (IsRunLength(AInfo))
        return std::max<uint64_t>(kRunLengthFloor, std::min<uint64_t>(8 * Pixels, UINT32_MAX));
    const uint64_t Stride = (uint64_t{AInfo.Width} * AInfo.BitCount + 31) / 32 * 4;
    if (Stride > UINT32_MAX / AInfo.Height)
        throw EInvalidGraphic("the bitmap's pixels take more bytes than a BMP file can hold");
    return Stride * AInfo.Height;
}

// A picture's size as its header gives it: a negative height stores the rows top-down.
struct TBmpSize {
    int64_t Width, Height;
};

// Qt's reader reads the fields of the 40-byte header from headers of 40, 64, 108 and 124 bytes, and those
// of the 12-byte OS/2 header from a header of any other size: 16-bit width and height, no compression.
bool HasWindowsFields(uint32_t AHeaderSize)
{
    return AHeaderSize == 40 || AHeaderSize == 64 || AHeaderSize == 108 || AHeaderSize == 124;
}

// Refuses what the header fields say; where Qt's reader reads them as a 12-byte header's from a header of
// another size, the message says so.
[[noreturn]] void RefuseFields(const TBmpInfo& AInfo, const std::string& AWhat)
{
    if (HasWindowsFields(AInfo.HeaderSize) || AInfo.HeaderSize == 12) throw EInvalidGraphic(AWhat);
    throw EInvalidGraphic(AWhat + " (Qt's reader reads a " + std::to_string(AInfo.HeaderSize) +
                          "-byte header as a 12-byte one)");
}

// Reads the info header's size, planes, bits per pixel and compression.
TBmpSize ReadInfoHeader(std::string_view D, TBmpInfo& AInfo)
{
    TBmpSize Size{};
    uint32_t Planes = 0;
    if (!HasWindowsFields(AInfo.HeaderSize)) {
        Need(D, 26);
        AInfo.FieldsEnd = 26;
        // Signed, as Qt reads them: from 32768 on a width is negative, a height top-down.
        Size = {static_cast<int16_t>(U16(D, 18)), static_cast<int16_t>(U16(D, 20))};
        if (Size.Width < 0)
            RefuseFields(AInfo,
                         "unsupported OS/2 BMP width " + std::to_string(U16(D, 18)) + " (at most 32767)");
        Planes = U16(D, 22);
        AInfo.BitCount = static_cast<int>(U16(D, 24));
    } else {
        Need(D, 54);
        AInfo.FieldsEnd = AInfo.HeaderSize >= 108 ? 14 + AInfo.HeaderSize : 54;
        Size = {static_cast<int32_t>(U32(D, 18)), static_cast<int32_t>(U32(D, 22))};
        Planes = U16(D, 26);
        AInfo.BitCount = static_cast<int>(U16(D, 28));
        AInfo.Compression = U32(D, 30);
    }
    if (Planes != 1) RefuseFields(AInfo, "unsupported BMP plane count " + std::to_string(Planes));
    return Size;
}

void CheckBitsAndCompression(const TBmpInfo& AInfo)
{
    switch (AInfo.BitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        RefuseFields(AInfo, "unsupported bits per pixel " + std::to_string(AInfo.BitCount));
    }
    const bool RleFits = (AInfo.Compression == BI_RLE8 && AInfo.BitCount == 8) ||
                         (AInfo.Compression == BI_RLE4 && AInfo.BitCount == 4);
    const bool FieldsFit =
        AInfo.Compression == BI_BITFIELDS && (AInfo.BitCount == 16 || AInfo.BitCount == 32);
    if (AInfo.Compression != BI_RGB && !RleFits && !FieldsFit)
        throw EInvalidGraphic("unsupported BMP compression " + std::to_string(AInfo.Compression));
}

// Reads the bit-field masks, which stand inside a 108- or 124-byte header (alpha too) and follow a shorter
// one, and places the palette after them. Past the fields, Qt's reader moves to the end of the header that
// its size gives, unless that lies before the file's start (a size of 2^31 or more is negative to it).
// Qt's reader refuses a mask of all 32 bits.
void ReadMasks(std::string_view D, TBmpInfo& AInfo)
{
    const int64_t HeaderEnd = 14 + int64_t{static_cast<int32_t>(AInfo.HeaderSize)};
    const uint64_t After = HeaderEnd >= 0 ? static_cast<uint64_t>(HeaderEnd) : AInfo.FieldsEnd;
    const bool Fields = AInfo.Compression == BI_BITFIELDS, Inside = AInfo.HeaderSize >= 108;
    AInfo.PaletteOffset = After + (Fields && !Inside ? 12 : 0);
    AInfo.PaletteEntrySize = AInfo.HeaderSize == 12 ? 3 : 4;
    if (!Fields) {
        if (AInfo.BitCount == 16) { // 5-5-5
            AInfo.RedMask = 0x7C00;
            AInfo.GreenMask = 0x03E0;
            AInfo.BlueMask = 0x001F;
        }
        return;
    }
    const size_t At = Inside ? 54 : After;
    const int Count = Inside ? 4 : 3;
    Need(D, At + 4 * Count);
    for (int I = 0; I < Count; ++I)
        if (U32(D, At + 4 * I) == UINT32_MAX)
            throw EInvalidGraphic("unsupported BMP bit-field mask 0xFFFFFFFF");
    AInfo.RedMask = U32(D, At);
    AInfo.GreenMask = U32(D, At + 4);
    AInfo.BlueMask = U32(D, At + 8);
}

// The palette entries of an indexed picture: as many as its header declares, or all its bits can index.
uint64_t PaletteColours(std::string_view D, const TBmpInfo& AInfo)
{
    if (AInfo.BitCount > 8) return 0;
    const uint32_t Declared = HasWindowsFields(AInfo.HeaderSize) ? U32(D, 46) : 0;
    if (Declared > 256)
        throw EInvalidGraphic("unsupported BMP palette of " + std::to_string(Declared) +
                              " colours (at most 256)");
    return Declared ? Declared : 1u << AInfo.BitCount;
}

int BitsOf(TPixelFormat AFormat)
{
    switch (AFormat) {
    case pf1bit:
        return 1;
    case pf4bit:
        return 4;
    case pf8bit:
        return 8;
    case pf15bit:
    case pf16bit:
        return 16;
    case pf24bit:
        return 24;
    default:
        return 32;
    }
}

// One row of pixels in the file's layout, read pixel by pixel: for image formats without a row copy.
void PutRowByPixel(char* ARow, const QImage& AImage, int Y, TPixelFormat AFormat, int ABits)
{
    const int W = AImage.width();
    auto* Out = reinterpret_cast<uint8_t*>(ARow);
    if (ABits <= 8) {
        const int PerByte = 8 / ABits;
        for (int X = 0; X < W; X += PerByte) {
            uint8_t Byte = 0;
            for (int I = 0; I < PerByte && X + I < W; ++I)
                Byte |= static_cast<uint8_t>(AImage.pixelIndex(X + I, Y) << (8 - ABits * (I + 1)));
            *Out++ = Byte;
        }
        return;
    }
    for (int X = 0; X < W; ++X) {
        const QRgb C = AImage.pixel(X, Y);
        uint32_t Packed = 0;
        if (ABits == 16 && AFormat == pf16bit)
            Packed = (qRed(C) >> 3) << 11 | (qGreen(C) >> 2) << 5 | qBlue(C) >> 3;
        else if (ABits == 16)
            Packed = (qRed(C) >> 3) << 10 | (qGreen(C) >> 3) << 5 | qBlue(C) >> 3;
        else
            Packed = static_cast<uint32_t>(qBlue(C)) | qGreen(C) << 8 | qRed(C) << 16 |
                     static_cast<uint32_t>(qAlpha(C)) << 24;
        for (int B = 0; B < ABits / 8; ++B)
            *Out++ = static_cast<uint8_t>(Packed >> (8 * B));
    }
}

// One row of pixels in the file's layout, copied from the image's row where its format allows; false
// where it does not. The bytes past the last pixel are left as they are (zero).
bool PutRowByCopy(char* ARow, const QImage& AImage, int Y, TPixelFormat AFormat, int ABits)
{
    const int W = AImage.width();
    const uchar* In = AImage.constScanLine(Y);
    auto* Out = reinterpret_cast<uint8_t*>(ARow);
    const QImage::Format F = AImage.format();
    if (ABits == 8 && F == QImage::Format_Indexed8) {
        std::memcpy(Out, In, static_cast<size_t>(W));
    } else if (ABits == 4 && F == QImage::Format_Indexed8) {
        for (int X = 0; X < W; X += 2)
            *Out++ = static_cast<uint8_t>(In[X] << 4 | (X + 1 < W ? In[X + 1] : 0));
    } else if (ABits == 1 && F == QImage::Format_Mono) {
        const int Bytes = (W + 7) / 8;
        std::memcpy(Out, In, static_cast<size_t>(Bytes));
        if (W % 8) Out[Bytes - 1] &= static_cast<uint8_t>(0xFF00 >> (W % 8)); // bits past the row's end
    } else if (ABits == 16 && ((AFormat == pf16bit && F == QImage::Format_RGB16) ||
                               (AFormat == pf15bit && F == QImage::Format_RGB555))) {
        std::memcpy(Out, In, static_cast<size_t>(W) * 2); // little-endian, as in the file
    } else if (ABits == 24 && F == QImage::Format_RGB888) {
        for (int X = 0; X < W; ++X, In += 3, Out += 3) {
            Out[0] = In[2];
            Out[1] = In[1];
            Out[2] = In[0];
        }
    } else if (ABits == 32 && (F == QImage::Format_ARGB32 || F == QImage::Format_RGB32)) {
        std::memcpy(Out, In, static_cast<size_t>(W) * 4); // blue, green, red, alpha in memory
        if (F == QImage::Format_RGB32)
            for (int X = 0; X < W; ++X)
                Out[4 * X + 3] = 0xFF; // the unused byte reads as opaque
    } else {
        return false;
    }
    return true;
}

} // namespace

void Put16(std::string& S, uint32_t V)
{
    S += static_cast<char>(V & 0xFF);
    S += static_cast<char>(V >> 8 & 0xFF);
}

void Put32(std::string& S, uint32_t V)
{
    Put16(S, V & 0xFFFF);
    Put16(S, V >> 16);
}

TBmpInfo ReadBmpHeaders(std::string_view D)
{
    Need(D, 18);
    if (D[0] != 'B' || D[1] != 'M') throw EInvalidGraphic("not a BMP file");
    TBmpInfo Info;
    Info.HeaderSize = U32(D, 14);
    const TBmpSize Size = ReadInfoHeader(D, Info);
    CheckBitsAndCompression(Info);
    ReadMasks(D, Info);
    if (Size.Width <= 0 || Size.Height == 0) RefuseFields(Info, "invalid bitmap size");
    Info.Width = static_cast<uint32_t>(Size.Width);
    Info.Height = static_cast<uint32_t>(Size.Height < 0 ? -Size.Height : Size.Height);
    // Qt's reader refuses an image over its limit, counting every pixel as 32 bits whatever image it
    // decodes into; run-length data, which can claim any size in a few bytes, is held to the same.
    const int Megabytes = QImageReader::allocationLimit();
    if (Megabytes > 0 && uint64_t{Info.Width} * 4 * Info.Height > static_cast<uint64_t>(Megabytes) << 20)
        throw EInvalidGraphic("the bitmap is too big to load");

    // Qt reads the palette of an indexed picture first, then the pixels from the offset, or right after
    // the palette where the offset falls short (sloppy writers leave it 0) or is negative as a 32-bit
    // number.
    Info.PaletteEnd = Info.PaletteOffset + PaletteColours(D, Info) * Info.PaletteEntrySize;
    const int32_t OffBits = static_cast<int32_t>(U32(D, 10));
    Info.PixelOffset = std::max<uint64_t>(static_cast<uint64_t>(std::max(OffBits, 0)), Info.PaletteEnd);
    Info.PixelBytes = PixelDataBound(Info);
    return Info;
}

bool IsRunLength(const TBmpInfo& AInfo)
{
    return AInfo.Compression == BI_RLE8 || AInfo.Compression == BI_RLE4;
}

// Qt's reader writes through one pointer into rows of one byte a pixel, 4-byte aligned, stored bottom row
// first, and cuts every run short where it would pass the end of the first row it decodes: a run on a later
// row spills over into the rows after it in memory, and an absolute run reads the pixels it keeps (padded
// to a word), then the rest of its declared bytes as codes. A jump moves within the picture (to its last
// column or row at the most).
uint64_t RunLengthEnd(std::string_view D, const TBmpInfo& AInfo)
{
    const uint64_t Width = AInfo.Width, Height = AInfo.Height, Stride = (Width + 3) / 4 * 4;
    const uint64_t Last = (Height - 1) * Stride + Width; // where the bottom row ends
    const bool FourBit = AInfo.Compression == BI_RLE4;
    const auto Byte = [&](size_t At) { return static_cast<uint8_t>(D[At]); };
    uint64_t Row = 0, Column = 0, At = (Height - 1) * Stride; // At: the pointer, from the image's start
    for (size_t Pos = 0; Pos + 2 <= D.size();) {
        const uint8_t Count = Byte(Pos), Code = Byte(Pos + 1);
        Pos += 2;
        uint64_t Pixels = 0;
        if (Count > 0) { // a run of one colour
            Pixels = std::min<uint64_t>(Count, Last - At);
        } else if (Code == 1) {
            return Pos;
        } else if (Code == 0) { // the end of a line
            if (++Row >= Height) return Pos;
            Column = 0;
            At = (Height - 1 - Row) * Stride;
            continue;
        } else if (Code == 2) { // a jump
            if (Pos + 2 > D.size()) return 0;
            Column = std::min<uint64_t>(Column + Byte(Pos), Width - 1);
            Row = std::min<uint64_t>(Row + Byte(Pos + 1), Height - 1);
            Pos += 2;
            At = (Height - 1 - Row) * Stride + Column;
            continue;
        } else { // absolute pixels
            Pixels = std::min<uint64_t>(Code, Last - At);
            const uint64_t Bytes = FourBit ? (Pixels + 1) / 2 : Pixels;
            const bool Padded = FourBit ? (Pixels & 3) == 1 || (Pixels & 3) == 2 : (Pixels & 1) == 1;
            Pos += static_cast<size_t>(Bytes) + (Padded ? 1 : 0);
        }
        Column += Pixels;
        At += Pixels;
    }
    return 0;
}

TBmpInfo CheckBmpData(std::string_view D)
{
    const TBmpInfo Info = ReadBmpHeaders(D);
    Need(D, Info.PixelOffset);
    const std::string_view Pixels = D.substr(Info.PixelOffset, Info.PixelBytes);
    if (!IsRunLength(Info)) {
        if (Pixels.size() < Info.PixelBytes) Truncated();
    } else if (RunLengthEnd(Pixels, Info) == 0) {
        if (Pixels.size() < Info.PixelBytes) Truncated();
        throw EInvalidGraphic("the bitmap's run-length data does not end within " +
                              std::to_string(Info.PixelBytes) + " bytes (8 a pixel, 1 MiB at least)");
    }
    return Info;
}

void RestoreMonoPalette(QImage& AImage, std::string_view D, const TBmpInfo& AInfo)
{
    if (AInfo.BitCount != 1 || AImage.format() != QImage::Format_Mono || AImage.colorCount() != 2) return;
    const size_t At = AInfo.PaletteOffset;
    if (D.size() < At + AInfo.PaletteEntrySize + 3) return;
    const auto Entry = [&](size_t P) {
        return qRgb(static_cast<uint8_t>(D[P + 2]), static_cast<uint8_t>(D[P + 1]),
                    static_cast<uint8_t>(D[P]));
    };
    const QRgb First = Entry(At), Second = Entry(At + AInfo.PaletteEntrySize);
    if (First != Second && AImage.color(0) == Second && AImage.color(1) == First) {
        AImage.invertPixels();
        AImage.setColorTable({First, Second});
    }
}

TPixelFormat BmpPixelFormat(const TBmpInfo& AInfo)
{
    switch (AInfo.BitCount) {
    case 1:
        return pf1bit;
    case 4:
        return pf4bit;
    case 8:
        return pf8bit;
    case 16:
        return AInfo.Compression == BI_BITFIELDS && AInfo.GreenMask == 0x07E0 ? pf16bit : pf15bit;
    case 24:
        return pf24bit;
    default:
        return pf32bit;
    }
}

bool BmpFormatHoldsPixels(const TBmpInfo& AInfo)
{
    if (AInfo.BitCount != 16) return true;
    const auto Masks = std::tuple(AInfo.RedMask, AInfo.GreenMask, AInfo.BlueMask);
    return Masks == std::tuple(0x7C00u, 0x03E0u, 0x001Fu) || Masks == std::tuple(0xF800u, 0x07E0u, 0x001Fu);
}

uint64_t KeptPaletteOffset(const TBmpInfo& AInfo)
{
    const bool Os2Fields = !HasWindowsFields(AInfo.HeaderSize) && AInfo.HeaderSize != 12;
    return Os2Fields ? 14 + kMovedHeaderSize : AInfo.PaletteOffset;
}

std::string EncodeBmp(const QImage& AImage, TPixelFormat AFormat)
{
    const int Bits = BitsOf(AFormat);
    const bool Fields = AFormat == pf16bit;
    const uint32_t Colours = Bits <= 8 ? static_cast<uint32_t>(AImage.colorCount()) : 0;
    const uint64_t Stride = (static_cast<uint64_t>(AImage.width()) * Bits + 31) / 32 * 4;
    const uint32_t OffBits = 14 + 40 + (Fields ? 12 : 0) + 4 * Colours;
    // The file's sizes are 32-bit numbers.
    if (Stride * static_cast<uint64_t>(AImage.height()) > UINT32_MAX - OffBits)
        throw EInvalidGraphic("the bitmap is too big for a BMP file");
    const auto ImageSize = static_cast<uint32_t>(Stride * static_cast<uint64_t>(AImage.height()));

    std::string S;
    S.reserve(OffBits);
    S += "BM";
    Put32(S, OffBits + ImageSize);
    Put32(S, 0);
    Put32(S, OffBits);
    Put32(S, 40);
    Put32(S, static_cast<uint32_t>(AImage.width()));
    Put32(S, static_cast<uint32_t>(AImage.height())); // positive: rows bottom-up
    Put16(S, 1);
    Put16(S, static_cast<uint32_t>(Bits));
    Put32(S, Fields ? BI_BITFIELDS : BI_RGB);
    Put32(S, ImageSize);
    Put32(S, 2835); // 72 dpi
    Put32(S, 2835);
    Put32(S, Colours);
    Put32(S, 0);
    if (Fields) {
        Put32(S, 0xF800);
        Put32(S, 0x07E0);
        Put32(S, 0x001F);
    }
    for (uint32_t I = 0; I < Colours; ++I) {
        const QRgb C = AImage.color(static_cast<int>(I));
        S += static_cast<char>(qBlue(C));
        S += static_cast<char>(qGreen(C));
        S += static_cast<char>(qRed(C));
        S += '\0';
    }
    S.resize(OffBits + static_cast<size_t>(ImageSize)); // zero: the rows' padding
    char* Row = S.data() + OffBits;
    for (int Y = AImage.height() - 1; Y >= 0; --Y, Row += Stride)
        if (!PutRowByCopy(Row, AImage, Y, AFormat, Bits)) PutRowByPixel(Row, AImage, Y, AFormat, Bits);
    return S;
}
