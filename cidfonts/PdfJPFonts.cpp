/*
 * Supplies the sixteen Japanese Type0 faces over Adobe-Japan1, with TPdfJpFont giving the shared
 * CID builder the Japan1 tables. The fixed-pitch branch adds the 90ms-RKSJ-H entries, one
 * half-width range and its lookup, and the proportional branch adds the 90msp-RKSJ-H entries and
 * its lookup. PGothic and PMincyo each build a ten-part W from the included width tables, and
 * their bold and italic subclasses inherit it. Each leaf face sets only its name and its
 * descriptor's Flags, ItalicAngle and StemV. PdfJPFontsInitialize and PdfJPFontsFinalize walk one
 * list of all sixteen classes.
 */
#include "cidfonts/PdfJPFonts.h"

#include <array>
#include <memory>
#include <span>

#include "cidfonts/PdfJpCMap.h"
#include "pdf/PdfRegistry.h"
#include "pdf/PdfXref.h"

namespace {

#include "cidfonts/PdfJPFontWidths.inc"

constexpr TPDF_STR_TBL CIDTYPE2_JP_FONT_STR_TABLE[] = {
    {"Type", "Font"}, {"Subtype", "CIDFontType2"}, {"WinCharSet", "128"}};

constexpr TPDF_INT_TBL CIDTYPE2_JP_FONT_DISC_INT_TABLE[] = {
    {"Ascent", 859}, {"CapHeight", 859}, {"Descent", -141}, {"MissingWidth", 500}};

constexpr std::array<int32_t, 4> CIDTYPE2_JP_FONT_BBOX = {0, -141, 1000, 859};

// CIDs 231..631 (the half-width Roman and kana) are 500 wide; every other CID takes DW.
constexpr std::array<int32_t, 3> CIDTYPE2_JP_FONT_WIDTH_ARRAY = {231, 631, 500};

constexpr TPDF_STR_TBL TYPE0_JP_FONT_STR_TABLE[] = {
    {"Type", "Font"}, {"Subtype", "Type0"}, {"Encoding", "90ms-RKSJ-H"}};

constexpr TPDF_STR_TBL TYPE0_JPP_FONT_STR_TABLE[] = {
    {"Type", "Font"}, {"Subtype", "Type0"}, {"Encoding", "90msp-RKSJ-H"}};

// These values match the Chinese face's tables; only the CIDSystemInfo Ordering and the Type0
// Encoding entries differ.
constexpr TCidFontTables JP_CIDFONT_TABLES = {CIDTYPE2_JP_FONT_STR_TABLE, CIDTYPE2_JP_FONT_DISC_INT_TABLE,
                                              CIDTYPE2_JP_FONT_BBOX, "Japan1"};

// First CIDs of the ten pairs of a proportional W array.
constexpr std::array<int32_t, 10> PROPORTIONAL_FIRST_CIDS = {1, 326, 633, 771, 780, 790, 816, 842, 925, 988};

using TWidthTables = std::array<std::span<const int32_t>, 10>;

// The K-th span lists the widths of the CIDs from PROPORTIONAL_FIRST_CIDS[K] on, so the order of
// these spans has to follow that array.
const TWidthTables PGOTHIC_WIDTH_TABLES = {PGOTHIC_FONT_WIDTH_ARRAY1, PGOTHIC_FONT_WIDTH_ARRAY2,
                                           PGOTHIC_FONT_WIDTH_ARRAY3, PGOTHIC_FONT_WIDTH_ARRAY4,
                                           PGOTHIC_FONT_WIDTH_ARRAY5, PGOTHIC_FONT_WIDTH_ARRAY6,
                                           PGOTHIC_FONT_WIDTH_ARRAY7, PGOTHIC_FONT_WIDTH_ARRAY8,
                                           PGOTHIC_FONT_WIDTH_ARRAY9, PGOTHIC_FONT_WIDTH_ARRAY10};

const TWidthTables PMINCYO_WIDTH_TABLES = {PMINCYO_FONT_WIDTH_ARRAY1, PMINCYO_FONT_WIDTH_ARRAY2,
                                           PMINCYO_FONT_WIDTH_ARRAY3, PMINCYO_FONT_WIDTH_ARRAY4,
                                           PMINCYO_FONT_WIDTH_ARRAY5, PMINCYO_FONT_WIDTH_ARRAY6,
                                           PMINCYO_FONT_WIDTH_ARRAY7, PMINCYO_FONT_WIDTH_ARRAY8,
                                           PMINCYO_FONT_WIDTH_ARRAY9, PMINCYO_FONT_WIDTH_ARRAY10};

// W of a proportional face: ten pairs of a first CID and the widths of the CIDs from it.
std::unique_ptr<TPdfArray> ProportionalWidthArray(const TWidthTables& ATables)
{
    // The result has the form [1 [w w ...] 326 [w ...] ... 988 [w ...]], the list form that
    // SetData expands into one single-CID range per width. It is built with a null xref.
    auto W = std::make_unique<TPdfArray>(nullptr);
    for (size_t K = 0; K < ATables.size(); ++K) {
        W->AddItem(std::make_unique<TPdfNumber>(PROPORTIONAL_FIRST_CIDS[K]));
        W->AddItem(TPdfArray::CreateNumArray(nullptr, ATables[K]));
    }
    return W;
}

// The Japanese faces in their registration order.
struct TJpFontClass {
    const char* Alias;
    TPersistentClass Class;
};

// Built anew on each call, so Initialize and Finalize walk the same sixteen classes in the same
// order.
std::array<TJpFontClass, 16> JpFontClasses()
{
    return {{
        {"Gothic", ClassOf<TPdfGothic>("TPdfGothic")},
        {"Gothic,Bold", ClassOf<TPdfGothicBold>("TPdfGothicBold")},
        {"Gothic,Italic", ClassOf<TPdfGothicItalic>("TPdfGothicItalic")},
        {"Gothic,BoldItalic", ClassOf<TPdfGothicBoldItalic>("TPdfGothicBoldItalic")},
        {"Mincyo", ClassOf<TPdfMincyo>("TPdfMincyo")},
        {"Mincyo,Bold", ClassOf<TPdfMincyoBold>("TPdfMincyoBold")},
        {"Mincyo,Italic", ClassOf<TPdfMincyoItalic>("TPdfMincyoItalic")},
        {"Mincyo,BoldItalic", ClassOf<TPdfMincyoBoldItalic>("TPdfMincyoBoldItalic")},
        {"PGothic", ClassOf<TPdfPGothic>("TPdfPGothic")},
        {"PGothic,Bold", ClassOf<TPdfPGothicBold>("TPdfPGothicBold")},
        {"PGothic,Italic", ClassOf<TPdfPGothicItalic>("TPdfPGothicItalic")},
        {"PGothic,BoldItalic", ClassOf<TPdfPGothicBoldItalic>("TPdfPGothicBoldItalic")},
        {"PMincyo", ClassOf<TPdfPMincyo>("TPdfPMincyo")},
        {"PMincyo,Bold", ClassOf<TPdfPMincyoBold>("TPdfPMincyoBold")},
        {"PMincyo,Italic", ClassOf<TPdfPMincyoItalic>("TPdfPMincyoItalic")},
        {"PMincyo,BoldItalic", ClassOf<TPdfPMincyoBoldItalic>("TPdfPMincyoBoldItalic")},
    }};
}

} // namespace

