// Destinations, the outline tree, annotations and the open action of a document.
#include <cmath>
#include <functional>
#include <typeinfo>

#include <gtest/gtest.h>

#include "pdf/PdfDoc.h"
#include "tests/TestSupport.h"
#include "tests/pdf/PdfTestUtil.h"

using pdftest::Body;
using pdftest::Save;
using pdftest::Written;
using testsupport::ExpectRaises;

namespace {

// Counts how many were freed, to see who frees the report-side wrappers.
class TCounted : public TObject {
public:
    // Each destruction adds one to the caller's counter, so a test can see how many of the
    // wrappers handed to SetReference were freed, and when.
    explicit TCounted(int& AFreed) : FFreed(AFreed) {}
    ~TCounted() override { ++FFreed; }

private:
    // The counter is held by reference and must outlive every TCounted, so the tests declare it
    // before the document.
    int& FFreed;
};

// An open document with one page: with outlines catalog 1, outline root 2, info 3, page tree 4,
// page 5, its contents 6, font 7; without, catalog 1, info 2, page tree 3, page 4, contents 5, font 6.
class NavigationTest : public ::testing::Test {
protected:
    // SetUseOutlines has to come before NewDoc; switched on afterwards, it creates no outline
    // root.
    void Open(bool AOutlines)
    {
        Doc.SetUseOutlines(AOutlines);
        Doc.NewDoc();
        Doc.AddPage();
    }
    // The dictionary of the page the canvas currently draws on, which changes with each AddPage.
    TPdfDictionary* Page() { return Doc.GetCanvas()->GetPage(); }
    std::string Ref(TPdfObject* AObject) { return std::to_string(AObject->GetObjectNumber()) + " 0 R"; }

