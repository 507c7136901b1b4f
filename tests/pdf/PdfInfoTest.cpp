// The information dictionary and catalog wrappers.
#include <gtest/gtest.h>

#include <cmath>

#include "pdf/PdfDoc.h"
#include "tests/TestSupport.h"
#include "tests/pdf/PdfTestUtil.h"

namespace {

// The value text of an object: in place for a direct one, the framed body's inside for a registered one.
std::string Written(TPdfObject& AObject)
{
    // A registered object goes through pdftest::Body and a direct one through pdftest::Written, so
    // both fixtures' dictionaries, which are added to the cross-reference table, come back without
    // their obj and endobj frame.
    return AObject.GetObjectType() != otIndirectObject ? pdftest::Written(AObject) : pdftest::Body(AObject);
}

} // namespace

// Each test starts from an information dictionary registered as object 1 that already holds a
// Producer entry, so item counts below include that entry and Producer stays the first key
// written.
class PdfInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FDict = new TPdfDictionary(&FXref);
        // Registered first in an empty table, the dictionary becomes object 1, as the framed text
        // "1 0 obj" shows.
        FXref.AddObject(FDict);
        FDict->AddItem("Producer", new TPdfText("Vellumix version 0.9"));
        // The wrapper reads and writes this dictionary; without SetData every operation raises, as
        // OperationsWithoutDataRaise shows.
        FInfo.SetData(FDict);
    }

    TPdfXref FXref;
    TPdfDictionary* FDict = nullptr;
    TPdfInfo FInfo;
};

// Re-setting a key moves it to the end, so keys appear in the order of their last setting:
// CreationDate is set first and again after Author, and ModDate is set again after Title, which
// puts it last. Both date setters store the moment of the call whatever the argument, so the zero
// arguments still write current dates, which MaskPdfDates turns into zeros.
TEST_F(PdfInfoTest, ApplicationOrderGivesTheSavedLayout)
{
    // The document's own creation date, then the report's properties, then the save.
    FInfo.SetCreationDate(Now());
    FInfo.SetAuthor("");
    FInfo.SetCreationDate(0);
    FInfo.SetCreator("");
    FInfo.SetKeywords("");
    FInfo.SetModDate(0);
    FInfo.SetSubject("");
    FInfo.SetTitle("");
    FInfo.SetModDate(Now());

    // ValueWritten gives the whole framed object, from "1 0 obj" through "endobj", with CRLF after
    // every line.
    EXPECT_EQ(testsupport::MaskPdfDates(pdftest::ValueWritten(*FDict)), "1 0 obj\r\n<<\r\n"
                                                                        "/Producer (Vellumix version 0.9)\r\n"
                                                                        "/Author ()\r\n"
                                                                        "/CreationDate (D:00000000000000)\r\n"
                                                                        "/Creator ()\r\n"
                                                                        "/Keywords ()\r\n"
                                                                        "/Subject ()\r\n"
                                                                        "/Title ()\r\n"
                                                                        "/ModDate (D:00000000000000)\r\n"
                                                                        ">>\r\nendobj\r\n");
}

TEST_F(PdfInfoTest, TextEntriesRoundTripAndEscape)
{
    // An absent text entry reads back as an empty string rather than raising.
    EXPECT_EQ(FInfo.GetAuthor(), "");
    FInfo.SetAuthor("Jan (Honza) \\ Nov\xE1k");
    FInfo.SetCreator("c");
    FInfo.SetTitle("t");
    FInfo.SetSubject("s");
    FInfo.SetKeywords("k");
    EXPECT_EQ(FInfo.GetAuthor(), "Jan (Honza) \\ Nov\xE1k");
    EXPECT_EQ(FInfo.GetCreator(), "c");
    EXPECT_EQ(FInfo.GetTitle(), "t");
    EXPECT_EQ(FInfo.GetSubject(), "s");
    EXPECT_EQ(FInfo.GetKeywords(), "k");
    // In the written form each parenthesis and the backslash get a preceding backslash, while the
    // byte above 127 is kept as it is; the getters above return the unescaped text.
    EXPECT_NE(Written(*FDict).find("/Author (Jan \\(Honza\\) \\\\ Nov\xE1k)\r\n"), std::string::npos);

    FInfo.SetAuthor("second");
    // Setting a present key again replaces its entry and moves it to the end; the count of 6,
    // Producer plus the five text entries, shows that no duplicate was added.
    EXPECT_EQ(FDict->GetItems(FDict->GetItemCount() - 1)->GetKey(), "Author");
    EXPECT_EQ(FDict->GetItemCount(), 6);
}

