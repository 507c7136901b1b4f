// Pictures and their files: saving a picture onto the file it was loaded from, files too big for any
// picture, bitmaps too big to load refused from their headers, bitmaps judged as Qt's reader judges them,
// and large files read in pieces, judged as their bytes in memory, without leaving their size behind in
// memory.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <QImageReader>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include "platform/BmpFormat.h"
#include "platform/Graphics.h"
#include "tests/TestSupport.h"

namespace {

using testsupport::BmpFile;
using testsupport::ExpectRaises;
using testsupport::ReadFileBytes;
using testsupport::Rows;
using testsupport::TBmpFields;
using testsupport::TTempDir;
using testsupport::WriteFileBytes;
namespace fs = std::filesystem;

std::string SmallJpeg()
{
    return testsupport::JpegBytes(40, 30, 3, false, [](int X, int Y, uint8_t* S) {
        S[0] = static_cast<uint8_t>(X * 6);
        S[1] = static_cast<uint8_t>(Y * 8);
        S[2] = 90;
    });
}

// The bytes a picture writes as its own file.
std::string SavedBytes(const TGraphic& APicture)
{
    TMemoryStream Stream;
    APicture.SaveToStream(Stream);
    return Stream.DataString();
}

// A file of ASize bytes that holds AHead and then nothing (a hole): it takes no disk space.
void WriteSparse(const fs::path& APath, const std::string& AHead, uint64_t ASize)
{
    WriteFileBytes(APath, AHead);
    fs::resize_file(APath, ASize);
}

// The process's resident memory, in bytes.
uint64_t Resident()
{
    std::ifstream Statm("/proc/self/statm");
    uint64_t Size = 0, Pages = 0;
    Statm >> Size >> Pages;
    return Pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Forgets the process's peak resident memory, so that PeakResident() gives the peak from here on.
void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The peak resident memory since ResetPeakResident(), in bytes.
uint64_t PeakResident()
{
    std::ifstream Status("/proc/self/status");
    for (std::string Line; std::getline(Status, Line);)
        if (Line.starts_with("VmHWM:")) return std::stoull(Line.substr(6)) << 10;
    return 0;
}

TEST(PictureFile, SavingOntoItsOwnFileKeepsTheFileAndThePicture)
{
    const std::string Jpeg = SmallJpeg();
    const std::string Bmp = testsupport::BmpBytes(3, 2, {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)});
    const std::pair<const char*, const std::string*> Pictures[] = {{".jpg", &Jpeg}, {".bmp", &Bmp}};
    // Where the picture is saved, given the file it was loaded from.
    const std::function<fs::path(const fs::path&)> Targets[] = {
        [](const fs::path& P) { return P; },
        [](const fs::path& P) {
            const fs::path Link = fs::path(P).replace_filename("link" + P.extension().string());
            fs::create_hard_link(P, Link);
            return Link;
        },
        [](const fs::path& P) {
            const fs::path Link = fs::path(P).replace_filename("sym" + P.extension().string());
            fs::create_symlink(P.filename(), Link);
            return Link;
        },
    };
    for (const auto& [Extension, Bytes] : Pictures)
        for (const auto& TargetOf : Targets) {
            TTempDir Dir;
            const fs::path Path = Dir / (std::string("pic") + Extension);
            WriteFileBytes(Path, *Bytes);
            const fs::path Target = TargetOf(Path);
            SCOPED_TRACE(Target.filename().string());
            TPicture Picture;
            Picture.LoadFromFile(Path.string());
            const std::string Expected = SavedBytes(*Picture.Graphic());

            Picture.Graphic()->SaveToFile(Target.string());

            EXPECT_EQ(ReadFileBytes(Path), Expected);
            EXPECT_EQ(SavedBytes(*Picture.Graphic()), Expected); // still usable, and the same
            TBitmap Copy;
            Copy.Assign(*Picture.Graphic());
            EXPECT_EQ(Copy.Width(), Picture.Width());
        }
}

TEST(PictureFile, FilesTooBigForAnyPictureAreRefusedBeforeTheyAreRead)
{
    // Holes after a picture's start: nothing is on the disk, so reading them would only cost time and
    // memory. A JPEG file that ends in holes after its end marker would load; a BMP file loads.
    TTempDir Dir;
    const std::string StreamLimit = "more than one PDF stream can hold (2147483647 bytes)";
    const std::string Jpeg = SmallJpeg();
    const struct {
        const char* Name;
        uint64_t Size;
        std::string Why;
    } Cases[] = {
        {"huge.jpg", 1ull << 40, StreamLimit},
        {"over.jpg", 10'000'000'000ull, StreamLimit},
        // Within a PDF file but longer than its stream may be: the writer would refuse it, naming no file.
        {"3gib.jpg", 3ull << 30, StreamLimit},
        {"stream.jpg", static_cast<uint64_t>(kPdfLargestStream) + 1, StreamLimit},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const fs::path Path = Dir / C.Name;
        WriteSparse(Path, Jpeg, C.Size);
        TPicture Picture;
        ExpectRaises<EInvalidGraphic>([&] { Picture.LoadFromFile(Path.string()); },
                                      "Cannot load picture \"" + Path.string() + "\": the file is " +
                                          std::to_string(C.Size) + " bytes long, " + C.Why);
        EXPECT_EQ(Picture.Graphic(), nullptr);
    }
    // A bitmap's file is read only as far as its headers point: its length does not count.
    const fs::path Bmp = Dir / "huge.bmp";
    WriteSparse(Bmp, testsupport::BmpBytes(3, 2, {qRgb(255, 0, 0)}), 64ull << 30);
    TPicture Picture;
    Picture.LoadFromFile(Bmp.string());
    EXPECT_EQ(Picture.Width(), 3);
    EXPECT_EQ(Picture.Bitmap()->Pixel(0, 0), clRed);
}

// The headers and palette of a BMP file of AWidth x AHeight pixels at AFormat, as the bitmap writes them.
std::string BmpHeaders(TPixelFormat AFormat, uint32_t AWidth, uint32_t AHeight)
{
    TBitmap Bitmap;
    Bitmap.SetPixelFormat(AFormat);
    Bitmap.SetSize(1, 1);
    std::string Bytes = SavedBytes(Bitmap);
    const auto U32At = [&](size_t At) {
        uint32_t V = 0;
        for (int I = 3; I >= 0; --I)
            V = V << 8 | static_cast<uint8_t>(Bytes[At + I]);
        return V;
    };
    const auto SetU32 = [&](size_t At, uint32_t V) {
        for (int I = 0; I < 4; ++I)
            Bytes[At + I] = static_cast<char>(V >> (8 * I));
    };
    Bytes.resize(U32At(10)); // up to the pixels
    SetU32(18, AWidth);
    SetU32(22, AHeight);
    return Bytes;
}

TEST(PictureFile, ABitmapTooBigToLoadIsRefusedBeforeItsPixelsAreRead)
{
    // Qt's reader counts every pixel as 32 bits against its limit (128 MiB here): 1-bit pictures at its
    // edge are cheap to load. The 24-bit one's file, 192 MB, is within the file limit. Their pixels are
    // holes; reading them would take memory that the refusal must not take.
    ASSERT_EQ(QImageReader::allocationLimit(), 128);
    const struct {
        const char* Name;
        TPixelFormat Format;
        uint32_t Width, Height;
        bool Loads;
    } Cases[] = {
        {"1 bit at the limit", pf1bit, 4097, 8190, true},
        {"1 bit, a row over", pf1bit, 4097, 8191, false},
        {"24 bits, 8000 x 8000", pf24bit, 8000, 8000, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TTempDir Dir;
        const fs::path Path = Dir / "big.bmp";
        const std::string Headers = BmpHeaders(C.Format, C.Width, C.Height);
        const uint64_t Stride =
            (static_cast<uint64_t>(C.Width) * (C.Format == pf1bit ? 1 : 24) + 31) / 32 * 4;
        WriteSparse(Path, Headers, Headers.size() + Stride * C.Height);
        TPicture Picture;
        if (C.Loads) {
            Picture.LoadFromFile(Path.string());
            EXPECT_EQ(Picture.Height(), static_cast<int>(C.Height));
            continue;
        }
        ResetPeakResident();
        const uint64_t Before = Resident();
        ExpectRaises<EInvalidGraphic>([&] { Picture.LoadFromFile(Path.string()); },
                                      "Cannot load picture \"" + Path.string() +
                                          "\": the bitmap is too big to load");
        EXPECT_LT(PeakResident(), Before + (16u << 20));
    }
}

// Writes ABytes with every 64 KiB piece of zeros left as a hole, which takes no disk space.
void WriteWithHoles(const fs::path& APath, std::string_view ABytes)
{
    constexpr size_t kPiece = 64 << 10;
    {
        std::ofstream Out(APath, std::ios::binary);
        for (size_t At = 0; At < ABytes.size(); At += kPiece) {
            const std::string_view Piece = ABytes.substr(At, kPiece);
            if (Piece.find_first_not_of('\0') == std::string_view::npos) continue;
            Out.seekp(static_cast<std::streamoff>(At));
            Out.write(Piece.data(), static_cast<std::streamsize>(Piece.size()));
        }
    }
    fs::resize_file(APath, ABytes.size());
}

// "(loaded)" when ALoad loads, else the message of the EInvalidGraphic it raises.
std::string VerdictOf(const std::function<void()>& ALoad)
{
    try {
        ALoad();
        return "(loaded)";
    } catch (const EInvalidGraphic& E) {
        return E.Message();
    }
}

// Every pixel of ABitmap has the colour of the same pixel of AExpected.
void ExpectPixelsOf(const TBitmap& ABitmap, const QImage& AExpected)
{
    const QImage& Pixels = ABitmap.Image();
    ASSERT_EQ(Pixels.size(), AExpected.size());
    const QImage Expected =
        AExpected.colorCount() > 0 ? AExpected : AExpected.convertToFormat(Pixels.format());
    for (int Y = 0; Y < Pixels.height(); ++Y)
        for (int X = 0; X < Pixels.width(); ++X)
            ASSERT_EQ(Pixels.pixel(X, Y), Expected.pixel(X, Y)) << X << ", " << Y;
}

struct TVerdictCase {
    std::string Name;
    TBmpFields File;
    std::string Refusal; // empty where Qt's reader reads the picture
};

std::vector<TVerdictCase> VerdictCases()
{
    const std::string Rows24 = Rows(5, 3, 24), Rows32 = Rows(5, 3, 32);
    // Three rows of runs of another colour each, and the end-of-bitmap code.
    const std::string Rle8("\x05\x01\x00\x00\x05\x02\x00\x00\x05\x03\x00\x01", 12),
        Rle4("\x05\x12\x00\x00\x05\x34\x00\x00\x05\x56\x00\x01", 12);
    const auto Os2Row = [](int32_t AWidth) {
        return TBmpFields{.HeaderSize = 12,
                          .Width = AWidth,
                          .Height = 1,
                          .Bits = 1,
                          .PaletteEntries = 2,
                          .Pixels = Rows(AWidth, 1, 1)};
    };
    std::vector<TVerdictCase> Cases = {
        {"planes 0", {.Planes = 0, .Pixels = Rows24}, "unsupported BMP plane count 0"},
        {"planes 2, 12-byte header",
         {.HeaderSize = 12, .Planes = 2, .Pixels = Rows24},
         "unsupported BMP plane count 2"},
        // Qt's reader reads a header of any size but 40, 64, 108 and 124 bytes as a 12-byte one: a 40-byte
        // header's fields in it give 3 planes.
        {"header size 52",
         {.HeaderSize = 52, .Pixels = Rows24},
         "unsupported BMP plane count 3 (Qt's reader reads a 52-byte header as a 12-byte one)"},
        {"header size 56",
         {.HeaderSize = 56, .Pixels = Rows24},
         "unsupported BMP plane count 3 (Qt's reader reads a 56-byte header as a 12-byte one)"},
        {"a 12-byte header's fields, header size 20, width 32768",
         {.HeaderSize = 20, .Os2Fields = true, .Width = 32768, .Pixels = Rows24},
         "unsupported OS/2 BMP width 32768 (at most 32767) (Qt's reader reads a 20-byte header as a 12-byte "
         "one)"},
        {"a green mask of all bits",
         {.Bits = 32, .Compression = 3, .Masks = {0xFF0000, UINT32_MAX, 0xFF}, .Pixels = Rows32},
         "unsupported BMP bit-field mask 0xFFFFFFFF"},
        {"an alpha mask of all bits, 124-byte header",
         {.HeaderSize = 124,
          .Bits = 32,
          .Compression = 3,
          .Masks = {0xFF0000, 0xFF00, 0xFF, UINT32_MAX},
          .Pixels = Rows32},
         "unsupported BMP bit-field mask 0xFFFFFFFF"},
        {"a red mask of all bits after a 64-byte header",
         {.HeaderSize = 64,
          .Bits = 32,
          .Compression = 3,
          .Masks = {UINT32_MAX, 0xFF00, 0xFF},
          .Pixels = Rows32},
         "unsupported BMP bit-field mask 0xFFFFFFFF"},
        {"bit fields after a 64-byte header",
         {.HeaderSize = 64,
          .Bits = 32,
          .Compression = 3,
          .Masks = {0xFF0000, 0xFF00, 0xFF},
          .Pixels = Rows32},
         ""},
        {"bit fields inside a 108-byte header",
         {.HeaderSize = 108,
          .Bits = 32,
          .Compression = 3,
          .Masks = {0xFF0000, 0xFF00, 0xFF, 0},
          .Pixels = Rows32},
         ""},
        {"257 colours",
         {.Bits = 8, .ColoursUsed = 257, .PaletteEntries = 257, .Pixels = Rows(5, 3, 8)},
         "unsupported BMP palette of 257 colours (at most 256)"},
        {"256 colours", {.Bits = 8, .ColoursUsed = 256, .PaletteEntries = 256, .Pixels = Rows(5, 3, 8)}, ""},
        {"OS/2 width 32768", Os2Row(32768), "unsupported OS/2 BMP width 32768 (at most 32767)"},
        {"OS/2 width 65535", Os2Row(65535), "unsupported OS/2 BMP width 65535 (at most 32767)"},
        {"OS/2 width 32767", Os2Row(32767), ""},
        {"OS/2 height 65533: three rows top-down",
         {.HeaderSize = 12, .Height = 65533, .Bits = 8, .PaletteEntries = 256, .Pixels = Rows(5, 3, 8)},
         ""},
        // Pictures that take a few bytes of a long file. Qt stops reading run-length data at the end of
        // the line that leaves its last row behind too.
        {"16 x 16, then 3 MiB",
         {.Width = 16, .Height = 16, .Pixels = Rows(16, 16, 24), .Trailing = 3 << 20},
         ""},
        {"pixels 64 MiB in",
         {.Bits = 8, .PaletteEntries = 256, .Pixels = Rows(5, 3, 8), .PixelsAt = 64 << 20},
         ""},
        {"pixels 20 bytes past the palette", {.Pixels = Rows24, .PixelsAt = 14 + 40 + 20}, ""},
        {"run-length, then 64 MiB",
         {.Bits = 8, .Compression = 1, .PaletteEntries = 256, .Pixels = Rle8, .Trailing = 64 << 20},
         ""},
        {"run-length ending with its last line, then 64 MiB",
         {.Bits = 8,
          .Compression = 1,
          .PaletteEntries = 256,
          .Pixels = Rle8.substr(0, 10) + std::string("\x00\x00\x07\x07", 4),
          .Trailing = 64 << 20},
         ""},
    };
    // Headers of other sizes, read as 12-byte ones: the palette (of 4-byte entries) and pixels start where
    // the size ends, even within the fields, or right after the fields where that lies before the file's
    // start.
    for (const uint32_t HeaderSize :
         {0u,  1u,   4u,   11u,  13u,  16u,  20u,  39u,         41u,         52u,         54u,        56u,
          63u, 100u, 107u, 123u, 125u, 200u, 256u, 0x80000000u, 0xFFFFFFF1u, 0xFFFFFFF2u, 0xFFFFFFFFu})
        for (const int Bits : {1, 24}) {
            const int Width = Bits == 24 ? 5 : 40;
            Cases.push_back(
                {"header size " + std::to_string(HeaderSize) + ", " + std::to_string(Bits) + " bits",
                 {.HeaderSize = HeaderSize,
                  .Os2Fields = true,
                  .Width = Width,
                  .Bits = static_cast<uint16_t>(Bits),
                  .PaletteEntries = Bits <= 8 ? 1 << Bits : 0,
                  .Pixels = Rows(Width, 3, Bits)},
                 ""});
        }
    // A palette over the file header, the pixel offset's last byte too.
    Cases.push_back({"header size 4294967295, pixel offset 4294967040",
                     {.HeaderSize = 0xFFFFFFFF,
                      .Os2Fields = true,
                      .Width = 40,
                      .Bits = 1,
                      .Pixels = Rows(40, 3, 1),
                      .PixelOffset = 0xFFFFFF00},
                     ""});
    // A pixel offset that is negative as a 32-bit number is none: the pixels follow the palette.
    for (const uint32_t Offset : {0x80000000u, 0xFFFFFF00u, 0xFFFFFFFFu})
        Cases.push_back({"pixel offset " + std::to_string(Offset),
                         {.Bits = 8, .PaletteEntries = 256, .Pixels = Rows(5, 3, 8), .PixelOffset = Offset},
                         ""});
    Cases.push_back({"header size 64 MiB",
                     {.HeaderSize = 64 << 20,
                      .Os2Fields = true,
                      .Bits = 4,
                      .PaletteEntries = 16,
                      .Pixels = Rows(5, 3, 4)},
                     ""});
    // Run-length pictures stored top-down.
    for (const uint32_t HeaderSize : {40u, 64u, 108u, 124u})
        for (const auto& [Bits, Compression, Data] : {std::tuple(8, 1u, Rle8), std::tuple(4, 2u, Rle4)})
            Cases.push_back({"run-length " + std::to_string(Bits) + " bits top-down, " +
                                 std::to_string(HeaderSize) + "-byte header",
                             {.HeaderSize = HeaderSize,
                              .Height = -3,
                              .Bits = static_cast<uint16_t>(Bits),
                              .Compression = Compression,
                              .PaletteEntries = 1 << Bits,
                              .Pixels = Data},
                             ""});
    return Cases;
}

// ABytes load from memory and from a file exactly where Qt's reader reads them, with Qt's pixels, and
// are refused from both with ARefusal where it does not. The file is read no further than its picture
// needs (a file's holes take no memory until they are read).
void ExpectJudgedAsQtsReader(const std::string& ABytes, const std::string& ARefusal)
{
    const TSharedBytes Bytes = MakeSharedBytes(ABytes);
    const QImage Expected = testsupport::ReadBmpByQt(Bytes->View());
    ASSERT_EQ(Expected.isNull(), !ARefusal.empty()) << "Qt's reader judges the case otherwise";
    TTempDir Dir;
    const std::string Path = (Dir / "case.bmp").string();
    WriteWithHoles(Path, Bytes->View());
    TBitmap InMemory, FromFile;
    EXPECT_EQ(VerdictOf([&] {
                  TMemoryStream Stream;
                  Stream.ShareBytes(Bytes);
                  InMemory.LoadFromStream(Stream);
              }),
              ARefusal.empty() ? "(loaded)" : ARefusal);
    ResetPeakResident();
    const uint64_t Before = Resident();
    EXPECT_EQ(VerdictOf([&] { FromFile.LoadFromFile(Path); }),
              ARefusal.empty() ? "(loaded)" : "Cannot load picture \"" + Path + "\": " + ARefusal);
    EXPECT_LT(PeakResident(), Before + (16u << 20));
    if (!ARefusal.empty()) return;
    ExpectPixelsOf(InMemory, Expected);
    ExpectPixelsOf(FromFile, Expected);
}

TEST(PictureFile, BitmapsLoadExactlyWhenQtsReaderReadsThem)
{
    // Each file is judged as its bytes in memory are, and as Qt's reader judges them, with a message that
    // names what it refuses; where it loads, it has Qt's pixels. No file is read beyond what its picture
    // needs: with Qt's limit at 1 MiB, a file of a few MiB is longer than any picture Qt may allocate.
    const testsupport::TAllocationLimit Limit(1);
    for (const TVerdictCase& C : VerdictCases()) {
        SCOPED_TRACE(C.Name);
        // A refused file has 64 MiB after its pixels, which a refusal from the headers never reads.
        TBmpFields Fields = C.File;
        if (!C.Refusal.empty()) Fields.Trailing = 64 << 20;
        ExpectJudgedAsQtsReader(BmpFile(Fields), C.Refusal);
    }
}

// A 4 x 2 run-length picture (8 or 4 bits) of 8 colours (i * 30, i * 70, i * 110), its data right after
// the palette.
std::string RunLength4x2(int ABits, const std::string& AData)
{
    std::vector<QRgb> Colours;
    for (int I = 0; I < 8; ++I)
        Colours.push_back(qRgb(I * 30, I * 70, I * 110));
    return BmpFile({.Width = 4,
                    .Height = 2,
                    .Bits = static_cast<uint16_t>(ABits),
                    .Compression = ABits == 8 ? 1u : 2u,
                    .ColoursUsed = 8,
                    .PaletteEntries = 8,
                    .Palette = Colours,
                    .Pixels = AData});
}

std::string Repeated(const std::string& APiece, int ACount)
{
    std::string Result;
    for (int I = 0; I < ACount; ++I)
        Result += APiece;
    return Result;
}

TEST(PictureFile, RunLengthDataIsReadAsQtsReaderReadsIt)
{
    // Qt's reader cuts a run short where it would pass the end of the first row it decodes (the bottom
    // one), reads only the pixels an absolute run keeps (padded to a word) and the rest of the bytes that
    // run declares as codes; a later row's runs spill over into the rows after it in memory.
    const auto Bytes = [](const char* AHex) { return QByteArray::fromHex(AHex).toStdString(); };
    // A run of 8 on the bottom row keeps 4 pixels; a jump then moves to the top row's last pixel.
    const std::string Head = Bytes("0008010203 04aa05 0002 0001"), Jumps = Bytes("00020000");
    const std::string Head4 = Bytes("00081234 00020001");
    const struct {
        const char* Name;
        int Bits;
        std::string Data;
        std::string Refusal; // empty where the picture loads
    } Cases[] = {
        {"a run spilling into the bottom row", 8, Head + Repeated(Jumps, 20) + Bytes("0407 0001"), ""},
        {"an absolute run spilling into the bottom row", 8,
         Head + Repeated(Jumps, 12) + Bytes("0004 06060606 0001"), ""},
        {"an absolute run cut short by the data's end", 8, Head + Repeated(Jumps, 20) + Bytes("0010 0606"),
         "the bitmap data is truncated"},
        {"the declared bytes end the bitmap", 8,
         Bytes("0008010203 04 0001 0000") + Repeated(Bytes("0103"), 40), ""},
        {"an absolute run cut to 3 pixels, padded", 8,
         Bytes("0105 0008 020304 00 0001") + Repeated(Bytes("0103"), 40), ""},
        {"4 bits: a run spilling into the bottom row", 4, Head4 + Repeated(Jumps, 20) + Bytes("0477 0001"),
         ""},
        {"4 bits: the declared bytes end the bitmap", 4,
         Bytes("0008 1234 0001 0000") + Repeated(Bytes("0103"), 40), ""},
        {"4 bits: an absolute run cut to 2 pixels, padded", 4,
         Bytes("0210 0007 12 00 0001") + Repeated(Bytes("0103"), 40), ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        ExpectJudgedAsQtsReader(RunLength4x2(C.Bits, C.Data), C.Refusal);
    }
}

// How many bytes the process has read from files so far.
uint64_t BytesRead()
{
    std::ifstream Io("/proc/self/io");
    for (std::string Line; std::getline(Io, Line);)
        if (Line.starts_with("rchar:")) return std::stoull(Line.substr(6));
    return 0;
}

TEST(PictureFile, RunLengthDataIsReadNoFurtherThanWhereQtsReaderStops)
{
    // A small picture's run-length data may take 1 MiB; a file is read in pieces, the first of 64 KiB,
    // until its data ends.
    TTempDir Dir;
    const fs::path Path = Dir / "rle.bmp";
    WriteSparse(Path, RunLength4x2(8, QByteArray::fromHex("00080102030400010000").toStdString()), 64 << 20);
    const uint64_t Before = BytesRead();
    TBitmap Bitmap;
    Bitmap.LoadFromFile(Path.string());
    EXPECT_LT(BytesRead() - Before, 128u << 10);
    EXPECT_EQ(Bitmap.Image().pixelIndex(3, 1), 4);
}

// The start of a JPEG up to the end of its first scan header, and its end-of-image marker.
std::string HeadOf(const std::string& AJpeg)
{
    for (size_t At = 2; At + 4 <= AJpeg.size();) {
        const auto Byte = [&](size_t I) { return static_cast<uint8_t>(AJpeg[I]); };
        const size_t End = At + 2 + (static_cast<size_t>(Byte(At + 2)) << 8 | Byte(At + 3));
        if (Byte(At + 1) == 0xDA) return AJpeg.substr(0, End);
        At = End;
    }
    return {};
}

// AHead (a JPEG's start up to the end of its first scan header) with APP1 segments after its start
// marker, and fill bytes for what they cannot take, so that its first scan header ends at AEnd.
std::string HeadEndingAt(const std::string& AHead, size_t AEnd)
{
    std::string Padding;
    for (size_t Left = AEnd - AHead.size(); Left > 0;) {
        const size_t Segment = std::min<size_t>(Left, 2 + 0xFFFF);
        if (Segment < 4) {
            Padding += std::string(Segment, '\xFF');
            break;
        }
        Padding += "\xFF\xE1";
        Padding += static_cast<char>((Segment - 2) >> 8);
        Padding += static_cast<char>((Segment - 2) & 0xFF);
        Padding += std::string(Segment - 4, 'p');
        Left -= Segment;
    }
    return AHead.substr(0, 2) + Padding + AHead.substr(2);
}

TEST(PictureFile, LargeFilesAreCheckedInOnePassAsInMemory)
{
    // Larger than the files read whole; their entropy data is all stuffed 0xFF bytes, so that a 0xFF
    // meets every end of the window the file passes through, on either parity. The picture is
    // progressive, so that it may have more scans than the first.
    const std::string Head = HeadOf(testsupport::JpegBytes(
        40, 30, 3, false, [](int, int, uint8_t* S) { S[0] = S[1] = S[2] = 90; },
        [](jpeg_compress_struct& AInfo) { jpeg_simple_progression(&AInfo); }));
    ASSERT_FALSE(Head.empty());
    const size_t ScanAt = Head.rfind("\xFF\xDA");
    const std::string Scan = Head.substr(ScanAt), BeforeScan = Head.substr(0, ScanAt);
    std::string Stuffed;
    for (int I = 0; I < 3 << 20; ++I)
        Stuffed += std::string("\xFF\x00", 2);
    const std::string End = "\xFF\xD9", Tail(5 << 20, 'x');
    // Two bytes where a marker belongs, after a comment: libjpeg skips them with a warning.
    const std::string Stray = std::string("\xFF\xFE\x00\x04ok", 6) + "\x12\x34";
    // The header reader reads the scan's component count whatever the length says.
    const std::string ShortScan = BeforeScan + std::string("\xFF\xDA\x00\x02", 4);
    const size_t HeadLimit = 16u << 20;
    const std::string NoImage = "the JPEG data holds no image in its first 16 MiB";
    const struct {
        const char* Name;
        std::string Bytes;
        std::string Verdict; // the message, or empty when the picture loads
    } Cases[] = {
        {"whole", Head + Stuffed + End, ""},
        {"shifted by a byte", Head + '\x00' + Stuffed + End, ""},
        {"restart markers and fill bytes", Head + Stuffed + "\xFF\xD0" + Stuffed + "\xFF\xFF\xFF" + End, ""},
        {"bytes after its end", Head + Stuffed + End + std::string(3 << 20, 'x'), ""},
        {"cut after a 0xFF", Head + Stuffed + '\xFF', "the JPEG data is truncated"},
        {"a segment running past the end", Head + Stuffed + "\xFF\xE1\xFF\xF0" + std::string(100, 'a'),
         "the JPEG data is truncated"},
        {"a byte where a marker belongs", Head + Stuffed + std::string("\xFF\xFE\x00\x04zzz", 7) + End, ""},
        {"not JPEG", std::string(5 << 20, '\0'), "not a JPEG file"},
        {"no scan", std::string("\xFF\xD8\xFF\xE1\x00\x10", 6) + std::string(14, 'e') + End + Tail,
         "invalid JPEG data: the JPEG data holds no image"},
        // Bytes after the end marker never count.
        {"stray bytes before a later scan", Head + Stuffed + Stray + Scan + Stuffed + End, ""},
        {"stray bytes before a later scan, then a tail", Head + Stuffed + Stray + Scan + Stuffed + End + Tail,
         ""},
        {"stray bytes before a later scan, then another picture",
         Head + Stuffed + Stray + Scan + Stuffed + End + SmallJpeg(), ""},
        {"a segment running past an end marker",
         Head + Stuffed + "\xFF\xE1\xFF\xF0" + std::string(100, 'a') + End, ""},
        {"a scan header of length 2", ShortScan + Stuffed + End, "invalid JPEG data: Bogus marker length"},
        {"a scan header of length 2, then a tail", ShortScan + Stuffed + End + Tail,
         "invalid JPEG data: Bogus marker length"},
        // The marker segments up to the end of the first scan header may take 16 MiB.
        {"a first scan header ending 512 KiB short of 16 MiB",
         HeadEndingAt(Head, HeadLimit - (512u << 10)) + Stuffed + End, ""},
        {"a first scan header ending at 16 MiB", HeadEndingAt(Head, HeadLimit) + Stuffed + End, ""},
        {"a first scan header ending a byte past 16 MiB", HeadEndingAt(Head, HeadLimit + 1) + Stuffed + End,
         NoImage},
        {"segments past 16 MiB and no scan", HeadEndingAt(BeforeScan, HeadLimit + 100) + End, NoImage},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        ASSERT_GT(C.Bytes.size(), 4u << 20);
        TTempDir Dir;
        const std::string Path = (Dir / "big.jpg").string();
        WriteFileBytes(Path, C.Bytes);
        TJPEGImage InMemory, FromFile;
        std::string Expected = "(loaded)", Actual = "(loaded)";
        try {
            TMemoryStream Stream;
            Stream.Write(C.Bytes.data(), static_cast<int64_t>(C.Bytes.size()));
            Stream.SetPosition(0);
            InMemory.LoadFromStream(Stream);
        } catch (const EInvalidGraphic& E) {
            Expected = "Cannot load picture \"" + Path + "\": " + E.Message();
        }
        EXPECT_EQ(Expected,
                  C.Verdict.empty() ? "(loaded)" : "Cannot load picture \"" + Path + "\": " + C.Verdict);
        try {
            FromFile.LoadFromFile(Path);
        } catch (const EInvalidGraphic& E) {
            Actual = E.Message();
        }
        EXPECT_EQ(Actual, Expected);
        if (Actual == "(loaded)") {
            EXPECT_EQ(FromFile.Width(), 40);
            EXPECT_EQ(SavedBytes(FromFile), C.Bytes);
        }
    }
}

TEST(PictureFile, ALargeFileLeavesNoMemoryBehindLoadedOrRefused)
{
    // Each is read through a bounded window: before, each was read whole into a buffer that stayed.
    const std::string Head = HeadOf(SmallJpeg());
    const struct {
        const char* Name;
        std::string Start;
        uint64_t Size;
        bool Loads;
    } Cases[] = {
        {"a picture with a long tail after its end", Head + "\xFF\xD9", 96ull << 20, true},
        {"zeros", "", 2ull << 30, false},
        {"a picture cut short", Head + std::string("\xFF\x00", 2), 96ull << 20, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TTempDir Dir;
        const fs::path Path = Dir / "big.jpg";
        WriteSparse(Path, C.Start, C.Size);
        const uint64_t Before = Resident();
        TJPEGImage Picture;
        bool Loaded = true;
        try {
            Picture.LoadFromFile(Path.string());
        } catch (const EInvalidGraphic&) {
            Loaded = false;
        }
        EXPECT_EQ(Loaded, C.Loads);
        EXPECT_LT(Resident(), Before + (16u << 20));
    }
}

} // namespace
