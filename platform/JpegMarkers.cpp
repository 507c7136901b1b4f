// libjpeg's reading of JPEG markers, kept as far as it decides whether the data can be decoded.
#include "platform/JpegMarkers.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <jpeglib.h>

#include <jerror.h>

#include "platform/Graphics.h"

namespace {

// Files pass through a window of this size.
constexpr size_t kWindowSize = 1u << 20;
// The marker segments up to the end of the first scan's header may take this much (a real header takes
// kilobytes): a file's are kept in memory for the header reader.
constexpr uint64_t kHeadLimit = 16u << 20;
// How far past the start of the first scan's header (its length field) the header reader may read,
// whatever the length says: a component count and up to 255 components of two bytes, then three bytes.
constexpr uint64_t kScanHeaderReach = 2 + 1 + 2 * 255 + 3;
constexpr uint64_t kNoPos = UINT64_MAX;
constexpr const char* kTruncated = "the JPEG data is truncated";

using TBytes = std::span<const uint8_t>;

[[noreturn]] void Truncated()
{
    throw EInvalidGraphic(kTruncated);
}

[[noreturn]] void NoImageInHead()
{
    throw EInvalidGraphic("the JPEG data holds no image in its first 16 MiB");
}

// libjpeg's message for ACode with the numbers AParms.
std::string LibraryFault(J_MESSAGE_CODE ACode, std::initializer_list<int> AParms = {})
{
    jpeg_error_mgr Err{};
    jpeg_std_error(&Err);
    jpeg_common_struct Common{};
    Common.err = &Err;
    Err.msg_code = ACode;
    std::copy(AParms.begin(), AParms.end(), Err.msg_parm.i);
    char Message[JMSG_LENGTH_MAX];
    (*Err.format_message)(&Common, Message);
    return InvalidJpegData(Message);
}

// ---- libjpeg's state and checks

// What a marker code stands for, to libjpeg's reader.
enum class TMarker {
    Parameterless, // TEM and the restart markers
    End,
    Start,
    Frame,
    UnsupportedFrame, // lossless, hierarchical and the reserved JPG
    HuffmanTables,
    Conditioning, // arithmetic coding's
    QuantTables,
    RestartInterval,
    Scan,
    Skipped, // application data, comments and DNL
    Unknown,
};

TMarker KindOf(uint8_t ACode)
{
    if (ACode == 0x01 || (ACode >= 0xD0 && ACode <= 0xD7)) return TMarker::Parameterless;
    if (ACode == 0xDC || ACode == 0xFE || (ACode >= 0xE0 && ACode <= 0xEF)) return TMarker::Skipped;
    switch (ACode) {
    case 0xD9:
        return TMarker::End;
    case 0xD8:
        return TMarker::Start;
    case 0xC0: // baseline
    case 0xC1: // extended sequential
    case 0xC2: // progressive
    case 0xC9: // sequential, arithmetic coding
    case 0xCA: // progressive, arithmetic coding
        return TMarker::Frame;
    case 0xC4:
        return TMarker::HuffmanTables;
    case 0xCC:
        return TMarker::Conditioning;
    case 0xDB:
        return TMarker::QuantTables;
    case 0xDD:
        return TMarker::RestartInterval;
    case 0xDA:
        return TMarker::Scan;
    default:
        return ACode >= 0xC3 && ACode <= 0xCF ? TMarker::UnsupportedFrame : TMarker::Unknown;
    }
}

// A Huffman table as the markers define it, and whether libjpeg takes it for DC or AC coefficients.
struct THuffmanTable {
    bool Defined = false, FitsDc = false, FitsAc = false;
};

struct TComponent {
    int Id = 0, H = 1, V = 1, Quant = 0, DcTable = 0, AcTable = 0;
    bool Latched = false; // its quantization table taken, as the first scan that holds it does
};

struct TScan {
    int Count = 0;
    std::array<int, MAX_COMPS_IN_SCAN> Components{}; // indices into the frame's
    int Ss = 0, Se = 0, Ah = 0, Al = 0;
};

// Whether the code counts ABits (for lengths 1 to 16) give every code within its length, none all ones.
bool CodesFit(TBytes ABits)
{
    unsigned Code = 0;
    for (unsigned Length = 1; Length <= 16; ++Length) {
        Code += ABits[Length - 1];
        if (Code >= 1u << Length) return false;
        Code <<= 1;
    }
    return true;
}

uint64_t CeilDiv(uint64_t A, uint64_t B)
{
    return (A + B - 1) / B;
}

// What libjpeg keeps from the markers it has read that decides whether it can start a scan, with its
// checks of the marker segments and of each scan as it starts.
class TDecoderModel {
public:
    // Takes a segment of tables, a frame or a restart interval (marker code AMarker), given its bytes
    // after the length field and ANext, the byte after it (libjpeg reads it as the last value of an
    // arithmetic conditioning segment of odd length); returns libjpeg's fault, or empty.
    std::string Segment(uint8_t AMarker, TBytes ABody, uint8_t ANext);
    // Whether a frame header has been taken.
    bool SawFrame() const { return FSawFrame; }
    // Takes a scan header and starts the scan as libjpeg does; returns its fault, or empty.
    std::string Scan(TBytes ABody);
    // How many restarts the last scan started makes.
    uint64_t Restarts() const { return FRestarts; }

private:
    std::string Frame(uint8_t AMarker, TBytes ABody);
    std::string HuffmanTables(TBytes ABody);
    std::string QuantTables(TBytes ABody);
    std::string RestartInterval(TBytes ABody);
    std::string Conditioning(TBytes ABody, uint8_t ANext);
    std::string ReadScan(TBytes ABody, TScan& AScan);
    std::string FirstScan(const TScan& AScan);
    std::string StartScan(const TScan& AScan);
    std::string EntropyFault(const TScan& AScan) const;
    std::string HuffmanFault(bool ADc, int ATable) const;
    uint64_t CountRestarts(const TScan& AScan) const;

