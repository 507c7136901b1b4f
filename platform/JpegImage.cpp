// The JPEG picture: the file's bytes kept unchanged, the header read at load, pixels decoded on demand.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>

#include <jpeglib.h>

#include "platform/Graphics.h"

namespace {

// Decoding bigger pictures would take more memory than a report picture is worth.
constexpr uint64_t MaxDecodedBytes = 256u << 20;
// Files up to this size are read whole into one reused buffer; larger ones pass through a window.
constexpr uint64_t kWholeFileSize = 4u << 20;
constexpr size_t kWindowSize = 1u << 20;
// The marker segments up to the end of the first scan's header may take this much (a real header takes
// kilobytes): a file's are kept in memory for the header reader.
constexpr uint64_t kHeadLimit = 16u << 20;
// How far past the start of the first scan's header (its length field) the header reader may read,
// whatever the length says: a component count and up to 255 components of two bytes, then three bytes.
constexpr uint64_t kScanHeaderReach = 2 + 1 + 2 * 255 + 3;

struct TJpegHeader {
    int Width = 0, Height = 0, Components = 0;
    bool Adobe = false;
};

// libjpeg's error manager, leaving by longjmp; the frames it leaves hold only C data.
struct TJpegError {
    jpeg_error_mgr Pub;
    jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

extern "C" void JpegErrorExit(j_common_ptr CInfo)
{
    auto* Err = reinterpret_cast<TJpegError*>(CInfo->err);
    (*CInfo->err->format_message)(CInfo, Err->Message);
    longjmp(Err->Jump, 1);
}

// A warning means corrupt data (the library would paint grey over it), so it fails like an error.
extern "C" void JpegEmitMessage(j_common_ptr CInfo, int ALevel)
{
    if (ALevel < 0) JpegErrorExit(CInfo);
}

void InitError(jpeg_decompress_struct& CInfo, TJpegError& Err)
{
    CInfo.err = jpeg_std_error(&Err.Pub);
    Err.Pub.error_exit = JpegErrorExit;
    Err.Pub.emit_message = JpegEmitMessage;
    Err.Message[0] = '\0';
}

// One decompressor serves every header read of a thread: making and freeing one per picture costs more
// than reading the header.
struct THeaderReader {
    jpeg_decompress_struct CInfo{};
    TJpegError Err;
    bool Made = false;
    ~THeaderReader()
    {
        if (Made) jpeg_destroy_decompress(&CInfo);
    }
};

// Reads the header; returns false with the library's message in AMessage.
bool ReadHeaderRaw(const unsigned char* AData, size_t ASize, TJpegHeader* AHeader, char* AMessage)
{
    thread_local THeaderReader Reader;
    jpeg_decompress_struct& CInfo = Reader.CInfo;
    if (!Reader.Made) InitError(CInfo, Reader.Err);
    Reader.Err.Message[0] = '\0';
    if (setjmp(Reader.Err.Jump)) {
        if (Reader.Made) jpeg_abort_decompress(&CInfo); // ready for the next picture
        std::memcpy(AMessage, Reader.Err.Message, JMSG_LENGTH_MAX);
        return false;
    }
    if (!Reader.Made) {
        jpeg_create_decompress(&CInfo);
        Reader.Made = true;
    }
    jpeg_mem_src(&CInfo, AData, static_cast<unsigned long>(ASize));
    if (jpeg_read_header(&CInfo, FALSE) != JPEG_HEADER_OK) {
        jpeg_abort_decompress(&CInfo);
        std::snprintf(AMessage, JMSG_LENGTH_MAX, "the JPEG data holds no image");
        return false;
    }
    AHeader->Width = static_cast<int>(CInfo.image_width);
    AHeader->Height = static_cast<int>(CInfo.image_height);
    AHeader->Components = CInfo.num_components;
    AHeader->Adobe = CInfo.saw_Adobe_marker;
    jpeg_abort_decompress(&CInfo);
    return true;
}

unsigned char Ink(unsigned AValue, unsigned ABlack, bool AInverted)
{
    // Adobe's files store 255 - ink, so the stored values already are the light left over.
    if (!AInverted) {
        AValue = 255 - AValue;
        ABlack = 255 - ABlack;
    }
    return static_cast<unsigned char>((AValue * ABlack + 127) / 255);
}

// Decodes into ABits (AExpected.Height rows of 3 * AExpected.Width bytes, AStride apart); false with the
// message in AMessage. Data whose header differs from AExpected is refused before a row is written.
bool DecodeRaw(const unsigned char* AData, size_t ASize, const TJpegHeader& AExpected, unsigned char* ABits,
               size_t AStride, char* AMessage)
{
    jpeg_decompress_struct CInfo{};
    TJpegError Err;
    InitError(CInfo, Err);
    if (setjmp(Err.Jump)) {
        jpeg_destroy_decompress(&CInfo);
        std::memcpy(AMessage, Err.Message, JMSG_LENGTH_MAX);
        return false;
    }
    jpeg_create_decompress(&CInfo);
    jpeg_mem_src(&CInfo, AData, static_cast<unsigned long>(ASize));
    jpeg_read_header(&CInfo, TRUE);
    const bool Inverted = CInfo.saw_Adobe_marker;
    const int Components = CInfo.num_components;
    CInfo.out_color_space = Components == 1 ? JCS_GRAYSCALE : Components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&CInfo);
    if (CInfo.output_width != static_cast<JDIMENSION>(AExpected.Width) ||
        CInfo.output_height != static_cast<JDIMENSION>(AExpected.Height) ||
        Components != AExpected.Components || CInfo.out_color_components != Components) {
        jpeg_destroy_decompress(&CInfo);
        std::snprintf(AMessage, JMSG_LENGTH_MAX, "the data does not match the picture's header");
        return false;
    }
    const JDIMENSION Width = CInfo.output_width;
    JSAMPARRAY Row = (*CInfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&CInfo), JPOOL_IMAGE,
                                                Width * static_cast<JDIMENSION>(Components), 1);
    while (CInfo.output_scanline < CInfo.output_height) {
        unsigned char* Out = ABits + AStride * CInfo.output_scanline;
        jpeg_read_scanlines(&CInfo, Row, 1);
        const unsigned char* In = Row[0];
        for (JDIMENSION X = 0; X < Width; ++X, Out += 3) {
            if (Components == 1) {
                Out[0] = Out[1] = Out[2] = In[X];
            } else if (Components == 3) {
                std::memcpy(Out, In + 3 * X, 3);
            } else {
                const unsigned char* P = In + 4 * X;
                Out[0] = Ink(P[0], P[3], Inverted);
                Out[1] = Ink(P[1], P[3], Inverted);
                Out[2] = Ink(P[2], P[3], Inverted);
            }
        }
    }
    jpeg_finish_decompress(&CInfo);
    jpeg_destroy_decompress(&CInfo);
    return true;
}