TEST_F(PdfInfoTest, DatesReadBackToTheSecondOrZero)
{
    // Absent dates read as 0.
    EXPECT_EQ(FInfo.GetCreationDate(), 0);
    EXPECT_EQ(FInfo.GetModDate(), 0);

    const TDateTime Before = Now();
    FInfo.SetCreationDate(EncodeDate(1990, 1, 1)); // the stored moment is the call's, not the argument
    // The stored date lies within five seconds of the time taken before the call, so the 1990
    // argument was not stored.
    EXPECT_LT(std::fabs(FInfo.GetCreationDate() - Before), 5.0 / 86400);

    // AddItem with an existing key replaces the entry, so the getter parses the new text: D:
    // followed by year, month, day, hour, minute and second as 14 digits gives 2007-05-14
    // 20:42:08.
    FDict->AddItem("CreationDate", new TPdfText("D:20070514204208"));
    EXPECT_EQ(FInfo.GetCreationDate(), EncodeDate(2007, 5, 14) + EncodeTime(20, 42, 8, 0));
    // Twelve digits, with no seconds, do not parse and read as 0 rather than raising.
    FDict->AddItem("CreationDate", new TPdfText("D:200705142042"));
    EXPECT_EQ(FInfo.GetCreationDate(), 0);
    // Month 13 is out of range and also reads as 0.
    FDict->AddItem("ModDate", new TPdfText("D:20071314204208"));
    EXPECT_EQ(FInfo.GetModDate(), 0);
    // A number where text is expected reads as 0 too.
    FDict->AddItem("ModDate", new TPdfNumber(1));
    EXPECT_EQ(FInfo.GetModDate(), 0);
}

TEST(PdfWrapper, OperationsWithoutDataRaise)
{
    TPdfInfo Info;
    TPdfCatalog Catalog;
    try {
        Info.SetTitle("x");
        FAIL() << "no exception";
    } catch (const EPdfInvalidOperation& E) {
        EXPECT_EQ(E.Message(), "SetTitle --data is null.");
    }
    // Getters raise as well as setters, and HasData reports false for the catalog.
    EXPECT_THROW(Info.GetCreationDate(), EPdfInvalidOperation);
    EXPECT_THROW(Catalog.SetPageMode(pmUseOutlines), EPdfInvalidOperation);
    EXPECT_THROW(Catalog.GetViewerPreference(), EPdfInvalidOperation);
    EXPECT_FALSE(Catalog.HasData());
}

// Each catalog test starts from object 1 holding only /Type /Catalog, so a count of 1 means no
// other entry was written.
class PdfCatalogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FDict = new TPdfDictionary(&FXref);
        FXref.AddObject(FDict);
        FDict->AddNameItem("Type", "Catalog");
        FCatalog.SetData(FDict);
    }

    // The catalog's text with a pages root registered as object 3.
    void AddPages()
    {
        // The null object takes number 2, so the pages root becomes object 3 and the catalog's
        // reference reads "3 0 R".
        FXref.AddObject(new TPdfNull());
        FPages = new TPdfDictionary(&FXref);
        FXref.AddObject(FPages);
        FPages->AddNameItem("Type", "Pages");
        // The dictionary is accepted because its Type is Pages; dictionaries of other types are
        // ignored, as PagesOnlyFromAPageTreeRoot shows.
        FCatalog.SetPages(FPages);
    }

    TPdfXref FXref;
    TPdfDictionary* FDict = nullptr;
    TPdfDictionary* FPages = nullptr;
    TPdfCatalog FCatalog;
};

