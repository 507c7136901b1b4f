// The cross-reference table, the header, the trailer, and a whole file framed by them.
#include <gtest/gtest.h>

#include <regex>

#include "pdf/PdfDoc.h"
#include "tests/TestSupport.h"

namespace {

// Increments the caller's counter from its destructor, so a test can count how many registered
// objects the table deletes. The counter is held by reference and must outlive every instance.
class TCountedNull : public TPdfNull {
public:
    explicit TCountedNull(int& ACounter) : FCounter(ACounter) {}
    ~TCountedNull() override { ++FCounter; }

private:
    int& FCounter;
};

// Writes the table into a fresh memory stream and returns the bytes, so tests can compare the
// exact section text, line endings included.
std::string XrefText(const TPdfXref& AXref)
{
    TMemoryStream S;
    AXref.WriteToStream(S);
    return S.DataString();
}

} // namespace

// A new table already holds entry 0: free, generation 65535, no object and offset -1. It is
// written as ten zeros, and the subsection header counts it as 1 entry.
TEST(PdfXref, EmptyTableWritesTheFreeEntryOnly)
{
    TPdfXref Xref;
    EXPECT_EQ(Xref.GetItemCount(), 1);
    EXPECT_EQ(Xref.GetObject(0), nullptr);
    EXPECT_EQ(Xref.GetItem(0)->GetEntryType(), "f");
    EXPECT_EQ(Xref.GetItem(0)->GetGenerationNumber(), 65535);
    EXPECT_EQ(Xref.GetItem(0)->GetByteOffset(), -1);
    EXPECT_EQ(XrefText(Xref), "xref\r\n0 1\r\n0000000000 65535 f\r\n");
}

// Each AddObject gives the object the current item count as its number, makes it indirect with
// generation 0, and adds an "n" entry. For example, the third object gets number 3 and the count
// becomes 4.
TEST(PdfXref, NumbersFollowRegistrationOrder)
{
    TPdfXref Xref;
    TPdfObject* Objects[3] = {new TPdfNull(), new TPdfDictionary(&Xref), new TPdfStream(&Xref)};
    for (int I = 0; I < 3; ++I) {
        Xref.AddObject(Objects[I]);
        EXPECT_EQ(Objects[I]->GetObjectNumber(), I + 1);
        EXPECT_EQ(Objects[I]->GetObjectType(), otIndirectObject);
        EXPECT_EQ(Objects[I]->GetGenerationNumber(), 0);
        EXPECT_EQ(Xref.GetItemCount(), I + 2);
        EXPECT_EQ(Xref.GetObject(I + 1), Objects[I]);
        EXPECT_EQ(Xref.GetItem(I + 1)->GetValue(), Objects[I]);
        EXPECT_EQ(Xref.GetItem(I + 1)->GetEntryType(), "n");
    }
    // Indexes run from 0 to 3 here, so 4 and -1 both fall outside the list and raise EListError.
    EXPECT_THROW(Xref.GetObject(4), EListError);
    EXPECT_THROW(Xref.GetItem(-1), EListError);
}

// A second AddObject of the same object fails because it is already indirect, and it keeps number
// 1. A virtual proxy and a null pointer are rejected too. None of the failed calls adds an entry,
// so the count stays at 2: the free entry plus N.
TEST(PdfXref, AddObjectRefusesAnythingButAFreeDirectObject)
{
    TPdfXref Xref;
    auto* N = new TPdfNull();
    Xref.AddObject(N);
    try {
        Xref.AddObject(N);
        FAIL() << "no exception";
    } catch (const EPdfInvalidOperation& E) {
        EXPECT_EQ(E.Message(), "AddObject --wrong object type.");
    }
    EXPECT_EQ(N->GetObjectNumber(), 1);

    auto Proxy = TPdfVirtualObject::CreateVirtual(1);
    EXPECT_THROW(Xref.AddObject(Proxy.get()), EPdfInvalidOperation);
    EXPECT_THROW(Xref.AddObject(nullptr), EPdfInvalidValue);
    EXPECT_EQ(Xref.GetItemCount(), 2);
}

TEST(PdfXref, EntryLines)
{
    // A negative offset and zero both print ten zeros. Shorter offsets are zero-padded to ten
    // digits, values past the 32-bit range keep every digit, and an 11-digit offset widens the
    // field.
    const struct {
        int64_t Offset;
        const char* Line;
    } Cases[] = {
        {-1, "0000000000 00000 n"},
        {0, "0000000000 00000 n"},
        {11, "0000000011 00000 n"},
        {3000000000LL, "3000000000 00000 n"}, // past 2 GiB
        {9999999999LL, "9999999999 00000 n"},
        {12345678901LL, "12345678901 00000 n"}, // too long for the field: not cut
    };
    TPdfXrefEntry Entry(new TPdfNull()); // the entry owns its object
    for (const auto& C : Cases) {
        Entry.SetByteOffset(C.Offset);
        EXPECT_EQ(Entry.GetAsString(), C.Line);
    }
    // An entry built without an object is free ("f") and has generation 0 until one is set.
    TPdfXrefEntry Free(nullptr);
    EXPECT_EQ(Free.GetAsString(), "0000000000 00000 f");
    Free.SetGenerationNumber(65535);
    EXPECT_EQ(Free.GetAsString(), "0000000000 65535 f");
}