// Whether the byte after a 0xFF inside entropy-coded data leaves it data: 0 (a stuffed 0xFF), a restart
// marker 0xD0-0xD7, or another 0xFF (a fill byte).
bool ContinuesData(uint8_t ANext)
{
    return ANext == 0x00 || ANext == 0xFF || (ANext & 0xF8) == 0xD0;
}

// Position of the first 0xFF in D[APos ..] that is followed by a byte and starts a marker that ends the
// entropy-coded data; npos when there is none. Such data holds a 0xFF about every few hundred bytes, so
// the library's vectorised byte search finds each one and only those are tested.
size_t FindDataEnd(std::string_view D, size_t APos)
{
    const char* P = D.data();
    const size_t N = D.size();
    while (APos + 1 < N) {
        const void* Found = std::memchr(P + APos, 0xFF, N - 1 - APos);
        if (Found == nullptr) break;
        APos = static_cast<size_t>(static_cast<const char*>(Found) - P);
        if (!ContinuesData(static_cast<uint8_t>(P[APos + 1]))) return APos;
        ++APos;
    }
    return std::string_view::npos;
}

constexpr uint64_t kNoPos = UINT64_MAX;

// JPEG data held in memory, as the marker walk reads it.
class TViewSource {
public:
    explicit TViewSource(std::string_view AData) : FData(AData) {}
    // Whether the bytes [APos, APos + ACount) exist.
    bool Has(uint64_t APos, size_t ACount = 1) const { return APos + ACount <= FData.size(); }
    uint8_t Byte(uint64_t APos) const { return static_cast<uint8_t>(FData[APos]); }
    uint64_t DataEnd(uint64_t APos) const
    {
        const size_t At = FindDataEnd(FData, static_cast<size_t>(APos));
        return At == std::string_view::npos ? kNoPos : At;
    }
    void FirstScanEnds(uint64_t, uint64_t) {}

private:
    std::string_view FData;
};

