/*
 * Destinations record a document and the page current on its canvas when they are made, check the
 * values set on them, and become a new PDF array each time GetValue is called. Outline entries
 * come only from CreateEntry and CreateRoot, which go through Adopt: it registers a fresh
 * dictionary with the document's cross-reference table, gives the entry to the document and
 * returns a non-owning pointer. AddChild links a child after its siblings and raises the counts of
 * every ancestor. Saving starts at the root, which writes its own keys and then walks all entries
 * without recursion.
 */
#include "pdf/PdfOutlines.h"

#include <cmath>
#include <vector>

#include "pdf/PdfCanvas.h"
#include "pdf/PdfDocument.h"
#include "pdf/PdfXref.h"

namespace {

const float MAX_ZOOM = 10;

void CheckElementIndex(int32_t Index, const char* AOperation)
{
    if (Index < 0 || Index > 3) throw EPdfInvalidValue(std::string(AOperation) + " --index out of range.");
}

// A coordinate as written: a set value as an integer, an unset one as null.
std::unique_ptr<TPdfObject> OptionalValue(int32_t AValue)
{
    // Unset values are stored as -1, so -1 is written as PDF null and 0 and above as numbers.
    if (AValue < 0) return std::make_unique<TPdfNull>();
    return std::make_unique<TPdfNumber>(AValue);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TPdfDestination

TPdfDestination::TPdfDestination(TPdfDoc* APdfDoc) : FDoc(APdfDoc)
{
    if (APdfDoc == nullptr || !APdfDoc->HasDoc())
        throw EPdfInvalidOperation("TPdfDestination --cannot destination object.");
    // The page is taken now, so pages added to the canvas later do not move the destination.
    FPage = APdfDoc->GetCanvas()->GetPage();
}

TPdfDestination::~TPdfDestination() = default;

int32_t TPdfDestination::GetElement(int32_t Index) const
{
    CheckElementIndex(Index, "GetElement");
    return FValues[Index];
}

void TPdfDestination::SetElement(int32_t Index, int32_t Value)
{
    CheckElementIndex(Index, "SetElement");
    // SetElement(1, -7) stores -1; SetElement(1, 300) stores 300.
    if (Value != FValues[Index]) FValues[Index] = Value < 0 ? -1 : Value;
}

void TPdfDestination::SetZoom(float Value)
{
    if (Value == FZoom) return;
    // NaN must be tested explicitly, because every comparison with it is false and it would pass
    // both range checks below.
    if (std::isnan(Value)) throw EPdfInvalidValue("SetZoom --invalid value.");
    if (Value < 0) throw EPdfInvalidValue("Zoom property cannot set to under 0.");
    if (Value > MAX_ZOOM)
        throw EPdfInvalidValue("Zoom property cannot set to over " + std::to_string(int(MAX_ZOOM)) + ".");
    FZoom = Value;
}

void TPdfDestination::SetType(TPdfDestinationType Value)
{
    if (Value > dtFitBV) throw EPdfInvalidValue("SetType --invalid destination type.");
    FType = Value;
}

int32_t TPdfDestination::MediaBoxValue(int32_t Index, int32_t ADefault, const char* AOperation) const
{
    const TPdfArray* Box = FPage->PdfArrayByName("MediaBox");
    if (Box == nullptr) return ADefault;
    // A media box that is too short, or holds a non-number item at Index, raises; [0 0 595 842]
    // gives 595 for index 2 and 842 for index 3.
    const auto* Value =
        Index < Box->GetItemCount() ? dynamic_cast<TPdfNumber*>(Box->GetItems(Index)) : nullptr;
    if (Value == nullptr) throw EPdfInvalidOperation(std::string(AOperation) + " --invalid media box.");
    return Value->Value();
}

int32_t TPdfDestination::GetPageWidth() const
{
    return MediaBoxValue(2, FDoc->GetDefaultPageWidth(), "GetPageWidth");
}

int32_t TPdfDestination::GetPageHeight() const
{
    return MediaBoxValue(3, FDoc->GetDefaultPageHeight(), "GetPageHeight");
}

std::unique_ptr<TPdfArray> TPdfDestination::GetValue() const
{
    auto Result = std::make_unique<TPdfArray>(FDoc->GetXref());
    Result->AddItem(FPage);
    Result->AddItem(std::make_unique<TPdfName>(PDF_DESTINATION_TYPE_NAMES[FType]));
    const int32_t Left = FValues[0], Top = FValues[1], Right = FValues[2], Bottom = FValues[3];
    switch (FType) {
    case dtXYZ:
        Result->AddItem(std::make_unique<TPdfNumber>(Left));
        Result->AddItem(std::make_unique<TPdfNumber>(Top));
        Result->AddItem(std::make_unique<TPdfReal>(static_cast<double>(FZoom)));
        break;
    case dtFit:
    case dtFitB:
        break;
    case dtFitH:
    case dtFitBH:
        Result->AddItem(std::make_unique<TPdfNumber>(Top));
        break;
    case dtFitV:
    case dtFitBV:
        Result->AddItem(std::make_unique<TPdfNumber>(Left));
        break;
    case dtFitR:
        // FitR writes left, bottom, right, top, and only bottom and right can come out as null;
        // values {10, 20, -1, 5} give [page /FitR 10 5 null 20].
        Result->AddItem(std::make_unique<TPdfNumber>(Left));
        Result->AddItem(OptionalValue(Bottom));
        Result->AddItem(OptionalValue(Right));
        Result->AddItem(std::make_unique<TPdfNumber>(Top));
        break;
    }
    return Result;
}

// ---------------------------------------------------------------------------------------------
// TPdfOutlineEntry

TPdfOutlineEntry::TPdfOutlineEntry(TPdfDoc* ADoc) : FDoc(ADoc) {}

TPdfOutlineEntry::~TPdfOutlineEntry() = default;

TPdfOutlineEntry* TPdfOutlineEntry::Adopt(std::unique_ptr<TPdfOutlineEntry> AEntry)
{
    TPdfXref* Xref = AEntry->FDoc != nullptr ? AEntry->FDoc->GetXref() : nullptr;
    if (Xref == nullptr) throw EPdfInvalidOperation("CreateEntry --document is null.");
    auto Data = std::make_unique<TPdfDictionary>(Xref);
    // Registered with the table first; SetData then only borrows the dictionary, as wrappers do
    // not own their data.
    Xref->AddObject(Data.get());
    AEntry->SetData(Data.release()); // the table owns the dictionary from here on

    TPdfOutlineEntry* Result = AEntry.get();
    // After the move the document owns the entry, and Result is the non-owning pointer handed to
    // the caller.
    AEntry->FDoc->AddCompanion(std::move(AEntry));
    return Result;
}

TPdfOutlineEntry* TPdfOutlineEntry::CreateEntry(TPdfOutlineEntry* AParent)
{
    if (AParent == nullptr) throw Exception("CreateEntry --invalid parent.");
    // Plain new because the constructor is protected, which std::make_unique cannot reach.
    std::unique_ptr<TPdfOutlineEntry> Entry(new TPdfOutlineEntry(AParent->FDoc));
    Entry->FParent = AParent;
    return Adopt(std::move(Entry));
}

TPdfOutlineEntry* TPdfOutlineEntry::AddChild()
{
    TPdfOutlineEntry* Child = CreateEntry(this);
    // Counted only once the child exists, so a failed creation leaves the counts as they were.
    for (TPdfOutlineEntry* E = this; E != nullptr; E = E->FParent)
        ++E->FCount;
    // With children A and B already present, a new child becomes B's next and gets B as its prev;
    // the first child is set only once.
    if (FFirst == nullptr) FFirst = Child;
    if (FLast != nullptr) FLast->FNext = Child;
    Child->FPrev = FLast;
    FLast = Child;
    return Child;
}

void TPdfOutlineEntry::SetDest(TPdfDestination* ADest)
{
    // A destination of another document would point into its pages and die with it.
    if (ADest != nullptr && ADest->GetDoc() != FDoc)
        throw EPdfInvalidOperation("SetDest --internal docs are not equal.");
    FDest = ADest;
}

void TPdfOutlineEntry::SaveOwnKeys()
{
    TPdfDictionary& D = Data("Save");
    D.AddNumberItem("Count", SignedCount());
    D.AddItem("Title", std::make_unique<TPdfText>(FTitle));
    if (FDest != nullptr)
        D.AddItem("Dest", FDest->GetValue());
    else
        D.RemoveItem("Dest"); // a destination dropped since an earlier save
    // Links are written as the related entries' dictionaries, and only the links that are set.
    if (FParent != nullptr) D.AddItem("Parent", FParent->GetData());
    if (FFirst != nullptr) D.AddItem("First", FFirst->GetData());
    if (FLast != nullptr) D.AddItem("Last", FLast->GetData());
    if (FPrev != nullptr) D.AddItem("Prev", FPrev->GetData());
    if (FNext != nullptr) D.AddItem("Next", FNext->GetData());
}

void TPdfOutlineEntry::Save()
{
    // Depth first, as a walk through first children and next siblings: an explicit stack keeps long
    // sibling chains and deep trees off the call stack. Each dictionary depends only on its own entry,
    // so the order of filling does not change the result.
    std::vector<TPdfOutlineEntry*> Pending{this};
    while (!Pending.empty()) {
        TPdfOutlineEntry* E = Pending.back();
        Pending.pop_back();
        E->SaveOwnKeys();
        // Next is pushed before First, so the first child is popped and filled before the sibling,
        // which gives depth-first order.
        if (E->FNext != nullptr) Pending.push_back(E->FNext);
        if (E->FFirst != nullptr) Pending.push_back(E->FFirst);
    }
}

// ---------------------------------------------------------------------------------------------
// TPdfOutlineRoot

TPdfOutlineRoot* TPdfOutlineRoot::CreateRoot(TPdfDoc* ADoc)
{
    if (ADoc == nullptr) throw EPdfInvalidOperation("CreateRoot --document is null.");
    std::unique_ptr<TPdfOutlineRoot> Root(new TPdfOutlineRoot(ADoc));
    // Opened so that the root's Count is written as a positive number.
    Root->FOpened = true;
    auto* Result = static_cast<TPdfOutlineRoot*>(Adopt(std::move(Root)));
    // Type is added after Adopt, because a dictionary is attached only then.
    Result->GetData()->AddNameItem("Type", "Outlines");
    return Result;
}

void TPdfOutlineRoot::Save()
{
    TPdfDictionary& D = Data("Save");
    D.AddNumberItem("Count", SignedCount());
    // The root writes only Count, First and Last; the first child's Save reaches every other entry
    // through children and next siblings.
    if (GetFirst() != nullptr) {
        D.AddItem("First", GetFirst()->GetData());
        GetFirst()->Save();
    }
    if (GetLast() != nullptr) D.AddItem("Last", GetLast()->GetData());
}