// ---- TPdfJpFont

const TCidFontTables& TPdfJpFont::Tables() const
{
    return JP_CIDFONT_TABLES;
}

// ---- TPdfJpFixedFont

void TPdfJpFixedFont::Create(TPdfXref* AXref, const std::string& AName)
{
    // TPdfJpFont::Create resolves to TPdfCIDFace::Create, which builds the objects and calls
    // SetData. Only after that are Type, Subtype and Encoding added to GetData()'s dictionary and
    // the lookup set.
    TPdfJpFont::Create(AXref, AName);
    AddStrElements(GetData(), TYPE0_JP_FONT_STR_TABLE);
    SetCharToCMap(CharToCMap_90ms_RKSJ_H);
}

void TPdfJpFixedFont::AddDescendantFontItem(TPdfDictionary* ADescendantFont)
{
    // Fixed faces give one range, CIDs 231..631 at 500 wide. With DW 1000 from the builder, a lead
    // byte mapped to any other CID measures 1000, and an unmapped single byte (CID 0) measures
    // MissingWidth 500.
    ADescendantFont->AddItem("W", TPdfArray::CreateNumArray(nullptr, CIDTYPE2_JP_FONT_WIDTH_ARRAY));
}

// ---- TPdfJpProportionalFont

void TPdfJpProportionalFont::Create(TPdfXref* AXref, const std::string& AName)
{
    TPdfJpFont::Create(AXref, AName);
    AddStrElements(GetData(), TYPE0_JPP_FONT_STR_TABLE);
    // The proportional lookup puts the Roman codes on the CIDs from 1, where the first W part
    // starts.
    SetCharToCMap(CharToCMap_90msp_RKSJ_H);
}

// TPdfPGothicBold, TPdfPGothicItalic and TPdfPGothicBoldItalic do not override this, so all four
// PGothic faces share these widths.
void TPdfPGothic::AddDescendantFontItem(TPdfDictionary* ADescendantFont)
{
    ADescendantFont->AddItem("W", ProportionalWidthArray(PGOTHIC_WIDTH_TABLES));
}

// Likewise shared by the four PMincyo faces.
void TPdfPMincyo::AddDescendantFontItem(TPdfDictionary* ADescendantFont)
{
    ADescendantFont->AddItem("W", ProportionalWidthArray(PMINCYO_WIDTH_TABLES));
}

// ---- the faces

std::string TPdfGothic::GetFontName() const
{
    return "Gothic";
}

void TPdfGothic::AddDescriptorItem(TPdfDictionary* AFontDescriptor)
{
    // Face parameters follow one pattern across all sixteen faces. Italic faces take ItalicAngle
    // -11 instead of 0. Bold faces take StemV 156 instead of 78 and a Flags value 262144 above the
    // plain face's.
    AddFaceItems(AFontDescriptor, 5, 0, 78);
}