    bool FSawFrame = false, FProgressive = false, FArithmetic = false, FMultipleScans = false;
    uint64_t FWidth = 0, FHeight = 0;
    int FComponentCount = 0, FMaxH = 1, FMaxV = 1, FScans = 0;
    std::array<TComponent, MAX_COMPONENTS> FComponents{};
    std::array<bool, NUM_QUANT_TBLS> FQuantDefined{};
    std::array<THuffmanTable, NUM_HUFF_TBLS> FDc{}, FAc{};
    uint64_t FRestartInterval = 0, FRestarts = 0;
};

std::string TDecoderModel::Segment(uint8_t AMarker, TBytes ABody, uint8_t ANext)
{
    switch (KindOf(AMarker)) {
    case TMarker::Frame:
        return Frame(AMarker, ABody);
    case TMarker::HuffmanTables:
        return HuffmanTables(ABody);
    case TMarker::QuantTables:
        return QuantTables(ABody);
    case TMarker::RestartInterval:
        return RestartInterval(ABody);
    default:
        return Conditioning(ABody, ANext);
    }
}

std::string TDecoderModel::Frame(uint8_t AMarker, TBytes ABody)
{
    if (ABody.size() < 6 || ABody.size() != 6 + 3 * size_t{ABody[5]}) return LibraryFault(JERR_BAD_LENGTH);
    FHeight = ABody[1] << 8 | ABody[2];
    FWidth = ABody[3] << 8 | ABody[4];
    FComponentCount = ABody[5];
    if (FWidth == 0 || FHeight == 0 || FComponentCount == 0) return LibraryFault(JERR_EMPTY_IMAGE);
    if (FComponentCount > MAX_COMPONENTS)
        return LibraryFault(JERR_COMPONENT_COUNT, {FComponentCount, MAX_COMPONENTS});
    for (int C = 0; C < FComponentCount; ++C) {
        const TBytes P = ABody.subspan(6 + 3 * C, 3);
        TComponent& Component = FComponents[C];
        Component = {P[0], P[1] >> 4, P[1] & 15, P[2]};
        if (Component.H < 1 || Component.H > MAX_SAMP_FACTOR || Component.V < 1 ||
            Component.V > MAX_SAMP_FACTOR)
            return LibraryFault(JERR_BAD_SAMPLING);
        FMaxH = std::max(FMaxH, Component.H);
        FMaxV = std::max(FMaxV, Component.V);
    }
    FSawFrame = true;
    FProgressive = AMarker == 0xC2 || AMarker == 0xCA;
    FArithmetic = AMarker == 0xC9 || AMarker == 0xCA;
    return {};
}

std::string TDecoderModel::HuffmanTables(TBytes ABody)
{
    size_t At = 0;
    while (ABody.size() - At > 16) {
        int Index = ABody[At];
        const TBytes Bits = ABody.subspan(At + 1, 16);
        At += 17;
        size_t Count = 0;
        for (const uint8_t N : Bits)
            Count += N;
        if (Count > 256 || Count > ABody.size() - At) return LibraryFault(JERR_BAD_HUFF_TABLE);
        const TBytes Values = ABody.subspan(At, Count);
        At += Count;
        const bool Ac = (Index & 0x10) != 0;
        if (Ac) Index -= 0x10;
        if (Index >= NUM_HUFF_TBLS) return LibraryFault(JERR_DHT_INDEX, {Index});
        const bool Fits = CodesFit(Bits);
        // DC tables may hold only the sizes of a difference, 0 to 15.
        (Ac ? FAc : FDc)[Index] = {
            true, Fits && std::ranges::all_of(Values, [](uint8_t V) { return V <= 15; }), Fits};
    }
    return At == ABody.size() ? std::string() : LibraryFault(JERR_BAD_LENGTH);
}

std::string TDecoderModel::QuantTables(TBytes ABody)
{
    size_t At = 0;
    while (At < ABody.size()) {
        const int Index = ABody[At] & 15;
        const bool Wide = ABody[At] >> 4 != 0; // 16-bit entries
        if (Index >= NUM_QUANT_TBLS) return LibraryFault(JERR_DQT_INDEX, {Index});
        FQuantDefined[Index] = true;
        At += 1 + (Wide ? 2 : 1) * DCTSIZE2;
    }
    return At == ABody.size() ? std::string() : LibraryFault(JERR_BAD_LENGTH);
}

std::string TDecoderModel::RestartInterval(TBytes ABody)
{
    if (ABody.size() != 2) return LibraryFault(JERR_BAD_LENGTH);
    FRestartInterval = ABody[0] << 8 | ABody[1];
    return {};
}

std::string TDecoderModel::Conditioning(TBytes ABody, uint8_t ANext)
{
    // libjpeg reads pairs of bytes: a pair cut short by the segment's end takes the byte after it.
    for (size_t At = 0; At < ABody.size(); At += 2) {
        const int Index = ABody[At];
        if (Index >= 2 * NUM_ARITH_TBLS) return LibraryFault(JERR_DAC_INDEX, {Index});
        if (Index >= NUM_ARITH_TBLS) continue; // AC
        const int Value = At + 1 < ABody.size() ? ABody[At + 1] : ANext;
        if ((Value & 15) > Value >> 4) return LibraryFault(JERR_DAC_VALUE, {Value}); // lower bound over upper
    }
    return ABody.size() % 2 == 0 ? std::string() : LibraryFault(JERR_BAD_LENGTH);
}

std::string TDecoderModel::Scan(TBytes ABody)
{
    TScan S;
    std::string Fault = ReadScan(ABody, S);
    if (!Fault.empty()) return Fault;
    if (FScans++ == 0)
        Fault = FirstScan(S);
    else if (!FMultipleScans)
        Fault = LibraryFault(JERR_EOI_EXPECTED);
    if (Fault.empty()) Fault = StartScan(S);
    FRestarts = Fault.empty() ? CountRestarts(S) : 0;
    return Fault;
}

std::string TDecoderModel::ReadScan(TBytes ABody, TScan& AScan)
{
    if (!FSawFrame) return LibraryFault(JERR_SOS_NO_SOF);
    AScan.Count = ABody.empty() ? 0 : ABody[0];
    if (ABody.size() != 2 * size_t(AScan.Count) + 4 || AScan.Count < 1 || AScan.Count > MAX_COMPS_IN_SCAN)
        return LibraryFault(JERR_BAD_LENGTH);
    // libjpeg looks for the I-th component named among the frame's first four from the I-th on.
    const int Searched = std::min(FComponentCount, MAX_COMPS_IN_SCAN);
    for (int I = 0; I < AScan.Count; ++I) {
        const int Id = ABody[1 + 2 * I], Tables = ABody[2 + 2 * I];
        int C = I;
        while (C < Searched && FComponents[C].Id != Id)
            ++C;
        const auto Named = AScan.Components.begin();
        if (C == Searched || std::find(Named, Named + I, C) != Named + I)
            return LibraryFault(JERR_BAD_COMPONENT_ID, {Id});
        AScan.Components[I] = C;
        FComponents[C].DcTable = Tables >> 4;
        FComponents[C].AcTable = Tables & 15;
    }
    const TBytes P = ABody.subspan(1 + 2 * AScan.Count, 3);
    AScan.Ss = P[0];
    AScan.Se = P[1];
    AScan.Ah = P[2] >> 4;
    AScan.Al = P[2] & 15;
    return {};
}

std::string TDecoderModel::FirstScan(const TScan& AScan)
{
    FMultipleScans = AScan.Count < FComponentCount || FProgressive;
    for (int C = 0; C < FComponentCount; ++C)
        if (FMaxH % FComponents[C].H != 0 || FMaxV % FComponents[C].V != 0)
            return LibraryFault(JERR_FRACT_SAMPLE_NOTIMPL);
    // The sequential Huffman decoder brings the usual tables where the data defines none.
    if (!FProgressive && !FArithmetic)
        for (int T = 0; T < 2; ++T) {
            if (!FDc[T].Defined) FDc[T] = {true, true, true};
            if (!FAc[T].Defined) FAc[T] = {true, true, true};
        }
    return {};
}

std::string TDecoderModel::StartScan(const TScan& AScan)
{
    int Blocks = 0;
    for (int I = 0; I < AScan.Count; ++I)
        Blocks += FComponents[AScan.Components[I]].H * FComponents[AScan.Components[I]].V;
    if (AScan.Count > 1 && Blocks > D_MAX_BLOCKS_IN_MCU) return LibraryFault(JERR_BAD_MCU_SIZE);
    for (int I = 0; I < AScan.Count; ++I) {
        TComponent& C = FComponents[AScan.Components[I]];
        if (!C.Latched && (C.Quant >= NUM_QUANT_TBLS || !FQuantDefined[C.Quant]))
            return LibraryFault(JERR_NO_QUANT_TABLE, {C.Quant});
        C.Latched = true;
    }
    return EntropyFault(AScan);
}

std::string TDecoderModel::EntropyFault(const TScan& AScan) const
{
    const TScan& S = AScan;
    if (FProgressive) {
        const bool Band = S.Ss == 0 ? S.Se == 0 : S.Ss <= S.Se && S.Se < DCTSIZE2 && S.Count == 1;
        if (!Band || (S.Ah != 0 && S.Al != S.Ah - 1) || S.Al > 13)
            return LibraryFault(JERR_BAD_PROGRESSION, {S.Ss, S.Se, S.Ah, S.Al});
    }
    if (FArithmetic) return {}; // its tables are always there
    // A progressive scan codes DC coefficients first (a refinement needs no table) or AC ones.
    const bool Dc = !FProgressive || (S.Ss == 0 && S.Ah == 0), Ac = !FProgressive || S.Ss != 0;
    for (int I = 0; I < S.Count; ++I) {
        const TComponent& C = FComponents[S.Components[I]];
        std::string Fault = Dc ? HuffmanFault(true, C.DcTable) : std::string();
        if (Fault.empty() && Ac) Fault = HuffmanFault(false, C.AcTable);
        if (!Fault.empty()) return Fault;
    }
    return {};
}

std::string TDecoderModel::HuffmanFault(bool ADc, int ATable) const
{
    if (ATable >= NUM_HUFF_TBLS || !(ADc ? FDc : FAc)[ATable].Defined)
        return LibraryFault(JERR_NO_HUFF_TABLE, {ATable});
    const THuffmanTable& T = (ADc ? FDc : FAc)[ATable];
    return (ADc ? T.FitsDc : T.FitsAc) ? std::string() : LibraryFault(JERR_BAD_HUFF_TABLE);
}

uint64_t TDecoderModel::CountRestarts(const TScan& AScan) const
{
    if (FRestartInterval == 0) return 0;
    const uint64_t McuWidth = FMaxH * DCTSIZE, McuHeight = FMaxV * DCTSIZE;
    uint64_t Mcus = CeilDiv(FWidth, McuWidth) * CeilDiv(FHeight, McuHeight);
    if (AScan.Count == 1) { // one block an MCU
        const TComponent& C = FComponents[AScan.Components[0]];
        Mcus = CeilDiv(FWidth * C.H, McuWidth) * CeilDiv(FHeight * C.V, McuHeight);
    }
    return (Mcus - 1) / FRestartInterval;
}

// ---- Where the data comes from

// The offset in AData[0, ACount) of the first 0xFF that is not a stuffed zero's (0xFF 0x00): one whose
// next byte is another, or that ends the range; ACount when there is none. Compressed data holds a
// stuffed 0xFF every few hundred bytes, so testing pairs of bytes sixteen at a time spares stopping at
// each of them.
size_t FindMarkerStart(const char* AData, size_t ACount)
{
    const auto* P = reinterpret_cast<const uint8_t*>(AData);
    size_t I = 0;
#if defined(__SSE2__)
    const __m128i AllOnes = _mm_set1_epi8(-1), Zero = _mm_setzero_si128();
    const auto Hits = [&](size_t At) {
        const __m128i Byte = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + At));
        const __m128i Next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + At + 1));
        return _mm_andnot_si128(_mm_cmpeq_epi8(Next, Zero), _mm_cmpeq_epi8(Byte, AllOnes));
    };
    for (; I + 65 <= ACount; I += 64) {
        const __m128i Any =
            _mm_or_si128(_mm_or_si128(Hits(I), Hits(I + 16)), _mm_or_si128(Hits(I + 32), Hits(I + 48)));
        if (_mm_movemask_epi8(Any) != 0) break;
    }
    for (; I + 17 <= ACount; I += 16)
        if (const int Mask = _mm_movemask_epi8(Hits(I)); Mask != 0)
            return I + static_cast<size_t>(__builtin_ctz(Mask));
