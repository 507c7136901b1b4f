/*
 * Builds and writes a PDF document: NewDoc creates the cross-reference table, header, trailer,
 * catalog, info, optional outlines and the root page tree, and every later object is registered
 * with the table so that SaveToStream can number and write it. AddPage appends a page with its
 * media box, empty Font and XObject resources and a content stream, then binds the shared canvas
 * to it; fonts, images and annotations are attached to that newest page. FreeDoc tears everything
 * down and unbinds the canvas, and most public methods raise EPdfInvalidOperation until NewDoc has
 * succeeded.
 */
#include "pdf/PdfDocument.h"

#include "pdf/PdfCanvas.h"
#include "pdf/PdfFonts.h"
#include "pdf/PdfInfo.h"
#include "pdf/PdfOutlines.h"
#include "pdf/PdfRegistry.h"
#include "pdf/PdfXref.h"
#include "platform/DateUtils.h"

#include <cmath>
#include <iterator>

namespace {

// Written as the Producer entry of every Info dictionary that CreateInfo makes.
const char* const PRODUCER = "Vellumix version 0.9";

// Registers AObject with AXref; the table owns it afterwards, and on failure it is freed here.
template <class T> T* Register(TPdfXref& AXref, std::unique_ptr<T> AObject)
{
    AXref.AddObject(AObject.get());
    return AObject.release();
}

// True only for an object whose attributes have Type XObject and a Subtype name equal to Image;
// null gives false.
bool IsImageXObject(TPdfXObject* AXObject)
{
    if (AXObject == nullptr || GetTypeOf(&AXObject->Attributes()) != "XObject") return false;
    const TPdfName* Subtype = AXObject->Attributes().PdfNameByName("Subtype");
    return Subtype != nullptr && Subtype->Value() == "Image";
}

} // namespace

TPdfDoc::TPdfDoc() : FCanvas(std::make_unique<TPdfCanvas>(this)) {}

TPdfDoc::~TPdfDoc()
{
    FreeDoc();
}

void TPdfDoc::NewDoc()
{
    // Any earlier document is dropped first, so calling NewDoc twice leaves only the new one.
    FreeDoc();
    try {
        FXref = std::make_unique<TPdfXref>();
        FHeader = std::make_unique<TPdfHeader>();
        // The trailer keeps a pointer to the table, so the table must exist first.
        FTrailer = std::make_unique<TPdfTrailer>(FXref.get());

        auto Root = std::make_unique<TPdfCatalog>();
        Root->SetData(CreateCatalog());
        FRoot = Root.get();
        FObjectList.push_back(std::move(Root));

        // Outlines hang off the catalog, so they can only be made after FRoot is set.
        if (FUseOutlines) CreateOutlines();

        CreateInfo();
        // CreateInfo needs the trailer, which now exists, because it adds the Info entry to it.
        FInfo->SetCreationDate(Now());

        FCurrentPages = CreatePages(nullptr);
        FRoot->SetPages(FCurrentPages);
        FHasDoc = true;
    } catch (...) {
        // Undoes the part already built, then rethrows, so FHasDoc stays false.
        FreeDoc();
        throw;
    }
}

void TPdfDoc::FreeDoc()
{
    // Runs on whatever exists, so that a NewDoc that failed half-way is cleaned up too.
    FXObjectIndex.clear();
    FXObjectList.clear();
    // Fonts and wrapper objects are destroyed newest first, before the table that owns the
    // registered objects they point into.
    while (!FFontList.empty())
        FFontList.pop_back();
    while (!FObjectList.empty())
        FObjectList.pop_back();
    FXref.reset();
    FHeader.reset();
    FTrailer.reset();
    FInfo = nullptr;
    FRoot = nullptr;
    FOutlineRoot = nullptr;
    FCurrentPages = nullptr;
    // The canvas must not keep pointers into the page and stream that the table reset just freed.
    FCanvas->ClearPage();
    FHasDoc = false;
}

void TPdfDoc::SetVirtualMode()
{
    // A virtual document still gets one page, so measuring calls that need a bound page and font
    // work.
    NewDoc();
    AddPage();
    FCanvas->SetVirtual();
}

