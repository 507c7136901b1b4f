// Report pages, panels and the item base: margins and alignment, the parent rules, and what printing
// hands each child.
#include <gtest/gtest.h>

#include "ReportTestUtil.h"
#include "platform/ComponentReader.h"
#include "report/PRJpegImage.h"
#include "report/PReport.h"
#include "tests/TestSupport.h"

using namespace reporttest;
using testsupport::TTempDir;

namespace {

// Records what printing hands it.
class TProbeItem : public TPRItem {
public:
    // The log pointer is borrowed, not owned; with a null log Print only records the rectangle.
    TProbeItem(QObject* AOwner, std::vector<std::string>* ALog) : TPRItem(AOwner), FLog(ALog) {}
    // Print keeps the rectangle it was handed, in page coordinates, and appends the item's name to
    // the log, so one probe can check both placement and print order.
    void Print(TPRCanvas&, const TRect& ARect) override
    {
        LastRect = ARect;
        if (FLog) FLog->push_back(GetName().toStdString());
    }
    // Starts at (-1, -1, -1, -1) so a test can tell an item that was never printed, as the not
    // printable probe in the order test.
    TRect LastRect{-1, -1, -1, -1};

private:
    std::vector<std::string>* FLog;
};

// A panel that places its children on a template panel of its own, as a grid panel does.
class TTemplateHolder : public TPRPanel {
public:
    // The template is owned by the holder and attached to it through TPRPanel's own SetParent, so
    // it sits inside the holder before any child is sent on to it.
    explicit TTemplateHolder(QObject* AOwner) : TPRPanel(AOwner), Template(new TPRPanel(this))
    {
        Template->TPRPanel::SetParent(this);
    }
    // Returning the template here is what ParentRules checks: SetParent with the holder as parent
    // puts both items and layout panels on Template instead.
    TControl* GetChildParent() override { return Template; }
    TPRPanel* Template;
};

} // namespace

TEST(PRPage, Defaults)
{
    TPRPage Page;
    EXPECT_EQ(Page.GetWidth(), 596);
    EXPECT_EQ(Page.GetHeight(), 842);
    EXPECT_EQ(Page.GetMarginTop(), 32);
    EXPECT_EQ(Page.GetMarginLeft(), 32);
    EXPECT_EQ(Page.GetMarginRight(), 32);
    EXPECT_EQ(Page.GetMarginBottom(), 32);
    ASSERT_NE(Page.GetInternalDoc(), nullptr);
    EXPECT_TRUE(Page.GetInternalDoc()->GetCanvas()->IsVirtual());

    TPRPanel Panel;
    EXPECT_EQ(Panel.GetHeight(), 100);
    EXPECT_EQ(Panel.GetColor(), clWindow);

    TPRItem Item;
    EXPECT_EQ(Item.GetWidth(), 100);
    EXPECT_EQ(Item.GetHeight(), 30);
    EXPECT_TRUE(Item.GetPrintable());
}

// A margin must stay below half the page width: with width 596, 298 is rejected and 297 accepted,
// and -1 is rejected too; a rejected value leaves the old margin in place.
TEST(PRPage, MarginsAreBoundByHalfTheWidthAndAlignTheChildren)
{
    TPRPage Page;
    auto* Panel = new TPRLayoutPanel(&Page);
    Panel->SetParent(&Page);
    Panel->SetAlign(alClient);
    // alClient fills the page inside the margins: left 32, top 32, right 596 - 32 = 564, bottom
    // 842 - 32 = 810.
    EXPECT_EQ(Panel->BoundsRect(), Rect(32, 32, 564, 810));

    Page.SetMarginLeft(298);
    Page.SetMarginLeft(-1);
    EXPECT_EQ(Page.GetMarginLeft(), 32);
    Page.SetMarginLeft(100);
    EXPECT_EQ(Panel->BoundsRect(), Rect(100, 32, 564, 810)); // re-aligned at once
    Page.SetMarginLeft(297);
    EXPECT_EQ(Page.GetMarginLeft(), 297);

    Page.SetMarginBottom(298); // bound by the width, not the height
    EXPECT_EQ(Page.GetMarginBottom(), 32);
    Page.SetMarginBottom(297);
    EXPECT_EQ(Page.GetMarginBottom(), 297);
    // A zero margin is allowed, and the client-aligned panel follows it to top 0.
    Page.SetMarginTop(0);
    EXPECT_EQ(Page.GetMarginTop(), 0);
    EXPECT_EQ(Panel->GetTop(), 0);
}