TEST_F(PdfCatalogTest, DefaultsOfTheReportGiveTheSavedLayout)
{
    AddPages();
    // PageMode and PageLayout are written even when they equal the getters' defaults, in the order
    // they were set.
    FCatalog.SetPageMode(pmUseNone);
    FCatalog.SetPageLayout(plSinglePage);
    // No open action was given, so saving it adds no OpenAction key.
    FCatalog.SaveOpenAction();
    EXPECT_EQ(Written(*FDict), "<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n/PageMode /UseNone\r\n"
                               "/PageLayout /SinglePage\r\n>>");
    EXPECT_EQ(FCatalog.GetPages(), FPages);

    // The non-full-screen mode and the preferences share one ViewerPreferences sub-dictionary, the
    // mode first and then each flag as true.
    FCatalog.SetNonFullScreenPageMode(pmUseOutlines);
    FCatalog.SetViewerPreference({vpHideToolbar, vpFitWindow});
    EXPECT_EQ(Written(*FDict),
              "<<\r\n/Type /Catalog\r\n/Pages 3 0 R\r\n/PageMode /UseNone\r\n"
              "/PageLayout /SinglePage\r\n/ViewerPreferences <<\r\n"
              "/NonFullScreenPageMode /UseOutlines\r\n/HideToolbar true\r\n/FitWindow true\r\n"
              ">>\r\n>>");
}

TEST_F(PdfCatalogTest, SettingTwiceChangesTheNameInPlace)
{
    FCatalog.SetPageLayout(plOneColumn);
    FCatalog.SetPageMode(pmUseThumbs);
    // A second SetPageLayout rewrites the existing name in place, so PageLayout stays before
    // PageMode.
    FCatalog.SetPageLayout(plTwoColumnRight);
    EXPECT_EQ(Written(*FDict),
              "<<\r\n/Type /Catalog\r\n/PageLayout /TwoColumnRight\r\n/PageMode /UseThumbs\r\n>>");

    // A value that is not a name is replaced by a new entry at the end.
    FDict->AddNumberItem("PageLayout", 1);
    FCatalog.SetPageLayout(plOneColumn);
    EXPECT_EQ(Written(*FDict),
              "<<\r\n/Type /Catalog\r\n/PageMode /UseThumbs\r\n/PageLayout /OneColumn\r\n>>");
}

TEST_F(PdfCatalogTest, EnumeratedGettersReadBackOrGiveTheFirstValue)
{
    // With no entries each enumerated getter gives the first value of its enumeration, and the
    // preference set is empty.
    EXPECT_EQ(FCatalog.GetPageLayout(), plSinglePage);
    EXPECT_EQ(FCatalog.GetPageMode(), pmUseNone);
    EXPECT_EQ(FCatalog.GetNonFullScreenPageMode(), pmUseNone);
    EXPECT_TRUE(FCatalog.GetViewerPreference().Empty());

    for (auto L : {plSinglePage, plOneColumn, plTwoColumnLeft, plTwoColumnRight}) {
        FCatalog.SetPageLayout(L);
        EXPECT_EQ(FCatalog.GetPageLayout(), L);
    }
    for (auto M : {pmUseNone, pmUseOutlines, pmUseThumbs, pmFullScreen}) {
        FCatalog.SetPageMode(M);
        EXPECT_EQ(FCatalog.GetPageMode(), M);
    }
    FCatalog.SetNonFullScreenPageMode(pmUseThumbs);
    EXPECT_EQ(FCatalog.GetNonFullScreenPageMode(), pmUseThumbs);

    FDict->AddNameItem("PageLayout", "singlepage"); // names match case-sensitively
    // The lowercase name matches nothing and falls back to plSinglePage, the first value.
    EXPECT_EQ(FCatalog.GetPageLayout(), plSinglePage);
    FDict->AddNameItem("PageMode", "FullScreen");
    EXPECT_EQ(FCatalog.GetPageMode(), pmFullScreen);
    // A text value, even with the right characters, is not a name and falls back to pmUseNone.
    FDict->AddItem("PageMode", new TPdfText("FullScreen"));
    EXPECT_EQ(FCatalog.GetPageMode(), pmUseNone);
}

TEST_F(PdfCatalogTest, OutOfRangeEnumerationRaisesAndChangesNothing)
{
    // 4 is one past plTwoColumnRight, the last of the four layouts; each setter checks the range
    // before touching the dictionary, so only Type remains and no ViewerPreferences dictionary is
    // created.
    EXPECT_THROW(FCatalog.SetPageLayout(static_cast<TPdfPageLayout>(4)), EPdfInvalidValue);
    EXPECT_THROW(FCatalog.SetPageMode(static_cast<TPdfPageMode>(200)), EPdfInvalidValue);
    EXPECT_THROW(FCatalog.SetNonFullScreenPageMode(static_cast<TPdfPageMode>(4)), EPdfInvalidValue);
    EXPECT_EQ(FDict->GetItemCount(), 1);
}

