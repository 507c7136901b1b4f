// The seventeen registered CID faces: their font objects, widths, encodings and measuring.
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "cidfonts/PdfGBFonts.h"
#include "cidfonts/PdfJPFonts.h"
#include "pdf/PdfDoc.h"
#include "pdf/PdfFonts.h"
#include "pdf/PdfRegistry.h"
#include "tests/TestSupport.h"

using testsupport::ExpectRaises;

namespace {

// Names which W array a face writes: the single fixed range, or the proportional table of the
// PGothic or PMincyo family.
enum TWidths { wFixed, wPGothic, wPMincyo };

struct TFaceCase {
    const char* Name;
    const std::type_info& Class;
    int32_t Flags;
    int32_t ItalicAngle;
    int32_t StemV;
    const char* Encoding;
    TWidths W;
};

// Each face has one row. Bold rows differ from plain ones in Flags and StemV, and italic rows
// differ in ItalicAngle. The proportional families also differ in encoding and widths.
const TFaceCase FACES[] = {
    {"Gothic", typeid(TPdfGothic), 5, 0, 78, "90ms-RKSJ-H", wFixed},
    {"Gothic,Bold", typeid(TPdfGothicBold), 262149, 0, 156, "90ms-RKSJ-H", wFixed},
    {"Gothic,Italic", typeid(TPdfGothicItalic), 5, -11, 78, "90ms-RKSJ-H", wFixed},
    {"Gothic,BoldItalic", typeid(TPdfGothicBoldItalic), 262149, -11, 156, "90ms-RKSJ-H", wFixed},
    {"Mincyo", typeid(TPdfMincyo), 7, 0, 78, "90ms-RKSJ-H", wFixed},
    {"Mincyo,Bold", typeid(TPdfMincyoBold), 262151, 0, 156, "90ms-RKSJ-H", wFixed},
    {"Mincyo,Italic", typeid(TPdfMincyoItalic), 7, -11, 78, "90ms-RKSJ-H", wFixed},
    {"Mincyo,BoldItalic", typeid(TPdfMincyoBoldItalic), 262151, -11, 156, "90ms-RKSJ-H", wFixed},
    {"PGothic", typeid(TPdfPGothic), 4, 0, 78, "90msp-RKSJ-H", wPGothic},
    {"PGothic,Bold", typeid(TPdfPGothicBold), 262148, 0, 156, "90msp-RKSJ-H", wPGothic},
    {"PGothic,Italic", typeid(TPdfPGothicItalic), 4, -11, 78, "90msp-RKSJ-H", wPGothic},
    {"PGothic,BoldItalic", typeid(TPdfPGothicBoldItalic), 262148, -11, 156, "90msp-RKSJ-H", wPGothic},
    {"PMincyo", typeid(TPdfPMincyo), 6, 0, 78, "90msp-RKSJ-H", wPMincyo},
    {"PMincyo,Bold", typeid(TPdfPMincyoBold), 262150, 0, 156, "90msp-RKSJ-H", wPMincyo},
    {"PMincyo,Italic", typeid(TPdfPMincyoItalic), 6, -11, 78, "90msp-RKSJ-H", wPMincyo},
    {"PMincyo,BoldItalic", typeid(TPdfPMincyoBoldItalic), 262150, -11, 156, "90msp-RKSJ-H", wPMincyo},
    {"Chinese", typeid(TPdfChinese), 5, 0, 78, "GB-EUC-H", wFixed},
};

// The first CIDs and widths counts of the ten pairs of a proportional W array.
constexpr int32_t PAIR_FIRST[10] = {1, 326, 633, 771, 780, 790, 816, 842, 925, 988};
// The counts sum to 461, the number of width ranges GetWidthItems returns. Pair 1 covers CIDs 1 to
// 95, and pair 10 covers CIDs 988 to 1010.
constexpr int32_t PAIR_COUNT[10] = {95, 64, 63, 8, 10, 26, 26, 83, 63, 23};

std::vector<int32_t> Numbers(const TPdfArray& A)
{
    std::vector<int32_t> R;
    for (int32_t I = 0; I < A.GetItemCount(); ++I) {
        // An item that is not a number becomes INT32_MIN, so a wrong W array fails the comparison
        // instead of crashing.
        const auto* N = dynamic_cast<const TPdfNumber*>(A.GetItems(I));
        R.push_back(N != nullptr ? N->Value() : INT32_MIN);
    }
    return R;
}

std::string NameOf(const TPdfDictionary& D, const std::string& AKey)
{
    const TPdfName* N = D.PdfNameByName(AKey);
    return N != nullptr ? N->Value() : "<none>";
}

int32_t NumberOf(const TPdfDictionary& D, const std::string& AKey)
{
    const TPdfNumber* N = D.PdfNumberByName(AKey);
    return N != nullptr ? N->Value() : INT32_MIN;
}

class CidFacesTest : public ::testing::Test {
protected:
    void SetUp() override { Doc.NewDoc(); }

