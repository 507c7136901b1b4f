// The PDF document: lifecycle, page tree, fonts, named images and the file it writes.
#include <functional>

#include <gtest/gtest.h>

#include "pdf/PdfDoc.h"
#include "pdf/PdfFonts.h"
#include "pdf/PdfRegistry.h"
#include "tests/TestSupport.h"
#include "tests/pdf/PdfTestUtil.h"

using pdftest::ContentsOf;
using pdftest::Save;
using testsupport::ExpectRaises;

namespace {

// A direct image object with the attributes the document accepts; data makes it a 1x1 RGB picture.
std::unique_ptr<TPdfImage> MakeImage(TPdfDoc& ADoc, bool AWithData = false)
{
    // EmptyImage already carries the attributes AddXObject checks for, so without AWithData the
    // image is accepted but has no picture; callers that need the raw pointer release it and hand
    // ownership over when they add it.
    auto Image = pdftest::EmptyImage(ADoc.GetXref());
    if (AWithData) {
        Image->Attributes().AddNumberItem("Width", 1);
        Image->Attributes().AddNumberItem("Height", 1);
        Image->Attributes().AddNameItem("ColorSpace", "DeviceRGB");
        Image->Attributes().AddNumberItem("BitsPerComponent", 8);
        // One pixel of DeviceRGB at 8 bits per component takes 1 x 1 x 3 = 3 bytes, which matches
        // the Width, Height and BitsPerComponent entries above.
        Image->Stream().WriteBuffer("\x10\x80\xF0", 3);
    }
    return Image;
}

// Each test starts from a fresh NewDoc, so objects 1 to 3 are the catalog, info and page tree, and
// the first object a test adds gets number 4.
class DocTest : public ::testing::Test {
protected:
    void SetUp() override { Doc.NewDoc(); }

    // Counts entries in the cross-reference table; after NewDoc it is 4, and every numbered object
    // adds one.
    int32_t ObjectCount() { return Doc.GetXref()->GetItemCount(); }
    TPdfDictionary* Pages() { return Doc.GetRoot()->GetPages(); }
    // Reads the resource name (F0, F1, ...) that the document wrote into the font's dictionary
    // under /Name.
    std::string NameOf(TPdfFont* AFont) { return AFont->GetData()->PdfNameByName("Name")->Value(); }