#endif
    for (; I < ACount; ++I)
        if (P[I] == 0xFF && (I + 1 == ACount || P[I + 1] != 0x00)) return I;
    return ACount;
}

// JPEG data held in memory.
class TViewSource {
public:
    explicit TViewSource(std::string_view AData) : FData(AData) {}
    // Whether the bytes [APos, APos + ACount) exist.
    bool Has(uint64_t APos, size_t ACount = 1) const { return APos + ACount <= FData.size(); }
    uint8_t Byte(uint64_t APos) const { return static_cast<uint8_t>(FData[APos]); }
    // The bytes from APos on, as far as Has has said they exist.
    const uint8_t* Bytes(uint64_t APos) const
    {
        return reinterpret_cast<const uint8_t*>(FData.data()) + APos;
    }
    // The position of the first 0xFF in [APos, ALimit) that may start a marker (FindMarkerStart), or
    // kNoPos.
    uint64_t FindMarkerByte(uint64_t APos, uint64_t ALimit) const
    {
        const uint64_t End = std::min<uint64_t>(FData.size(), ALimit);
        if (APos >= End) return kNoPos;
        const size_t Found = FindMarkerStart(FData.data() + APos, static_cast<size_t>(End - APos));
        return Found < End - APos ? APos + Found : kNoPos;
    }
    void FirstScanEnds(uint64_t, uint64_t) {}
    bool EndsWithEndMarker() const { return FData.ends_with("\xFF\xD9"); }
    // Once Has has said that a byte does not exist: the data's size.
    uint64_t Size() const { return FData.size(); }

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
    const uint8_t* Bytes(uint64_t APos) const
    {
        return reinterpret_cast<const uint8_t*>(FWindow.data()) + (APos - FStart);
    }
    uint64_t FindMarkerByte(uint64_t APos, uint64_t ALimit)
    {
        while (Has(APos)) {
            const uint64_t End = std::min(FStart + FLength, ALimit);
            if (APos >= End) break;
            const size_t Count = static_cast<size_t>(End - APos);
            const size_t Found = FindMarkerStart(FWindow.data() + (APos - FStart), Count);
            if (Found < Count) return APos + Found;
            APos = End;
        }
        return kNoPos;
    }
    // The first scan's header runs from AStart (its length field) to AEnd.
    void FirstScanEnds(uint64_t AStart, uint64_t AEnd)
    {
        FKeepEnd = std::max(AEnd, AStart + kScanHeaderReach);
        if (FHead.size() > FKeepEnd) FHead.resize(static_cast<size_t>(FKeepEnd));
    }
    // Once the file has ended: whether it ends with the end-of-image marker.
    bool EndsWithEndMarker() const { return FRead >= 2 && FLast[0] == '\xFF' && FLast[1] == '\xD9'; }
    // Once the file has ended: its size.
    uint64_t Size() const { return FRead; }
    // The bytes that the header reader may read (without a first scan, all that the walk may pass),
    // reading on as far as they go.
    std::string TakeHead()
    {
        while (FRead < FKeepEnd && Has(FStart + FLength)) {
        }
        return std::move(FHead);
    }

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
};

