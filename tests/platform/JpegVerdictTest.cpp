// A JPEG picture loads exactly when libjpeg decodes it, with libjpeg's reason when it does not, but for
// arithmetic coding, which a PDF cannot carry: from memory and from files of any size alike, whatever bytes
// follow its end-of-image marker. A picture that loads decodes to the pixels libjpeg gives.
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include "platform/Graphics.h"
#include "tests/LibjpegVerdict.h"
#include "tests/TestSupport.h"

namespace {

using testsupport::TTempDir;

constexpr const char* kArithmeticRefusal = "unsupported JPEG with arithmetic coding";
using testsupport::WriteFileBytes;

// The message with which ALoad refuses a picture, or empty when it loads.
std::string Refusal(const std::function<void()>& ALoad)
{
    try {
        ALoad();
    } catch (const EInvalidGraphic& E) {
        return E.Message();
    }
    return {};
}

std::string Bytes(std::initializer_list<int> AValues)
{
    std::string Result;
    for (const int V : AValues)
        Result += static_cast<char>(V);
    return Result;
}

uint8_t ByteAt(const std::string& AJpeg, size_t AAt)
{
    return static_cast<uint8_t>(AJpeg[AAt]);
}

// Where the AIndex-th segment of marker AMarker starts in AJpeg, as libjpeg's encoder wrote it: each
// scan's compressed data runs to the next marker other than a restart marker.
size_t SegmentAt(const std::string& AJpeg, uint8_t AMarker, int AIndex = 0)
{
    for (size_t At = 2; At + 3 < AJpeg.size();) {
        const uint8_t Code = ByteAt(AJpeg, At + 1);
        if (Code == AMarker && AIndex-- == 0) return At;
        At += 2 + (ByteAt(AJpeg, At + 2) << 8 | ByteAt(AJpeg, At + 3));
        while (Code == 0xDA && At + 1 < AJpeg.size() &&
               (ByteAt(AJpeg, At) != 0xFF || ByteAt(AJpeg, At + 1) == 0 ||
                (ByteAt(AJpeg, At + 1) & 0xF8) == 0xD0))
            ++At;
    }
    ADD_FAILURE() << "no segment " << int(AMarker);
    return 0;
}

// The AIndex-th segment of marker AMarker in AJpeg.
std::string SegmentOf(const std::string& AJpeg, uint8_t AMarker, int AIndex = 0)
{
    const size_t At = SegmentAt(AJpeg, AMarker, AIndex);
    return AJpeg.substr(At, 2 + (ByteAt(AJpeg, At + 2) << 8 | ByteAt(AJpeg, At + 3)));
}

// A place in the first scan's compressed data, ADistance bytes in, that does not follow a 0xFF.
size_t InFirstScan(const std::string& AJpeg, size_t ADistance)
{
    size_t At = SegmentAt(AJpeg, 0xDA) + SegmentOf(AJpeg, 0xDA).size() + ADistance;
    while (ByteAt(AJpeg, At - 1) == 0xFF)
        ++At;
    return At;
}

std::string Inserted(std::string AJpeg, size_t AAt, const std::string& ABytes)
{
    AJpeg.insert(AAt, ABytes);
    return AJpeg;
}

// AJpeg with the bytes at the given places set.
std::string Patched(std::string AJpeg, std::initializer_list<std::pair<size_t, int>> ABytes)
{
    for (const auto& [At, Value] : ABytes)
        AJpeg[At] = static_cast<char>(Value);
    return AJpeg;
}

// AJpeg with its segment at AFrom moved to ATo (after the segment, in AJpeg's places).
std::string Moved(const std::string& AJpeg, size_t AFrom, size_t ATo)
{
    const size_t Length = 2 + (ByteAt(AJpeg, AFrom + 2) << 8 | ByteAt(AJpeg, AFrom + 3));
    const std::string Segment = AJpeg.substr(AFrom, Length);
    return AJpeg.substr(0, AFrom) + AJpeg.substr(AFrom + Length, ATo - AFrom - Length) + Segment +
           AJpeg.substr(ATo);
}

// AJpeg with ASegment before its first scan, whose first component then takes the Huffman tables ATables
// (DC in the high half).
std::string FirstScanTaking(const std::string& AJpeg, const std::string& ASegment, int ATables)
{
    const size_t Sos = SegmentAt(AJpeg, 0xDA);
    return Patched(Inserted(AJpeg, Sos, ASegment), {{Sos + ASegment.size() + 6, ATables}});
}

// A Huffman table segment defining table AIndex (0x10 and up: AC) with ACounts codes of each length from
// 1 on, for the symbols AValues.
std::string HuffmanSegment(int AIndex, std::vector<int> ACounts, const std::vector<int>& AValues)
{
    ACounts.resize(16);
    std::string Segment = Bytes({0xFF, 0xC4, 0, static_cast<int>(2 + 1 + 16 + AValues.size()), AIndex});
    for (const int V : ACounts)
        Segment += static_cast<char>(V);
    for (const int V : AValues)
        Segment += static_cast<char>(V);
    return Segment;
}

// AJpeg's first quantization table written with 16-bit entries.
std::string WideQuantTable(const std::string& AJpeg)
{
    const std::string Narrow = SegmentOf(AJpeg, 0xDB);
    std::string Wide = Bytes({0xFF, 0xDB, 0, 2 + 1 + 128, 0x10 | (Narrow[4] & 15)});
    for (size_t I = 5; I < Narrow.size(); ++I)
        Wide += std::string(1, '\0') + Narrow[I];
    return Wide;
}

std::string Picture(int AWidth, int AHeight,
                    const std::function<void(jpeg_compress_struct&)>& AConfigure = {}, bool AAdobe = false)
{
    return testsupport::JpegBytes(
        AWidth, AHeight, 3, AAdobe,
        [](int X, int Y, uint8_t* S) {
            S[0] = static_cast<uint8_t>(X * 6);
            S[1] = static_cast<uint8_t>(Y * 8);
            S[2] = static_cast<uint8_t>((X + Y) * 3);
        },
        AConfigure);
}

// A picture of the sequential scans AScans.
std::string ScannedAs(std::vector<jpeg_scan_info> AScans)
{
    return Picture(40, 30, [&](jpeg_compress_struct& AInfo) {
        AInfo.scan_info = AScans.data();
        AInfo.num_scans = static_cast<int>(AScans.size());
    });
}

// Application segments that make any picture a file over 4 MiB, read through a window: 65 of 64 KiB.
std::string BigSegments()
{
    std::string Segments;
    for (int I = 0; I < 65; ++I)
        Segments += Bytes({0xFF, 0xE9, 0xFF, 0xFF}) + std::string(0xFFFD, 'a');
    return Segments;
}

TEST(JpegVerdict, APictureLoadsExactlyWhenLibjpegDecodesIt)
{
    const std::string Base = Picture(40, 30); // 4:2:0, a scan of the three components
    const std::string Progressive =
        Picture(40, 30, [](jpeg_compress_struct& I) { jpeg_simple_progression(&I); });
    const std::string Arithmetic = Picture(40, 30, [](jpeg_compress_struct& I) {
        I.arith_code = TRUE;
        jpeg_simple_progression(&I);
    });
    // SOF9 and a DAC segment.
    const std::string ArithmeticSequential =
        Picture(40, 30, [](jpeg_compress_struct& I) { I.arith_code = TRUE; });
    // Three intervals of three MCUs, two restart markers.
    const std::string Restarts = Picture(48, 48, [](jpeg_compress_struct& I) { I.restart_in_rows = 1; });
    const std::string Separate =
        ScannedAs({{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}});
    const std::string Paired = ScannedAs({{1, {1}, 0, 63, 0, 0}, {2, {0, 2}, 0, 63, 0, 0}});
    const std::string Adobe = Picture(40, 30, {}, true);
    const size_t Sof = SegmentAt(Base, 0xC0), Sos = SegmentAt(Base, 0xDA), End = Base.size() - 2;
    const size_t App0 = SegmentAt(Base, 0xE0), SecondScan = SegmentAt(Progressive, 0xDA, 1);
    const size_t FirstRestart = Restarts.find("\xFF\xD0", SegmentAt(Restarts, 0xDA));
    const size_t LastRestart = Restarts.find("\xFF\xD1", FirstRestart);
    const std::string UnknownMarker = Bytes({0xFF, 0x02});
    const struct {
        const char* Name;
        std::string Bytes;
        std::string Refusal;   // libjpeg's message, empty when it decodes the picture
        bool CutShort = false; // the data ends before its end-of-image marker: nothing can follow it
    } Cases[] = {
        // libjpeg skips bytes between markers, and takes a warning as no refusal.
        {"4 zero bytes before the scan header", Inserted(Base, Sos, std::string(4, '\0')), ""},
        {"bytes after the start marker", Inserted(Base, 2, "xx"), ""},
        {"two stray bytes before a progressive picture's second scan",
         Inserted(Progressive, SecondScan, "\x12\x34"), ""},
        {"a JFIF revision 2.01", Patched(Base, {{App0 + 9, 2}, {App0 + 10, 1}}), ""},
        {"an unknown Adobe colour transform", Patched(Adobe, {{SegmentAt(Adobe, 0xEE) + 15, 7}}), ""},
        {"a progressive scan's parameters in a sequential picture", Patched(Base, {{Sos + 12, 5}}), ""},
        {"a comment of length 1", Inserted(Base, Sos, Bytes({0xFF, 0xFE, 0, 1, 'z'})), ""},
        {"an application segment of length 0 after the first scan",
         Inserted(Base, End, Bytes({0xFF, 0xE3, 0, 0})), ""},
        {"TEM and a restart marker between segments", Inserted(Base, Sos, Bytes({0xFF, 0x01, 0xFF, 0xD0})),
         ""},
        {"a 16-bit quantization table", Inserted(Base, Sos, WideQuantTable(Base)), ""},
        // A PDF carries Huffman-coded JPEG only: the picture refuses arithmetic coding that libjpeg decodes.
        {"arithmetic coding, progressive", Arithmetic, ""},
        {"arithmetic coding, sequential", ArithmeticSequential, ""},
        {"arithmetic conditioning in a Huffman-coded picture",
         Inserted(Base, Sos, Bytes({0xFF, 0xCC, 0, 4, 0, 0x10})), ""},
        {"a lossless arithmetic-coded frame",
         Patched(ArithmeticSequential, {{SegmentAt(ArithmeticSequential, 0xC9) + 1, 0xCB}}),
         "Unsupported JPEG process: SOF type 0xcb"},
        // Damage inside the compressed data is libjpeg's warning: the picture loads, and decodes as
        // libjpeg decodes it.
        {"a restart marker in the compressed data of a picture without restarts",
         Inserted(Base, InFirstScan(Base, 100), Bytes({0xFF, 0xD0})), ""},
        {"an unknown marker in restart-coded data before its last restart",
         Inserted(Restarts, LastRestart, UnknownMarker), ""},
        {"an empty Huffman table", FirstScanTaking(Base, HuffmanSegment(2, {}, {}), 0x20), ""},
        // Tables are taken when a scan starts that needs them.
        {"a quantization table defined after the first scan, before the scan that first uses it",
         Moved(Separate, SegmentAt(Separate, 0xDB, 1), SegmentAt(Separate, 0xDA, 1)), ""},
        {"a quantization table defined only after the scan that first uses it",
         Moved(Separate, SegmentAt(Separate, 0xDB, 1), Separate.size() - 2),
         "Quantization table 0x01 was not defined"},
        {"a quantization table redefined after the first scan that uses it",
         Inserted(Progressive, SecondScan, Patched(SegmentOf(Progressive, 0xDB), {{5, 99}, {6, 99}})), ""},
        {"Huffman tables 2 defined before the later scan that uses them",
         Patched(Separate,
                 {{SegmentAt(Separate, 0xC4, 2) + 4, ByteAt(Separate, SegmentAt(Separate, 0xC4, 2) + 4) + 1},
                  {SegmentAt(Separate, 0xC4, 3) + 4, ByteAt(Separate, SegmentAt(Separate, 0xC4, 3) + 4) + 1},
                  {SegmentAt(Separate, 0xDA, 1) + 6, 0x22}}),
         ""},
        {"an undefined Huffman table", Patched(Base, {{Sos + 6, 0x22}}),
         "Huffman table 0x02 was not defined"},
        {"an undefined AC table in a later progressive scan", Patched(Progressive, {{SecondScan + 6, 0x03}}),
         "Huffman table 0x03 was not defined"},
        {"Huffman codes too many for their lengths",
         FirstScanTaking(Base, HuffmanSegment(2, {3}, {1, 2, 3}), 0x20), "Bogus Huffman table definition"},
        {"a DC table holding a size over 15", FirstScanTaking(Base, HuffmanSegment(2, {1}, {16}), 0x20),
         "Bogus Huffman table definition"},
        // Frames and scans libjpeg cannot start.
        {"a quantization table never defined", Patched(Base, {{Sof + 12, 3}}),
         "Quantization table 0x03 was not defined"},
        {"fractional sampling factors", Patched(Base, {{Sof + 11, 0x32}, {Sof + 14, 0x21}}),
         "Fractional sampling not implemented yet"},
        {"too many blocks in an interleaved scan", Patched(Base, {{Sof + 11, 0x42}, {Sof + 14, 0x21}}),
         "Sampling factors too large for interleaved scan"},
        {"invalid progressive scan parameters", Patched(Progressive, {{SecondScan + 8, 0}}),
         "Invalid progressive parameters Ss=1 Se=0 Ah=0 Al=2"},
        {"invalid progressive scan parameters, arithmetic coding",
         Patched(Arithmetic, {{SegmentAt(Arithmetic, 0xDA, 1) + 8, 0}}),
         "Invalid progressive parameters Ss=1 Se=0 Ah=0 Al=2"},
        {"a later scan naming a component not in the frame",
         Patched(Separate, {{SegmentAt(Separate, 0xDA, 1) + 5, 9}}), "Invalid component ID 9 in SOS"},
        // libjpeg looks for the n-th component of a scan from the frame's n-th on.
        {"a later scan naming its components out of the frame's order",
         Patched(Paired, {{SegmentAt(Paired, 0xDA, 1) + 5, 3}, {SegmentAt(Paired, 0xDA, 1) + 7, 1}}),
         "Invalid component ID 1 in SOS"},
        // The markers of the whole file count.
        {"a second frame header after the first scan", Inserted(Base, End, SegmentOf(Base, 0xC0)),
         "Invalid JPEG file structure: two SOF markers"},
        // libjpeg refuses a second frame header before it looks at its length.
        {"a second frame header of length 1 after the first scan",
         Inserted(Base, End, Bytes({0xFF, 0xC0, 0, 1})), "Invalid JPEG file structure: two SOF markers"},
        {"an unsupported frame type after the first scan", Inserted(Base, End, Bytes({0xFF, 0xC3, 0, 2})),
         "Unsupported JPEG process: SOF type 0xc3"},
        {"an unknown marker FF02 after the first scan", Inserted(Base, End, UnknownMarker + Bytes({0, 2})),
         "Unsupported marker type 0x02"},
        {"an unknown marker in the compressed data of a picture without restarts",
         Inserted(Base, InFirstScan(Base, 100), UnknownMarker), "Unsupported marker type 0x02"},
        {"an unknown marker in restart-coded data after its last restart",
         Inserted(Restarts, LastRestart + 2, UnknownMarker), "Unsupported marker type 0x02"},
        // A restart marker two ahead of the one due stands for both restarts: the scan's restarts end there.
        {"an unknown marker after a restart marker out of turn",
         Inserted(Patched(Restarts, {{FirstRestart + 1, 0xD2}}), LastRestart, UnknownMarker),
         "Unsupported marker type 0x02"},
        {"a second start-of-image marker", Inserted(Base, End, Bytes({0xFF, 0xD8})),
         "Invalid JPEG file structure: two SOI markers"},
        {"a second scan in a picture of one scan", Inserted(Base, End, SegmentOf(Base, 0xDA)),
         "Didn't expect more than one scan"},
        {"a quantization table 5 after the first scan",
         Inserted(Base, End, Bytes({0xFF, 0xDB, 0, 2 + 1 + 64, 5}) + std::string(64, '\1')),
         "Bogus DQT index 5"},
        {"a Huffman table segment too short after the first scan",
         Inserted(Base, End, Bytes({0xFF, 0xC4, 0, 4, 1, 1})), "Bogus marker length"},
        {"a restart interval segment too long", Inserted(Base, End, Bytes({0xFF, 0xDD, 0, 5, 0, 16, 0})),
         "Bogus marker length"},
        {"arithmetic conditioning bounds the wrong way round",
         Inserted(Base, End, Bytes({0xFF, 0xCC, 0, 4, 0, 0x12})), "Bogus DAC value 0x12"},
        // libjpeg reads conditioning by pairs of bytes: a segment of odd length lends its last pair the byte
        // after it.
        {"arithmetic conditioning of odd length before a stray byte",
         Inserted(Base, End, Bytes({0xFF, 0xCC, 0, 5, 1, 0x11, 0, 0x12})), "Bogus DAC value 0x12"},
        {"arithmetic conditioning of odd length before a marker",
         Inserted(Base, End, Bytes({0xFF, 0xCC, 0, 5, 1, 0x11, 0})), "Bogus marker length"},
        // Past the end of the data libjpeg reads the end-of-image markers it puts there, 0xFF 0xD9 over and
        // over, as the segment's bytes.
        {"a Huffman table segment whose length runs past the end of a progressive picture",
         Patched(Progressive, {{SegmentAt(Progressive, 0xC4, 2) + 2, 0xFF}}),
         "Bogus Huffman table definition"},
        {"a progressive picture cut short in a Huffman table segment after the first scan",
         Progressive.substr(0, SegmentAt(Progressive, 0xC4, 2) + 12), "Bogus Huffman table definition", true},
        {"a progressive picture cut short in a quantization table segment after the first scan",
         Inserted(Progressive, SecondScan, SegmentOf(Progressive, 0xDB)).substr(0, SecondScan + 4),
         "Bogus DQT index 15", true},
    };
    TTempDir Dir;
    const std::string Path = (Dir / "picture.jpg").string(), Segments = BigSegments();
    ASSERT_GT(Segments.size(), 4u << 20);
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        libjpeg::TDecoded Decoded;
        ASSERT_EQ(libjpeg::Verdict(C.Bytes, UINT64_MAX, &Decoded), C.Refusal);
        const std::string Expected = !C.Refusal.empty()   ? "invalid JPEG data: " + C.Refusal
                                     : Decoded.Arithmetic ? kArithmeticRefusal
                                                          : "";
        // Bytes after the end-of-image marker, and files over 4 MiB that pass through a window: before the
        // tables, or after the end.
        std::vector<std::string> Variants = {C.Bytes, C.Bytes.substr(0, 2) + Segments + C.Bytes.substr(2)};
        if (!C.CutShort) Variants.insert(Variants.end(), {C.Bytes + "x", C.Bytes + Segments});
        for (const std::string& Variant : Variants) {
            EXPECT_EQ(libjpeg::Verdict(Variant), C.Refusal);
            EXPECT_EQ(Refusal([&] { testsupport::JpegOf(Variant); }), Expected);
            WriteFileBytes(Path, Variant);
            TJPEGImage FromFile;
            EXPECT_EQ(Refusal([&] { FromFile.LoadFromFile(Path); }),
                      Expected.empty() ? "" : "Cannot load picture \"" + Path + "\": " + Expected);
        }
        std::unique_ptr<TJPEGImage> Loaded;
        if (Refusal([&] { Loaded = testsupport::JpegOf(C.Bytes); }).empty()) {
            EXPECT_EQ(Refusal([&] { Loaded->Image(); }), "");
        }
    }
}