    TPdfDoc Doc;
};

TEST(DocFile, BareOnePageDocumentIsTheWorkedExample)
{
    TPdfDoc Doc;
    Doc.NewDoc();
    Doc.AddPage();
    const std::string Bytes = Save(Doc);
    // The size is checked before the dates are masked, so the date fields must have a fixed width
    // for the file to come to 893 bytes.
    EXPECT_EQ(Bytes.size(), 893u);
    EXPECT_TRUE(testsupport::MatchesGolden(testsupport::MaskPdfDates(Bytes), "pdf/golden/doc-one-page.pdf"));
}

TEST(DocFile, SecondPageReusesTheFontAndTakesTheNextNumbers)
{
    TPdfDoc Doc;
    Doc.NewDoc();
    Doc.AddPage();
    Doc.AddPage();
    EXPECT_TRUE(
        testsupport::MatchesGolden(testsupport::MaskPdfDates(Save(Doc)), "pdf/golden/doc-two-pages.pdf"));
}

// qpdf checks the structure of a file with an image, a font change, text with parentheses and two
// pages, and also of the bare one-page file.
TEST(DocFile, SavedFilesPassQpdf)
{
    testsupport::TTempDir Dir;
    TPdfDoc Doc;
    Doc.NewDoc();
    Doc.AddPage();
    Doc.AddXObject("Pic", MakeImage(Doc, true));
    Doc.GetCanvas()->DrawXObject(10, 10, 100, 100, "Pic");
    Doc.GetCanvas()->SetFont("Times-Bold", 12);
    Doc.GetCanvas()->TextOut(72, 700, "Hello");
    Doc.AddPage();
    Doc.GetCanvas()->TextOut(72, 700, "Second (page)");
    {
        // The stream lives in its own block, so it is closed before qpdf reads the file.
        TFileStream Out((Dir / "doc.pdf").string(), fmCreate);
        Doc.SaveToStream(Out);
    }
    EXPECT_TRUE(testsupport::QpdfCheck(Dir / "doc.pdf"));

    TPdfDoc Bare;
    Bare.NewDoc();
    Bare.AddPage();
    {
        TFileStream Out((Dir / "bare.pdf").string(), fmCreate);
        Bare.SaveToStream(Out);
    }
    EXPECT_TRUE(testsupport::QpdfCheck(Dir / "bare.pdf"));
}

TEST(DocFile, SavingTwiceDiffersOnlyInTheModificationDate)
{
    TPdfDoc Doc;
    Doc.NewDoc();
    Doc.AddPage();
    const std::string First = Save(Doc);
    const std::string Second = Save(Doc);
    ASSERT_EQ(First.size(), Second.size());
    EXPECT_EQ(testsupport::MaskPdfDates(First), testsupport::MaskPdfDates(Second));
    // Only the ModDate digits may differ.
    const size_t ModDate = First.find("/ModDate (D:") + 12;
    EXPECT_EQ(First.substr(0, ModDate), Second.substr(0, ModDate));
    // Skipping the 14 digits leaves the tail after the date, which must match byte for byte.
    EXPECT_EQ(First.substr(ModDate + 14), Second.substr(ModDate + 14));
}

TEST(DocFile, WritesFromPositionZeroWithoutTruncating)
{
    TPdfDoc Doc;
    Doc.NewDoc();
    Doc.AddPage();
    // The 2000 filler bytes leave the stream positioned at its end, so the save has to seek back
    // to zero itself.
    TMemoryStream Out;
    const std::string Filler(2000, 'x');
    Out.WriteBuffer(Filler.data(), 2000);
    Doc.SaveToStream(Out);
    const std::string Bytes = Out.DataString();
    // The 893-byte document overwrites the start of the filler, and the stream keeps its 2000-byte
    // size.
    ASSERT_EQ(Bytes.size(), 2000u);
    EXPECT_EQ(Bytes.substr(0, 11), "%PDF-1.2 \r\n");
    // 886 plus the 7 bytes of the trailer line gives 893, the same length as the saved one-page
    // file.
    EXPECT_EQ(Bytes.substr(886, 7), "%%EOF\r\n");
    EXPECT_EQ(Bytes.substr(893), std::string(2000 - 893, 'x'));
}

TEST(DocFile, SaveWithoutDocumentOrPageRaisesAndWritesNothing)
{
    TPdfDoc Doc;
    TMemoryStream Out;
    ExpectRaises<EPdfInvalidOperation>([&] { Doc.SaveToStream(Out); },
                                       "SaveToStream --there is no document to save.");
    Doc.NewDoc();
    ExpectRaises<EPdfInvalidOperation>([&] { Doc.SaveToStream(Out); }, "GetPage --the Page is nil");
    // Both failures come before any byte is written and before ModDate is set in the info
    // dictionary.
    EXPECT_EQ(Out.GetSize(), 0);
    EXPECT_EQ(Doc.GetInfo()->GetData()->ValueByName("ModDate"), nullptr);
}

// A stream that keeps nothing and stands AOffset bytes further on than what was written to it.
class TFarStream : public TStream {
public:
    // Reports every position as AOffset plus the bytes counted so far, so a document written to it
    // seems to start AOffset bytes into a file.
    explicit TFarStream(int64_t AOffset) : FOffset(AOffset) {}
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t ACount) override
    {
        FWritten += ACount;
        return ACount;
    }
    int64_t Seek(int64_t AOffset, TSeekOrigin AOrigin) override
    {
        // A seek to the beginning restarts the count at that offset, and other origins only report
        // the current position; after 893 bytes from 9'999'990'000 the position reads
        // 9'999'990'893.
        if (AOrigin == TSeekOrigin::soBeginning) FWritten = AOffset;
        return FOffset + FWritten;
    }
    void SetSize(int64_t) override {}

private:
    int64_t FOffset, FWritten = 0;
};