// JPEG data of a file read once from its start through a window of bounded size that only moves
// forward. It keeps the bytes that the header reader may read, and the file's last two bytes.
class TWindowSource {
public:
    explicit TWindowSource(TFileReader& AReader) : FReader(AReader), FWindow(kWindowSize, '\0') {}

    bool Has(uint64_t APos, size_t ACount = 1)
    {
        if (APos + ACount <= FStart + FLength) return true;
        return !FEnded && Fill(APos, ACount);
    }
    uint8_t Byte(uint64_t APos) const { return static_cast<uint8_t>(FWindow[APos - FStart]); }
    uint64_t DataEnd(uint64_t APos)
    {
        while (Has(APos, 2)) {
            const size_t From = static_cast<size_t>(APos - FStart);
            const size_t At = FindDataEnd(std::string_view(FWindow.data(), FLength), From);
            if (At != std::string_view::npos) return FStart + At;
            APos = FStart + FLength - 1; // a 0xFF at the window's end is tested with the next byte
        }
        return kNoPos;
    }
    // The first scan's header runs from AStart (its length field) to AEnd.
    void FirstScanEnds(uint64_t AStart, uint64_t AEnd)
    {
        FScanned = true;
        FKeepEnd = std::max(AEnd, AStart + kScanHeaderReach);
        if (FHead.size() > FKeepEnd) FHead.resize(static_cast<size_t>(FKeepEnd));
    }
    bool Scanned() const { return FScanned; }
    // Reads the rest of the file.
    void ReadToEnd()
    {
        while (Has(FStart + FLength)) {
        }
    }
    // After ReadToEnd: the bytes that the header reader may read (without a first scan, all that the walk
    // may pass), and whether the file ends with the end-of-image marker.
    std::string_view Head() const { return FHead; }
    bool EndsWithEndMarker() const { return FRead >= 2 && FLast[0] == '\xFF' && FLast[1] == '\xD9'; }

private:
    // Moves the window to start at APos (not before its start) and reads until it holds ACount bytes or
    // the file ends; false when it ends first.
    bool Fill(uint64_t APos, size_t ACount)
    {
        const uint64_t End = FStart + FLength;
        if (APos >= End) {
            FStart = End;
            FLength = 0;
            while (FStart < APos) { // bytes no test looks at
                const size_t N =
                    ReadInto(0, static_cast<size_t>(std::min<uint64_t>(APos - FStart, FWindow.size())));
                if (N == 0) return false;
                FStart += N;
            }
        } else {
            FLength = static_cast<size_t>(End - APos);
            std::memmove(FWindow.data(), FWindow.data() + (APos - FStart), FLength);
        }
        FStart = APos;
        while (FLength < ACount) {
            const size_t N = ReadInto(FLength, FWindow.size() - FLength);
            if (N == 0) return false;
            FLength += N;
        }
        return true;
    }
    size_t ReadInto(size_t AAt, size_t ACount)
    {
        char* Bytes = FWindow.data() + AAt;
        const size_t N = FReader.Read(Bytes, ACount);
        if (N == 0) FEnded = true;
        if (FRead < FKeepEnd)
            FHead.append(Bytes, static_cast<size_t>(std::min<uint64_t>(N, FKeepEnd - FRead)));
        if (N >= 2) {
            FLast[0] = Bytes[N - 2];
            FLast[1] = Bytes[N - 1];
        } else if (N == 1) {
            FLast[0] = FLast[1];
            FLast[1] = Bytes[0];
        }
        FRead += N;
        return N;
    }

    TFileReader& FReader;
    std::string FWindow;
    uint64_t FStart = 0;
    size_t FLength = 0;
    bool FEnded = false;
    uint64_t FRead = 0; // bytes read from the file
    char FLast[2] = {};
    std::string FHead;
    // Without a first scan, the walk stops at kHeadLimit: past it the header reader reads nothing.
    uint64_t FKeepEnd = kHeadLimit + kScanHeaderReach;
    bool FScanned = false;
};

[[noreturn]] void Truncated()
{
    throw EInvalidGraphic("the JPEG data is truncated");
}