void TPdfDoc::AddPage()
{
    if (FCurrentPages == nullptr) throw EPdfInvalidOperation("AddPage --current pages null.");

    TPdfXref* Xref = FXref.get();
    TPdfDictionary* Page = Register(*Xref, std::make_unique<TPdfDictionary>(Xref));
    // Also raises the parent's Count to its number of kids.
    Pages_AddKids(FCurrentPages, Page);

    Page->AddNameItem("Type", "Page");
    Page->AddItem("Parent", FCurrentPages);
    // The media box is [0 0 width height] from the document defaults in effect now; later default
    // changes leave this page alone.
    Page->AddItem("MediaBox", TPdfArray::CreateNumArray(Xref, {0, 0, FDefaultPageWidth, FDefaultPageHeight}));

    auto Resources = std::make_unique<TPdfDictionary>(Xref);
    // Both dictionaries start empty and are looked up later through Page_GetResources when fonts
    // and images are used.
    Resources->AddItem("Font", std::make_unique<TPdfDictionary>(Xref));
    Resources->AddItem("XObject", std::make_unique<TPdfDictionary>(Xref));
    auto ProcSet = std::make_unique<TPdfArray>(Xref);
    for (const char* Name : {"PDF", "Text", "ImageC"})
        ProcSet->AddItem(std::make_unique<TPdfName>(Name));
    Resources->AddItem("ProcSet", std::move(ProcSet));
    Page->AddItem("Resources", std::move(Resources));

    TPdfStream* Contents = Register(*Xref, std::make_unique<TPdfStream>(Xref));
    Page->AddItem("Contents", Contents);

    // SetPage first saves the text state into the page left behind, so the canvas always draws on
    // the page added last.
    FCanvas->SetPage(Page);
}

TPdfCanvas* TPdfDoc::GetCanvas()
{
    if (!FHasDoc) throw EPdfInvalidOperation("GetCanvas --Document is null");
    return FCanvas.get();
}

TPdfInfo* TPdfDoc::GetInfo()
{
    if (!FHasDoc) throw EPdfInvalidOperation("GetInfo --this method can not use this state..");
    // The info wrapper is rebuilt when absent, adding a new registered Info dictionary to the
    // trailer.
    if (FInfo == nullptr) CreateInfo();
    return FInfo;
}

TPdfCatalog* TPdfDoc::GetRoot()
{
    if (!FHasDoc) throw EPdfInvalidOperation("GetRoot --this method can not use this state..");
    return FRoot;
}

TPdfFont* TPdfDoc::GetFont(const std::string& FontName)
{
    if (!FHasDoc) throw EPdfInvalidOperation("GetFont --document is null.");
    // Few fonts per document (one per requested name), so a scan in creation order is enough.
    for (const auto& Font : FFontList)
        if (Font->GetName() == FontName) return Font.get();
    return CreateFont(FontName);
}

TPdfFont* TPdfDoc::CreateFont(const std::string& FontName)
{
    if (FXref == nullptr) throw EPdfInvalidOperation("CreateFont --document is null.");

    // The font class is found by name in the registry; CreateFont's cast then refuses any class
    // that is not a TPdfFont.
    TPersistentClass FontClass = PdfLazFindClass(FontName);
    std::unique_ptr<TPersistent> Instance = FontClass->Create();
    auto* AsFont = dynamic_cast<TPdfFont*>(Instance.get());
    if (AsFont == nullptr) throw EPdfInvalidValue("CreateFont --InvalidFontName:" + FontName);
    // Ownership moves from Instance to Font before release, so the object has exactly one owner at
    // every step.
    std::unique_ptr<TPdfFont> Font(AsFont);
    Instance.release();

    Font->Create(FXref.get(), FontName);
    // A font that made no data dictionary is refused; Font is still owned here and is freed by the
    // throw.
    if (Font->GetData() == nullptr) throw EPdfInvalidValue("CreateFont --InvalidFontName:" + FontName);
    Font->GetData()->AddItem(
        "Name", std::make_unique<TPdfName>(Concatenated({"F", std::to_string(FFontList.size())})));

    FFontList.push_back(std::move(Font));
    return FFontList.back().get();
}

void TPdfDoc::AddXObject(const std::string& AName, std::unique_ptr<TPdfXObject> AXObject)
{
    if (FXref == nullptr) throw EPdfInvalidOperation("AddXObject --document is null.");
    if (GetXObject(AName) != nullptr)
        throw Exception("AddImage --the image named " + AName + " is already exists..");
    if (!IsImageXObject(AXObject.get())) throw Exception("AddImage --the image is not valid TPdfImage..");

    TPdfXObject* Image = AXObject.get();
    // An object that is already numbered or held belongs to someone else: never free it here.
    if (Image->GetObjectType() != otDirectObject || Image->IsHeld()) AXObject.release();
    // The image is numbered even when its name would later be refused by RegisterXObject.
    FXref->AddObject(Image);
    AXObject.release();

    RegisterXObject(Image, AName);
}