TEST(PRPage, ParentRules)
{
    TPRPage Page;
    auto* Panel = new TPRLayoutPanel(&Page);
    Panel->SetParent(&Page);
    auto* Text = new TPRText(&Page);
    Text->SetParent(Panel);
    TControl Plain;

    // Items go on report panels only.
    EXPECT_EQ(Message([&] { Text->SetParent(&Page); }), "this component must set on TPRPanel");
    EXPECT_EQ(Message([&] { Text->SetParent(&Plain); }), "this component must set on TPRPanel");
    // A rejected SetParent keeps the old parent, and nullptr detaches the item without an error.
    EXPECT_EQ(Text->Parent(), Panel);
    Text->SetParent(nullptr);
    EXPECT_EQ(Text->Parent(), nullptr);

    // Layout panels go on report pages and panels; the message names TPRPage whatever the class.
    EXPECT_EQ(Message([&] { Panel->SetParent(&Plain); }), "TPRPage can not set on TControl");
    EXPECT_EQ(Message([&] { Panel->SetParent(Text); }), "TPRPage can not set on TPRText");
    EXPECT_EQ(Panel->Parent(), &Page);
    auto* Inner = new TPRLayoutPanel(&Page);
    // A layout panel nested in another layout panel is accepted.
    Inner->SetParent(Panel);
    EXPECT_EQ(Inner->Parent(), Panel);

    // A container that places its children elsewhere gets them there.
    auto* Holder = new TTemplateHolder(&Page);
    Holder->SetParent(&Page);
    Text->SetParent(Holder);
    Inner->SetParent(Holder);
    EXPECT_EQ(Text->Parent(), Holder->Template);
    EXPECT_EQ(Inner->Parent(), Holder->Template);
}

TEST(PRPage, PagesAndAbsoluteRectangles)
{
    TPRPage Page;
    auto* Outer = new TPRLayoutPanel(&Page);
    Outer->SetParent(&Page);
    Outer->SetBounds(100, 50, 300, 200);
    auto* Inner = new TPRLayoutPanel(&Page);
    Inner->SetParent(Outer);
    Inner->SetBounds(10, 20, 40, 30);
    auto* Item = new TPRText(&Page);
    Item->SetParent(Inner);

    // Absolute rectangles add up each parent's offset: Inner at (10, 20) inside Outer at (100, 50)
    // gives (110, 70), and its 40 x 30 size gives the right and bottom edges 150 and 100.
    EXPECT_EQ(Outer->GetAbsoluteRect(), Rect(100, 50, 400, 250));
    EXPECT_EQ(Inner->GetAbsoluteRect(), Rect(110, 70, 150, 100));
    EXPECT_EQ(Inner->GetPage(), &Page);
    EXPECT_EQ(Item->GetPage(), &Page);
    EXPECT_EQ(Item->GetInternalDoc(), Page.GetInternalDoc());

    TPRText Loose;
    // With no page up the parent chain GetPage throws EPdfInvalidOperation, for an item and a
    // panel alike.
    EXPECT_THROW(Loose.GetPage(), EPdfInvalidOperation);
    TPRLayoutPanel Orphan;
    EXPECT_THROW(Orphan.GetPage(), EPdfInvalidOperation);
}

class PRPagePrint : public ::testing::Test {
protected:
    // Each print test writes into its own temporary directory and shares Log with its probe items.
    TTempDir Dir;
    std::vector<std::string> Log;
};