[[noreturn]] void NoImageInHead()
{
    throw EInvalidGraphic("the JPEG data holds no image in its first 16 MiB");
}

// Walks the marker segments and the entropy-coded data up to the end-of-image marker; with AToFirstScan
// only up to the end of the first start-of-scan segment, returning whether it got there. The segments up
// to there may take kHeadLimit bytes.
template <class TSource> bool CheckMarkers(TSource& D, bool AToFirstScan = false)
{
    if (!D.Has(0, 2) || D.Byte(0) != 0xFF || D.Byte(1) != 0xD8) throw EInvalidGraphic("not a JPEG file");
    uint64_t Pos = 2;
    bool Scanned = false;
    for (;;) {
        if (!D.Has(Pos)) Truncated();
        if (D.Byte(Pos) != 0xFF) throw EInvalidGraphic("corrupt JPEG data: a marker was expected");
        while (D.Has(Pos) && D.Byte(Pos) == 0xFF) // fill bytes
            ++Pos;
        if (!Scanned && Pos >= kHeadLimit) NoImageInHead();
        if (!D.Has(Pos)) Truncated();
        const uint8_t Marker = D.Byte(Pos++);
        if (Marker == 0xD9) return false;                                   // end of image
        if (Marker == 0x01 || (Marker >= 0xD0 && Marker <= 0xD7)) continue; // no segment
        if (Marker == 0x00 || Marker == 0xD8)
            throw EInvalidGraphic("corrupt JPEG data: a marker was expected");
        if (!D.Has(Pos, 2)) Truncated();
        const uint64_t Length = static_cast<uint64_t>(D.Byte(Pos)) << 8 | D.Byte(Pos + 1);
        if (Length < 2) throw EInvalidGraphic("corrupt JPEG data: bad segment length");
        const uint64_t Start = Pos;
        Pos += Length;
        if (!Scanned && Pos > kHeadLimit) NoImageInHead();
        if (!D.Has(Pos - 1)) Truncated();
        if (Marker != 0xDA) continue;
        if (!Scanned) D.FirstScanEnds(Start, Pos);
        Scanned = true;
        if (AToFirstScan) return true;
        // Entropy-coded data runs up to the next marker that is neither stuffing nor a restart.
        Pos = D.DataEnd(Pos);
        if (Pos == kNoPos) Truncated();
    }
}

// Whether D's marker segments lead without fault to a start-of-scan segment that D holds whole, and D
// ends with the end-of-image marker.
bool LooksWhole(std::string_view D)
{
    if (!D.ends_with("\xFF\xD9")) return false;
    try {
        TViewSource Source(D);
        return CheckMarkers(Source, true);
    } catch (const EInvalidGraphic&) {
        return false; // the data is then walked whole, to say what is wrong
    }
}

} // namespace

TJPEGImage::TJPEGImage()
{
    FPixelFormat = pf24bit;
}

void TJPEGImage::LoadFromStream(TStream& AStream)
{
    TSharedBytes Bytes = ReadRest(AStream);
    const std::string_view Data = Bytes->View();
    Load(Data, std::move(Bytes));
}

void TJPEGImage::LoadFromFile(const std::string& AFileName)
{
    NamingFile(AFileName, [&] {
        // A missing file raises EFOpenError naming it; one too big is refused before it is read.
        TFileReader Reader(AFileName, [this](uint64_t ASize) { CheckFileSize(ASize); });
        if (Reader.ReportedSize() > kWholeFileSize) return LoadPieces(Reader);
        // Many pictures pass through this one buffer; the picture keeps only the file and a hash of its
        // bytes.
        thread_local std::string Buffer;
        struct TKeepSmall { // a long file of no reported size leaves no long buffer behind
            ~TKeepSmall()
            {
                if (Buffer.size() > kWholeFileSize) std::string().swap(Buffer);
            }
        } KeepSmall;
        const std::string_view Data = Reader.ReadAll(Buffer);
        Load(Data, Reader.Finish());
    });
}

void TJPEGImage::LoadPieces(TFileReader& AReader)
{
    // The one pass that hashes the file walks it whole, and judges it as Load judges the same bytes: a
    // fault up to the first scan counts, one after it only when the file does not end with the
    // end-of-image marker.
    TWindowSource Source(AReader);
    std::exception_ptr Fault;
    try {
        CheckMarkers(Source);
    } catch (const EInvalidGraphic&) {
        if (!Source.Scanned()) throw;
        Fault = std::current_exception();
    }
    Source.ReadToEnd();
    if (Fault && !Source.EndsWithEndMarker()) std::rethrow_exception(Fault);
    TakeHeader(Source.Head(), AReader.Finish());
}