    TPdfDoc Doc;
};

// ---------------------------------------------------------------------------------------------
// Destinations

TEST_F(NavigationTest, FreshDestinationIsXyzAtOriginWithZoomOne)
{
    Open(false);
    TPdfDestination* D = Doc.CreateDestination();
    EXPECT_EQ(D->GetPage(), Page());
    EXPECT_EQ(D->GetType(), dtXYZ);
    EXPECT_EQ(D->GetZoom(), 1.0f);
    // Without outlines the page is object 4; XYZ writes the first two elements, then the zoom.
    EXPECT_EQ(Written(*D->GetValue()), "[4 0 R /XYZ 0 0 1 ]");
    // The count stays at 7, so creating a destination registers no object.
    EXPECT_EQ(Doc.GetXref()->GetItemCount(), 7); // nothing registered: written as a fresh array
}

TEST_F(NavigationTest, EveryFitTypeWritesItsOwnValues)
{
    struct Case {
        TPdfDestinationType Type;
        const char* Expected;
    };
    // Expected values follow elements 0 to 3 set to 10, 20, 30 and 40: FitH and FitBH write
    // element 1, FitV and FitBV write element 0, XYZ writes elements 0 and 1 and the zoom, and
    // FitR writes elements 0, 3, 2, 1, giving 10 40 30 20.
    const Case Cases[] = {
        {dtXYZ, "[4 0 R /XYZ 10 20 2.5 ]"},     {dtFit, "[4 0 R /Fit ]"},
        {dtFitH, "[4 0 R /FitH 20 ]"},          {dtFitV, "[4 0 R /FitV 10 ]"},
        {dtFitR, "[4 0 R /FitR 10 40 30 20 ]"}, {dtFitB, "[4 0 R /FitB ]"},
        {dtFitBH, "[4 0 R /FitBH 20 ]"},        {dtFitBV, "[4 0 R /FitBV 10 ]"},
    };
    Open(false);
    TPdfDestination* D = Doc.CreateDestination();
    const int32_t Values[4] = {10, 20, 30, 40};
    for (int32_t I = 0; I < 4; ++I)
        D->SetElement(I, Values[I]);
    D->SetZoom(2.5f);
    for (const Case& C : Cases) {
        D->SetType(C.Type);
        EXPECT_EQ(Written(*D->GetValue()), C.Expected) << PDF_DESTINATION_TYPE_NAMES[C.Type];
    }
}

TEST_F(NavigationTest, UnsetValuesWriteMinusOneOrNull)
{
    Open(false);
    TPdfDestination* D = Doc.CreateDestination();
    // A negative value is stored as -1, which GetElement then returns.
    D->SetElement(2, -5);
    EXPECT_EQ(D->GetElement(2), -1);
    D->SetElement(0, 10);
    D->SetElement(1, 20);
    D->SetElement(3, -1);
    D->SetType(dtFitR);
    // For FitR an element of -1 is written as null, so elements 2 and 3 give "null null".
    EXPECT_EQ(Written(*D->GetValue()), "[4 0 R /FitR 10 null null 20 ]");

    D->SetElement(0, -7);
    D->SetElement(1, INT32_MIN);
    D->SetType(dtXYZ);
    // XYZ writes -1 rather than null: -7 and INT32_MIN both become -1.
    EXPECT_EQ(Written(*D->GetValue()), "[4 0 R /XYZ -1 -1 1 ]");
}

TEST_F(NavigationTest, ElementIndexOutsideRaisesAndChangesNothing)
{
    Open(false);
    TPdfDestination* D = Doc.CreateDestination();
    for (int32_t Index : {-1, 4}) {
        // Both -1 and 4 fall outside the four elements, and each message names the method.
        ExpectRaises<EPdfInvalidValue>([&] { D->SetElement(Index, 5); }, "SetElement --index out of range.");
        ExpectRaises<EPdfInvalidValue>([&] { D->GetElement(Index); }, "GetElement --index out of range.");
    }
    // The failed calls leave the destination as it was created.
    EXPECT_EQ(Written(*D->GetValue()), "[4 0 R /XYZ 0 0 1 ]");
}

TEST_F(NavigationTest, ZoomStaysWithinZeroAndTen)
{
    Open(false);
    TPdfDestination* D = Doc.CreateDestination();
    // Both ends, 0 and 10, are allowed.
    D->SetZoom(10);
    EXPECT_EQ(D->GetZoom(), 10.0f);
    D->SetZoom(0);
    EXPECT_EQ(D->GetZoom(), 0.0f);
    D->SetZoom(0.5f);

    ExpectRaises<EPdfInvalidValue>([&] { D->SetZoom(10.5f); }, "Zoom property cannot set to over 10.");
    ExpectRaises<EPdfInvalidValue>([&] { D->SetZoom(-0.5f); }, "Zoom property cannot set to under 0.");
    // NaN fails both comparisons and gets its own message, while infinity counts as over 10.
    ExpectRaises<EPdfInvalidValue>([&] { D->SetZoom(NAN); }, "SetZoom --invalid value.");
    ExpectRaises<EPdfInvalidValue>([&] { D->SetZoom(INFINITY); }, "Zoom property cannot set to over 10.");
    // Every refused zoom leaves the last accepted value, 0.5, which is also the written value.
    EXPECT_EQ(D->GetZoom(), 0.5f);
    EXPECT_EQ(Written(*D->GetValue()), "[4 0 R /XYZ 0 0 0.5 ]");
}

TEST_F(NavigationTest, TypeOutsideTheEnumerationRaises)
{
    Open(false);
    TPdfDestination* D = Doc.CreateDestination();
    // 8 is one past dtFitBV, the last of the eight types.
    EXPECT_THROW(D->SetType(static_cast<TPdfDestinationType>(8)), EPdfInvalidValue);
    EXPECT_EQ(D->GetType(), dtXYZ);
}

TEST(Destination, NeedsAStartedDocumentWithAPage)
{
    // A destination needs a document that has been started with NewDoc and that has a page; each
    // missing step has its own message.
    ExpectRaises<EPdfInvalidOperation>([] { TPdfDestination D(nullptr); },
                                       "TPdfDestination --cannot destination object.");
    TPdfDoc Doc;
    ExpectRaises<EPdfInvalidOperation>([&] { Doc.CreateDestination(); },
                                       "TPdfDestination --cannot destination object.");
    Doc.NewDoc();
    // After NewDoc but before AddPage the failure comes from GetPage.
    ExpectRaises<EPdfInvalidOperation>([&] { Doc.CreateDestination(); }, "GetPage --the Page is nil");
    Doc.AddPage();
    EXPECT_NE(Doc.CreateDestination(), nullptr);
}

TEST_F(NavigationTest, DestinationKeepsItsPageAndReadsItsSize)
{
    Open(false);
    TPdfDestination* First = Doc.CreateDestination();
    Doc.GetCanvas()->SetPageHeight(500);
    Doc.GetCanvas()->SetPageWidth(300);
    Doc.AddPage();
    TPdfDestination* Second = Doc.CreateDestination();
    // Each destination keeps the page that was current when it was made: object 4 for the first
    // and object 7 for the second.
    EXPECT_EQ(Written(*First->GetValue()), "[4 0 R /XYZ 0 0 1 ]");
    EXPECT_EQ(Written(*Second->GetValue()), "[7 0 R /XYZ 0 0 1 ]");
    // Sizes come from the destination's own page, so the first reads the 500 by 300 set on it and
    // the second reads the 842 height of a fresh page.
    EXPECT_EQ(First->GetPageHeight(), 500);
    EXPECT_EQ(First->GetPageWidth(), 300);
    EXPECT_EQ(Second->GetPageHeight(), 842);

    // With its MediaBox removed, the page's size falls back to the document's defaults.
    Page()->RemoveItem("MediaBox");
    EXPECT_EQ(Second->GetPageHeight(), Doc.GetDefaultPageHeight());
    EXPECT_EQ(Second->GetPageWidth(), Doc.GetDefaultPageWidth());
}

TEST(Destination, FreedWithItsDocumentAndFreesItsWrapper)
{
    int Freed = 0;
    TPdfDoc Doc;
    Doc.NewDoc();
    Doc.AddPage();
    // A destination made by the document is freed by FreeDoc, together with the wrapper given to
    // SetReference.
    Doc.CreateDestination()->SetReference(std::make_unique<TCounted>(Freed));
    Doc.FreeDoc();
    EXPECT_EQ(Freed, 1);

    // One made outside the document belongs to its maker.
    Doc.NewDoc();
    Doc.AddPage();
    {
        // A destination constructed directly is freed at the end of its scope, taking its wrapper
        // with it.
        TPdfDestination Own(&Doc);
        Own.SetReference(std::make_unique<TCounted>(Freed));
    }
    EXPECT_EQ(Freed, 2);
}

// ---------------------------------------------------------------------------------------------
// Open action

TEST_F(NavigationTest, OpenActionIsWrittenAtSaveTimeAtTheEndOfTheCatalog)
{
    Open(false);
    TPdfCatalog* Catalog = Doc.GetRoot();
    TPdfDestination* D = Doc.CreateDestination();
    D->SetType(dtFit);
    // SetOpenAction only keeps the pointer; the catalog is not touched until saving.
    Catalog->SetOpenAction(D);
    EXPECT_EQ(Catalog->GetData()->ValueByName("OpenAction"), nullptr); // read only when saving

    const std::string First = testsupport::MaskPdfDates(Save(Doc));
    const std::string Expected = "<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n/OpenAction [4 0 R /Fit ]\r\n>>";
    // At save the OpenAction key is appended after Pages and holds the destination's array inline.
    EXPECT_EQ(Body(*Catalog->GetData()), Expected);
    // A second save writes the same file and does not add a second key.
    EXPECT_EQ(testsupport::MaskPdfDates(Save(Doc)), First);
    EXPECT_EQ(Body(*Catalog->GetData()), Expected);

    Catalog->SetOpenAction(nullptr);
    Save(Doc);
    // After the action is cleared, the next save removes the key.
    EXPECT_EQ(Body(*Catalog->GetData()), "<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n>>");
}

TEST_F(NavigationTest, FileWithAnOpenActionPassesQpdf)
{
    Open(false);
    Doc.AddPage();
    TPdfDestination* D = Doc.CreateDestination();
    // The destination points at the second page, with element 1 set to 700.
    D->SetElement(1, 700);
    Doc.GetRoot()->SetOpenAction(D);
    testsupport::TTempDir Dir;
    testsupport::WriteFileBytes(Dir / "open.pdf", Save(Doc));
    EXPECT_TRUE(testsupport::QpdfCheck(Dir / "open.pdf"));
}

// ---------------------------------------------------------------------------------------------
// Outline tree

TEST_F(NavigationTest, OutlineRootIsObjectTwoBetweenTypeAndPagesOfTheCatalog)
{
    Open(true);
    TPdfOutlineRoot* Root = Doc.GetOutlineRoot();
    // With outlines the root is registered right after the catalog, which shifts the info
    // dictionary, the page tree and every later object by one.
    EXPECT_EQ(Root->GetData()->GetObjectNumber(), 2);
    EXPECT_EQ(Doc.GetInfo()->GetData()->GetObjectNumber(), 3);
    EXPECT_EQ(Doc.GetRoot()->GetPages()->GetObjectNumber(), 4);
    EXPECT_EQ(Root->GetParent(), nullptr);
    // The root starts opened and has no parent, unlike entries, which start closed.
    EXPECT_TRUE(Root->GetOpened());
    // The catalog's Outlines key comes between Type and Pages.
    EXPECT_EQ(Body(*Doc.GetRoot()->GetData()),
              "<<\r\n/Type /Catalog\r\n/Outlines 2 0 R\r\n/Pages 4 0 R\r\n>>");

    Save(Doc);
    // An empty tree saves with Count 0 and no First or Last.
    EXPECT_EQ(Body(*Root->GetData()), "<<\r\n/Type /Outlines\r\n/Count 0\r\n>>");
}

TEST(Outlines, GetOutlineRootNeedsADocumentWithOutlines)
{
    TPdfDoc Doc;
    // Before NewDoc the error is that the document is missing; after it, that outline mode is off.
    ExpectRaises<EPdfInvalidOperation>([&] { Doc.GetOutlineRoot(); }, "GetOutlineRoot --document is null..");
    Doc.NewDoc();
    ExpectRaises<EPdfInvalidOperation>([&] { Doc.GetOutlineRoot(); },
                                       "GetOutlineRoot --not use outline mode..");
    // Switched on after NewDoc: there is still no root, and saving does not need one.
    Doc.SetUseOutlines(true);
    // Turning outlines on at this point still leaves no root, and a later save runs without one.
    ExpectRaises<EPdfInvalidOperation>([&] { Doc.GetOutlineRoot(); },
                                       "GetOutlineRoot --not use outline mode..");
    Doc.AddPage();
    EXPECT_NO_THROW(Save(Doc));
}

TEST_F(NavigationTest, WorkedExampleWritesTheFourDictionaries)
{
    Open(true);
    TPdfOutlineRoot* Root = Doc.GetOutlineRoot();
    TPdfOutlineEntry* A = Root->AddChild();
    TPdfOutlineEntry* A1 = A->AddChild();
    TPdfOutlineEntry* B = Root->AddChild();
    A->SetTitle("A");
    A1->SetTitle("A1");
    B->SetTitle("B");
    // Entries are registered in creation order after the page's objects, so the child A1, made
    // before B, gets number 9.
    EXPECT_EQ(A->GetData()->GetObjectNumber(), 8);
    EXPECT_EQ(A1->GetData()->GetObjectNumber(), 9);
    EXPECT_EQ(B->GetData()->GetObjectNumber(), 10);

    const std::string File = Save(Doc);
    // Count is every entry below the root, here 3, which includes A1 under the closed A.
    EXPECT_EQ(Body(*Root->GetData()),
              "<<\r\n/Type /Outlines\r\n/Count 3\r\n/First 8 0 R\r\n/Last 10 0 R\r\n>>");
    // A is closed, so its one descendant is written as Count -1; the keys follow Count, Title,
    // Parent, First, Last, then Next or Prev, and First and Last of a single child point at the
    // same object.
    EXPECT_EQ(Body(*A->GetData()), "<<\r\n/Count -1\r\n/Title (A)\r\n/Parent 2 0 R\r\n/First 9 0 R\r\n"
                                   "/Last 9 0 R\r\n/Next 10 0 R\r\n>>");
    EXPECT_EQ(Body(*A1->GetData()), "<<\r\n/Count 0\r\n/Title (A1)\r\n/Parent 8 0 R\r\n>>");
    // The last sibling has Prev but no Next.
    EXPECT_EQ(Body(*B->GetData()), "<<\r\n/Count 0\r\n/Title (B)\r\n/Parent 2 0 R\r\n/Prev 8 0 R\r\n>>");

    testsupport::TTempDir Dir;
    testsupport::WriteFileBytes(Dir / "outlines.pdf", File);
    EXPECT_TRUE(testsupport::QpdfCheck(Dir / "outlines.pdf"));
}

TEST_F(NavigationTest, AddChildLinksSiblingsAndCountsEveryAncestor)
{
    Open(true);
    TPdfOutlineRoot* Root = Doc.GetOutlineRoot();
    TPdfOutlineEntry* A = Root->AddChild();
    TPdfOutlineEntry* B = Root->AddChild();
    TPdfOutlineEntry* C = Root->AddChild();
    EXPECT_EQ(Root->GetFirst(), A);
    EXPECT_EQ(Root->GetLast(), C);
    EXPECT_EQ(A->GetPrev(), nullptr);
    EXPECT_EQ(A->GetNext(), B);
    EXPECT_EQ(B->GetPrev(), A);
    EXPECT_EQ(B->GetNext(), C);
    EXPECT_EQ(C->GetPrev(), B);
    EXPECT_EQ(C->GetNext(), nullptr);
    EXPECT_EQ(B->GetParent(), Root);
    // Entries start closed.
    EXPECT_FALSE(B->GetOpened());
    EXPECT_EQ(B->GetDoc(), &Doc);

    TPdfOutlineEntry* B1 = B->AddChild();
    TPdfOutlineEntry* B11 = B1->AddChild();
    EXPECT_EQ(typeid(*B11), typeid(TPdfOutlineEntry));
    EXPECT_EQ(B11->GetCount(), 0);
    EXPECT_EQ(B1->GetCount(), 1);
    // B counts B1 and B11 below it, which gives 2.
    EXPECT_EQ(B->GetCount(), 2);
    EXPECT_EQ(A->GetCount(), 0);
    // GetCount counts all descendants whether or not they are opened: A, B, C, B1 and B11 give 5.
    EXPECT_EQ(Root->GetCount(), 5); // every entry of the tree
    EXPECT_EQ(typeid(*Root->GetFirst()), typeid(TPdfOutlineEntry));
}

TEST_F(NavigationTest, CountIsNegatedForAClosedEntry)
{
    Open(true);
    TPdfOutlineEntry* E = Doc.GetOutlineRoot()->AddChild();
    TPdfOutlineEntry* Leaf = E->AddChild();
    Leaf->AddChild();
    E->AddChild();
    Save(Doc);
    // Closed entries write their descendant count negated: E holds Leaf, Leaf's child and one more
    // child, so -3; Leaf has one child, so -1.
    EXPECT_EQ(E->GetData()->PdfNumberByName("Count")->Value(), -3);
    EXPECT_EQ(Leaf->GetData()->PdfNumberByName("Count")->Value(), -1);
    E->SetOpened(true);
    Leaf->GetFirst()->SetOpened(true);
    Save(Doc);
    EXPECT_EQ(E->GetData()->PdfNumberByName("Count")->Value(), 3);
    // An opened entry with no children writes 0.
    EXPECT_EQ(Leaf->GetFirst()->GetData()->PdfNumberByName("Count")->Value(), 0);

    Doc.GetOutlineRoot()->SetOpened(false);
    Save(Doc);
    // The closed root gives -4: E and its three descendants.
    EXPECT_EQ(Doc.GetOutlineRoot()->GetData()->PdfNumberByName("Count")->Value(), -4);
}

TEST_F(NavigationTest, DestinationOfAnEntryIsSharedAndWrittenAfterTheTitle)
{
    Open(true);
    TPdfOutlineRoot* Root = Doc.GetOutlineRoot();
    TPdfOutlineEntry* With = Root->AddChild();
    TPdfOutlineEntry* Without = Root->AddChild();
    TPdfDestination* D = Doc.CreateDestination();
    With->SetTitle("Chapter (1)");
    With->SetDest(D);
    D->SetType(dtFitH); // changed after it was given: the entry shows the change
    D->SetElement(1, 600);

    Save(Doc);
    // Dest is written after Title and before Parent, with the destination's current type and
    // element 1; the page is object 5 because outlines shift every number by one, and Next points
    // at the second entry, object 9.
    EXPECT_EQ(Body(*With->GetData()),
              "<<\r\n/Count 0\r\n/Title (Chapter \\(1\\))\r\n/Dest [5 0 R /FitH 600 ]\r\n"
              "/Parent 2 0 R\r\n/Next 9 0 R\r\n>>");
    // An entry without a destination has no Dest key but still gets its links.
    EXPECT_EQ(Without->GetData()->ValueByName("Dest"), nullptr);
    EXPECT_NE(Without->GetData()->ValueByName("Parent"), nullptr);

    // Dropped again, it leaves no stale entry behind at the next save.
    With->SetDest(nullptr);
    Save(Doc);
    EXPECT_EQ(With->GetData()->ValueByName("Dest"), nullptr);
}

TEST_F(NavigationTest, DestinationOfAnotherDocumentIsRefused)
{
    Open(true);
    TPdfDoc Other;
    Other.NewDoc();
    Other.AddPage();
    TPdfOutlineEntry* E = Doc.GetOutlineRoot()->AddChild();
    // A destination belonging to another document is refused, and the entry keeps none.
    ExpectRaises<EPdfInvalidOperation>([&] { E->SetDest(Other.CreateDestination()); },
                                       "SetDest --internal docs are not equal.");
    EXPECT_EQ(E->GetDest(), nullptr);
}

TEST_F(NavigationTest, SavingTwiceWritesTheSameFile)
{
    Open(true);
    TPdfOutlineRoot* Root = Doc.GetOutlineRoot();
    TPdfOutlineEntry* A = Root->AddChild();
    A->SetTitle("A");
    A->SetDest(Doc.CreateDestination());
    A->AddChild()->SetTitle("A1");
    Root->AddChild()->SetTitle("B");
    Doc.GetRoot()->SetOpenAction(Doc.CreateDestination());

    const std::string First = testsupport::MaskPdfDates(Save(Doc));
    // Once dates are masked, saving twice gives the same bytes, with outlines, a destination on an
    // entry and an open action all present.
    EXPECT_EQ(testsupport::MaskPdfDates(Save(Doc)), First);
}

TEST(Outlines, CreateEntryNeedsAParent)
{
    // A null parent raises the base Exception with this message.
    ExpectRaises<Exception>([] { TPdfOutlineEntry::CreateEntry(nullptr); }, "CreateEntry --invalid parent.");
}

TEST(Outlines, EntriesAreFreedWithTheDocumentAndFreeTheirWrappers)
{
    int Freed = 0;
    TPdfDoc Doc;
    Doc.SetUseOutlines(true);
    Doc.NewDoc();
    TPdfOutlineRoot* Root = Doc.GetOutlineRoot();
    Root->SetReference(std::make_unique<TCounted>(Freed));
    Root->AddChild()->SetReference(std::make_unique<TCounted>(Freed));
    // NewDoc frees the root and the entries, each with its wrapper, so the counter reaches 2;
    // outlines stay on, so a fresh root exists.
    Doc.NewDoc();
    EXPECT_EQ(Freed, 2);
    EXPECT_NE(Doc.GetOutlineRoot(), nullptr);
}

TEST(Outlines, LongChainsSaveWithoutRecursion)
{
    TPdfDoc Doc;
    Doc.SetUseOutlines(true);
    Doc.NewDoc();
    Doc.AddPage();
    TPdfOutlineRoot* Root = Doc.GetOutlineRoot();
    TPdfDestination* D = Doc.CreateDestination();
    const int N = 10000;
    for (int I = 0; I < N; ++I) {
        TPdfOutlineEntry* E = Root->AddChild();
        E->SetTitle("Bookmark " + std::to_string(I));
        // All 10000 entries share one destination.
        E->SetDest(D);
    }
    // A nesting as deep as the chain is long.
    TPdfOutlineEntry* Deep = Root->GetLast();
    // Each new entry goes below the one before it, so the last sibling has 10000 descendants in a
    // single chain.
    for (int I = 0; I < N; ++I)
        Deep = Deep->AddChild();

    const std::string File = Save(Doc);
    // The root counts N siblings plus N nested entries, which gives 20000.
    EXPECT_EQ(Root->GetData()->PdfNumberByName("Count")->Value(), 2 * N);
    EXPECT_EQ(Root->GetFirst()->GetData()->PdfTextByName("Title")->Value(), "Bookmark 0");
    // The last sibling is closed, so its Count is -10000.
    EXPECT_EQ(Root->GetLast()->GetData()->PdfNumberByName("Count")->Value(), -N);
    // The deepest entry still gets its Parent and the sibling before the last gets its Next, so
    // the whole chain was written.
    EXPECT_NE(Deep->GetData()->ValueByName("Parent"), nullptr);
    EXPECT_NE(Root->GetLast()->GetPrev()->GetData()->ValueByName("Next"), nullptr);

    testsupport::TTempDir Dir;
    testsupport::WriteFileBytes(Dir / "long.pdf", File);
    EXPECT_TRUE(testsupport::QpdfCheck(Dir / "long.pdf"));
}

// ---------------------------------------------------------------------------------------------
// Annotations

TEST_F(NavigationTest, AnnotationsOfAPageShareOneArray)
{
    Open(false);
    // The annotations follow the page's objects as numbers 7 and 8; the rectangle is written as an
    // array and its fraction is kept.
    TPdfDictionary* First = Doc.CreateAnnotation(asTextNotes, PdfRect(100, 542, 300, 642.5f));
    TPdfDictionary* Second = Doc.CreateAnnotation(asLink, PdfRect(0, 0, 10, 10));
    EXPECT_EQ(First->GetObjectNumber(), 7);
    EXPECT_EQ(Second->GetObjectNumber(), 8);
    EXPECT_EQ(Body(*First), "<<\r\n/Type /Annot\r\n/Subtype /Text\r\n/Rect [100 542 300 642.5 ]\r\n>>");
    EXPECT_EQ(Second->PdfNameByName("Subtype")->Value(), "Link");
    TPdfArray* Annots = Page()->PdfArrayByName("Annots");
    ASSERT_NE(Annots, nullptr);
    EXPECT_EQ(Written(*Annots), "[7 0 R 8 0 R ]");
    // Annots is appended as the page's last key and lists the annotations in creation order.
    EXPECT_EQ(Page()->GetItems(Page()->GetItemCount() - 1)->GetKey(), "Annots");

    TPdfDictionary* FirstPage = Page();
    Doc.AddPage();
    Doc.CreateAnnotation(asTextNotes, PdfRect(1, 2, 3, 4));
    // Each page has its own Annots array; the second page's annotation leaves the first page's
    // array unchanged.
    EXPECT_EQ(Written(*Page()->PdfArrayByName("Annots")), "[11 0 R ]");
    EXPECT_EQ(Written(*FirstPage->PdfArrayByName("Annots")), "[7 0 R 8 0 R ]");

    // An entry added to an annotation after it was created is saved with it.
    First->AddItem("Contents", std::make_unique<TPdfText>("note"));
    testsupport::TTempDir Dir;
    testsupport::WriteFileBytes(Dir / "annots.pdf", Save(Doc));
    EXPECT_TRUE(testsupport::QpdfCheck(Dir / "annots.pdf"));
}

TEST(Annotations, NeedADocumentAndAPage)
{
    TPdfDoc Doc;
    // Without NewDoc the error is that the document is missing.
    ExpectRaises<EPdfInvalidOperation>([&] { Doc.CreateAnnotation(asTextNotes, PdfRect(0, 0, 1, 1)); },
                                       "AddAnotation --document is null.");
    Doc.NewDoc();
    ExpectRaises<EPdfInvalidOperation>([&] { Doc.CreateAnnotation(asTextNotes, PdfRect(0, 0, 1, 1)); },
                                       "GetPage --the Page is nil");
    // The dictionary was registered before the page was asked for; it stays, unreferenced.
    EXPECT_EQ(Doc.GetXref()->GetItemCount(), 5);
    // After catalog 1, info 2 and page tree 3, the annotation takes number 4 and is typed Annot.
    EXPECT_EQ(GetTypeOf(dynamic_cast<TPdfDictionary*>(Doc.GetXref()->GetObject(4))), "Annot");
}

TEST_F(NavigationTest, AnnotationWithABadTypeOrRectangleCreatesNothing)
{
    Open(false);
    const int32_t Count = Doc.GetXref()->GetItemCount();
    // Subtype 13 is outside the enumeration; a NaN in the rectangle is refused with its own
    // message.
    EXPECT_THROW(Doc.CreateAnnotation(static_cast<TPdfAnnotationSubType>(13), PdfRect(0, 0, 1, 1)),
                 EPdfInvalidValue);
    ExpectRaises<EPdfInvalidValue>([&] { Doc.CreateAnnotation(asTextNotes, PdfRect(0, NAN, 1, 1)); },
                                   "AddAnotation --invalid rect.");
    // Unlike the missing page, these checks run before anything is registered, so the table and
    // the page are unchanged.
    EXPECT_EQ(Doc.GetXref()->GetItemCount(), Count);
    EXPECT_EQ(Page()->ValueByName("Annots"), nullptr);
}

} // namespace