// The application's template: a layout panel at (104, 64) on a page of 1300 x 1680.
TEST_F(PRPagePrint, LayoutPanelOffsetsItsItems)
{
    TPageFixture F(1300, 1680);
    F.Panel->SetBounds(104, 64, 1096, 1520);
    auto* Probe = new TProbeItem(F.Page.get(), &Log);
    Probe->SetParent(F.Panel);
    Probe->SetBounds(0, 56, 1096, 48);
    auto* Text = F.AddItem<TPRText>("PRText1", Rect(0, 56, 1096, 104));
    Text->Lines() << "1.";

    const std::string Pdf = PrintToFile(Dir / "offset.pdf", {F.Page.get()});
    // Printing adds the panel's offset: left 0 + 104, top 56 + 64 = 120, right 104 + 1096 = 1200,
    // bottom 120 + 48 = 168.
    EXPECT_EQ(Probe->LastRect, Rect(104, 120, 1200, 168));
    // The media box takes the page size unchanged, with no margins subtracted.
    EXPECT_NE(Pdf.find("/MediaBox [0 0 1300 1680 ]"), std::string::npos);
    const auto Contents = PrintedContents(Pdf);
    ASSERT_EQ(Contents.size(), 1u);
    // Top 1680 - 120, baseline 0.85 font sizes lower.
    EXPECT_NE(Contents[0].find("BT\n104 1549.8 Td\n(1.) Tj\nET\n"), std::string::npos) << Contents[0];
}

// Visible false on the page, panel, an item and a nested panel stops nothing from printing; only
// Printable false skips the probe named Off.
TEST_F(PRPagePrint, EverythingPrintsInChildOrderWhateverItsVisibility)
{
    TPageFixture F;
    F.Page->SetVisible(false);
    F.Panel->SetVisible(false);
    F.Panel->SetBounds(10, 20, 500, 500);
    auto Add = [&](TControl* AParent, const char* AName, int ALeft, int ATop) {
        auto* P = new TProbeItem(F.Page.get(), &Log);
        P->SetName(AName);
        P->SetParent(AParent);
        P->SetBounds(ALeft, ATop, 5, 5);
        return P;
    };
    // A at (1, 2) inside the panel at (10, 20) is printed at (11, 22), with its 5 x 5 size giving
    // (16, 27).
    auto* A = Add(F.Panel, "A", 1, 2);
    A->SetVisible(false);
    auto* Off = Add(F.Panel, "Off", 0, 0);
    Off->SetPrintable(false);
    auto* Nested = new TPRPanel(F.Page.get());
    Nested->SetParent(F.Panel);
    Nested->SetBounds(100, 200, 50, 50);
    Nested->SetVisible(false);
    // B adds three offsets: panel (10, 20), nested panel (100, 200) and its own (3, 4) give (113,
    // 224).
    auto* B = Add(Nested, "B", 3, 4);
    Add(F.Panel, "C", 0, 0);
    auto* Second = new TPRLayoutPanel(F.Page.get());
    Second->SetParent(F.Page.get());
    Second->SetBounds(300, 300, 10, 10);
    // D sits on the page's second layout panel, so it prints after the first panel's AfterPrint,
    // at 300 + 1 = 301 each way.
    auto* D = Add(Second, "D", 1, 1);

    F.Page->OnPrintPage = [&](TObject* Sender, TPRCanvas&) {
        EXPECT_EQ(Sender, F.Page.get());
        Log.push_back("page");
    };
    // BeforePrint gets the panel's absolute rectangle: (10, 20) to 10 + 500 and 20 + 500.
    F.Panel->BeforePrint = [&](TObject* Sender, TPRCanvas&, const TRect& R) {
        EXPECT_EQ(Sender, F.Panel);
        EXPECT_EQ(R, Rect(10, 20, 510, 520));
        Log.push_back("before");
    };
    F.Panel->AfterPrint = [&](TObject*, TPRCanvas&, const TRect&) { Log.push_back("after"); };

    PrintToFile(Dir / "order.pdf", {F.Page.get()});
    // The order shows OnPrintPage first, then the panel's BeforePrint, its children depth first
    // with the nested panel's child in its place, AfterPrint, and then the next page child.
    EXPECT_EQ(Log, (std::vector<std::string>{"page", "before", "A", "B", "C", "after", "D"}));
    EXPECT_EQ(A->LastRect, Rect(11, 22, 16, 27));
    EXPECT_EQ(B->LastRect, Rect(113, 224, 118, 229));
    EXPECT_EQ(D->LastRect, Rect(301, 301, 306, 306));
    EXPECT_EQ(Off->LastRect, Rect(-1, -1, -1, -1));
}

TEST_F(PRPagePrint, BaseItemPrintsNothing)
{
    TPageFixture F;
    F.AddItem<TPRItem>("Item1", Rect(0, 0, 100, 30));
    const auto Contents = PrintedContents(PrintToFile(Dir / "base.pdf", {F.Page.get()}));
    ASSERT_EQ(Contents.size(), 1u);
    // The base item's Print writes nothing, so the page's content stream is empty.
    EXPECT_EQ(Contents[0], "");
}