// Only entry 2 gets an offset, so entries 1 and 3 print zeros. The size is 11 bytes for "xref\r\n0
// 4\r\n" plus four 20-byte lines: 91.
TEST(PdfXref, SectionHasTwentyByteLinesAndUnwrittenOffsetsAsZero)
{
    TPdfXref Xref;
    for (int I = 0; I < 3; ++I)
        Xref.AddObject(new TPdfNull());
    Xref.GetItem(2)->SetByteOffset(4321);
    const std::string Text = XrefText(Xref);
    EXPECT_EQ(Text, "xref\r\n0 4\r\n"
                    "0000000000 65535 f\r\n"
                    "0000000000 00000 n\r\n"
                    "0000004321 00000 n\r\n"
                    "0000000000 00000 n\r\n");
    EXPECT_EQ(Text.size(), 11 + 4 * 20u);
}

TEST(PdfXref, DestroyingTheTableFreesEveryRegisteredObject)
{
    int Freed = 0;
    {
        TPdfXref Xref;
        for (int I = 0; I < 4; ++I)
            Xref.AddObject(new TCountedNull(Freed));
        auto* D = new TPdfDictionary(&Xref);
        Xref.AddObject(D);
        D->AddItem("Ref", Xref.GetObject(1)); // a reference, not a second owner
    }
    // A count of exactly 4 shows that each counted object's destructor ran once, even though D
    // also refers to object 1.
    EXPECT_EQ(Freed, 4);
}

// The trailing space counts, so the header is 11 bytes. That is why the first object in a saved
// file starts at offset 11.
TEST(PdfFraming, HeaderIsElevenBytes)
{
    TMemoryStream S;
    TPdfHeader().WriteToStream(S);
    EXPECT_EQ(S.DataString(), "%PDF-1.2 \r\n");
    EXPECT_EQ(S.GetSize(), 11);
}

// "Size" is found by name before anything sets it, and it is written ahead of Root and Info. Its
// value 3 is the free entry plus two objects. The address starts at 0, and 5000000000, past 32
// bits, is printed in full.
TEST(PdfFraming, TrailerKeepsSizeFirstAndWritesA64BitAddress)
{
    TPdfXref Xref;
    auto* Catalog = new TPdfDictionary(&Xref);
    auto* Info = new TPdfDictionary(&Xref);
    Xref.AddObject(Catalog);
    Xref.AddObject(Info);

    TPdfTrailer Trailer(&Xref);
    Trailer.Attributes().AddItem("Root", Catalog);
    Trailer.Attributes().AddItem("Info", Info);
    Trailer.Attributes().PdfNumberByName("Size")->SetValue(Xref.GetItemCount());
    EXPECT_EQ(Trailer.GetXrefAddress(), 0);
    Trailer.SetXrefAddress(5000000000LL);

    TMemoryStream S;
    Trailer.WriteToStream(S);
    EXPECT_EQ(S.DataString(), "trailer\r\n<<\r\n/Size 3\r\n/Root 1 0 R\r\n/Info 2 0 R\r\n>>\r\n"
                              "startxref\r\n5000000000\r\n%%EOF\r\n");
    // The trailer's attribute dictionary is not a free direct object, so the table refuses it.
    EXPECT_THROW(Xref.AddObject(&Trailer.Attributes()), EPdfInvalidOperation);
}

