// Destinations (a page and how a viewer fits it) and the outline tree (bookmarks) of a document.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pdf/PdfInfo.h"
#include "pdf/PdfTypes.h"
#include "platform/Classes.h"

class TPdfDoc;

// PDF names of the fit types, indexed by TPdfDestinationType.
inline constexpr const char* PDF_DESTINATION_TYPE_NAMES[8] = {"XYZ",  "Fit",  "FitH",  "FitV",
                                                              "FitR", "FitB", "FitBH", "FitBV"};
// PDF names of the annotation subtypes; TPdfAnnotationSubType reaches the first two.
inline constexpr const char* PDF_ANNOTATION_TYPE_NAMES[13] = {
    "Text",      "Link",      "Sound",     "FreeText", "Stamp",          "Square", "Circle",
    "StrikeOut", "Highlight", "Underline", "Ink",      "FileAttachment", "Popup"};

// A page of a document and the way to show it. Not a PDF object itself: written as a fresh array
// each time it is stored. Owns its report-side wrapper, if any.
class TPdfDestination : public TObject {
public:
    // On the current page of APdfDoc: /XYZ, all four values 0, zoom 1. Raises EPdfInvalidOperation
    // "TPdfDestination --cannot destination object." without a started document, and the canvas's
    // page error when no page was added yet.
    explicit TPdfDestination(TPdfDoc* APdfDoc);
    // Frees the report-side wrapper.
    ~TPdfDestination() override;
    TPdfDestination(const TPdfDestination&) = delete;
    TPdfDestination& operator=(const TPdfDestination&) = delete;

    // Value Index (0 Left, 1 Top, 2 Right, 3 Bottom) in PDF units; -1 means not set.
    // Another index raises EPdfInvalidValue "GetElement --index out of range.".
    int32_t GetElement(int32_t Index) const;
    // Stores Value, a negative one as -1 (not set). Another index raises EPdfInvalidValue
    // "SetElement --index out of range.".
    void SetElement(int32_t Index, int32_t Value);
    float GetZoom() const { return FZoom; }
    // 0 .. 10; below raises "Zoom property cannot set to under 0.", above "Zoom property cannot
    // set to over 10.", NaN "SetZoom --invalid value." (all EPdfInvalidValue, zoom unchanged).
    void SetZoom(float Value);
    TPdfDestinationType GetType() const { return FType; }
    // Stores the fit type; a value outside the enumeration raises EPdfInvalidValue.
    void SetType(TPdfDestinationType Value);

    // The document and the page dictionary that was current when the destination was made.
    TPdfDoc* GetDoc() const { return FDoc; }
    TPdfDictionary* GetPage() const { return FPage; }
    // Width and height of the page's media box, else the document's default page size.
    int32_t GetPageWidth() const;
    int32_t GetPageHeight() const;

    // A new array: page reference, fit name and the values the fit type needs.
    std::unique_ptr<TPdfArray> GetValue() const;

    // The report-side wrapper (owned), or null.
    TObject* GetReference() const { return FReference.get(); }
    // Takes AReference over as the wrapper, freeing an earlier one.
    void SetReference(std::unique_ptr<TObject> AReference) { FReference = std::move(AReference); }

private:
    // Item Index of the media box, or ADefault when the page has none.
    int32_t MediaBoxValue(int32_t Index, int32_t ADefault, const char* AOperation) const;

    TPdfDoc* FDoc;
    TPdfDictionary* FPage = nullptr; // owned by the document's cross-reference table
    TPdfDestinationType FType = dtXYZ;
    int32_t FValues[4] = {0, 0, 0, 0};
    float FZoom = 1;
    std::unique_ptr<TObject> FReference;
};

// One bookmark: its own registered outline dictionary, filled by Save, and its links in the tree.
// Entries are owned by their document; the links own nothing.
class TPdfOutlineEntry : public TPdfDictionaryWrapper {
public:
    // A new entry under AParent, not yet linked into its children (AddChild does that); its
    // dictionary takes the next object number. A null parent raises Exception
    // "CreateEntry --invalid parent.". The document owns the entry.
    static TPdfOutlineEntry* CreateEntry(TPdfOutlineEntry* AParent);
    // Frees the report-side wrapper.
    ~TPdfOutlineEntry() override;

    // Appends a new last child and counts it in this entry and every ancestor.
    TPdfOutlineEntry* AddChild();
    // Fills this entry's dictionary and those of its descendants and of the later siblings with
    // theirs, without recursing along the tree.
    virtual void Save();

    TPdfOutlineEntry* GetParent() const { return FParent; }
    TPdfOutlineEntry* GetNext() const { return FNext; }
    TPdfOutlineEntry* GetPrev() const { return FPrev; }
    TPdfOutlineEntry* GetFirst() const { return FFirst; }
    TPdfOutlineEntry* GetLast() const { return FLast; }
    TPdfDoc* GetDoc() const { return FDoc; }
    // Descendants at all levels.
    int32_t GetCount() const { return FCount; }

    // The destination shown when the entry is chosen (not owned), or null.
    TPdfDestination* GetDest() const { return FDest; }
    // Shares ADest (null: none); one of another document raises EPdfInvalidOperation
    // "SetDest --internal docs are not equal.".
    void SetDest(TPdfDestination* ADest);
    // Windows-1250 bytes.
    const std::string& GetTitle() const { return FTitle; }
    void SetTitle(const std::string& Value) { FTitle = Value; }
    // Whether a viewer shows the children.
    bool GetOpened() const { return FOpened; }
    void SetOpened(bool Value) { FOpened = Value; }

    // The report-side wrapper (owned), or null.
    TObject* GetReference() const { return FReference.get(); }
    // Takes AReference over as the wrapper, freeing an earlier one.
    void SetReference(std::unique_ptr<TObject> AReference) { FReference = std::move(AReference); }

protected:
    explicit TPdfOutlineEntry(TPdfDoc* ADoc);
    // Makes and registers the entry's dictionary, attaches it and hands the entry to its document.
    static TPdfOutlineEntry* Adopt(std::unique_ptr<TPdfOutlineEntry> AEntry);

    // The "Count" value: the descendants, negated when closed.
    int32_t SignedCount() const { return FOpened ? FCount : -FCount; }

    bool FOpened = false;
    int32_t FCount = 0;

private:
    // Fills this entry's own keys, leaving the related entries alone.
    void SaveOwnKeys();

    TPdfOutlineEntry* FParent = nullptr;
    TPdfOutlineEntry* FNext = nullptr;
    TPdfOutlineEntry* FPrev = nullptr;
    TPdfOutlineEntry* FFirst = nullptr;
    TPdfOutlineEntry* FLast = nullptr;
    TPdfDestination* FDest = nullptr;
    TPdfDoc* FDoc;
    std::string FTitle;
    std::unique_ptr<TObject> FReference;
};

// The root of the outline tree: the document's outline dictionary (/Type /Outlines), open.
class TPdfOutlineRoot : public TPdfOutlineEntry {
public:
    // A new root of ADoc, whose dictionary takes the next object number; the document owns it.
    // Without a document raises EPdfInvalidOperation "CreateRoot --document is null.".
    static TPdfOutlineRoot* CreateRoot(TPdfDoc* ADoc);
    // Fills the outline dictionary (Count, First, Last) and every entry of the tree.
    void Save() override;

private:
    using TPdfOutlineEntry::TPdfOutlineEntry;
};