// A stored layout builds the template through the published properties and prints like one made by code.
TEST_F(PRPagePrint, StoredLayoutBuildsAPrintableTemplate)
{
    const QByteArray Json = R"({"components": [
      {"class": "TPRPage", "name": "PRPage1", "bounds": [0, 0, 1300, 1680],
       "properties": [["Visible", false], ["MarginTop", 32], ["MarginLeft", 40]],
       "children": [
        {"class": "TPRLayoutPanel", "name": "PRLayoutPanel1", "bounds": [104, 64, 1096, 1520],
         "children": [
          {"class": "TPRText", "name": "PRTextTitle", "bounds": [0, 0, 1096, 56],
           "properties": [["FontName", "fnTimesRoman"], ["FontSize", 48], ["FontBold", true],
                          ["Leading", 14], ["Lines", ["Písemná práce"]], ["Printable", true]]},
          {"class": "TPRImage", "name": "PRImageHead", "bounds": [0, 56, 1096, 16],
           "properties": [["SharedImage", true], ["Stretch", false]]},
          {"class": "TPRJpegImage", "name": "PRImage1", "bounds": [0, 100, 1096, 14],
           "properties": [["SharedImage", false]]}]}]},
      {"class": "TPReport", "name": "PReport1",
       "properties": [["FileName", "default.pdf"], ["CreationDate", 39216.86259674768],
                      ["PageLayout", "plTwoColumnRight"], ["ViewerPreference", ["vpFitWindow"]]]}]})";
    QObject Owner;
    const auto Made = ReadComponents(Json, &Owner);
    // Six components: the page, the layout panel, three items and the report.
    ASSERT_EQ(Made.size(), 6u);
    auto* Page = dynamic_cast<TPRPage*>(Owner.findChild<TPRPage*>("PRPage1"));
    auto* Title = Owner.findChild<TPRText*>("PRTextTitle");
    auto* Head = Owner.findChild<TPRImage*>("PRImageHead");
    auto* Jpeg = Owner.findChild<TPRJpegImage*>("PRImage1");
    auto* Report = Owner.findChild<TPReport*>("PReport1");
    ASSERT_TRUE(Page && Title && Head && Jpeg && Report);
    EXPECT_EQ(Page->GetMarginLeft(), 40);
    // The font name fnTimesRoman with FontBold true gives the class name Times-Bold.
    EXPECT_EQ(Title->GetFontClassName(), "Times-Bold");
    EXPECT_EQ(Title->GetFontSize(), 48);
    EXPECT_EQ(Title->Lines(), QStringList{QString::fromUtf8("Písemná práce")});
    EXPECT_FALSE(Head->GetStretch());
    EXPECT_FALSE(Jpeg->GetSharedImage());
    EXPECT_EQ(Report->GetPageLayout(), plTwoColumnRight);
    EXPECT_EQ(Report->GetViewerPreference(), TPdfViewerPreferences{vpFitWindow});
    // The creation date is read back as exactly the stored number.
    EXPECT_DOUBLE_EQ(Report->GetCreationDate(), 39216.86259674768);

    // The file name is pointed into the temporary directory in place of the stored one, and the
    // document is then printed through BeginDoc, Print for the page and EndDoc, in that order.
    Report->SetFileName(QString::fromStdString((Dir / "stored.pdf").string()));
    Report->BeginDoc();
    Report->Print(Page);
    Report->EndDoc();
    // qpdf checks that the written file is a well-formed PDF.
    EXPECT_TRUE(testsupport::QpdfCheck(Dir / "stored.pdf"));
    const auto Contents = PrintedContents(testsupport::ReadFileBytes(Dir / "stored.pdf"));
    ASSERT_EQ(Contents.size(), 1u);
    // Font, fill colour and leading come before the text block; the top is 1680 - (64 + 0) = 1616,
    // and the baseline 0.85 x 48 = 40.8 lower gives 1575.2, at the panel's left offset 104.
    EXPECT_EQ(Contents[0], "/F1 48 Tf\n0 0 0 rg\n14 TL\nBT\n104 1575.2 Td\n(P\xEDsemn\xE1 pr\xE1"
                           "ce) Tj\nET\n");
}