// A catalog, an information dictionary and a one-page tree, written the way the document saves.
class PdfWholeFile : public ::testing::Test {
protected:
    // Registers six objects in this order: catalog 1, info 2, pages 3, contents 4, font 5, page 6.
    // It then writes the header, records each object's offset just before writing it, places the
    // xref at the position after the last object, and sets Size only after everything is
    // registered, giving 7.
    std::string Save()
    {
        auto* Catalog = new TPdfDictionary(&FXref);
        FXref.AddObject(Catalog);
        Catalog->AddNameItem("Type", "Catalog");
        auto* InfoDict = new TPdfDictionary(&FXref);
        FXref.AddObject(InfoDict);
        InfoDict->AddItem("Producer", new TPdfText("Vellumix version 0.9"));
        auto* Pages = new TPdfDictionary(&FXref);
        FXref.AddObject(Pages);
        Pages->AddNameItem("Type", "Pages");
        Pages->AddItem("Kids", new TPdfArray(&FXref));
        Pages->AddNumberItem("Count", 1);

        auto* Contents = new TPdfStream(&FXref);
        FXref.AddObject(Contents);
        WriteString("BT\n/F0 12 Tf\n72 720 Td\n(Hello \\(PDF\\)) Tj\nET\n", Contents->Stream());

        auto* Font = new TPdfDictionary(&FXref);
        FXref.AddObject(Font);
        Font->AddNameItem("Type", "Font");
        Font->AddNameItem("Subtype", "Type1");
        Font->AddNameItem("BaseFont", "Helvetica");
        Font->AddNameItem("Encoding", "WinAnsiEncoding");

        auto* Page = new TPdfDictionary(&FXref);
        FXref.AddObject(Page);
        Page->AddNameItem("Type", "Page");
        Page->AddItem("Parent", Pages);
        Page->AddItem("MediaBox", TPdfArray::CreateNumArray(&FXref, {0, 0, 596, 842}));
        // Resources and the font map are direct values moved into their dictionaries, never passed
        // to AddObject, so they get no number and no entry.
        auto Resources = std::make_unique<TPdfDictionary>(&FXref);
        auto FontMap = std::make_unique<TPdfDictionary>(&FXref);
        FontMap->AddItem("F0", Font);
        Resources->AddItem("Font", std::move(FontMap));
        Resources->AddItem("ProcSet", new TPdfArray(&FXref));
        Resources->PdfArrayByName("ProcSet")->AddItem(new TPdfName("PDF"));
        Resources->PdfArrayByName("ProcSet")->AddItem(new TPdfName("Text"));
        Page->AddItem("Resources", std::move(Resources));
        Page->AddItem("Contents", Contents);
        Pages->PdfArrayByName("Kids")->AddItem(Page);

        // The catalog and info wrappers fill existing dictionaries and make no AddObject calls, so
        // the entry count stays at 7.
        TPdfCatalog CatalogWrapper;
        CatalogWrapper.SetData(Catalog);
        CatalogWrapper.SetPages(Pages);
        CatalogWrapper.SetPageMode(pmUseNone);
        CatalogWrapper.SetPageLayout(plSinglePage);
        TPdfInfo Info;
        Info.SetData(InfoDict);
        Info.SetCreationDate(Now());
        Info.SetTitle("P\xF8\xEDklad (1)");

        TPdfTrailer Trailer(&FXref);
        Trailer.Attributes().AddItem("Root", Catalog);
        Trailer.Attributes().AddItem("Info", InfoDict);

        TMemoryStream S;
        TPdfHeader().WriteToStream(S);
        // Starts at 1 because entry 0 is the free entry and has no object to write.
        for (int32_t K = 1; K < FXref.GetItemCount(); ++K) {
            FXref.GetItem(K)->SetByteOffset(S.GetPosition());
            FXref.GetObject(K)->WriteValueToStream(S);
        }
        Trailer.SetXrefAddress(S.GetPosition());
        FXref.WriteToStream(S);
        Trailer.Attributes().PdfNumberByName("Size")->SetValue(FXref.GetItemCount());
        Trailer.WriteToStream(S);
        return S.DataString();
    }

    TPdfXref FXref;
};

TEST_F(PdfWholeFile, OffsetsPointAtEveryObjectLineAndQpdfAcceptsTheFile)
{
    const std::string Pdf = Save();

    // The +2 skips the CRLF that ends the last object. If find fails, npos + 2 wraps around, which
    // is why the assertion compares against npos + 2.
    const size_t XrefPos = Pdf.find("\r\nxref\r\n") + 2;
    ASSERT_NE(XrefPos, std::string::npos + 2);
    // 11 is the length of "startxref\r\n". The rest of the file must be the xref's decimal offset
    // followed by %%EOF.
    const std::string Tail = Pdf.substr(Pdf.rfind("startxref\r\n") + 11);
    EXPECT_EQ(Tail, std::to_string(XrefPos) + "\r\n%%EOF\r\n");

    const size_t FirstEntry = XrefPos + std::string("xref\r\n0 7\r\n").size();
    ASSERT_EQ(Pdf.substr(XrefPos, FirstEntry - XrefPos), "xref\r\n0 7\r\n");
    // Entry K starts 20*K bytes after the subsection header, and entry 0 is skipped. Each offset
    // must land on "K 0 obj\r\n", whose length is K's digit count plus 8; for K = 6 that is 9
    // bytes.
    for (int K = 1; K < 7; ++K) {
        const std::string Line = Pdf.substr(FirstEntry + 20 * K, 20);
        ASSERT_TRUE(std::regex_match(Line, std::regex("[0-9]{10} 00000 n\r\n"))) << Line;
        const size_t Offset = std::stoul(Line.substr(0, 10));
        EXPECT_EQ(Pdf.substr(Offset, std::to_string(K).size() + 8), std::to_string(K) + " 0 obj\r\n") << K;
    }
    EXPECT_EQ(FXref.GetItem(1)->GetByteOffset(), 11);
    EXPECT_NE(Pdf.find("trailer\r\n<<\r\n/Size 7\r\n/Root 1 0 R\r\n/Info 2 0 R\r\n>>\r\n"),
              std::string::npos);

    // Dates are masked before the golden comparison because the creation date comes from Now().
    EXPECT_TRUE(testsupport::MatchesGolden(testsupport::MaskPdfDates(Pdf), "pdf/golden/whole-file.pdf"));

    // The bytes are written to a real file so the external checker can open the saved PDF.
    testsupport::TTempDir Dir;
    testsupport::WriteFileBytes(Dir / "whole.pdf", Pdf);
    EXPECT_TRUE(testsupport::QpdfCheck(Dir / "whole.pdf"));
}