TEST_F(PdfCatalogTest, NonFullScreenModeNoneOrFullScreenLeavesAnEmptyPreferenceDictionary)
{
    // pmFullScreen writes no NonFullScreenPageMode key yet still creates the ViewerPreferences
    // dictionary.
    FCatalog.SetNonFullScreenPageMode(pmFullScreen);
    EXPECT_EQ(Written(*FDict), "<<\r\n/Type /Catalog\r\n/ViewerPreferences <<\r\n>>\r\n>>");

    FCatalog.SetNonFullScreenPageMode(pmUseOutlines);
    FCatalog.SetNonFullScreenPageMode(pmUseThumbs);
    // pmUseNone removes the key left by pmUseThumbs, leaving the empty sub-dictionary once more.
    FCatalog.SetNonFullScreenPageMode(pmUseNone);
    EXPECT_EQ(Written(*FDict), "<<\r\n/Type /Catalog\r\n/ViewerPreferences <<\r\n>>\r\n>>");
}

TEST_F(PdfCatalogTest, ViewerPreferencesFollowTheFixedKeyOrder)
{
    // An empty set with no sub-dictionary present adds nothing, so the count stays 1.
    FCatalog.SetViewerPreference({});
    EXPECT_EQ(FDict->GetItemCount(), 1);

    // Flags are written in a fixed key order, HideToolbar before CenterWindow, whatever order they
    // are given in, and read back as the same set.
    FCatalog.SetViewerPreference({vpCenterWindow, vpHideToolbar});
    EXPECT_EQ(Written(*FDict->PdfDictionaryByName("ViewerPreferences")),
              "<<\r\n/HideToolbar true\r\n/CenterWindow true\r\n>>");
    EXPECT_EQ(FCatalog.GetViewerPreference(), (TPdfViewerPreferences{vpHideToolbar, vpCenterWindow}));

    const TPdfViewerPreferences All{vpHideToolbar, vpHideMenubar, vpHideWindowUI, vpFitWindow,
                                    vpCenterWindow};
    FCatalog.SetViewerPreference(All);
    EXPECT_EQ(FCatalog.GetViewerPreference(), All);
    // Each of the five preferences takes one bit, so the full set gives the low five bits.
    EXPECT_EQ(All.Bits(), 0x1Fu);

    FCatalog.SetNonFullScreenPageMode(pmUseOutlines);
    // An empty set removes every flag but keeps the NonFullScreenPageMode key in the
    // sub-dictionary.
    FCatalog.SetViewerPreference({});
    EXPECT_EQ(Written(*FDict->PdfDictionaryByName("ViewerPreferences")),
              "<<\r\n/NonFullScreenPageMode /UseOutlines\r\n>>");

    // A flag written as false reads back as not set.
    FDict->PdfDictionaryByName("ViewerPreferences")->AddItem("FitWindow", new TPdfBoolean(false));
    EXPECT_TRUE(FCatalog.GetViewerPreference().Empty());
}

TEST_F(PdfCatalogTest, PagesOnlyFromAPageTreeRoot)
{
    try {
        // Without a Pages entry the getter raises rather than returning null.
        FCatalog.GetPages();
        FAIL() << "no exception";
    } catch (const EPdfInvalidOperation& E) {
        EXPECT_EQ(E.Message(), "GetPages --page object is null..");
    }

    auto* Page = new TPdfDictionary(&FXref);
    FXref.AddObject(Page);
    Page->AddNameItem("Type", "Page");
    // A dictionary typed Page, and below it one with no Type, are ignored without raising, so
    // Pages is not added; only null raises.
    FCatalog.SetPages(Page);
    auto* Untyped = new TPdfDictionary(&FXref);
    FXref.AddObject(Untyped);
    FCatalog.SetPages(Untyped);
    EXPECT_EQ(FDict->GetItemCount(), 1);
    EXPECT_THROW(FCatalog.SetPages(nullptr), EPdfInvalidValue);

    // A dictionary typed Pages is accepted and read back as the same pointer.
    AddPages();
    EXPECT_EQ(FCatalog.GetPages(), FPages);
}

TEST_F(PdfCatalogTest, OpenActionIsOnlyReferred)
{
    // No open action is held by default.
    EXPECT_EQ(FCatalog.GetOpenAction(), nullptr);
    // Saving with no open action adds no key.
    FCatalog.SaveOpenAction();
    EXPECT_EQ(FDict->ValueByName("OpenAction"), nullptr);
}
