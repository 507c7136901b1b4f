// The report layer's wrappers of destinations and outline entries. A wrapper is owned by the PDF-side
// object it wraps and dies with its document: it is valid only while that document is open, and its
// user never frees it.
#pragma once

#include <cstdint>

#include <QString>

#include "pdf/PdfDoc.h"

// A place in the document that a viewer jumps to. Top and Bottom are set in page pixels downwards
// from the page's top edge and stored in PDF's upward coordinates.
class TPRDestination : public TObject {
public:
    // Wraps AData, which owns the wrapper from then on. A null or already wrapped destination raises
    // EPdfInvalidValue "Create --destination is null." / EPdfInvalidOperation
    // "Create --the destination is already wrapped.".
    static TPRDestination* Create(TPdfDestination* AData);

    // The wrapped destination.
    TPdfDestination* GetData() const { return FData; }

    void SetType(TPdfDestinationType Value) { FData->SetType(Value); }
    TPdfDestinationType GetType() const { return FData->GetType(); }
    // Index 0 Left and 2 Right as given, 1 Top and 3 Bottom flipped with the page height; any other
    // index stores nothing. A flipped value beyond 32 bits raises EPdfInvalidValue.
    void SetElement(int32_t Index, int32_t Value);
    // Index 0, 1, 2 read that element, any other Bottom; as stored (Top and Bottom not flipped back).
    int32_t GetElement(int32_t Index) const;
    // 0 .. 10; refused values raise as the destination raises them.
    void SetZoom(float Value) { FData->SetZoom(Value); }
    float GetZoom() const { return FData->GetZoom(); }

private:
    explicit TPRDestination(TPdfDestination* AData) : FData(AData) {}

    TPdfDestination* FData; // not owned: it owns this wrapper
};

// A bookmark. The tree is walked through wrappers: a link to an entry without one gives null.
class TPROutlineEntry : public TObject {
public:
    // The wrapped entry.
    TPdfOutlineEntry* GetData() const { return FData; }

    TPROutlineEntry* GetParent() const { return Wrapper(FData->GetParent()); }
    TPROutlineEntry* GetNext() const { return Wrapper(FData->GetNext()); }
    TPROutlineEntry* GetPrev() const { return Wrapper(FData->GetPrev()); }
    TPROutlineEntry* GetFirst() const { return Wrapper(FData->GetFirst()); }
    TPROutlineEntry* GetLast() const { return Wrapper(FData->GetLast()); }

    // The wrapper of the entry's destination, or null.
    TPRDestination* GetDest() const;
    // Shares Value's destination with the entry. Null raises EPdfInvalidValue "SetDest --destination
    // is null."; one of another document EPdfInvalidOperation "SetDest --internal docs are not equal.".
    void SetDest(TPRDestination* Value);
    QString GetTitle() const;
    // Stored in Windows-1250: a character the code page lacks reads back as '?'.
    void SetTitle(const QString& Value);
    bool GetOpened() const { return FData->GetOpened(); }
    void SetOpened(bool Value) { FData->SetOpened(Value); }

    // Appends a new last child and returns its wrapper.
    TPROutlineEntry* AddChild();

protected:
    explicit TPROutlineEntry(TPdfOutlineEntry* AData) : FData(AData) {}

    static TPROutlineEntry* Wrapper(TPdfOutlineEntry* AEntry);

    TPdfOutlineEntry* FData; // not owned: it owns this wrapper
};

// The wrapper of a document's outline root.
class TPROutlineRoot : public TPROutlineEntry {
public:
    // Wraps the outline root of ADoc, which must have been started with outlines on (else the
    // document's GetOutlineRoot raises). A null document raises EPdfInvalidOperation
    // "CreateRoot --document is null.", a root already wrapped "CreateRoot --the outline root is
    // already wrapped.".
    static TPROutlineRoot* CreateRoot(TPdfDoc* ADoc);

private:
    using TPROutlineEntry::TPROutlineEntry;
};