// AImage's samples (RGB888) row after row, without the padding of its lines.
std::string SamplesOf(const QImage& AImage)
{
    std::string Samples;
    for (int Y = 0; Y < AImage.height(); ++Y)
        Samples.append(reinterpret_cast<const char*>(AImage.constScanLine(Y)), 3 * size_t(AImage.width()));
    return Samples;
}

TEST(JpegVerdict, APictureThatLoadsDecodesToLibjpegsPixels)
{
    const std::string Base = Picture(40, 30);
    const std::string Progressive =
        Picture(40, 30, [](jpeg_compress_struct& I) { jpeg_simple_progression(&I); });
    const std::string Unended = Base.substr(0, Base.size() - 2), End = Bytes({0xFF, 0xD9});
    // A comment whose length runs past the end of the data.
    const std::string RunningPast = Bytes({0xFF, 0xFE, 0xFF, 0xFF}) + "abc";
    const size_t Damage = InFirstScan(Base, 60);
    const std::string Truncated = "the JPEG data is truncated";
    const struct {
        const char* Name;
        std::string Bytes;
        std::string Refusal; // the picture's, empty when it loads
    } Cases[] = {
        {"a sound picture", Base, ""},
        // libjpeg warns of each of these, and decodes it: so does the picture.
        {"a comment running past the end of data that ends with an end-of-image marker",
         Unended + RunningPast + End, ""},
        {"a scan cut short before the end-of-image marker", Base.substr(0, Damage) + End, ""},
        {"a progressive picture cut short in its second scan",
         Progressive.substr(0, SegmentAt(Progressive, 0xDA, 1) + 30) + End, ""},
        {"compressed data overwritten",
         Base.substr(0, Damage) + std::string(16, 'U') + Base.substr(Damage + 16), ""},
        {"a restart marker in the compressed data of a picture without restarts",
         Inserted(Base, Damage, Bytes({0xFF, 0xD0})), ""},
        // libjpeg ends these where the data ends, warning: the picture refuses them.
        {"no end-of-image marker", Unended, Truncated},
        {"a comment running past the end of data", Unended + RunningPast, Truncated},
        {"a scan cut short", Base.substr(0, Damage), Truncated},
    };
    TTempDir Dir;
    const std::string Path = (Dir / "picture.jpg").string();
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        libjpeg::TDecoded Decoded;
        ASSERT_EQ(libjpeg::Verdict(C.Bytes, UINT64_MAX, &Decoded), "");
        std::unique_ptr<TJPEGImage> FromMemory;
        EXPECT_EQ(Refusal([&] { FromMemory = testsupport::JpegOf(C.Bytes); }), C.Refusal);
        WriteFileBytes(Path, C.Bytes);
        TJPEGImage FromFile;
        EXPECT_EQ(Refusal([&] { FromFile.LoadFromFile(Path); }),
                  C.Refusal.empty() ? "" : "Cannot load picture \"" + Path + "\": " + C.Refusal);
        if (!C.Refusal.empty()) continue;
        for (const TJPEGImage* J : {FromMemory.get(), &FromFile}) {
            // As the design views draw it, and as bitmap copies and the bitmap image creator take it.
            QImage Image;
            TBitmap Copy;
            EXPECT_EQ(Refusal([&] { Image = J->Image(); }), "");
            EXPECT_EQ(SamplesOf(Image), Decoded.Samples);
            EXPECT_EQ(Refusal([&] { Copy.Assign(*J); }), "");
            EXPECT_EQ(SamplesOf(Copy.Image()), Decoded.Samples);
        }
    }
}

} // namespace
