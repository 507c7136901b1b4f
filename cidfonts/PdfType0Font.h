// The Type 0 font base: CID widths read back from the descendant font, measured through a CMap lookup.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "pdf/PdfFonts.h"
#include "pdf/PdfTypes.h"

class TPdfXref;

// The CID of the character whose byte stands at the 1-based Index of S, or -1 when that byte is the
// second byte of a two-byte character.
using TCharToCMap = int32_t (*)(const std::string& S, int32_t Index);

// One width range: the CIDs FStrCID to FEndCID (both included) are FWidth thousandths wide.
class TPdfCIDWidthItem : public TObject {
public:
    TPdfCIDWidthItem(int32_t AStrCID, int32_t AEndCID, uint16_t AWidth)
        : FStrCID(AStrCID), FEndCID(AEndCID), FWidth(AWidth)
    {
    }
    int32_t StrCID() const { return FStrCID; }
    int32_t EndCID() const { return FEndCID; }
    uint16_t Width() const { return FWidth; }

private:
    int32_t FStrCID;
    int32_t FEndCID;
    uint16_t FWidth;
};

// The fixed rows of one character collection's font objects.
struct TCidFontTables {
    std::span<const TPDF_STR_TBL> DescendantStrTable; // Type, Subtype, WinCharSet
    std::span<const TPDF_INT_TBL> DescriptorIntTable; // Ascent, CapHeight, Descent, MissingWidth
    std::span<const int32_t> BBox;
    const char* Ordering; // of CIDSystemInfo
};

// Base of the fonts that write a Type 0 dictionary with one CIDFontType2 descendant. Only subclasses
// are made; they build the font objects, call SetData and set the lookup.
class TPdfType0Font : public TPdfFont {
public:
    // Attaches the Type 0 dictionary and reads DW, MissingWidth and the W array of its descendant.
    // Raises EPdfInvalidValue, leaving the font unchanged, when AData is null or the descendant, DW,
    // FontDescriptor, MissingWidth or W is missing; a W entry of the wrong kind raises "invalid W array
    // start pos..", "invalid W array end pos.." or "invalid W array value..", keeping the ranges read so far.
    void SetData(TPdfDictionary* AData) override;
    // Width in thousandths of the character at the 1-based APos; 0 for a trail byte. Raises
    // EPdfInvalidValue "GetCharWidth --index out of range." outside 1..length and EPdfInvalidOperation
    // "GetCharWidth --CMap function is null." before a lookup is set.
    int32_t GetCharWidth(const std::string& AText, int32_t APos) override;
    // Stores the character-to-CID lookup.
    virtual void SetCharToCMap(TCharToCMap AFunc);

    // Width of CID from the first range that ends at or after it; 0 when that range starts after it
    // or no range does.
    uint16_t CIDWidth(int32_t CID) const;
    // Width of a character that the lookup mapped to ACid, its byte classified as AByteType: 0 for -1,
    // else the range width, or MissingWidth (single byte) or DW (lead byte) when that is 0.
    int32_t WidthOfCid(int32_t ACid, TMbcsByteType AByteType) const;

    // The width ranges in the order of the W array.
    const std::vector<TPdfCIDWidthItem>& GetWidthItems() const { return FArray; }
    uint16_t GetDW() const { return FDW; }
    uint16_t GetMissingWidth() const { return FMissingWidth; }
    TCharToCMap GetCharToCMap() const { return FCharToCMap; }

protected:
    TPdfType0Font() = default;

    // Registers the Type 0 font, its CIDFont and its descriptor with AXref (in this order), fills them,
    // letting the callbacks add the face's own items, and returns the Type 0 dictionary. Raises
    // EPdfInvalidValue "Create --xref is null." for a null AXref.
    static TPdfDictionary* BuildFontObjects(TPdfXref* AXref, const std::string& AFontName,
                                            const TCidFontTables& ATables,
                                            const std::function<void(TPdfDictionary*)>& AAddDescendantItems,
                                            const std::function<void(TPdfDictionary*)>& AAddDescriptorItems);
    // Adds a face's Flags, ItalicAngle and StemV to its descriptor, in this order.
    static void AddFaceItems(TPdfDictionary* AFontDescriptor, int32_t AFlags, int32_t AItalicAngle,
                             int32_t AStemV);

private:
    TCharToCMap FCharToCMap = nullptr;
    std::vector<TPdfCIDWidthItem> FArray; // in the order of the W array
    uint16_t FDW = 0;
    uint16_t FMissingWidth = 0;
};

// A face built from its family's tables: the Type 0 font, its CIDFontType2 descendant and its
// descriptor, with hooks for the face's own items.
class TPdfCIDFace : public TPdfType0Font {
public:
    // Stores AName and builds the three font objects on AXref under the name GetFontName gives.
    void Create(TPdfXref* AXref, const std::string& AName) override;
    // The face's font name, written as BaseFont and FontName; empty here.
    virtual std::string GetFontName() const;

protected:
    // The family's descendant and descriptor tables.
    virtual const TCidFontTables& Tables() const = 0;
    // Adds the face's Flags, ItalicAngle and StemV to the descriptor; nothing here.
    virtual void AddDescriptorItem(TPdfDictionary* AFontDescriptor);
    // Adds the face's W array to the CIDFont; nothing here.
    virtual void AddDescendantFontItem(TPdfDictionary* ADescendantFont);
};
