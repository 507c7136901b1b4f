// Feeds arbitrary text to the CMap lookups of the CID fonts and to the Japanese and Chinese faces. A
// lookup inside the text gives -1 for a trail byte, else a CID of its table's rows or 0; an index
// outside the text, or a lead byte without its successor, raises EPdfInvalidValue. Each face must
// measure, lay out and show the text and write its document.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "cidfonts/PdfGBFonts.h"
#include "cidfonts/PdfJpCMap.h"
#include "fuzz/FuzzSupport.h"
#include "pdf/PdfCanvas.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfFonts.h"

using fuzzsupport::Check;

namespace {

const char* const FaceNames[] = {"Gothic",  "Gothic,Bold",       "Gothic,Italic", "Gothic,BoldItalic",
                                 "Mincyo",  "Mincyo,BoldItalic", "PGothic",       "PGothic,Bold",
                                 "PMincyo", "PMincyo,Italic",    "Chinese"};

bool InText(const std::string& S, int32_t AIndex)
{
    return AIndex >= 1 && static_cast<size_t>(AIndex) <= S.size();
}

// The highest CID a table gives.
int32_t MaxCid(std::span<const TPdfCidRange> ATable)
{
    int32_t Max = 0;
    for (const TPdfCidRange& Row : ATable)
        Max = std::max(Max, Row.CRange + Row.CTo - Row.CFrom);
    return Max;
}

void CheckLookup(std::span<const TPdfCidRange> ATable, const std::string& S, int32_t AIndex,
                 TMbcsByteType AByteType)
{
    const bool Refused =
        !InText(S, AIndex) || (AByteType == mbLeadByte && static_cast<size_t>(AIndex) >= S.size());
    try {
        const int32_t Cid = CidRangeLookup(ATable, S, AIndex, AByteType, "Lookup");
        Check(!Refused, "a lookup outside the text gave a CID");
        if (AByteType == mbTrailByte)
            Check(Cid == -1, "a trail byte gave a CID");
        else
            Check(Cid >= 0 && Cid <= MaxCid(ATable), "a CID outside the table");
    } catch (const EPdfInvalidValue& E) {
        Check(Refused, "a lookup inside the text was refused");
        Check(E.Message() == "Lookup --index out of range.", "wrong refusal message");
    }
}

// The plain lookups, which classify every byte as a single byte, over every index of S and one past.
void CheckPlainLookups(const std::string& S)
{
    const int32_t Last = static_cast<int32_t>(S.size());
    for (int32_t I = 0; I <= Last + 1; ++I) {
        for (auto* Lookup : {&CharToCMap_90ms_RKSJ_H, &CharToCMap_90msp_RKSJ_H, &CharToCMap_GB_EUC_H}) {
            try {
                const int32_t Cid = Lookup(S, I);
                Check(InText(S, I) && Cid >= 0, "a plain lookup gave a trail byte or ran outside the text");
            } catch (const EPdfInvalidValue&) {
                Check(!InText(S, I), "a plain lookup inside the text was refused");
            }
        }
    }
}

// Measures, lays out and shows S in one face, then writes the document.
void CheckFace(const char* AFace, float ASize, const std::string& S)
{
    TPdfDoc Doc;
    Doc.NewDoc();
    Doc.AddPage();
    TPdfCanvas* Canvas = Doc.GetCanvas();
    Canvas->SetFont(AFace, ASize);
    const float Width = Canvas->TextWidth(S);
    Check(Width >= 0, "a negative text width");
    const int32_t Fit = Canvas->MeasureText(S, Width / 2);
    Check(Fit >= 0 && static_cast<size_t>(Fit) <= S.size(), "MeasureText outside the text");
    Canvas->TextOut(10, 700, S);
    Canvas->MultilineTextRect(TPdfRect{10, 600, 300, 100}, S, true);
    TMemoryStream Out;
    Doc.SaveToStream(Out);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    FuzzedDataProvider In(AData, ASize);
    const bool Proportional = In.ConsumeBool();
    const auto ByteType = static_cast<TMbcsByteType>(In.ConsumeIntegralInRange<int>(0, 2));
    const int32_t Index = In.ConsumeIntegralInRange<int32_t>(-2, 300);
    const char* Face = In.PickValueInArray(FaceNames);
    const float Size = static_cast<float>(In.ConsumeIntegralInRange<int>(1, 300));
    const std::string S = In.ConsumeRemainingBytesAsString();
    CheckLookup(Proportional ? std::span<const TPdfCidRange>(CMAP_90MSP_RKSJ_H)
                             : std::span<const TPdfCidRange>(CMAP_90MS_RKSJ_H),
                S, Index, ByteType);
    CheckPlainLookups(S);
    CheckFace(Face, Size, S);
    return 0;
}