TGraphic::TFileLimit TJPEGImage::FileLimit() const
{
    // The picture goes into the document as one stream, unchanged.
    return {static_cast<uint64_t>(kPdfLargestStream), "one PDF stream can hold"};
}

void TJPEGImage::Load(std::string_view Data, TSharedBytes Bytes)
{
    // Walking the compressed data of every picture would cost more than reading it, so data that looks
    // whole is taken as it is; any other is walked to the end, to find what is wrong with it.
    if (!LooksWhole(Data)) {
        TViewSource Source(Data);
        CheckMarkers(Source);
    }
    TakeHeader(Data, std::move(Bytes));
}

void TJPEGImage::TakeHeader(std::string_view Data, TSharedBytes Bytes)
{
    TJpegHeader Header;
    char Message[JMSG_LENGTH_MAX];
    if (!ReadHeaderRaw(reinterpret_cast<const unsigned char*>(Data.data()), Data.size(), &Header, Message))
        throw EInvalidGraphic(std::string("invalid JPEG data: ") + Message);
    if (Header.Components != 1 && Header.Components != 3 && Header.Components != 4)
        throw EInvalidGraphic("unsupported JPEG with " + std::to_string(Header.Components) +
                              " colour components");
    FData = std::move(Bytes);
    FWidth = Header.Width;
    FHeight = Header.Height;
    FComponents = Header.Components;
    FAdobeMarker = Header.Adobe;
    FImage = QImage();
    FDecoded = false;
}

void TJPEGImage::SaveToStream(TStream& AStream) const
{
    auto* Memory = dynamic_cast<TMemoryStream*>(&AStream);
    if (Memory && FData && Memory->GetSize() == 0) {
        // The picture's bytes never change, so the stream can keep them instead of a copy.
        Memory->ShareBytes(FData);
        Memory->SetPosition(Memory->GetSize());
        return;
    }
    const std::string_view D = Data();
    AStream.WriteBuffer(D.data(), static_cast<int64_t>(D.size()));
}

void TJPEGImage::Assign(const TGraphic& ASource)
{
    if (&ASource == this) return;
    const auto* Source = dynamic_cast<const TJPEGImage*>(&ASource);
    if (!Source) throw EInvalidGraphic("Assign --only a JPEG picture can be copied into a JPEG picture.");
    FData = Source->FData;
    FWidth = Source->FWidth;
    FHeight = Source->FHeight;
    FComponents = Source->FComponents;
    FAdobeMarker = Source->FAdobeMarker;
    FImage = Source->FImage;
    FDecoded = Source->FDecoded;
}

std::unique_ptr<TGraphic> TJPEGImage::Clone() const
{
    auto Copy = std::make_unique<TJPEGImage>();
    Copy->Assign(*this);
    return Copy;
}

void TJPEGImage::NeedPixels() const
{
    if (FDecoded || Empty()) return;
    if (static_cast<uint64_t>(FWidth) * static_cast<uint64_t>(FHeight) * 3 > MaxDecodedBytes)
        throw EInvalidGraphic("the JPEG picture is too large to decode");
    const std::string_view D = Data(); // the loaded bytes, or EReadError
    QImage Pixels(FWidth, FHeight, QImage::Format_RGB888);
    if (Pixels.isNull()) throw EInvalidGraphic("not enough memory to decode the JPEG picture");
    const TJpegHeader Expected{FWidth, FHeight, FComponents, FAdobeMarker};
    char Message[JMSG_LENGTH_MAX];
    if (!DecodeRaw(reinterpret_cast<const unsigned char*>(D.data()), D.size(), Expected, Pixels.bits(),
                   static_cast<size_t>(Pixels.bytesPerLine()), Message))
        throw EInvalidGraphic(std::string("cannot decode the JPEG picture: ") + Message);
    FImage = Pixels;
    FDecoded = true;
}

void TJPEGImage::BeforeChange(const char* AOperation)
{
    throw EInvalidGraphic(std::string(AOperation) + " --a JPEG picture cannot be changed.");
}
