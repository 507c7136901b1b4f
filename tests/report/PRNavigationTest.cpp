// The destination and outline wrappers and the report's destination, open action and outline root.
#include <functional>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "ReportTestUtil.h"
#include "report/PRAnnotation.h"
#include "report/PRNavigation.h"
#include "report/PReport.h"
#include "tests/TestSupport.h"

using namespace reporttest;
using testsupport::ExpectRaises;

namespace {

// A report with an open document of one printed page of AHeight pixels.
class PRNavigation : public ::testing::Test {
protected:
    // Outlines are set before BeginDoc. Printing a page gives the destinations a page and a page
    // height.
    void Open(bool AOutlines, int AHeight = 842)
    {
        Fixture = std::make_unique<TPageFixture>(596, AHeight);
        Report.SetUseOutlines(AOutlines);
        Report.BeginDoc();
        Report.Print(Fixture->Page.get());
    }

    // Built in Open so that each test can choose the page height.
    std::unique_ptr<TPageFixture> Fixture;
    TPReport Report;
};

TEST_F(PRNavigation, NewDestinationLiesTenAboveTheTopWithZoomOne)
{
    Open(false);
    TPRDestination* D = Report.CreateDestination();
    EXPECT_EQ(D->GetType(), dtXYZ);
    // Element 1 is the top in PDF units from the page's bottom: 842 + 10 = 852.
    EXPECT_EQ(D->GetElement(1), 852);
    EXPECT_EQ(D->GetElement(0), 0);
    EXPECT_EQ(D->GetElement(2), 0);
    EXPECT_EQ(D->GetElement(3), 0);
    EXPECT_EQ(D->GetZoom(), 1.0f);
    EXPECT_EQ(D->GetData()->GetReference(), D);
    EXPECT_EQ(D->GetData()->GetPage(), Report.GetPdfDoc()->GetCanvas()->GetPage());
}

TEST_F(PRNavigation, TopAndBottomAreFlippedWithTheHeightOfTheDestinationsPage)
{
    struct Case {
        int32_t Index, Value, Stored;
    };
    // The left (0) and the right (2) are stored as given. The top (1) and the bottom (3) are
    // flipped by the page height: 842 - 100 = 742, 842 - 42 = 800, 842 - 842 = 0. A result below
    // zero is stored as -1, as (3, 900) and (2, -5) show.
    const Case Cases[] = {
        {0, 100, 100}, {1, 100, 742}, {2, 300, 300}, {3, 900, -1}, {3, 42, 800}, {2, -5, -1}, {1, 842, 0},
    };
    Open(false);
    TPRDestination* D = Report.CreateDestination();
    for (const Case& C : Cases) {
        D->SetElement(C.Index, C.Value);
        EXPECT_EQ(D->GetElement(C.Index), C.Stored) << C.Index << " " << C.Value;
        EXPECT_EQ(D->GetData()->GetElement(C.Index), C.Stored);
    }

    // Another page height: the page that the report printed sets it.
    TPageFixture Short(596, 500);
    Report.Print(Short.Page.get());
    TPRDestination* OnShort = Report.CreateDestination();
    // A destination made after the 500-high page uses that height: 500 + 10 = 510, and setting 100
    // stores 500 - 100 = 400.
    EXPECT_EQ(OnShort->GetElement(1), 510);
    OnShort->SetElement(1, 100);
    EXPECT_EQ(OnShort->GetElement(1), 400);
    // The earlier destination keeps the height of its own page.
    EXPECT_EQ(D->GetData()->GetPageHeight(), 842);
}

TEST_F(PRNavigation, IndexOutsideStoresNothingAndReadsBottom)
{
    Open(false);
    TPRDestination* D = Report.CreateDestination();
    // 842 - 800 = 42.
    D->SetElement(3, 800); // stored 42
    for (int32_t Index : {4, -1, 7})
        D->SetElement(Index, 10);
    const int32_t Stored[4] = {0, 852, 0, 42};
    for (int32_t Index : {0, 1, 2, 3})
        EXPECT_EQ(D->GetData()->GetElement(Index), Stored[Index]);
    // Reading an index outside 0 to 3 returns element 3, here 42.
    EXPECT_EQ(D->GetElement(7), 42);
    EXPECT_EQ(D->GetElement(-2), 42);
    EXPECT_EQ(D->GetElement(INT32_MIN), 42);

    // Far beyond the page's bottom edge the flipped value does not fit.
    EXPECT_THROW(D->SetElement(1, INT32_MIN), EPdfInvalidValue);
    EXPECT_EQ(D->GetElement(1), 852);
}

TEST_F(PRNavigation, TypeAndZoomPassToTheDestination)
{
    Open(false);
    TPRDestination* D = Report.CreateDestination();
    D->SetType(dtFitBH);
    EXPECT_EQ(D->GetData()->GetType(), dtFitBH);
    EXPECT_EQ(D->GetType(), dtFitBH);
    D->SetZoom(2.5f);
    EXPECT_EQ(D->GetData()->GetZoom(), 2.5f);
    // Zoom must lie between 0 and 10. A refused value leaves 2.5.
    ExpectRaises<EPdfInvalidValue>([&] { D->SetZoom(11); }, "Zoom property cannot set to over 10.");
    ExpectRaises<EPdfInvalidValue>([&] { D->SetZoom(-1); }, "Zoom property cannot set to under 0.");
    EXPECT_EQ(D->GetZoom(), 2.5f);
}

TEST_F(PRNavigation, WrappingIsOncePerObject)
{
    Open(true);
    // Wrapping nullptr raises, and so does wrapping an object a second time, whether a destination
    // or the outline root.
    ExpectRaises<EPdfInvalidValue>([] { TPRDestination::Create(nullptr); }, "Create --destination is null.");
    TPRDestination* D = Report.CreateDestination();
    ExpectRaises<EPdfInvalidOperation>([&] { TPRDestination::Create(D->GetData()); },
                                       "Create --the destination is already wrapped.");
    ExpectRaises<EPdfInvalidOperation>([&] { TPROutlineRoot::CreateRoot(Report.GetPdfDoc()); },
                                       "CreateRoot --the outline root is already wrapped.");
    ExpectRaises<EPdfInvalidOperation>([] { TPROutlineRoot::CreateRoot(nullptr); },
                                       "CreateRoot --document is null.");
    // The PDF object points back to its wrapper.
    EXPECT_EQ(D->GetData()->GetReference(), D);

    // A destination made on the PDF side alone can be wrapped later.
    TPdfDestination* Plain = Report.GetPdfDoc()->CreateDestination();
    TPRDestination* Late = TPRDestination::Create(Plain);
    EXPECT_EQ(Late->GetData(), Plain);
    // Unlike CreateDestination's 852, the plain destination's top is 0.
    EXPECT_EQ(Late->GetElement(1), 0); // nothing is set by wrapping
}

TEST_F(PRNavigation, OutlineTreeIsWalkedThroughWrappers)
{
    Open(true);
    TPROutlineRoot* Root = Report.GetOutlineRoot();
    ASSERT_NE(Root, nullptr);
    EXPECT_EQ(Root->GetData(), Report.GetPdfDoc()->GetOutlineRoot());
    TPROutlineEntry* A = Root->AddChild();
    TPROutlineEntry* B = Root->AddChild();
    EXPECT_EQ(Root->GetFirst(), A);
    EXPECT_EQ(Root->GetLast(), B);
    EXPECT_EQ(A->GetNext(), B);
    EXPECT_EQ(B->GetPrev(), A);
    EXPECT_EQ(A->GetPrev(), nullptr);
    EXPECT_EQ(B->GetNext(), nullptr);
    EXPECT_EQ(A->GetParent(), Root);
    EXPECT_EQ(Root->GetParent(), nullptr);
    EXPECT_EQ(A->GetFirst(), nullptr);
    EXPECT_EQ(A->GetData()->GetReference(), A);

    TPROutlineEntry* A1 = A->AddChild();
    EXPECT_EQ(A->GetFirst(), A1);
    EXPECT_EQ(A1->GetParent(), A);
    // The count 3 takes in A, B and A1 together.
    EXPECT_EQ(Root->GetData()->GetCount(), 3);

    // An entry added on the PDF side alone has no wrapper.
    A->GetData()->AddChild();
    // GetLast and GetNext return nullptr when the neighbouring entry has no wrapper.
    EXPECT_EQ(A->GetLast(), nullptr);
    EXPECT_EQ(A1->GetNext(), nullptr);
}

TEST_F(PRNavigation, TitleAndOpenStateAreTheEntrysOwn)
{
    Open(true);
    TPROutlineEntry* E = Report.GetOutlineRoot()->AddChild();
    EXPECT_EQ(E->GetTitle(), QString());
    EXPECT_FALSE(E->GetOpened());
    E->SetTitle(QStringLiteral("Kapitola č. 1 (úvod) ☺"));
    E->SetOpened(true);
    // The title is stored converted, and characters the stored form lacks become ?. Reading it
    // back gives the converted text, not the one set.
    EXPECT_EQ(E->GetData()->GetTitle(), "Kapitola \xE8. 1 (\xFA"
                                        "vod) ?");
    EXPECT_EQ(E->GetTitle(), QStringLiteral("Kapitola č. 1 (úvod) ?"));
    EXPECT_TRUE(E->GetData()->GetOpened());
}

TEST_F(PRNavigation, DestinationOfAnEntryIsSharedNotCopied)
{
    Open(true);
    TPROutlineEntry* E = Report.GetOutlineRoot()->AddChild();
    EXPECT_EQ(E->GetDest(), nullptr);
    TPRDestination* W = Report.CreateDestination();
    E->SetDest(W);
    EXPECT_EQ(E->GetDest(), W);
    // The entry and the wrapper share the same PDF destination, so changing W's type is seen
    // through the entry.
    EXPECT_EQ(E->GetData()->GetDest(), W->GetData());
    W->SetType(dtFit);
    EXPECT_EQ(E->GetDest()->GetType(), dtFit);
    // Null is refused, and the entry keeps W.
    ExpectRaises<EPdfInvalidValue>([&] { E->SetDest(nullptr); }, "SetDest --destination is null.");
    EXPECT_EQ(E->GetDest(), W);
}

TEST_F(PRNavigation, DestinationOfAnEarlierDocumentIsRefused)
{
    // The earlier document stays open: a wrapper of an ended one is already freed.
    Open(false);
    TPRDestination* Earlier = Report.CreateDestination();

    TPageFixture Page;
    TPReport Second;
    Second.SetUseOutlines(true);
    Second.BeginDoc();
    Second.Print(Page.Page.get());
    TPROutlineEntry* E = Second.GetOutlineRoot()->AddChild();
    // A destination from another report's document is refused, and neither the entry nor the open
    // action is set.
    ExpectRaises<EPdfInvalidOperation>([&] { E->SetDest(Earlier); },
                                       "SetDest --internal docs are not equal.");
    EXPECT_EQ(E->GetDest(), nullptr);
    ExpectRaises<EPdfInvalidOperation>([&] { Second.SetOpenAction(Earlier); },
                                       "SetOpenAction --internal docs are not equal.");
    EXPECT_EQ(Second.GetOpenAction(), nullptr);
    EXPECT_EQ(Second.GetPdfDoc()->GetRoot()->GetOpenAction(), nullptr);
}

TEST(PRNavigationReport, OperationsNeedAnOpenDocument)
{
    struct Op {
        const char* Message;
        std::function<void(TPReport&)> Call;
    };
    const Op Ops[] = {
        {"CreateDestination --invalid operation.", [](TPReport& R) { R.CreateDestination(); }},
        {"SetOpenAction --invalid operation.", [](TPReport& R) { R.SetOpenAction(nullptr); }},
        {"GetOpenAction --invalid operation.", [](TPReport& R) { R.GetOpenAction(); }},
        {"GetOutlineRoot --invalid operation.", [](TPReport& R) { R.GetOutlineRoot(); }},
    };
    testsupport::TTempDir Dir;
    TPageFixture Page;
    TPReport Report;
    Report.SetUseOutlines(true);
    // A file name is set so that EndDoc has a file to write.
    Report.SetFileName(QString::fromStdString((Dir / "ended.pdf").string()));
    for (const Op& O : Ops)
        ExpectRaises<EPdfInvalidOperation>([&] { O.Call(Report); }, O.Message); // before BeginDoc

    Report.BeginDoc();
    Report.Print(Page.Page.get());
    // The open action is set inside this document, and the calls are still refused once it has
    // ended.
    Report.SetOpenAction(Report.CreateDestination());
    Report.EndDoc();
    for (const Op& O : Ops)
        ExpectRaises<EPdfInvalidOperation>([&] { O.Call(Report); }, O.Message); // after EndDoc

    Report.BeginDoc();
    Report.Abort();
    for (const Op& O : Ops)
        ExpectRaises<EPdfInvalidOperation>([&] { O.Call(Report); }, O.Message); // after Abort

    // Outlines off: only the outline root is refused.
    Report.SetUseOutlines(false);
    Report.BeginDoc();
    ExpectRaises<EPdfInvalidOperation>([&] { Report.GetOutlineRoot(); },
                                       "GetOutlineRoot --invalid operation.");
    // Without outlines the open action is still readable, and it is nullptr in the new document.
    EXPECT_EQ(Report.GetOpenAction(), nullptr);
    // Open but without a page: the page canvas's error.
    ExpectRaises<EPdfInvalidOperation>([&] { Report.CreateDestination(); }, "GetPage --the Page is nil");
}

TEST_F(PRNavigation, OpenActionBelongsToTheOpenDocument)
{
    Open(true);
    EXPECT_EQ(Report.GetOpenAction(), nullptr);
    TPRDestination* First = Report.CreateDestination();
    TPRDestination* Second = Report.CreateDestination();
    Report.SetOpenAction(First);
    // The second call replaces the first, and the PDF catalogue points at Second's data.
    Report.SetOpenAction(Second);
    EXPECT_EQ(Report.GetOpenAction(), Second);
    EXPECT_EQ(Report.GetPdfDoc()->GetRoot()->GetOpenAction(), Second->GetData());
    ExpectRaises<EPdfInvalidValue>([&] { Report.SetOpenAction(nullptr); },
                                   "SetOpenAction --destination is null.");
    EXPECT_EQ(Report.GetOpenAction(), Second);

    // The next document starts without one and with a new outline root; the old wrappers are gone.
    TPROutlineRoot* OldRoot = Report.GetOutlineRoot();
    OldRoot->AddChild();
    // BeginDoc again starts a new document.
    Report.BeginDoc();
    EXPECT_EQ(Report.GetOpenAction(), nullptr);
    EXPECT_EQ(Report.GetOutlineRoot()->GetData(), Report.GetPdfDoc()->GetOutlineRoot());
    // The new root has no children, although the old root was given one.
    EXPECT_EQ(Report.GetOutlineRoot()->GetFirst(), nullptr);
}

// The file of a report with bookmarks, an open action and text notes, read back by qpdf.
TEST(PRNavigationFile, OutsideReaderSeesBookmarksOpenActionAndNotes)
{
    TPageFixture Page;
    auto* Note = Page.AddItem<TPRAnnotation>("Note1", Rect(100, 200, 300, 300));
    Note->SetCaption("Teacher");
    Note->SetLines({"Hello", "World"});
    Note->SetOpened(true);

    testsupport::TTempDir Dir;
    const auto Path = Dir / "navigation.pdf";
    TPReport Report;
    Report.SetFileName(QString::fromStdString(Path.string()));
    Report.SetUseOutlines(true);
    Report.SetPageMode(pmUseOutlines);
    Report.BeginDoc();
    // The root can be fetched before any page is printed; CreateDestination needs a page.
    TPROutlineRoot* Root = Report.GetOutlineRoot();
    Report.Print(Page.Page.get());
    TPRDestination* First = Report.CreateDestination();
    TPROutlineEntry* Chapter = Root->AddChild();
    Chapter->SetTitle("Chapter 1");
    Chapter->SetDest(First);
    Chapter->SetOpened(true);
    // The note's text is changed between the two prints, so each page's annotation has its own
    // contents.
    Note->SetLines({"Second page"});
    Report.Print(Page.Page.get());
    TPRDestination* Second = Report.CreateDestination();
    Second->SetType(dtFitH);
    // With FitH the top of 42 is stored as 842 - 42 = 800, and qpdf reports that value.
    Second->SetElement(1, 42);
    TPROutlineEntry* Section = Chapter->AddChild();
    Section->SetTitle("Section 1.1");
    Section->SetDest(Second);
    // The appendix gets no destination, so its dest is null in the JSON.
    Root->AddChild()->SetTitle("Appendix");
    Report.SetOpenAction(Second);
    Report.EndDoc();
    // The file must pass qpdf's check before its JSON is read.
    ASSERT_TRUE(testsupport::QpdfCheck(Path));

    int Status = 0;
    // The path is single-quoted for the shell, and a non-zero status fails with qpdf's output.
    const std::string Json = testsupport::RunCommand("qpdf --json '" + Path.string() + "'", &Status);
    ASSERT_EQ(Status, 0) << Json;
    const QJsonObject Top = QJsonDocument::fromJson(QByteArray::fromStdString(Json)).object();

    // Page objects in order, to name the bookmarks' targets.
    QStringList PageObjects;
    // Page object references in page order. The bookmark and open action targets are compared
    // against them.
    for (const QJsonValue& P : Top["pages"].toArray())
        PageObjects << P.toObject()["object"].toString();
    ASSERT_EQ(PageObjects.size(), 2);

    const QJsonArray Outlines = Top["outlines"].toArray();
    ASSERT_EQ(Outlines.size(), 2);
    const QJsonObject C = Outlines[0].toObject();
    EXPECT_EQ(C["title"].toString(), "Chapter 1");
    EXPECT_EQ(C["destpageposfrom1"].toInt(), 1);
    EXPECT_EQ(C["dest"].toArray()[0].toString(), PageObjects[0]);
    EXPECT_EQ(C["dest"].toArray()[1].toString(), "/XYZ");
    // 852 is the default top of a new destination.
    EXPECT_EQ(C["dest"].toArray()[3].toInt(), 852);
    EXPECT_TRUE(C["open"].toBool());
    const QJsonArray Kids = C["kids"].toArray();
    ASSERT_EQ(Kids.size(), 1);
    EXPECT_EQ(Kids[0].toObject()["title"].toString(), "Section 1.1");
    EXPECT_EQ(Kids[0].toObject()["destpageposfrom1"].toInt(), 2);
    EXPECT_EQ(Kids[0].toObject()["dest"].toArray()[1].toString(), "/FitH");
    EXPECT_EQ(Kids[0].toObject()["dest"].toArray()[2].toInt(), 800);
    EXPECT_EQ(Outlines[1].toObject()["title"].toString(), "Appendix");
    EXPECT_TRUE(Outlines[1].toObject()["dest"].isNull());

    // Objects by their "obj:N 0 R" keys.
    QJsonObject Objects;
    // qpdf's "qpdf" section is an array of parts, each mapping "obj:N 0 R" keys. They are merged
    // into one object so any reference can be looked up.
    for (const QJsonValue& Part : Top["qpdf"].toArray()) {
        const QJsonObject Items = Part.toObject();
        for (auto It = Items.begin(); It != Items.end(); ++It)
            Objects.insert(It.key(), It.value());
    }
    // Returns the dictionary under an object's "value".
    auto Dict = [&](const QString& ARef) { return Objects["obj:" + ARef].toObject()["value"].toObject(); };
    // The test reads /OpenAction from object 1; it should target the second page with /FitH.
    const QJsonArray OpenAction = Dict("1 0 R")["/OpenAction"].toArray();
    ASSERT_EQ(OpenAction.size(), 3);
    EXPECT_EQ(OpenAction[0].toString(), PageObjects[1]);
    EXPECT_EQ(OpenAction[1].toString(), "/FitH");

    QStringList Contents;
    for (const QString& PageRef : PageObjects) {
        const QJsonArray Annots = Dict(PageRef)["/Annots"].toArray();
        ASSERT_EQ(Annots.size(), 1);
        const QJsonObject A = Dict(Annots[0].toString());
        EXPECT_EQ(A["/Subtype"].toString(), "/Text");
        EXPECT_EQ(A["/S"].toString(), "u:Teacher");
        EXPECT_TRUE(A["/Open"].toBool());
        Contents << A["/Contents"].toString();
    }
    // The two lines of the first note are joined with \r. "u:" is qpdf's prefix for its JSON
    // strings.
    EXPECT_EQ(Contents, QStringList({"u:Hello\rWorld", "u:Second page"}));
}

} // namespace