void TPdfDoc::RegisterXObject(TPdfXObject* AObject, const std::string& AName)
{
    if (AObject == nullptr) throw EPdfInvalidValue("RegisterXObject --AObject is null");
    if (GetTypeOf(&AObject->Attributes()) != "XObject")
        throw EPdfInvalidValue("RegisterXObject --not XObject");
    if (FXref == nullptr) throw EPdfInvalidOperation("RegisterXObject --document is null.");

    // Only objects not yet numbered are added to the table, so registering one twice does not give
    // it two numbers.
    if (AObject->GetObjectType() != otIndirectObject) FXref->AddObject(AObject);
    // An object that already carries a Name is returned at once and is not listed, so GetXObject
    // will not find it under AName.
    if (AObject->Attributes().ValueByName("Name") != nullptr) return;
    if (GetXObject(AName) != nullptr) throw EPdfInvalidValue("RegisterXObject --dupulicate name: " + AName);

    FXObjectList.push_back(AObject);
    FXObjectIndex.emplace(AName, AObject);
    // The Name entry written here is the one the early return above looks for next time.
    AObject->Attributes().AddItem("Name", std::make_unique<TPdfName>(AName));
}

TPdfXObject* TPdfDoc::GetXObject(const std::string& AName) const
{
    // A name is listed at most once, so the index gives the first match of the ordered list.
    auto It = FXObjectIndex.find(AName);
    return It == FXObjectIndex.end() ? nullptr : It->second;
}

TPdfDictionary* TPdfDoc::CreateCatalog()
{
    if (FXref == nullptr) throw EPdfInvalidOperation("CreateCatalog --document is null.");
    TPdfDictionary* Catalog = Register(*FXref, std::make_unique<TPdfDictionary>(FXref.get()));
    Catalog->AddNameItem("Type", "Catalog");
    // The catalog becomes the trailer's Root reference.
    FTrailer->Attributes().AddItem("Root", Catalog);
    return Catalog;
}

void TPdfDoc::CreateInfo()
{
    if (FXref == nullptr) throw EPdfInvalidOperation("CreateInfo --document is null.");
    TPdfDictionary* InfoData = Register(*FXref, std::make_unique<TPdfDictionary>(FXref.get()));
    InfoData->AddItem("Producer", std::make_unique<TPdfText>(PRODUCER));
    FTrailer->Attributes().AddItem("Info", InfoData);

    auto Info = std::make_unique<TPdfInfo>();
    Info->SetData(InfoData);
    FInfo = Info.get();
    FObjectList.push_back(std::move(Info));
}

TPdfDictionary* TPdfDoc::CreatePages(TPdfDictionary* Parent)
{
    if (FXref == nullptr) throw EPdfInvalidOperation("CreatePages --document is null.");
    TPdfDictionary* Pages = Register(*FXref, std::make_unique<TPdfDictionary>(FXref.get()));
    Pages->AddNameItem("Type", "Pages");
    Pages->AddItem("Kids", std::make_unique<TPdfArray>(FXref.get()));
    Pages->AddNumberItem("Count", 0);

    if (Parent == nullptr) {
        // A null parent makes this the root of the page tree, set directly in the catalog.
        FRoot->SetPages(Pages);
    } else {
        Pages->AddItem("Parent", Parent);
        // Linking a child node raises the parent's Count by one kid, whatever the child holds.
        Pages_AddKids(Parent, Pages);
    }
    return Pages;
}

void TPdfDoc::CreateOutlines()
{
    if (FXref == nullptr || FRoot == nullptr)
        throw EPdfInvalidOperation("CreateOutlines --document is null.");
    FOutlineRoot = TPdfOutlineRoot::CreateRoot(this);
    // The catalog refers to the outline root's dictionary under Outlines.
    FRoot->GetData()->AddItem("Outlines", FOutlineRoot->GetData());
}

TPdfOutlineRoot* TPdfDoc::GetOutlineRoot()
{
    if (!FHasDoc) throw EPdfInvalidOperation("GetOutlineRoot --document is null..");
    // Outlines switched on after NewDoc leave the document without a root.
    if (!FUseOutlines || FOutlineRoot == nullptr)
        throw EPdfInvalidOperation("GetOutlineRoot --not use outline mode..");
    return FOutlineRoot;
}

TPdfDestination* TPdfDoc::CreateDestination()
{
    auto Dest = std::make_unique<TPdfDestination>(this);
    TPdfDestination* Result = Dest.get();
    // The document keeps ownership; the pointer stays valid until FreeDoc.
    FObjectList.push_back(std::move(Dest));
    return Result;
}

