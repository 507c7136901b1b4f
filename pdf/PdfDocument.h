// TPdfDoc: one PDF document in memory, from NewDoc to FreeDoc, and its writer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/PdfTypes.h"
#include "platform/Classes.h"

class TPdfXref;
class TPdfHeader;
class TPdfTrailer;
class TPdfInfo;
class TPdfCatalog;
class TPdfFont;
class TPdfCanvas;
class TPdfOutlineEntry;
class TPdfOutlineRoot;
class TPdfDestination;

class TPdfDoc : public TObject {
public:
    // A document object with no document open and its own page canvas.
    TPdfDoc();
    // Frees the open document, then the canvas.
    ~TPdfDoc() override;
    TPdfDoc(const TPdfDoc&) = delete;
    TPdfDoc& operator=(const TPdfDoc&) = delete;

    // Discards any open document and starts an empty one (no pages).
    void NewDoc();
    // Releases the open document, if any.
    void FreeDoc();
    // NewDoc, AddPage, then the canvas writes nothing more: a document for measuring text.
    void SetVirtualMode();

    // Appends a page (with its content stream) and binds the canvas to it.
    void AddPage();
    // The page canvas; needs an open document.
    TPdfCanvas* GetCanvas();
    // The information wrapper, made when absent; needs an open document.
    TPdfInfo* GetInfo();
    // The catalog wrapper; needs an open document.
    TPdfCatalog* GetRoot();
    // The font created under FontName (exact case), else a new one; needs an open document.
    TPdfFont* GetFont(const std::string& FontName);
    // Creates a font through the class registry and names it F0, F1, ... in creation order.
    TPdfFont* CreateFont(const std::string& FontName);

    // Numbers and lists a new image under AName; the document owns it from the call on (a refused one dies).
    void AddXObject(const std::string& AName, std::unique_ptr<TPdfXObject> AXObject);
    // Numbers AObject if still direct (the table then owns it) and lists it under AName unless it is named.
    void RegisterXObject(TPdfXObject* AObject, const std::string& AName);
    // The first listed image whose Name is AName (exact case), or null.
    TPdfXObject* GetXObject(const std::string& AName) const;

    // Makes and registers the catalog dictionary and puts it into the trailer under Root.
    TPdfDictionary* CreateCatalog();
    // Makes and registers the information dictionary and its wrapper.
    void CreateInfo();
    // Makes and registers a page tree node; without a parent it becomes the catalog's Pages.
    TPdfDictionary* CreatePages(TPdfDictionary* Parent);
    // Makes the outline root (the next object number) and puts it into the catalog under Outlines.
    void CreateOutlines();
    // The outline root; EPdfInvalidOperation without a document or with outlines off.
    TPdfOutlineRoot* GetOutlineRoot();
    // A new destination on the current page, owned by the document.
    TPdfDestination* CreateDestination();
    // A new registered annotation dictionary (Type, Subtype, Rect: Left, Top, Right, Bottom) listed in
    // the current page's Annots; the caller adds the rest.
    TPdfDictionary* CreateAnnotation(TPdfAnnotationSubType AType, const TPdfRect& ARect);

    // Writes the whole document as a PDF 1.2 file from position 0 of AStream.
    void SaveToStream(TStream& AStream);

    // Whether a document is open.
    bool HasDoc() const { return FHasDoc; }
    // Whether NewDoc makes an outline root and SaveToStream saves the outline tree.
    bool GetUseOutlines() const { return FUseOutlines; }
    void SetUseOutlines(bool Value) { FUseOutlines = Value; }
    // Stored only.
    TPdfCompressionMethod GetCompressionMethod() const { return FCompressionMethod; }
    void SetCompressionMethod(TPdfCompressionMethod Value) { FCompressionMethod = Value; }
    // Media box size of every new page.
    uint16_t GetDefaultPageWidth() const { return FDefaultPageWidth; }
    uint16_t GetDefaultPageHeight() const { return FDefaultPageHeight; }
    // The open document's cross-reference table (null without a document).
    TPdfXref* GetXref() const { return FXref.get(); }

private:
    friend class TPdfOutlineEntry;
    // Takes over an object that lives as long as the open document (freed last added first).
    void AddCompanion(std::unique_ptr<TObject> AObject) { FObjectList.push_back(std::move(AObject)); }

    TPdfCatalog* FRoot = nullptr;            // owned by FObjectList
    TPdfDictionary* FCurrentPages = nullptr; // the page tree root, owned by FXref
    std::unique_ptr<TPdfCanvas> FCanvas;
    std::unique_ptr<TPdfHeader> FHeader;
    std::unique_ptr<TPdfTrailer> FTrailer;
    std::unique_ptr<TPdfXref> FXref;
    TPdfInfo* FInfo = nullptr; // owned by FObjectList
    bool FHasDoc = false;
    std::vector<std::unique_ptr<TPdfFont>> FFontList;
    std::vector<std::unique_ptr<TObject>> FObjectList; // companions: wrappers, outline entries, destinations
    TPdfOutlineRoot* FOutlineRoot = nullptr;           // owned by FObjectList
    std::vector<TPdfXObject*> FXObjectList;            // listed images in order, owned by FXref
    std::unordered_map<std::string, TPdfXObject*> FXObjectIndex; // name -> first listed image of that name
    uint16_t FDefaultPageWidth = 596;
    uint16_t FDefaultPageHeight = 842;
    TPdfCompressionMethod FCompressionMethod = cmNone;
    bool FUseOutlines = false;
};

// Appends AKid to AParent's Kids and sets AParent's Count to the number of kids.
void Pages_AddKids(TPdfDictionary* AParent, TPdfDictionary* AKid);
// The AName entry ("Font" or "XObject") of APage's Resources dictionary.
TPdfDictionary* Page_GetResources(TPdfDictionary* APage, const std::string& AName);