// Object offsets are written in ten digits, so none may pass 9'999'999'999. Near leaves 9'999
// bytes, enough for a one-page document, while Far leaves only 9 and must be refused.
TEST(DocFile, ObjectsBeyondTenDigitOffsetsAreRefused)
{
    // Everything before them (a picture of gigabytes, say) is stood for by the stream's offset.
    TPdfDoc Doc;
    Doc.NewDoc();
    Doc.AddPage();
    TFarStream Near(9'999'990'000);
    Doc.SaveToStream(Near);
    TFarStream Far(9'999'999'990);
    ExpectRaises<EPdfInvalidOperation>([&] { Doc.SaveToStream(Far); },
                                       "SaveToStream --the document is too long for a PDF 1.2 file.");
}

TEST(DocLifecycle, CallsWithoutDocumentRaise)
{
    struct Case {
        const char* Message;
        std::function<void(TPdfDoc&)> Call;
    };
    // Every call needs an open document; a failure here shows which message belongs to which call.
    const Case Cases[] = {
        {"GetCanvas --Document is null", [](TPdfDoc& D) { D.GetCanvas(); }},
        {"GetInfo --this method can not use this state..", [](TPdfDoc& D) { D.GetInfo(); }},
        {"GetRoot --this method can not use this state..", [](TPdfDoc& D) { D.GetRoot(); }},
        {"GetFont --document is null.", [](TPdfDoc& D) { D.GetFont("Arial"); }},
        {"AddPage --current pages null.", [](TPdfDoc& D) { D.AddPage(); }},
        {"CreateFont --document is null.", [](TPdfDoc& D) { D.CreateFont("Arial"); }},
        {"AddXObject --document is null.", [](TPdfDoc& D) { D.AddXObject("I", MakeImage(D)); }},
        {"RegisterXObject --document is null.",
         [](TPdfDoc& D) {
             auto Image = MakeImage(D);
             D.RegisterXObject(Image.get(), "I");
         }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Message);
        // Each case gets a document that was never opened and one that was opened, given a page
        // and freed, and both must fail with the same message.
        TPdfDoc Never;
        ExpectRaises<EPdfInvalidOperation>([&] { C.Call(Never); }, C.Message);
        TPdfDoc Freed;
        Freed.NewDoc();
        Freed.AddPage();
        Freed.FreeDoc();
        ExpectRaises<EPdfInvalidOperation>([&] { C.Call(Freed); }, C.Message);
    }
    TPdfDoc Doc;
    EXPECT_FALSE(Doc.HasDoc());
    // GetXObject without a document returns null instead of raising.
    EXPECT_EQ(Doc.GetXObject("I"), nullptr);
    // FreeDoc on a closed document does nothing, however often it is called.
    Doc.FreeDoc(); // nothing open: nothing happens
    Doc.FreeDoc();
    EXPECT_FALSE(Doc.HasDoc());
}

TEST_F(DocTest, NewDocMakesCatalogInfoAndEmptyPageTree)
{
    EXPECT_TRUE(Doc.HasDoc());
    EXPECT_EQ(ObjectCount(), 4);
    EXPECT_EQ(Doc.GetXref()->GetObject(1), Doc.GetRoot()->GetData());
    EXPECT_EQ(Doc.GetXref()->GetObject(2), Doc.GetInfo()->GetData());
    EXPECT_EQ(Doc.GetXref()->GetObject(3), Pages());
    EXPECT_EQ(Pages()->PdfArrayByName("Kids")->GetItemCount(), 0);
    EXPECT_EQ(Pages()->PdfNumberByName("Count")->Value(), 0);
    // Producer has to be the first key of the info dictionary.
    EXPECT_EQ(Doc.GetInfo()->GetData()->GetItems(0)->GetKey(), "Producer");
    EXPECT_EQ(Doc.GetInfo()->GetData()->PdfTextByName("Producer")->Value(), "Vellumix version 0.9");
    EXPECT_NE(Doc.GetInfo()->GetCreationDate(), 0);
    EXPECT_EQ(Doc.GetRoot()->GetData()->ValueByName("Outlines"), nullptr);
    // The default page is 596 by 842 units, and compression is off.
    EXPECT_EQ(Doc.GetDefaultPageWidth(), 596);
    EXPECT_EQ(Doc.GetDefaultPageHeight(), 842);
    EXPECT_EQ(Doc.GetCompressionMethod(), cmNone);
}

TEST_F(DocTest, NewDocDiscardsTheOpenDocumentAndNumbersAgain)
{
    Doc.AddPage();
    Doc.GetFont("Times-Roman");
    Doc.AddXObject("Pic", MakeImage(Doc));
    Doc.NewDoc();
    // The old objects are gone and numbering starts over at 4.
    EXPECT_EQ(ObjectCount(), 4);
    EXPECT_EQ(Doc.GetXObject("Pic"), nullptr);
    // The canvas is unbound again until the next page.
    ExpectRaises<EPdfInvalidOperation>([&] { Doc.GetCanvas()->GetPage(); }, "GetPage --the Page is nil");
    Doc.AddPage();
    EXPECT_EQ(Doc.GetXref()->GetObject(4), Doc.GetCanvas()->GetPage());
    // AddPage creates Arial first, so resource names start again at F0 even though the discarded
    // document had used them.
    EXPECT_EQ(NameOf(Doc.GetFont("Arial")), "F0");
    EXPECT_EQ(NameOf(Doc.GetFont("Times-Roman")), "F1");
}

TEST_F(DocTest, PagesAreNumberedPageThenStreamAndListedInOrder)
{
    Doc.AddPage();
    Doc.AddPage();
    Doc.AddPage();
    TPdfArray* Kids = Pages()->PdfArrayByName("Kids");
    ASSERT_EQ(Kids->GetItemCount(), 3);
    EXPECT_EQ(Pages()->PdfNumberByName("Count")->Value(), 3);
    // The first page takes 4, its content stream 5 and the Arial font 6; later pages reuse the
    // font, so the second page takes 7 and 8 and the third 9 and 10.
    const int32_t Expected[] = {4, 7, 9};
    for (int I = 0; I < 3; ++I) {
        auto* Page = dynamic_cast<TPdfDictionary*>(Kids->GetItems(I));
        ASSERT_NE(Page, nullptr);
        EXPECT_EQ(Page->GetObjectNumber(), Expected[I]);
        EXPECT_EQ(Page->ValueByName("Contents")->GetObjectNumber(), Expected[I] + 1);
        EXPECT_EQ(Page->ValueByName("Parent"), Pages());
        // Each new page's content stream begins by selecting F0 at size 10.
        EXPECT_EQ(ContentsOf(Page), "/F0 10 Tf\n");
        EXPECT_EQ(Page_GetResources(Page, "Font")->ValueByName("F0"), Doc.GetFont("Arial")->GetData());
    }
    // The canvas is left drawing on the most recently added page.
    EXPECT_EQ(Doc.GetCanvas()->GetPage(), Kids->GetItems(2));
}

TEST_F(DocTest, FontsAreNamedInCreationOrderAndFoundCaseSensitively)
{
    Doc.AddPage(); // creates Arial as F0, object 6
    TPdfFont* Times = Doc.GetFont("Times-Bold");
    EXPECT_EQ(Doc.GetFont("Times-Bold"), Times);
    EXPECT_EQ(NameOf(Times), "F1");
    // Objects 4 to 6 are the first page, its stream and Arial, so Times-Bold is object 7.
    EXPECT_EQ(Times->GetData()->GetObjectNumber(), 7);
    TPdfDictionary* Dict = Times->GetData();
    // The /Name entry is appended after every other key of the font dictionary.
    EXPECT_EQ(Dict->GetItems(Dict->GetItemCount() - 1)->GetKey(), "Name");

    // Lookup by name is case sensitive, so "arial" becomes a third font, F2, object 8, and the
    // count reaches 4 + 5 = 9.
    TPdfFont* Lower = Doc.GetFont("arial"); // same class, but a font of its own
    EXPECT_NE(Lower, Doc.GetFont("Arial"));
    EXPECT_EQ(Lower->GetName(), "arial");
    EXPECT_EQ(NameOf(Lower), "F2");
    EXPECT_EQ(NameOf(Doc.GetFont("Arial")), "F0");
    EXPECT_EQ(ObjectCount(), 9);
}

TEST_F(DocTest, UnknownFontNameCreatesNothing)
{
    ExpectRaises<EClassNotFound>([&] { Doc.GetFont("Script"); }, "No class was found");
    // A failed lookup numbers no object and uses up no resource name, so the next font still gets
    // F0.
    EXPECT_EQ(ObjectCount(), 4);
    EXPECT_EQ(NameOf(Doc.GetFont("FixedWidth-Bold")), "F0");
}

// Classes that the registry knows but that cannot serve as fonts.
class TNotAFont : public TPersistent {};
// Adds nothing to TPdfFont; CreateFont must refuse it just like a class that is not a font.
class TFontWithoutDictionary : public TPdfFont {};

TEST_F(DocTest, RegisteredClassThatIsNoUsableFontRaises)
{
    // The two classes are registered under aliases only for this test and are unregistered at its
    // end.
    PdfLazRegisterClassAlias(ClassOf<TNotAFont>("TNotAFont"), "DocTest-NotAFont");
    PdfLazRegisterClassAlias(ClassOf<TFontWithoutDictionary>("TFontWithoutDictionary"), "DocTest-Bare");
    ExpectRaises<EPdfInvalidValue>([&] { Doc.GetFont("DocTest-NotAFont"); },
                                   "CreateFont --InvalidFontName:DocTest-NotAFont");
    ExpectRaises<EPdfInvalidValue>([&] { Doc.GetFont("DocTest-Bare"); },
                                   "CreateFont --InvalidFontName:DocTest-Bare");
    UnRegisterClass(ClassOf<TNotAFont>("TNotAFont"));
    UnRegisterClass(ClassOf<TFontWithoutDictionary>("TFontWithoutDictionary"));
    // Neither failed creation leaves an object behind or takes a name.
    EXPECT_EQ(ObjectCount(), 4);
    EXPECT_EQ(NameOf(Doc.GetFont("Arial")), "F0");
}

TEST_F(DocTest, AddXObjectNumbersListsAndNamesTheImage)
{
    Doc.AddPage();
    // The raw pointer is kept for comparisons; the document owns the image once AddXObject accepts
    // it.
    TPdfImage* Raw = MakeImage(Doc).release();
    Doc.AddXObject("Logo", std::unique_ptr<TPdfXObject>(Raw));
    // After page 4, stream 5 and Arial 6, the image is numbered 7.
    EXPECT_EQ(Raw->GetObjectNumber(), 7);
    EXPECT_EQ(Doc.GetXObject("Logo"), Raw);
    // Lookup is exact: a change of case or a trailing space finds nothing.
    EXPECT_EQ(Doc.GetXObject("logo"), nullptr);
    EXPECT_EQ(Doc.GetXObject("Logo "), nullptr);
    const TPdfDictionary& Attrs = Raw->Attributes();
    // Like the font name, the image's /Name entry is appended after every other attribute.
    EXPECT_EQ(Attrs.GetItems(Attrs.GetItemCount() - 1)->GetKey(), "Name");
    EXPECT_EQ(Raw->Attributes().PdfNameByName("Name")->Value(), "Logo");
}

TEST_F(DocTest, AddXObjectWithATakenNameKeepsTheFirst)
{
    TPdfImage* First = MakeImage(Doc).release();
    Doc.AddXObject("Pic", std::unique_ptr<TPdfXObject>(First));
    const int32_t Count = ObjectCount();
    ExpectRaises<Exception>([&] { Doc.AddXObject("Pic", MakeImage(Doc)); },
                            "AddImage --the image named Pic is already exists..");
    // The name check happens before the second image is numbered, so the table does not grow.
    EXPECT_EQ(ObjectCount(), Count);
    EXPECT_EQ(Doc.GetXObject("Pic"), First);
}

TEST_F(DocTest, AddXObjectRefusesWhatIsNotAnImage)
{
    struct Case {
        const char* What;
        std::function<void(TPdfDictionary&)> Edit;
    };
    // Each case breaks one rule: /Type must be the name XObject in exactly that case, and /Subtype
    // must be the name Image, not text.
    const Case Cases[] = {
        {"no subtype", [](TPdfDictionary& A) { A.RemoveItem("Subtype"); }},
        {"form subtype", [](TPdfDictionary& A) { A.AddNameItem("Subtype", "Form"); }},
        {"subtype as text",
         [](TPdfDictionary& A) { A.AddItem("Subtype", std::make_unique<TPdfText>("Image")); }},
        {"no type", [](TPdfDictionary& A) { A.RemoveItem("Type"); }},
        {"other type", [](TPdfDictionary& A) { A.AddNameItem("Type", "Font"); }},
        {"case of type", [](TPdfDictionary& A) { A.AddNameItem("Type", "xobject"); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        // A fresh image is needed each time because the previous one was moved into the failed
        // call.
        auto Image = MakeImage(Doc);
        C.Edit(Image->Attributes());
        ExpectRaises<Exception>([&] { Doc.AddXObject("Pic", std::move(Image)); },
                                "AddImage --the image is not valid TPdfImage..");
        EXPECT_EQ(ObjectCount(), 4);
        EXPECT_EQ(Doc.GetXObject("Pic"), nullptr);
    }
    // A null image fails with the same message as a malformed one.
    ExpectRaises<Exception>([&] { Doc.AddXObject("Pic", nullptr); },
                            "AddImage --the image is not valid TPdfImage..");
}

TEST_F(DocTest, AddXObjectOfAnAlreadyNumberedImageRaisesWithoutFreeingIt)
{
    TPdfImage* Image = MakeImage(Doc).release();
    // Adding the image to the table first makes it an indirect object, which AddXObject refuses.
    Doc.GetXref()->AddObject(Image);
    ExpectRaises<EPdfInvalidOperation>([&] { Doc.AddXObject("Pic", std::unique_ptr<TPdfXObject>(Image)); },
                                       "AddObject --wrong object type.");
    // The refused image stays in the table at number 4; the failure neither frees it nor removes
    // it.
    EXPECT_EQ(Doc.GetXref()->GetObject(4), Image); // still alive, still the table's
    EXPECT_EQ(Doc.GetXObject("Pic"), nullptr);
}

TEST_F(DocTest, RegisterXObjectRules)
{
    ExpectRaises<EPdfInvalidValue>([&] { Doc.RegisterXObject(nullptr, "A"); },
                                   "RegisterXObject --AObject is null");

    // Without /Type the object is refused before it is numbered, so it stays direct and the
    // unique_ptr still owns it.
    auto NoType = std::make_unique<TPdfXObject>(Doc.GetXref());
    ExpectRaises<EPdfInvalidValue>([&] { Doc.RegisterXObject(NoType.get(), "A"); },
                                   "RegisterXObject --not XObject");
    EXPECT_EQ(NoType->GetObjectType(), otDirectObject);

    // Any XObject may be listed, a form included; a direct one is numbered on the way.
    auto Form = std::make_unique<TPdfXObject>(Doc.GetXref());
    Form->Attributes().AddNameItem("Type", "XObject");
    Form->Attributes().AddNameItem("Subtype", "Form");
    TPdfXObject* FormRaw = Form.release();
    // RegisterXObject accepts any XObject, a form included, and numbers a direct one; here it
    // becomes 4, the first object after NewDoc.
    Doc.RegisterXObject(FormRaw, "A");
    EXPECT_EQ(FormRaw->GetObjectNumber(), 4);
    EXPECT_EQ(Doc.GetXObject("A"), FormRaw);

    // An already numbered object is not numbered again.
    TPdfImage* Numbered = MakeImage(Doc).release();
    Doc.GetXref()->AddObject(Numbered);
    Doc.RegisterXObject(Numbered, "B");
    // The image took number 5 from AddObject, and registering it adds no entry, so the count is 6.
    EXPECT_EQ(ObjectCount(), 6);
    EXPECT_EQ(Doc.GetXObject("B"), Numbered);

    // An object that already carries a name keeps it and is not listed.
    TPdfImage* Named = MakeImage(Doc).release();
    Named->Attributes().AddNameItem("Name", "Own");
    Doc.RegisterXObject(Named, "C");
    // The object is numbered 6 before its existing name is checked, and it is then listed under
    // neither name.
    EXPECT_EQ(Named->GetObjectNumber(), 6);
    EXPECT_EQ(Doc.GetXObject("C"), nullptr);
    EXPECT_EQ(Doc.GetXObject("Own"), nullptr);
    EXPECT_EQ(Named->Attributes().PdfNameByName("Name")->Value(), "Own");

    // A taken name raises, leaving the object numbered and unnamed.
    TPdfImage* Dup = MakeImage(Doc).release();
    ExpectRaises<EPdfInvalidValue>([&] { Doc.RegisterXObject(Dup, "A"); },
                                   "RegisterXObject --dupulicate name: A");
    // Numbering comes before the duplicate check, so Dup gets 7 and the table owns it although the
    // registration failed.
    EXPECT_EQ(Dup->GetObjectNumber(), 7);
    EXPECT_EQ(Dup->Attributes().ValueByName("Name"), nullptr);
    EXPECT_EQ(Doc.GetXObject("A"), FormRaw);
}

TEST_F(DocTest, ManyImagesAreFoundByName)
{
    const int N = 3000;
    std::vector<TPdfXObject*> Images;
    for (int I = 0; I < N; ++I) {
        auto Image = MakeImage(Doc);
        Images.push_back(Image.get());
        Doc.AddXObject("Img" + std::to_string(I), std::move(Image));
    }
    for (int I = 0; I < N; ++I)
        ASSERT_EQ(Doc.GetXObject("Img" + std::to_string(I)), Images[I]);
    EXPECT_EQ(Doc.GetXObject("Img" + std::to_string(N)), nullptr);
    // Each image adds exactly one object, and every one of the 3000 names still finds its own
    // image.
    EXPECT_EQ(ObjectCount(), 4 + N);
}

TEST(DocVirtual, VirtualDocumentKeepsOnlyTheDefaultFontSelection)
{
    TPdfDoc Doc;
    // Virtual mode sets up a page without NewDoc, and the drawing calls below add nothing to its
    // contents.
    Doc.SetVirtualMode();
    TPdfCanvas* Canvas = Doc.GetCanvas();
    TPdfDictionary* Page = Canvas->GetPage();
    Canvas->SetFont("Times-Bold", 12);
    Canvas->TextOut(72, 700, "measured only");
    Canvas->MoveTo(0, 0);
    Canvas->LineTo(100, 100);
    Canvas->Stroke();
    // Only the font selection written when the page was made remains; the text and the line leave
    // no trace.
    EXPECT_EQ(ContentsOf(Page), "/F0 10 Tf\n");
    EXPECT_EQ(Doc.GetRoot()->GetPages()->PdfNumberByName("Count")->Value(), 1);
    // Fonts still enter the resources and the text state still follows.
    EXPECT_NE(Page_GetResources(Page, "Font")->ValueByName("F1"), nullptr);
    EXPECT_EQ(Canvas->Attribute().GetFontSize(), 12);
    EXPECT_GT(Canvas->TextWidth("abc"), 0);
}

TEST(DocUnitFunctions, PagesAddKidsAndPageGetResources)
{
    TPdfDoc Doc;
    Doc.NewDoc();
    TPdfDictionary* Root = Doc.GetRoot()->GetPages();
    TPdfDictionary Kid(Doc.GetXref());
    // The table takes ownership of the new dictionary and numbers it 4.
    Doc.GetXref()->AddObject(new TPdfDictionary(Doc.GetXref()));
    auto* Registered = dynamic_cast<TPdfDictionary*>(Doc.GetXref()->GetObject(4));
    Pages_AddKids(Root, Registered);
    // Adding the same kid twice is allowed; both entries count.
    Pages_AddKids(Root, Registered);
    EXPECT_EQ(Root->PdfNumberByName("Count")->Value(), 2);
    EXPECT_EQ(Root->PdfArrayByName("Kids")->GetItems(1), Registered);

    ExpectRaises<EPdfInvalidValue>([&] { Pages_AddKids(nullptr, Registered); },
                                   "Pages_AddKids --page object is null.");
    // Kid has no /Type, so it is not a page tree node, and it has no /Resources entry either.
    ExpectRaises<EPdfInvalidValue>([&] { Pages_AddKids(&Kid, Registered); },
                                   "Pages_AddKids --not a page tree node.");
    ExpectRaises<EPdfInvalidValue>([&] { Page_GetResources(nullptr, "Font"); },
                                   "Page_GetResources --page object is null.");
    ExpectRaises<EPdfInvalidValue>([&] { Page_GetResources(&Kid, "Font"); },
                                   "Page_GetResources --page has no resources.");

    // A node made under a parent is one of its kids and points back to it.
    TPdfDictionary* Node = Doc.CreatePages(Root);
    EXPECT_EQ(Root->PdfNumberByName("Count")->Value(), 3);
    EXPECT_EQ(Node->ValueByName("Parent"), Root);
    EXPECT_EQ(Doc.GetRoot()->GetPages(), Root);

    Doc.AddPage();
    TPdfDictionary* Page = Doc.GetCanvas()->GetPage();
    // A page from AddPage has an empty XObject dictionary in its resources; a kind it lacks, such
    // as Pattern, gives null rather than an error.
    EXPECT_NE(Page_GetResources(Page, "XObject"), nullptr);
    EXPECT_EQ(Page_GetResources(Page, "XObject")->GetItemCount(), 0);
    EXPECT_EQ(Page_GetResources(Page, "Pattern"), nullptr);
}

} // namespace
