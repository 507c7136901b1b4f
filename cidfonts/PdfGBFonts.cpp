/*
 * Supplies the Chinese Type0 face. TPdfGBFont hands the shared CID builder the Adobe-GB1 tables.
 * TPdfGBFixedFont adds the GB-EUC-H Type0 entries, one width range and the byte lookup.
 * TPdfChinese names the face and fills its descriptor. The Initialize and Finalize functions add
 * and remove the class under its alias.
 */
#include "cidfonts/PdfGBFonts.h"

#include <array>

#include "pdf/PdfRegistry.h"
#include "pdf/PdfXref.h"

namespace {

constexpr TPDF_STR_TBL CIDTYPE2_GB_FONT_STR_TABLE[] = {
    {"Type", "Font"}, {"Subtype", "CIDFontType2"}, {"WinCharSet", "128"}};

constexpr TPDF_INT_TBL CIDTYPE2_GB_FONT_DISC_INT_TABLE[] = {
    {"Ascent", 859}, {"CapHeight", 859}, {"Descent", -141}, {"MissingWidth", 500}};

constexpr std::array<int32_t, 4> CIDTYPE2_GB_FONT_BBOX = {0, -141, 1000, 859};

constexpr std::array<int32_t, 3> CIDTYPE2_GB_FONT_WIDTH_ARRAY = {231, 631, 500};

constexpr TPDF_STR_TBL TYPE0_GB_FONT_STR_TABLE[] = {
    {"Type", "Font"}, {"Subtype", "Type0"}, {"Encoding", "GB-EUC-H"}};

constexpr TCidFontTables GB_CIDFONT_TABLES = {CIDTYPE2_GB_FONT_STR_TABLE, CIDTYPE2_GB_FONT_DISC_INT_TABLE,
                                              CIDTYPE2_GB_FONT_BBOX, "GB1"};

TPersistentClass ChineseClass()
{
    return ClassOf<TPdfChinese>("TPdfChinese");
}

} // namespace

// ---- TPdfGBFont

const TCidFontTables& TPdfGBFont::Tables() const
{
    return GB_CIDFONT_TABLES;
}

// ---- TPdfGBFixedFont

void TPdfGBFixedFont::Create(TPdfXref* AXref, const std::string& AName)
{
    TPdfGBFont::Create(AXref, AName);
    AddStrElements(GetData(), TYPE0_GB_FONT_STR_TABLE);
    // Until this runs, GetCharWidth raises EPdfInvalidOperation.
    SetCharToCMap(CharToCMap_GB_EUC_H);
}

void TPdfGBFixedFont::AddDescendantFontItem(TPdfDictionary* ADescendantFont)
{
    ADescendantFont->AddItem("W", TPdfArray::CreateNumArray(nullptr, CIDTYPE2_GB_FONT_WIDTH_ARRAY));
}

// ---- TPdfChinese

std::string TPdfChinese::GetFontName() const
{
    return "Chinese";
}

void TPdfChinese::AddDescriptorItem(TPdfDictionary* AFontDescriptor)
{
    AddFaceItems(AFontDescriptor, 5, 0, 78);
}

// ---- the lookup

int32_t CharToCMap_GB_EUC_H(const std::string& S, int32_t Index)
{
    // Only positions 1..length pass. Every single or lead byte maps to CID 0, which the one W
    // range 231..631 never holds. Its width therefore falls back: 500 (MissingWidth) for a single
    // byte and 1000 (DW) for a lead byte.
    if (Index < 1 || static_cast<size_t>(Index) > S.size())
        throw EPdfInvalidValue("CharToCMap_GB_EUC_H --index out of range.");
    // Only the lead byte of a two-byte character is measured; no code reaches a width range.
    return ByteType(S, static_cast<size_t>(Index - 1)) == mbTrailByte ? -1 : 0;
}

// ---- unit start-up and shutdown

void PdfGBFontsInitialize()
{
    PdfLazRegisterClassAlias(ChineseClass(), "Chinese");
}

void PdfGBFontsFinalize()
{
    UnRegisterClass(ChineseClass());
}