std::string TPdfGothicBold::GetFontName() const
{
    return "Gothic,Bold";
}

void TPdfGothicBold::AddDescriptorItem(TPdfDictionary* AFontDescriptor)
{
    AddFaceItems(AFontDescriptor, 262149, 0, 156);
}

std::string TPdfGothicItalic::GetFontName() const
{
    return "Gothic,Italic";
}

void TPdfGothicItalic::AddDescriptorItem(TPdfDictionary* AFontDescriptor)
{
    AddFaceItems(AFontDescriptor, 5, -11, 78);
}

std::string TPdfGothicBoldItalic::GetFontName() const
{
    return "Gothic,BoldItalic";
}

void TPdfGothicBoldItalic::AddDescriptorItem(TPdfDictionary* AFontDescriptor)
{
    AddFaceItems(AFontDescriptor, 262149, -11, 156);
}

std::string TPdfMincyo::GetFontName() const
{
    return "Mincyo";
}

void TPdfMincyo::AddDescriptorItem(TPdfDictionary* AFontDescriptor)
{
    // The four families differ only in the plain Flags value: 5 for Gothic, 7 for Mincyo, 4 for
    // PGothic and 6 for PMincyo.
    AddFaceItems(AFontDescriptor, 7, 0, 78);
}

std::string TPdfMincyoBold::GetFontName() const
{
    return "Mincyo,Bold";
}

void TPdfMincyoBold::AddDescriptorItem(TPdfDictionary* AFontDescriptor)
{
    AddFaceItems(AFontDescriptor, 262151, 0, 156);
}

std::string TPdfMincyoItalic::GetFontName() const
{
    return "Mincyo,Italic";
}

void TPdfMincyoItalic::AddDescriptorItem(TPdfDictionary* AFontDescriptor)
{
    AddFaceItems(AFontDescriptor, 7, -11, 78);
}

std::string TPdfMincyoBoldItalic::GetFontName() const
{
    return "Mincyo,BoldItalic";
}

void TPdfMincyoBoldItalic::AddDescriptorItem(TPdfDictionary* AFontDescriptor)
{
    AddFaceItems(AFontDescriptor, 262151, -11, 156);
}

std::string TPdfPGothic::GetFontName() const
{
    return "PGothic";
}

void TPdfPGothic::AddDescriptorItem(TPdfDictionary* AFontDescriptor)
{
    AddFaceItems(AFontDescriptor, 4, 0, 78);
}

std::string TPdfPGothicBold::GetFontName() const
{
    return "PGothic,Bold";
}

void TPdfPGothicBold::AddDescriptorItem(TPdfDictionary* AFontDescriptor)
{
    AddFaceItems(AFontDescriptor, 262148, 0, 156);
}

std::string TPdfPGothicItalic::GetFontName() const
{
    return "PGothic,Italic";
}

void TPdfPGothicItalic::AddDescriptorItem(TPdfDictionary* AFontDescriptor)
{
    AddFaceItems(AFontDescriptor, 4, -11, 78);
}

std::string TPdfPGothicBoldItalic::GetFontName() const
{
    return "PGothic,BoldItalic";
}

void TPdfPGothicBoldItalic::AddDescriptorItem(TPdfDictionary* AFontDescriptor)
{
    AddFaceItems(AFontDescriptor, 262148, -11, 156);
}

std::string TPdfPMincyo::GetFontName() const
{
    return "PMincyo";
}

void TPdfPMincyo::AddDescriptorItem(TPdfDictionary* AFontDescriptor)
{
    AddFaceItems(AFontDescriptor, 6, 0, 78);
}

std::string TPdfPMincyoBold::GetFontName() const
{
    return "PMincyo,Bold";
}

void TPdfPMincyoBold::AddDescriptorItem(TPdfDictionary* AFontDescriptor)
{
    AddFaceItems(AFontDescriptor, 262150, 0, 156);
}

std::string TPdfPMincyoItalic::GetFontName() const
{
    return "PMincyo,Italic";
}

void TPdfPMincyoItalic::AddDescriptorItem(TPdfDictionary* AFontDescriptor)
{
    AddFaceItems(AFontDescriptor, 6, -11, 78);
}

std::string TPdfPMincyoBoldItalic::GetFontName() const
{
    return "PMincyo,BoldItalic";
}

void TPdfPMincyoBoldItalic::AddDescriptorItem(TPdfDictionary* AFontDescriptor)
{
    AddFaceItems(AFontDescriptor, 262150, -11, 156);
}

// ---- unit start-up and shutdown

void PdfJPFontsInitialize()
{
    // Each class is registered with an alias equal to the string its GetFontName returns.
    for (const TJpFontClass& C : JpFontClasses())
        PdfLazRegisterClassAlias(C.Class, C.Alias);
}

void PdfJPFontsFinalize()
{
    // Uses the same list as registration, so every class registered above is removed.
    for (const TJpFontClass& C : JpFontClasses())
        UnRegisterClass(C.Class);
}
