/*
 * Builds and reads back the objects of a Type0 font with one CID descendant, and measures its
 * characters. TPdfCIDFace::Create calls the base Create, then BuildFontObjects, then SetData.
 * BuildFontObjects registers the font, descendant and descriptor dictionaries and lets the face's
 * virtual hooks add W and the descriptor entries. SetData reads DW, MissingWidth and W back into
 * FDW, FMissingWidth and FArray. GetCharWidth turns a 1-based byte position into a CID through the
 * function given to SetCharToCMap, then looks it up in FArray, falling back to MissingWidth or DW.
 */
#include "cidfonts/PdfType0Font.h"

#include <limits>
#include <memory>

#include "pdf/PdfXref.h"

namespace {

// Registers a new dictionary with AXref and hands it back; the table owns it from then on.
TPdfDictionary* NewRegisteredDictionary(TPdfXref* AXref)
{
    // The dictionary stays owned here until AddObject returns, so a throwing AddObject frees it;
    // ownership is released only afterwards.
    auto Dic = std::make_unique<TPdfDictionary>(AXref);
    AXref->AddObject(Dic.get());
    return Dic.release();
}

} // namespace

void TPdfType0Font::SetData(TPdfDictionary* AData)
{
    // Everything but the W entries is checked before anything is stored.
    if (AData == nullptr) throw EPdfInvalidValue("SetData --dictionary is null.");
    const TPdfArray* Descendants = AData->PdfArrayByName("DescendantFonts");
    const TPdfDictionary* Descendant = Descendants != nullptr && Descendants->GetItemCount() > 0
                                           ? dynamic_cast<const TPdfDictionary*>(Descendants->GetItems(0))
                                           : nullptr;
    if (Descendant == nullptr) throw EPdfInvalidValue("SetData --invalid DescendantFonts.");
    const TPdfNumber* DW = Descendant->PdfNumberByName("DW");
    if (DW == nullptr) throw EPdfInvalidValue("SetData --invalid DW.");
    const TPdfDictionary* Descriptor = Descendant->PdfDictionaryByName("FontDescriptor");
    if (Descriptor == nullptr) throw EPdfInvalidValue("SetData --invalid FontDescriptor.");
    const TPdfNumber* MissingWidth = Descriptor->PdfNumberByName("MissingWidth");
    if (MissingWidth == nullptr) throw EPdfInvalidValue("SetData --invalid MissingWidth.");
    const TPdfArray* W = Descendant->PdfArrayByName("W");
    if (W == nullptr) throw EPdfInvalidValue("SetData --invalid W.");

    // Stored only after every check passes. DW and MissingWidth are narrowed to uint16_t, and
    // clearing FArray makes a later SetData replace the ranges rather than extend them.
    TPdfFont::SetData(AData);
    FDW = static_cast<uint16_t>(DW->Value());
    FMissingWidth = static_cast<uint16_t>(MissingWidth->Value());
    FArray.clear();

    // W is read in two forms: "first last width" gives one range, and "first [w1 w2 ...]" gives
    // one single-CID range per width. For example, [1 [250 300] 231 631 500] yields (1,1,250),
    // (2,2,300) and (231,631,500).
    const int32_t Count = W->GetItemCount();
    int32_t I = 0;
    while (I < Count) {
        const auto* First = dynamic_cast<const TPdfNumber*>(W->GetItems(I));
        if (First == nullptr) throw EPdfInvalidValue("invalid W array start pos..");
        ++I;
        if (I >= Count) break; // a first CID without widths says nothing

        const TPdfObject* Item = W->GetItems(I);
        if (const auto* Last = dynamic_cast<const TPdfNumber*>(Item)) {
            const auto* Width = I + 1 < Count ? dynamic_cast<const TPdfNumber*>(W->GetItems(I + 1)) : nullptr;
            if (Width == nullptr) throw EPdfInvalidValue("invalid W array end pos..");
            FArray.emplace_back(First->Value(), Last->Value(), static_cast<uint16_t>(Width->Value()));
            I += 2;
        } else if (const auto* List = dynamic_cast<const TPdfArray*>(Item)) {
            for (int32_t K = 0; K < List->GetItemCount(); ++K) {
                const auto* Width = dynamic_cast<const TPdfNumber*>(List->GetItems(K));
                // Computed in 64 bits, so a first CID near the int32_t maximum followed by a long
                // list is refused instead of wrapping.
                const int64_t Cid = int64_t{First->Value()} + K;
                if (Width == nullptr || Cid > std::numeric_limits<int32_t>::max())
                    throw EPdfInvalidValue("invalid W array value..");
                FArray.emplace_back(static_cast<int32_t>(Cid), static_cast<int32_t>(Cid),
                                    static_cast<uint16_t>(Width->Value()));
            }
            ++I;
        } else {
            throw EPdfInvalidValue("invalid W array value..");
        }
    }
}

void TPdfType0Font::SetCharToCMap(TCharToCMap AFunc)
{
    FCharToCMap = AFunc;
}

uint16_t TPdfType0Font::CIDWidth(int32_t CID) const
{
    // The ranges come in increasing order, so the first one reaching CID decides.
    for (const TPdfCIDWidthItem& Item : FArray) {
        // With ranges [(231,631,500)], CID 300 gives 500. CID 100 reaches the range but lies
        // before its start, so it gives 0. CID 700 passes every range and also gives 0.
        if (Item.EndCID() < CID) continue;
        return Item.StrCID() <= CID ? Item.Width() : 0;
    }
    return 0;
}