    TPdfType0Font* Font(const std::string& AName)
    {
        // EXPECT_NE records a failed lookup but still returns null, so a caller that dereferences
        // the result must assert on it first.
        auto* F = dynamic_cast<TPdfType0Font*>(Doc.GetFont(AName));
        EXPECT_NE(F, nullptr) << AName;
        return F;
    }
    TPdfDictionary* Descendant(TPdfType0Font* F)
    {
        // The CID font is the first item of the Type0 dictionary's DescendantFonts array.
        return dynamic_cast<TPdfDictionary*>(F->GetData()->PdfArrayByName("DescendantFonts")->GetItems(0));
    }

    TPdfDoc Doc;
};

TEST_F(CidFacesTest, EveryFaceWritesItsValues)
{
    for (const TFaceCase& C : FACES) {
        SCOPED_TRACE(C.Name);
        TPdfType0Font* F = Font(C.Name);
        ASSERT_NE(F, nullptr);
        // typeid on the dereferenced font gives its dynamic class, so a name mapped to the wrong
        // face class fails here.
        EXPECT_EQ(typeid(*F), C.Class);
        const TPdfDictionary& Type0 = *F->GetData();
        const TPdfDictionary& CidFont = *Descendant(F);
        const TPdfDictionary& Descriptor = *CidFont.PdfDictionaryByName("FontDescriptor");
        EXPECT_EQ(NameOf(Type0, "BaseFont"), C.Name);
        EXPECT_EQ(NameOf(CidFont, "BaseFont"), C.Name);
        EXPECT_EQ(NameOf(Descriptor, "FontName"), C.Name);
        EXPECT_EQ(NameOf(Type0, "Encoding"), C.Encoding);
        EXPECT_EQ(NumberOf(Descriptor, "Flags"), C.Flags);
        EXPECT_EQ(NumberOf(Descriptor, "ItalicAngle"), C.ItalicAngle);
        EXPECT_EQ(NumberOf(Descriptor, "StemV"), C.StemV);
        // Only the Chinese face uses the GB1 ordering; every Japanese face writes Japan1.
        const bool Chinese = C.Class == typeid(TPdfChinese);
        EXPECT_EQ(CidFont.PdfDictionaryByName("CIDSystemInfo")->PdfTextByName("Ordering")->Value(),
                  Chinese ? "GB1" : "Japan1");

        const TPdfArray& W = *CidFont.PdfArrayByName("W");
        // Fixed faces write [231 631 500] and nothing proportional, so the pair checks are skipped
        // for them.
        if (C.W == wFixed) {
            EXPECT_EQ(Numbers(W), (std::vector<int32_t>{231, 631, 500}));
            continue;
        }
        // A proportional W array alternates a first CID with an array of widths, ten pairs in all,
        // which makes 20 items.
        ASSERT_EQ(W.GetItemCount(), 20);
        for (int K = 0; K < 10; ++K) {
            SCOPED_TRACE("pair " + std::to_string(K + 1));
            EXPECT_EQ(NumberOf(CidFont, "DW"), 1000);
            const auto* First = dynamic_cast<const TPdfNumber*>(W.GetItems(2 * K));
            const auto* Widths = dynamic_cast<const TPdfArray*>(W.GetItems(2 * K + 1));
            ASSERT_NE(First, nullptr);
            ASSERT_NE(Widths, nullptr);
            EXPECT_EQ(First->Value(), PAIR_FIRST[K]);
            EXPECT_EQ(Widths->GetItemCount(), PAIR_COUNT[K]);
        }
        // The width ranges read back: one per proportional CID.
        EXPECT_EQ(F->GetWidthItems().size(), 461u);
    }
}

struct TTellingWidths {
    const char* Family;
    std::vector<int32_t> Cid1To16;
    int32_t Cid34;
    int32_t Digits; // CIDs 780..789
    int32_t Cid1010;
};

// CID 1010 is the last CID of pair 10 (988 + 23 - 1), and CIDs 780 to 789 make up the whole of
// pair 5.
const TTellingWidths TELLING[] = {
    {"PGothic",
     {305, 219, 500, 500, 500, 500, 594, 203, 305, 305, 500, 500, 203, 500, 203, 500},
     633,
     684,
     777},
    {"PMincyo",
     {305, 305, 461, 500, 500, 500, 613, 305, 305, 305, 500, 500, 305, 500, 305, 500},
     664,
     621,
     766},
};

TEST_F(CidFacesTest, ProportionalTellingWidths)
{
    TPdfType0Font* PGothic = Font("PGothic");
    TPdfType0Font* PMincyo = Font("PMincyo");
    for (const TTellingWidths& T : TELLING) {
        SCOPED_TRACE(T.Family);
        // The bold and italic faces share their family's widths.
        for (const std::string Suffix : {"", ",Bold", ",Italic", ",BoldItalic"}) {
            TPdfType0Font* F = Font(T.Family + Suffix);
            for (int32_t Cid = 1; Cid <= 16; ++Cid)
                EXPECT_EQ(F->CIDWidth(Cid), T.Cid1To16[Cid - 1]) << "CID " << Cid;
            EXPECT_EQ(F->CIDWidth(34), T.Cid34);
            for (int32_t Cid = 780; Cid <= 789; ++Cid)
                EXPECT_EQ(F->CIDWidth(Cid), T.Digits) << "CID " << Cid;
            EXPECT_EQ(F->CIDWidth(1010), T.Cid1010);
            // CIDs 771 to 778 are the eight CIDs of pair 4.
            const int32_t Symbols[] = {1000, 1000, 1000, 1000, 1000, 500, 500, 500};
            for (int32_t Cid = 771; Cid <= 778; ++Cid)
                EXPECT_EQ(F->CIDWidth(Cid), Symbols[Cid - 771]) << "CID " << Cid;
            // Gaps between the pairs and the CIDs after the last fall back.
            for (int32_t Cid : {0, 96, 325, 390, 632, 696, 779, 1011})
                EXPECT_EQ(F->CIDWidth(Cid), 0) << "CID " << Cid;
        }
    }
    // Pair 2 spans CIDs 326 to 389. Its first eight widths are checked for PGothic, and all 64
    // must be equal in the two families.
    const int32_t KanaStart[] = {500, 441, 441, 441, 441, 441, 547, 523};
    for (int32_t Cid = 326; Cid <= 389; ++Cid) {
        if (Cid < 334) {
            EXPECT_EQ(PGothic->CIDWidth(Cid), KanaStart[Cid - 326]) << "CID " << Cid;
        }
        EXPECT_EQ(PGothic->CIDWidth(Cid), PMincyo->CIDWidth(Cid)) << "CID " << Cid;
    }
}

// With every byte a single-byte character, as here.
TEST_F(CidFacesTest, MeasuringByBytes)
{
    // Each fixed face measures all 256 single bytes at 500.
    for (const TFaceCase& C : FACES) {
        if (C.W != wFixed) continue;
        SCOPED_TRACE(C.Name);
        TPdfType0Font* F = Font(C.Name);
        for (int B = 0; B < 256; ++B)
            EXPECT_EQ(F->GetCharWidth(std::string(1, static_cast<char>(B)), 1), 500) << "byte " << B;
    }
    // In the proportional families, a byte whose CID falls in no range measures 500 with
    // GetCharWidth, although CIDWidth returns 0 for such CIDs.
    for (const char* Name : {"PGothic", "PMincyo"}) {
        SCOPED_TRACE(Name);
        TPdfType0Font* F = Font(Name);
        EXPECT_EQ(F->GetCharWidth("~", 1), 500); // CID 631, in no range
        EXPECT_EQ(F->GetCharWidth("\x80", 1), 500);
        EXPECT_EQ(F->GetCharWidth("\xA1", 1), 441); // CID 327
        EXPECT_EQ(F->GetCharWidth(" ", 1), 305);
    }
    // 633 and 664 are the widths TELLING gives each family for CID 34.
    EXPECT_EQ(Font("PGothic")->GetCharWidth("A", 1), 633);
    EXPECT_EQ(Font("PMincyo")->GetCharWidth("A", 1), 664);
}

TEST_F(CidFacesTest, CanvasMeasuresWithTheFaceWidths)
{
    Doc.AddPage();
    TPdfCanvas* Canvas = Doc.GetCanvas();
    Canvas->SetFont("PGothic", 10);
    // Widths are in thousandths of the font size: two A's at 633 each give 1266 * 10 / 1000 =
    // 12.66.
    EXPECT_FLOAT_EQ(Canvas->TextWidth("AA"), 12.66f);
    Canvas->SetFont("PMincyo", 10);
    // A at 664 plus ~ at 500 give 1164 * 10 / 1000 = 11.64.
    EXPECT_FLOAT_EQ(Canvas->TextWidth("A~"), 11.64f);
    Canvas->SetFont("Chinese", 20);
    // Three bytes at 500 each give 1500 * 20 / 1000 = 30.
    EXPECT_FLOAT_EQ(Canvas->TextWidth("abc"), 30.0f);
}

TEST_F(CidFacesTest, NamesIgnoreLetterCase)
{
    // The lookup ignores letter case. GetName keeps the spelling that was asked for, while
    // BaseFont is written as the registered Gothic.
    TPdfFont* Lower = Doc.GetFont("gothic");
    EXPECT_EQ(typeid(*Lower), typeid(TPdfGothic));
    EXPECT_EQ(Lower->GetName(), "gothic");
    EXPECT_EQ(NameOf(*Lower->GetData(), "BaseFont"), "Gothic");
    EXPECT_EQ(typeid(*Doc.GetFont("PMINCYO,BOLDITALIC")), typeid(TPdfPMincyoBoldItalic));
    // PdfLazFindClass finds the class by face name as well as by class name, ignoring case.
    EXPECT_EQ(PdfLazFindClass("chinese"), PdfLazFindClass("TPdfChinese"));
}

TEST(CidFaces, CreateNeedsATable)
{
    TPdfGothic Gothic;
    // The Japanese and Chinese classes both refuse a null xref with the same message.
    ExpectRaises<EPdfInvalidValue>([&] { Gothic.Create(nullptr, "Gothic"); }, "Create --xref is null.");
    TPdfChinese Chinese;
    ExpectRaises<EPdfInvalidValue>([&] { Chinese.Create(nullptr, "Chinese"); }, "Create --xref is null.");
}

TEST(CidFaces, ChineseLookup)
{
    // Indexes start at 1. Here 1 and 2 both lie within the two-byte string and return 0, while 0
    // or an index past the end raises.
    EXPECT_EQ(CharToCMap_GB_EUC_H("\xB0\xA1", 1), 0);
    EXPECT_EQ(CharToCMap_GB_EUC_H("\xB0\xA1", 2), 0);
    ExpectRaises<EPdfInvalidValue>([] { CharToCMap_GB_EUC_H("a", 2); },
                                   "CharToCMap_GB_EUC_H --index out of range.");
    ExpectRaises<EPdfInvalidValue>([] { CharToCMap_GB_EUC_H("a", 0); },
                                   "CharToCMap_GB_EUC_H --index out of range.");
}

} // namespace
