// The Chinese CID face over Adobe-GB1 and its lookup.
#pragma once

#include <string>

#include "cidfonts/PdfType0Font.h"

// A Chinese face: its font objects come from the Adobe-GB1 tables.
class TPdfGBFont : public TPdfCIDFace {
protected:
    const TCidFontTables& Tables() const override;
};

// A fixed-pitch face over GB-EUC-H: CIDs 231..631 half wide, the rest DW.
class TPdfGBFixedFont : public TPdfGBFont {
public:
    void Create(TPdfXref* AXref, const std::string& AName) override;

protected:
    void AddDescendantFontItem(TPdfDictionary* ADescendantFont) override;
};

// "Chinese".
class TPdfChinese : public TPdfGBFixedFont {
public:
    std::string GetFontName() const override;

protected:
    void AddDescriptorItem(TPdfDictionary* AFontDescriptor) override;
};

// CID 0 for a single or lead byte at the 1-based Index of S, -1 for a trail byte. Raises EPdfInvalidValue
// "CharToCMap_GB_EUC_H --index out of range." outside 1..length.
int32_t CharToCMap_GB_EUC_H(const std::string& S, int32_t Index);

// Registers "Chinese".
void PdfGBFontsInitialize();
// Takes the Chinese class out of the class table; its alias stays.
void PdfGBFontsFinalize();