int32_t TPdfType0Font::WidthOfCid(int32_t ACid, TMbcsByteType AByteType) const
{
    if (ACid == -1) return 0; // a trail byte: its lead byte carries the width
    const uint16_t W = CIDWidth(ACid);
    if (W != 0) return W;
    // For a CID with no width, a single byte takes MissingWidth and any other byte type takes DW.
    return AByteType == mbSingleByte ? FMissingWidth : FDW;
}

int32_t TPdfType0Font::GetCharWidth(const std::string& AText, int32_t APos)
{
    if (APos < 1 || static_cast<size_t>(APos) > AText.size())
        throw EPdfInvalidValue("GetCharWidth --index out of range.");
    if (FCharToCMap == nullptr) throw EPdfInvalidOperation("GetCharWidth --CMap function is null.");
    // APos is 1-based, as the lookup functions expect, while ByteType takes the 0-based offset.
    const int32_t Cid = FCharToCMap(AText, APos);
    return WidthOfCid(Cid, ByteType(AText, static_cast<size_t>(APos - 1)));
}

TPdfDictionary*
TPdfType0Font::BuildFontObjects(TPdfXref* AXref, const std::string& AFontName, const TCidFontTables& ATables,
                                const std::function<void(TPdfDictionary*)>& AAddDescendantItems,
                                const std::function<void(TPdfDictionary*)>& AAddDescriptorItems)
{
    if (AXref == nullptr) throw EPdfInvalidValue("Create --xref is null.");

    // Each of the three dictionaries is registered with the xref, while CIDSystemInfo below is
    // only nested in the descendant.
    TPdfDictionary* Font = NewRegisteredDictionary(AXref);
    Font->AddItem("BaseFont", std::make_unique<TPdfName>(AFontName));

    TPdfDictionary* Descendant = NewRegisteredDictionary(AXref);
    auto Descendants = std::make_unique<TPdfArray>(AXref);
    Descendants->AddItem(Descendant);
    Font->AddItem("DescendantFonts", std::move(Descendants));

    AddStrElements(Descendant, ATables.DescendantStrTable);
    Descendant->AddItem("BaseFont", std::make_unique<TPdfName>(AFontName));
    auto SystemInfo = std::make_unique<TPdfDictionary>(AXref);
    SystemInfo->AddItem("Registry", std::make_unique<TPdfText>("Adobe"));
    SystemInfo->AddItem("Ordering", std::make_unique<TPdfText>(ATables.Ordering));
    SystemInfo->AddItem("Supplement", std::make_unique<TPdfNumber>(2));
    Descendant->AddItem("CIDSystemInfo", std::move(SystemInfo));
    // DW is added before the hook runs, so a face's hook adds W after it.
    Descendant->AddItem("DW", std::make_unique<TPdfNumber>(1000));
    AAddDescendantItems(Descendant);

    TPdfDictionary* Descriptor = NewRegisteredDictionary(AXref);
    Descriptor->AddItem("Type", std::make_unique<TPdfName>("FontDescriptor"));
    Descriptor->AddItem("FontName", std::make_unique<TPdfName>(AFontName));
    AddIntElements(Descriptor, ATables.DescriptorIntTable);
    AAddDescriptorItems(Descriptor);
    Descriptor->AddItem("FontBBox", TPdfArray::CreateNumArray(AXref, ATables.BBox));

    // The descriptor is linked last, once its hook and FontBBox have filled it. The returned font
    // dictionary is what SetData then checks.
    Descendant->AddItem("FontDescriptor", Descriptor);
    return Font;
}

void TPdfType0Font::AddFaceItems(TPdfDictionary* AFontDescriptor, int32_t AFlags, int32_t AItalicAngle,
                                 int32_t AStemV)
{
    AFontDescriptor->AddItem("Flags", std::make_unique<TPdfNumber>(AFlags));
    AFontDescriptor->AddItem("ItalicAngle", std::make_unique<TPdfNumber>(AItalicAngle));
    AFontDescriptor->AddItem("StemV", std::make_unique<TPdfNumber>(AStemV));
}

// ---- TPdfCIDFace

void TPdfCIDFace::Create(TPdfXref* AXref, const std::string& AName)
{
    TPdfType0Font::Create(AXref, AName);
    // GetFontName and Tables are virtual, so the subclass's name and tables go into the objects.
    // SetData then validates what was built and raises if no hook added W.
    TPdfDictionary* Font = BuildFontObjects(
        AXref, GetFontName(), Tables(),
        [this](TPdfDictionary* ADescendant) { AddDescendantFontItem(ADescendant); },
        [this](TPdfDictionary* ADescriptor) { AddDescriptorItem(ADescriptor); });
    SetData(Font);
}

std::string TPdfCIDFace::GetFontName() const
{
    // Faces override this to set BaseFont and FontName.
    return "";
}

void TPdfCIDFace::AddDescriptorItem(TPdfDictionary* /*AFontDescriptor*/) {}

void TPdfCIDFace::AddDescendantFontItem(TPdfDictionary* /*ADescendantFont*/) {}