TPdfDictionary* TPdfDoc::CreateAnnotation(TPdfAnnotationSubType AType, const TPdfRect& ARect)
{
    if (!FHasDoc) throw EPdfInvalidOperation("AddAnotation --document is null.");
    // The type is an index into the name table, so any value past its end is refused before
    // anything is registered.
    if (static_cast<size_t>(AType) >= std::size(PDF_ANNOTATION_TYPE_NAMES))
        throw EPdfInvalidValue("AddAnotation --invalid annotation type.");
    // Every coordinate must be finite; an infinite or NaN value would be written as a number the
    // file cannot hold.
    for (float V : {ARect.Left, ARect.Top, ARect.Right, ARect.Bottom})
        if (!std::isfinite(V)) throw EPdfInvalidValue("AddAnotation --invalid rect.");

    TPdfDictionary* Annot = Register(*FXref, std::make_unique<TPdfDictionary>(FXref.get()));
    Annot->AddNameItem("Type", "Annot");
    Annot->AddNameItem("Subtype", PDF_ANNOTATION_TYPE_NAMES[AType]);
    auto Rect = std::make_unique<TPdfArray>(FXref.get());
    // Written in the order Left, Top, Right, Bottom.
    for (float V : {ARect.Left, ARect.Top, ARect.Right, ARect.Bottom})
        Rect->AddItem(std::make_unique<TPdfReal>(V));
    Annot->AddItem("Rect", std::move(Rect));

    // Without a page the annotation stays registered, unreferenced.
    TPdfDictionary* Page = FCanvas->GetPage();
    TPdfArray* Annots = Page->PdfArrayByName("Annots");
    if (Annots == nullptr) {
        // The Annots array is made only on the first annotation of a page and holds references to
        // the annotation dictionaries.
        auto Made = std::make_unique<TPdfArray>(nullptr);
        Annots = Made.get();
        Page->AddItem("Annots", std::move(Made));
    }
    Annots->AddItem(Annot);
    return Annot;
}

void TPdfDoc::SaveToStream(TStream& AStream)
{
    if (!FHasDoc) throw EPdfInvalidOperation("SaveToStream --there is no document to save.");
    // The result is unused; only the check matters.
    FCanvas->GetPage(); // raises when no page was ever added

    // The modification date is refreshed on every save, the creation date only in NewDoc.
    FInfo->SetModDate(Now());
    FRoot->SaveOpenAction();
    if (FUseOutlines && FOutlineRoot != nullptr) FOutlineRoot->Save();

    // Writing always starts at the beginning of AStream, so offsets recorded below are counted
    // from the header.
    AStream.SetPosition(0);
    FHeader->WriteToStream(AStream);
    const int32_t Count = FXref->GetItemCount();
    // Entry 0 is skipped; entries 1 to Count-1 are written in number order.
    for (int32_t K = 1; K < Count; ++K) {
        TPdfXrefEntry* Entry = FXref->GetItem(K);
        // The offset is taken before the object is written, so it points at the object's first
        // byte.
        const int64_t Position = AStream.GetPosition();
        if (Position > kPdfLargestOffset) // the table could not give its offset
            throw EPdfInvalidOperation("SaveToStream --the document is too long for a PDF 1.2 file.");
        Entry->GetValue()->WriteValueToStream(AStream);
        Entry->SetByteOffset(Position);
    }

    // The xref address is the position right after the last object, where the table begins.
    FTrailer->SetXrefAddress(AStream.GetPosition());
    FXref->WriteToStream(AStream);
    // Size must be set before the trailer is written; it equals the table's entry count, entry 0
    // included.
    FTrailer->Attributes().PdfNumberByName("Size")->SetValue(Count);
    FTrailer->WriteToStream(AStream);
}

void Pages_AddKids(TPdfDictionary* AParent, TPdfDictionary* AKid)
{
    if (AParent == nullptr || AKid == nullptr) throw EPdfInvalidValue("Pages_AddKids --page object is null.");
    TPdfArray* Kids = AParent->PdfArrayByName("Kids");
    TPdfNumber* Count = AParent->PdfNumberByName("Count");
    if (Kids == nullptr || Count == nullptr) throw EPdfInvalidValue("Pages_AddKids --not a page tree node.");
    Kids->AddItem(AKid);
    // Count is the number of direct kids only: after three AddPage calls on one node it is 3.
    Count->SetValue(Kids->GetItemCount());
}

TPdfDictionary* Page_GetResources(TPdfDictionary* APage, const std::string& AName)
{
    if (APage == nullptr) throw EPdfInvalidValue("Page_GetResources --page object is null.");
    TPdfDictionary* Resources = APage->PdfDictionaryByName("Resources");
    if (Resources == nullptr) throw EPdfInvalidValue("Page_GetResources --page has no resources.");
    // Returns null when the page has resources but no sub-dictionary AName; a page without
    // Resources raises instead.
    return Resources->PdfDictionaryByName(AName);
}
