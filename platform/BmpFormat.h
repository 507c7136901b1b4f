// The BMP file format as the bitmap reads and writes it: header checks and the encoder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QImage>

#include "platform/Graphics.h"

// What the headers of a BMP file declare.
struct TBmpInfo {
    uint32_t HeaderSize = 0;                           // as the file gives it
    int BitCount = 0;                                  // 1, 4, 8, 16, 24 or 32
    uint32_t Compression = 0;                          // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    uint32_t RedMask = 0, GreenMask = 0, BlueMask = 0; // of 16- and 32-bit pixels, as Qt's reader takes them
    uint64_t FieldsEnd = 0;                            // where the header fields that Qt's reader reads end
    uint64_t PaletteOffset = 0;     // where the palette starts (within those fields for some header sizes)
    int PaletteEntrySize = 4;       // 3 for the oldest header
    uint32_t Width = 0, Height = 0; // the height without its sign (negative: rows top-down)
    uint64_t PaletteEnd = 0;        // where the headers, masks and palette that Qt's reader reads end
    uint64_t PixelOffset = 0;       // where it reads the pixels from
    uint64_t PixelBytes = 0;        // the most pixel data it reads: the rows, or a bound on run-length data
};

// The bytes at a BMP file's start that its headers can take: the file header and the longest info
// header (masks of a short one included).
constexpr size_t kBmpHeadersSize = 14 + 124;

// Appends V to S as 2 or 4 bytes, least significant first, as BMP files store numbers.
void Put16(std::string& S, uint32_t V);
void Put32(std::string& S, uint32_t V);

// Reads the headers of BMP data (its first kBmpHeadersSize bytes suffice) and checks that Qt's reader can
// take the picture they describe; raises EInvalidGraphic.
TBmpInfo ReadBmpHeaders(std::string_view AData);
// Whether the pixels are run-length codes (RLE8 or RLE4).
bool IsRunLength(const TBmpInfo& AInfo);
// How many bytes of the run-length data APixels Qt's reader reads, as it reads them: up to its
// end-of-bitmap code, or the end of a line that leaves the last row behind; 0 where APixels end first.
uint64_t RunLengthEnd(std::string_view APixels, const TBmpInfo& AInfo);
// Reads the headers as ReadBmpHeaders does and checks the pixel data: every row present, or run-length
// codes up to where Qt's reader stops, within the info's PixelBytes.
TBmpInfo CheckBmpData(std::string_view AData);
// Qt puts the darker colour of a 1-bit picture first; this restores the file's palette order.
void RestoreMonoPalette(QImage& AImage, std::string_view AData, const TBmpInfo& AInfo);
// The pixel format that a BMP file with these headers has.
TPixelFormat BmpPixelFormat(const TBmpInfo& AInfo);
// Whether the image of the pixel format that BmpPixelFormat gives holds every pixel as Qt's reader decodes
// it: 16-bit pixels only at the masks of 5-5-5 or 5-6-5.
bool BmpFormatHoldsPixels(const TBmpInfo& AInfo);

// A header size that Qt's reader reads as the 12-byte header's fields but 12 may put the palette anywhere,
// far past them or over the file header; a size of 13 puts it right after them (4 bytes an entry, as for
// every such size).
constexpr uint32_t kMovedHeaderSize = 13;
// Where the palette stands in the bytes that a bitmap keeps of a file: where the headers put it, or, for
// a header size that may be made kMovedHeaderSize, right after the fields.
uint64_t KeptPaletteOffset(const TBmpInfo& AInfo);
// AImage as a BMP file at AFormat's bits per pixel (pfDevice and pfCustom as 32).
std::string EncodeBmp(const QImage& AImage, TPixelFormat AFormat);