// ---- The walk

// What a step of the walk leaves: nothing while the walk goes on, else its verdict.
using TStep = std::optional<std::string>;

TStep Verdict(std::string AFault)
{
    return AFault.empty() ? TStep() : TStep(std::move(AFault));
}

// Walks JPEG data from its start to its end-of-image marker as libjpeg reads it when it decodes.
template <class TSource> class TMarkerWalk {
public:
    explicit TMarkerWalk(TSource& ASource) : D(ASource) {}

    std::string Run()
    {
        if (!D.Has(0, 2) || D.Byte(0) != 0xFF || D.Byte(1) != 0xD8) throw EInvalidGraphic("not a JPEG file");
        for (uint64_t Pos = 2;;) {
            const uint64_t At = NextMarker(Pos);
            if (At == kNoPos) return RanOut(false);
            Pos = At + 1;
            if (const TStep Step = Marker(D.Byte(At), Pos)) return *Step;
        }
    }

private:
    // The position of the next marker's code from APos on; libjpeg passes any other bytes, fill bytes and
    // stuffed zeros (0xFF 0x00) alike. kNoPos when the data ends first, or before the first scan header,
    // reaches kHeadLimit. Only the 0xFF bytes that FindMarkerStart finds are looked at.
    uint64_t NextMarker(uint64_t APos)
    {
        for (;;) {
            APos = D.FindMarkerByte(APos, FScanned ? kNoPos : kHeadLimit);
            if (APos == kNoPos) return kNoPos;
            do
                if (!D.Has(++APos)) return kNoPos;
            while (D.Byte(APos) == 0xFF);
            if (D.Byte(APos) != 0x00) break;
            ++APos;
        }
        if (!FScanned && APos >= kHeadLimit) NoImageInHead();
        return APos;
    }

    // Takes the marker ACode whose segment, if any, starts at APos, and moves APos past it.
    TStep Marker(uint8_t ACode, uint64_t& APos)
    {
        if (InScan(ACode)) return std::nullopt;
        switch (const TMarker Kind = KindOf(ACode)) {
        case TMarker::Parameterless:
            return std::nullopt;
        case TMarker::End:
            return std::string();
        case TMarker::Start:
            return LibraryFault(JERR_SOI_DUPLICATE);
        case TMarker::UnsupportedFrame:
            return LibraryFault(JERR_SOF_UNSUPPORTED, {ACode});
        case TMarker::Unknown:
            return LibraryFault(JERR_UNKNOWN_MARKER, {ACode});
        default:
            return Segment(Kind, ACode, APos);
        }
    }

    // Takes the segment at APos of the marker ACode, of kind AKind, and moves APos past it.
    TStep Segment(TMarker AKind, uint8_t ACode, uint64_t& APos)
    {
        // libjpeg refuses a second frame header once it has read its first bytes, whatever they hold.
        if (AKind == TMarker::Frame && FModel.SawFrame()) return LibraryFault(JERR_SOF_DUPLICATE);
        if (!D.Has(APos, 2)) return AKind == TMarker::Skipped ? RanOut(false) : PastTheEnd(ACode, APos);
        const uint64_t Length = static_cast<uint64_t>(D.Byte(APos)) << 8 | D.Byte(APos + 1);
        if (AKind == TMarker::Skipped) return Skip(APos, Length);
        // libjpeg refuses each of these shorter than its length field.
        if (Length < 2) return LibraryFault(JERR_BAD_LENGTH);
        const uint64_t Start = APos;
        APos += Length;
        if (!FScanned && APos > kHeadLimit) NoImageInHead();
        if (!D.Has(Start, Length + 1)) return PastTheEnd(ACode, Start);
        const TBytes Body(D.Bytes(Start + 2), Length - 2);
        if (AKind == TMarker::Scan) return Scan(Start, APos, Body);
        return Verdict(FModel.Segment(ACode, Body, D.Byte(APos)));
    }

    // The verdict on the segment of marker ACode whose length field is at AStart, where the data ends
    // within it or right after it. libjpeg reads on through the end-of-image markers it puts after the
    // data (0xFF 0xD9 over and over) and refuses the segment for what they make of it, or else ends the
    // picture there.
    std::string PastTheEnd(uint8_t ACode, uint64_t AStart)
    {
        if (!FScanned) return RanOut(false); // the header reader's to judge
        std::string Filled;
        const auto Fill = [&](uint64_t AEnd) {
            for (uint64_t P = AStart + Filled.size(); P < AEnd; ++P)
                Filled += static_cast<char>(D.Has(P) ? D.Byte(P) : (P - D.Size()) % 2 == 0 ? 0xFF : 0xD9);
        };
        Fill(AStart + 2);
        const uint64_t Length =
            static_cast<uint64_t>(static_cast<uint8_t>(Filled[0])) << 8 | static_cast<uint8_t>(Filled[1]);
        if (Length < 2) return LibraryFault(JERR_BAD_LENGTH);
        Fill(AStart + Length + 1);
        const TBytes Body(reinterpret_cast<const uint8_t*>(Filled.data()) + 2, Length - 2);
        std::string Fault =
            KindOf(ACode) == TMarker::Scan ? FModel.Scan(Body) : FModel.Segment(ACode, Body, Filled.back());
        return Fault.empty() ? RanOut(false) : Fault;
    }

    // Takes the scan header ABody, whose segment runs from AStart (its length field) to AEnd.
    TStep Scan(uint64_t AStart, uint64_t AEnd, TBytes ABody)
    {
        if (!FScanned) D.FirstScanEnds(AStart, AEnd);
        FScanned = true;
        std::string Fault = FModel.Scan(ABody);
        FRestartsLeft = FModel.Restarts();
        FRestartDue = 0;
        return Verdict(std::move(Fault));
    }

    // Whether libjpeg, while it restarts a scan, passes the marker ACode in the scan's compressed data.
    // At each restart it looks for the restart marker due and resynchronises as it must: it passes
    // markers below 0xC0 and restart markers already past, takes one due or far off, and leaves one of
    // the next two, or any other marker, for the restarts after and then for the markers after the scan.
    bool InScan(uint8_t ACode)
    {
        while (FRestartsLeft > 0) {
            if (ACode < 0xC0) return true;
            if (ACode < 0xD0 || ACode > 0xD7) break;
            const int Ahead = (ACode - 0xD0 - FRestartDue) & 7;
            if (Ahead >= 6) return true;
            FRestartDue = (FRestartDue + 1) & 7;
            --FRestartsLeft;
            if (Ahead != 1 && Ahead != 2) return true;
        }
        FRestartsLeft = 0;
        return false;
    }

    // Passes a segment of ALength bytes at APos that libjpeg skips.
    TStep Skip(uint64_t& APos, uint64_t ALength)
    {
        APos += std::max<uint64_t>(ALength, 2); // after a length below 2, libjpeg reads on from there
        if (!FScanned && APos > kHeadLimit) NoImageInHead();
        if (!D.Has(APos - 1)) return RanOut(true);
        return std::nullopt;
    }

    // The verdict on data that ends before its end-of-image marker; ASkipping when it ends within a segment
    // that libjpeg skips.
    std::string RanOut(bool ASkipping)
    {
        if (!FScanned) {
            if (D.Has(kHeadLimit)) NoImageInHead();
            Truncated();
        }
        // A segment's length ran past the end of data written whole: libjpeg ends the picture there.
        return ASkipping && D.EndsWithEndMarker() ? std::string() : std::string(kTruncated);
    }

    TSource& D;
    TDecoderModel FModel;
    bool FScanned = false;      // the first scan header walked
    uint64_t FRestartsLeft = 0; // restarts of the scan whose compressed data the walk is in
    int FRestartDue = 0;        // the number of the restart marker that libjpeg looks for next
};

} // namespace

std::string InvalidJpegData(const char* AMessage)
{
    return std::string("invalid JPEG data: ") + AMessage;
}

std::string JpegMarkerFault(std::string_view AData)
{
    TViewSource Source(AData);
    return TMarkerWalk(Source).Run();
}

std::string JpegFileMarkerFault(TFileReader& AReader, std::string& AHead)
{
    TWindowSource Source(AReader);
    std::string Fault = TMarkerWalk(Source).Run();
    AHead = Source.TakeHead();
    return Fault;
}
