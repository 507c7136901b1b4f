// The JPEG picture: the file's bytes kept unchanged, the header read at load, pixels decoded on demand.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include <jerror.h>

#include "platform/Graphics.h"
#include "platform/JpegMarkers.h"

namespace {

// Decoding may take this much memory, the decoded pixels and libjpeg's buffers together: more than a
// report picture is worth is refused.
constexpr uint64_t MaxDecodeMemory = 256u << 20;
constexpr const char* kTooMuchMemory =
    "decoding it would take more than 256 MiB of memory, its pixels and libjpeg's buffers counted";
// Files up to this size are read whole into one reused buffer; larger ones pass through a window.
constexpr uint64_t kWholeFileSize = 4u << 20;

struct TJpegHeader {
    int Width = 0, Height = 0, Components = 0;
    bool Adobe = false, Arithmetic = false;
    int AdobeTransform = 0; // the Adobe marker's
    bool Rgb = false;       // three components that libjpeg decodes as RGB, not YCbCr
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

// A warning is no refusal: libjpeg decodes such data, damaged compressed data too (painting grey where it
// cannot decode), as PDF readers draw it.
extern "C" void JpegIgnoreMessage(j_common_ptr, int) {}

void InitError(jpeg_decompress_struct& CInfo, TJpegError& Err)
{
    CInfo.err = jpeg_std_error(&Err.Pub);
    Err.Pub.error_exit = JpegErrorExit;
    Err.Pub.emit_message = JpegIgnoreMessage;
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
    AHeader->Arithmetic = CInfo.arith_code;
    AHeader->AdobeTransform = CInfo.Adobe_transform;
    AHeader->Rgb = CInfo.num_components == 3 && CInfo.jpeg_color_space == JCS_RGB;
    jpeg_abort_decompress(&CInfo);
    return true;
}

// Why PDF readers would print a three-component picture's colours otherwise than libjpeg decodes them, or
// null. The readers take RGB from an Adobe marker of transform 0, YCbCr from any other Adobe marker and,
// but for pdftoppm, YCbCr without one; no DecodeParms entry changes that where it differs from libjpeg (an
// Adobe marker overrides it, and Ghostscript ignores it). libjpeg takes YCbCr from a JFIF marker before
// an Adobe marker, and RGB from components named R, G and B where there is neither.
const char* ColourTransformFault(const TJpegHeader& AHeader)
{
    if (AHeader.Components != 3) return nullptr;
    const bool ReadersRgb = AHeader.Adobe && AHeader.AdobeTransform == 0;
    if (ReadersRgb == AHeader.Rgb) return nullptr;
    return ReadersRgb
               ? "unsupported JPEG with a JFIF marker and an Adobe marker that says RGB (libjpeg decodes "
                 "its colours as YCbCr, PDF readers as RGB)"
               : "unsupported JPEG of components named R, G and B without an Adobe marker (libjpeg "
                 "decodes its colours as RGB, some PDF readers as YCbCr)";
}

// libjpeg's memory manager with every request counted against a limit (libjpeg's own max_memory_to_use
// limits nothing without backing store), refused before the memory is taken. libjpeg keeps its virtual
// arrays (whole-image coefficient buffers of multi-scan pictures) in memory: they count whole when
// requested. Inside the library the manager's methods call each other directly, so no byte counts twice.
struct TCountedMemory {
    jpeg_memory_mgr Library; // the methods replaced
    uint64_t Used = 0, Limit = 0;
    bool Over = false;
};

TCountedMemory& CountedOf(j_common_ptr CInfo)
{
    return *static_cast<TCountedMemory*>(CInfo->client_data);
}

// Counts ABytes more, leaving through libjpeg's error exit past the limit.
TCountedMemory& Count(j_common_ptr CInfo, uint64_t ABytes)
{
    TCountedMemory& M = CountedOf(CInfo);
    M.Used += ABytes;
    if (M.Used > M.Limit) {
        M.Over = true;
        CInfo->err->msg_code = JERR_OUT_OF_MEMORY;
        CInfo->err->msg_parm.i[0] = 0;
        (*CInfo->err->error_exit)(CInfo);
    }
    return M;
}

uint64_t RowsBytes(JDIMENSION ARows, JDIMENSION APerRow, size_t AItem, size_t ARowPointer)
{
    return uint64_t{ARows} * (uint64_t{APerRow} * AItem + ARowPointer);
}

extern "C" {
void* CountedSmall(j_common_ptr C, int APool, size_t ASize)
{
    return Count(C, ASize).Library.alloc_small(C, APool, ASize);
}
void* CountedLarge(j_common_ptr C, int APool, size_t ASize)
{
    return Count(C, ASize).Library.alloc_large(C, APool, ASize);
}
JSAMPARRAY CountedSamples(j_common_ptr C, int APool, JDIMENSION APerRow, JDIMENSION ARows)
{
    return Count(C, RowsBytes(ARows, APerRow, sizeof(JSAMPLE), sizeof(JSAMPROW)))
        .Library.alloc_sarray(C, APool, APerRow, ARows);
}
JBLOCKARRAY CountedBlocks(j_common_ptr C, int APool, JDIMENSION APerRow, JDIMENSION ARows)
{
    return Count(C, RowsBytes(ARows, APerRow, sizeof(JBLOCK), sizeof(JBLOCKROW)))
        .Library.alloc_barray(C, APool, APerRow, ARows);
}
jvirt_sarray_ptr CountedVirtualSamples(j_common_ptr C, int APool, boolean AZero, JDIMENSION APerRow,
                                       JDIMENSION ARows, JDIMENSION AAccess)
{
    return Count(C, RowsBytes(ARows, APerRow, sizeof(JSAMPLE), sizeof(JSAMPROW)))
        .Library.request_virt_sarray(C, APool, AZero, APerRow, ARows, AAccess);
}
jvirt_barray_ptr CountedVirtualBlocks(j_common_ptr C, int APool, boolean AZero, JDIMENSION APerRow,
                                      JDIMENSION ARows, JDIMENSION AAccess)
{
    return Count(C, RowsBytes(ARows, APerRow, sizeof(JBLOCK), sizeof(JBLOCKROW)))
        .Library.request_virt_barray(C, APool, AZero, APerRow, ARows, AAccess);
}
}

// Makes CInfo's memory manager count its requests in AMemory, up to ALimit bytes.
void CountMemory(jpeg_decompress_struct& CInfo, TCountedMemory& AMemory, uint64_t ALimit)
{
    AMemory.Library = *CInfo.mem;
    AMemory.Limit = ALimit;
    CInfo.client_data = &AMemory;
    CInfo.mem->alloc_small = CountedSmall;
    CInfo.mem->alloc_large = CountedLarge;
    CInfo.mem->alloc_sarray = CountedSamples;
    CInfo.mem->alloc_barray = CountedBlocks;
    CInfo.mem->request_virt_sarray = CountedVirtualSamples;
    CInfo.mem->request_virt_barray = CountedVirtualBlocks;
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

// Decodes into ABits (AExpected.Height rows of 3 * AExpected.Width bytes, AStride apart) with libjpeg's
// buffers taking at most AMemory bytes; false with the reason in AMessage. Data whose header differs from
// AExpected is refused before a row is written.
bool DecodeRaw(const unsigned char* AData, size_t ASize, const TJpegHeader& AExpected, unsigned char* ABits,
               size_t AStride, uint64_t AMemory, char* AMessage)
{
    jpeg_decompress_struct CInfo{};
    TJpegError Err;
    TCountedMemory Memory;
    InitError(CInfo, Err);
    if (setjmp(Err.Jump)) {
        jpeg_destroy_decompress(&CInfo);
        if (Memory.Over)
            std::snprintf(AMessage, JMSG_LENGTH_MAX, "%s", kTooMuchMemory);
        else
            std::memcpy(AMessage, Err.Message, JMSG_LENGTH_MAX);
        return false;
    }
    jpeg_create_decompress(&CInfo);
    CountMemory(CInfo, Memory, AMemory);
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
    FFileName.clear();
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
    FFileName = AFileName;
}

void TJPEGImage::LoadPieces(TFileReader& AReader)
{
    // The one pass that hashes the file walks it, and judges it as Load judges the same bytes.
    std::string Head;
    const std::string Fault = JpegFileMarkerFault(AReader, Head);
    TakeHeader(Head, Fault, AReader.Finish());
}

TGraphic::TFileLimit TJPEGImage::FileLimit() const
{
    // The picture goes into the document as one stream, unchanged.
    return {static_cast<uint64_t>(kPdfLargestStream), "one PDF stream can hold"};
}

void TJPEGImage::Load(std::string_view Data, TSharedBytes Bytes)
{
    const std::string Fault = JpegMarkerFault(Data);
    TakeHeader(Data, Fault, std::move(Bytes));
}

void TJPEGImage::TakeHeader(std::string_view AHead, const std::string& AFault, TSharedBytes ABytes)
{
    // The header reader is libjpeg's own: its verdict on the header comes before the walk's.
    TJpegHeader Header;
    char Message[JMSG_LENGTH_MAX];
    if (!ReadHeaderRaw(reinterpret_cast<const unsigned char*>(AHead.data()), AHead.size(), &Header, Message))
        throw EInvalidGraphic(InvalidJpegData(Message));
    if (!AFault.empty()) throw EInvalidGraphic(AFault);
    if (Header.Components != 1 && Header.Components != 3 && Header.Components != 4)
        throw EInvalidGraphic("unsupported JPEG with " + std::to_string(Header.Components) +
                              " colour components");
    // A PDF's DCT filter carries Huffman-coded JPEG only.
    if (Header.Arithmetic) throw EInvalidGraphic("unsupported JPEG with arithmetic coding");
    if (const char* Fault = ColourTransformFault(Header)) throw EInvalidGraphic(Fault);
    FData = std::move(ABytes);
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
    FFileName = Source->FFileName;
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
    // QImage's lines are 4-byte aligned.
    const uint64_t Line = (3 * static_cast<uint64_t>(FWidth) + 3) / 4 * 4;
    if (Line * static_cast<uint64_t>(FHeight) > MaxDecodeMemory) CannotDecode(kTooMuchMemory);
    const std::string_view D = Data(); // the loaded bytes, or EReadError
    QImage Pixels(FWidth, FHeight, QImage::Format_RGB888);
    if (Pixels.isNull()) CannotDecode("not enough memory for its pixels");
    const uint64_t PixelBytes = static_cast<uint64_t>(Pixels.sizeInBytes());
    const TJpegHeader Expected{FWidth, FHeight, FComponents, FAdobeMarker};
    char Message[JMSG_LENGTH_MAX];
    if (!DecodeRaw(reinterpret_cast<const unsigned char*>(D.data()), D.size(), Expected, Pixels.bits(),
                   static_cast<size_t>(Pixels.bytesPerLine()),
                   MaxDecodeMemory - std::min(PixelBytes, MaxDecodeMemory), Message))
        CannotDecode(Message);
    FImage = Pixels;
    FDecoded = true;
}

void TJPEGImage::CannotDecode(const std::string& AReason) const
{
    throw EInvalidGraphic(FFileName.empty() ? "Cannot decode the JPEG picture: " + AReason
                                            : "Cannot decode picture \"" + FFileName + "\": " + AReason);
}

void TJPEGImage::BeforeChange(const char* AOperation)
{
    throw EInvalidGraphic(std::string(AOperation) + " --a JPEG picture cannot be changed.");
}
