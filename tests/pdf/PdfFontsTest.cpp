// The standard fonts (dictionaries, width tables), the script font and the class registry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pdf/PdfFonts.h"
#include "pdf/PdfRegistry.h"
#include "pdf/PdfXref.h"
#include "tests/TestSupport.h"
#include "tests/pdf/PdfTestUtil.h"

using pdftest::ValueWritten;
using testsupport::ExpectRaises;

namespace {

// Makes a font the way the document does: find the class, make a plain instance, call Create.
std::unique_ptr<TPdfFont> MakeFont(TPdfXref& AXref, const std::string& AName)
{
    // The registry maps the alias to a class whose Create makes a default instance owned as
    // TPersistent; only when that instance is a TPdfFont is it handed to a font-typed owner, so a
    // non-font instance is freed by Instance as the throw unwinds.
    std::unique_ptr<TPersistent> Instance = PdfLazFindClass(AName)->Create();
    auto* Font = dynamic_cast<TPdfFont*>(Instance.get());
    if (Font == nullptr) throw std::runtime_error(AName + " is not a font class");
    // Ownership is released here before Result takes the same pointer, so the object is deleted
    // once and not twice.
    Instance.release();
    std::unique_ptr<TPdfFont> Result(Font);
    // The second, two-argument Create is what builds the font's objects in AXref; the plain
    // instance made above has none yet.
    Result->Create(&AXref, AName);
    return Result;
}

int32_t WidthOf(TPdfFont& AFont, int ACode)
{
    return AFont.GetCharWidth(std::string(1, static_cast<char>(ACode)), 1);
}

// One standard face: the alias the document asks for, the class registered for it, the BaseFont
// name it writes, and whether every code from 32 up measures 600.
struct TFace {
    const char* Alias;
    const char* ClassName;
    const char* BaseFont;
    bool Fixed;
};

// Four fixed-width faces and eight proportional ones; the fixed flag decides the expected widths
// in the tests below.
const TFace Faces[] = {
    {"FixedWidth", "TPdfFixedWidth", "Courier", true},
    {"FixedWidth-Bold", "TPdfFixedWidthBold", "Courier-Bold", true},
    {"FixedWidth-Italic", "TPdfFixedWidthItalic", "Courier-Oblique", true},
    {"FixedWidth-BoldItalic", "TPdfFixedWidthBoldItalic", "Courier-BoldOblique", true},
    {"Arial", "TPdfArial", "Helvetica", false},
    {"Arial-Bold", "TPdfArialBold", "Helvetica-Bold", false},
    {"Arial-Italic", "TPdfArialItalic", "Helvetica-Oblique", false},
    {"Arial-BoldItalic", "TPdfArialBoldItalic", "Helvetica-BoldOblique", false},
    {"Times-Roman", "TPdfTimesRoman", "Times-Roman", false},
    {"Times-Bold", "TPdfTimesBold", "Times-Bold", false},
    {"Times-Italic", "TPdfTimesItalic", "Times-Italic", false},
    {"Times-BoldItalic", "TPdfTimesBoldItalic", "Times-BoldItalic", false},
};

// Runs each TEST_P once per row of Faces.
class StandardFontTest : public testing::TestWithParam<TFace> {};

TEST_P(StandardFontTest, DictionaryIsWrittenWithoutWidths)
{
    const TFace& Face = GetParam();
    TPdfXref Xref;
    auto Font = MakeFont(Xref, Face.Alias);
    // The xref already holds one item before any font is made (the FontBase test leaves the count
    // at 1), so the font adds exactly one object, its dictionary at index 1.
    ASSERT_EQ(Xref.GetItemCount(), 2);
    TPdfDictionary* Dic = Font->GetData();
    ASSERT_EQ(Dic, Xref.GetObject(1));
    EXPECT_EQ(Font->GetName(), Face.Alias);

    // The dictionary holds a Widths array of 224 numbers, one for each code 32..255, yet the
    // expected text below has no /Widths key, so writing leaves it out for these faces.
    const TPdfArray* Widths = Dic->PdfArrayByName("Widths");
    ASSERT_NE(Widths, nullptr);
    EXPECT_EQ(Widths->GetItemCount(), 224);

    // Keys are written in the order they were added, so /Name added after Create comes out last.
    Dic->AddNameItem("Name", "F0"); // as the document adds it
    EXPECT_EQ(ValueWritten(*Dic),
              std::string("1 0 obj\r\n<<\r\n/Type /Font\r\n/Subtype /Type1\r\n"
                          "/Encoding /WinAnsiEncoding\r\n/FirstChar 32\r\n/LastChar 255\r\n"
                          "/BaseFont /") +
                  Face.BaseFont + "\r\n/Name /F0\r\n>>\r\nendobj\r\n");
}

TEST_P(StandardFontTest, CodesBelowSpaceMeasureZeroAndUnusedCodesFollowTheFamily)
{
    const TFace& Face = GetParam();
    TPdfXref Xref;
    auto Font = MakeFont(Xref, Face.Alias);
    for (int Code = 0; Code < 32; ++Code)
        EXPECT_EQ(WidthOf(*Font, Code), 0) << "code " << Code;
    // These codes measure 0 in the proportional faces and 600 in the fixed ones.
    for (int Code : {127, 129, 141, 143, 144, 157, 160, 173})
        EXPECT_EQ(WidthOf(*Font, Code), Face.Fixed ? 600 : 0) << "code " << Code;
    const int32_t Digit = WidthOf(*Font, '0');
    // Code 128 measures like the digit '0' in a proportional face, e.g. 556 wherever '0' measures
    // 556.
    EXPECT_EQ(WidthOf(*Font, 128), Face.Fixed ? 600 : Digit);
    // In a fixed face no code from 32 through 255 differs from 600.
    if (Face.Fixed) {
        for (int Code = 32; Code < 256; ++Code)
            EXPECT_EQ(WidthOf(*Font, Code), 600) << "code " << Code;
    }
}

// Each instance is named after the face's class name, as the lambda returns it.
INSTANTIATE_TEST_SUITE_P(Faces, StandardFontTest, testing::ValuesIn(Faces),
                         [](const testing::TestParamInfo<TFace>& I) {
                             return std::string(I.param.ClassName);
                         });

// Codes 32..47, then 65 and 255.
struct TTellingRow {
    // Faces that share one row of widths; Widths[K] is the width of Codes[K], 18 values per row.
    std::vector<const char*> Aliases;
    std::vector<int32_t> Widths;
};

TEST(StandardFontWidths, TellingRows)
{
    const int Codes[] = {32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 65, 255};
    const TTellingRow Rows[] = {
        {{"Arial", "Arial-Italic"},
         {278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278, 667, 500}},
        {{"Arial-Bold", "Arial-BoldItalic"},
         {278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278, 722, 556}},
        {{"Times-Roman"},
         {250, 333, 408, 500, 500, 833, 778, 180, 333, 333, 500, 564, 250, 333, 250, 278, 722, 500}},
        {{"Times-Bold"},
         {250, 333, 555, 500, 500, 1000, 833, 278, 333, 333, 500, 570, 250, 333, 250, 278, 722, 500}},
        {{"Times-Italic"},
         {250, 333, 420, 500, 500, 833, 778, 214, 333, 333, 500, 675, 250, 333, 250, 278, 611, 444}},
        {{"Times-BoldItalic"},
         {250, 389, 555, 500, 500, 833, 778, 278, 333, 333, 500, 570, 250, 333, 250, 278, 667, 444}},
    };
    // One xref serves all fonts; each MakeFont adds its own dictionary to it.
    TPdfXref Xref;
    for (const TTellingRow& Row : Rows)
        for (const char* Alias : Row.Aliases) {
            auto Font = MakeFont(Xref, Alias);
            for (size_t K = 0; K < std::size(Codes); ++K)
                EXPECT_EQ(WidthOf(*Font, Codes[K]), Row.Widths[K]) << Alias << " code " << Codes[K];
        }
}

TEST(StandardFontWidths, PublishedMetricsOfFurtherGlyphs)
{
    struct TCase {
        const char* Alias;
        int Code;
        int32_t Width;
    };
    const TCase Cases[] = {
        {"Arial", 'W', 944},
        {"Arial", 'i', 222},
        {"Arial", 'm', 833},
        {"Arial", 149, 350},
        {"Arial", 153, 1000},
        {"Arial", 169, 737},
        {"Arial", 198, 1000},
        {"Arial", 223, 611},
        {"Arial", 166, 260},
        {"Arial-Bold", 'i', 278},
        {"Arial-Bold", 'm', 889},
        {"Arial-Bold", 147, 500},
        {"Arial-Bold", 181, 611},
        {"Arial-Bold", 254, 611},
        {"Arial-Bold", 166, 280},
        {"Times-Roman", 'a', 444},
        {"Times-Roman", 'm', 778},
        {"Times-Roman", 153, 980},
        {"Times-Roman", 169, 760},
        {"Times-Roman", 198, 889},
        {"Times-Roman", 147, 444},
        {"Times-Bold", 'W', 1000},
        {"Times-Bold", 'a', 500},
        {"Times-Bold", 169, 747},
        {"Times-Bold", 223, 556},
        {"Times-Bold", 230, 722},
        {"Times-Italic", 'm', 722},
        {"Times-Italic", 'W', 833},
        {"Times-Italic", 151, 889},
        {"Times-Italic", 133, 889},
        {"Times-Italic", 159, 556},
        {"Times-Italic", 'z', 389},
        {"Times-BoldItalic", 'W', 889},
        {"Times-BoldItalic", 181, 576},
        {"Times-BoldItalic", 159, 611},
        {"Times-BoldItalic", 198, 944},
    };
    TPdfXref Xref;
    for (const TCase& C : Cases)
        EXPECT_EQ(WidthOf(*MakeFont(Xref, C.Alias), C.Code), C.Width) << C.Alias << " code " << C.Code;
}

// The oblique Helvetica faces must give the upright face's width for all 256 codes, including the
// zero widths below 32.
TEST(StandardFontWidths, ObliqueHelveticaMeasuresLikeUpright)
{
    TPdfXref Xref;
    const std::pair<const char*, const char*> Pairs[] = {{"Arial", "Arial-Italic"},
                                                         {"Arial-Bold", "Arial-BoldItalic"}};
    for (const auto& [Upright, Oblique] : Pairs) {
        auto A = MakeFont(Xref, Upright);
        auto B = MakeFont(Xref, Oblique);
        for (int Code = 0; Code < 256; ++Code)
            EXPECT_EQ(WidthOf(*A, Code), WidthOf(*B, Code)) << Oblique << " code " << Code;
    }
}

// Positions count from 1, so 1..3 are the only valid positions of the 3-byte text; 0, -1 and 4,
// and any position in an empty string, raise this message.
TEST(StandardFontWidths, MeasuresTheByteAtAOneBasedPosition)
{
    TPdfXref Xref;
    auto Font = MakeFont(Xref, "Arial");
    const std::string Text = "iW\xE9"; // i, W, e acute
    EXPECT_EQ(Font->GetCharWidth(Text, 1), 222);
    EXPECT_EQ(Font->GetCharWidth(Text, 2), 944);
    EXPECT_EQ(Font->GetCharWidth(Text, 3), 556);
    for (int32_t Pos : {0, -1, 4})
        ExpectRaises<EPdfInvalidValue>([&] { Font->GetCharWidth(Text, Pos); },
                                       "GetCharWidth --index out of range.");
    ExpectRaises<EPdfInvalidValue>([&] { Font->GetCharWidth("", 1); }, "GetCharWidth --index out of range.");
}

// The base class keeps the name passed to Create, builds no dictionary and measures every byte as
// 0.
TEST(FontBase, StoresTheNameAndMeasuresZero)
{
    TPdfXref Xref;
    TPdfFont Font;
    Font.Create(&Xref, "Any-Name");
    EXPECT_EQ(Font.GetName(), "Any-Name");
    EXPECT_EQ(Font.GetCharWidth("abc", 2), 0);
    EXPECT_EQ(Font.GetData(), nullptr);
    EXPECT_EQ(Xref.GetItemCount(), 1); // the base builds nothing
}

// Rows are appended in table order, and a key added again replaces the old entry and moves to the
// end: after Names the keys are B, A; the ints append C, then B again, giving A, C, B with B now 7
// and its name gone.
TEST(FontBase, AddsTableRowsInOrder)
{
    const TPDF_STR_TBL Names[] = {{"B", "Two"}, {"A", "One"}};
    const TPDF_INT_TBL Ints[] = {{"C", -3}, {"B", 7}};
    TPdfDictionary Dic(nullptr);
    TPdfFont::AddStrElements(&Dic, Names);
    TPdfFont::AddIntElements(&Dic, Ints);
    TPdfFont::AddStrElements(&Dic, {});
    EXPECT_EQ(pdftest::Written(Dic), "<<\r\n/A /One\r\n/C -3\r\n/B 7\r\n>>");
}

// The script font adds two objects: its dictionary at 1, which refers to the descriptor as "2 0
// R", and the descriptor at 2; unlike the standard faces it writes its Widths.
TEST(ScriptFont, WritesItsDescriptorAndWidths)
{
    TPdfXref Xref;
    TPdfScript Font;
    Font.Create(&Xref, "Script");
    ASSERT_EQ(Xref.GetItemCount(), 3);
    ASSERT_EQ(Font.GetData(), Xref.GetObject(1));
    Font.GetData()->AddNameItem("Name", "F0");

    std::string Widths = "[";
    // The widths of codes 32..47, the first 16 of the 224 written.
    const int32_t Row32[] = {323, 202, 323, 424, 404, 485, 525, 202, 283, 283, 323, 525, 202, 525, 202, 444};
    for (int32_t W : Row32)
        Widths += std::to_string(W) + " ";
    const std::string Body = ValueWritten(*Font.GetData());
    // rfind with a start of 0 can only match at 0, so this checks that Body begins with the
    // expected text.
    EXPECT_EQ(Body.rfind(
                  "1 0 obj\r\n<<\r\n/Type /Font\r\n/Subtype /Type1\r\n/Encoding /WinAnsiEncoding\r\n"
                  "/FirstChar 32\r\n/LastChar 255\r\n/BaseFont /Script\r\n/FontDescriptor 2 0 R\r\n/Widths " +
                      Widths,
                  0),
              0u)
        << Body;
    // The array ends with the widths of codes 254 and 255, the latter matching the 303 measured in
    // the next test.
    EXPECT_NE(Body.find(" 384 303 ]\r\n/Name /F0\r\n>>\r\nendobj\r\n"), std::string::npos) << Body;
    EXPECT_EQ(Font.GetData()->PdfArrayByName("Widths")->GetItemCount(), 224);

    EXPECT_EQ(ValueWritten(*Xref.GetObject(2)),
              "2 0 obj\r\n<<\r\n/Type /FontDescriptor\r\n/FontName /Script\r\n/Encoding /WinAnsiEncoding\r\n"
              "/Ascent 758\r\n/CapHeight 758\r\n/Descent -363\r\n/Flags 96\r\n/ItalicAngle 0\r\n/StemV 78\r\n"
              "/MissingWidth 202\r\n/FontBBox [-184 -363 505 758 ]\r\n>>\r\nendobj\r\n");
}

TEST(ScriptFont, MeasuresFromItsOwnTable)
{
    TPdfXref Xref;
    TPdfScript Font;
    Font.Create(&Xref, "Script");
    const std::pair<int, int32_t> Cases[] = {{0, 0},     {31, 0},    {32, 323},  {'A', 404}, {'m', 505},
                                             {128, 202}, {145, 222}, {198, 566}, {255, 303}};
    for (const auto& [Code, Width] : Cases)
        EXPECT_EQ(WidthOf(Font, Code), Width) << "code " << Code;
}

// A dictionary shaped like a font's, for the width-table reader.
std::unique_ptr<TPdfDictionary> WidthDictionary(int32_t AFirstChar, std::vector<int32_t> AWidths)
{
    // LastChar is FirstChar + count - 1, e.g. 65 and three widths give 67; an empty vector gives
    // FirstChar - 1.
    auto Dic = std::make_unique<TPdfDictionary>(nullptr);
    Dic->AddNumberItem("FirstChar", AFirstChar);
    Dic->AddNumberItem("LastChar", AFirstChar + static_cast<int32_t>(AWidths.size()) - 1);
    Dic->AddItem("Widths", TPdfArray::CreateNumArray(nullptr, AWidths));
    return Dic;
}

// Codes outside FirstChar..LastChar take MissingWidth (77 here), and a stored width keeps only its
// low 16 bits: 70000 & 0xFFFF = 4464.
TEST(Type1FontSetData, FillsFromFirstCharWithMissingWidthAsDefault)
{
    TPdfType1Font Font;
    auto Dic = WidthDictionary(65, {100, 200, 70000});
    Dic->AddNumberItem("MissingWidth", 77);
    Font.SetData(Dic.get());
    EXPECT_EQ(Font.GetData(), Dic.get());
    EXPECT_EQ(Font.GetFirstChar(), 65);
    EXPECT_EQ(Font.GetLastChar(), 67);
    EXPECT_EQ(WidthOf(Font, 64), 77);
    EXPECT_EQ(WidthOf(Font, 65), 100);
    EXPECT_EQ(WidthOf(Font, 66), 200);
    EXPECT_EQ(WidthOf(Font, 67), 70000 & 0xFFFF);
    EXPECT_EQ(WidthOf(Font, 0), 77);
    EXPECT_EQ(WidthOf(Font, 255), 77);

    // A second SetData replaces the whole table; this dictionary covers 0..255, so no code falls
    // back to a default.
    auto Full = WidthDictionary(0, std::vector<int32_t>(256, 5));
    Font.SetData(Full.get());
    EXPECT_EQ(WidthOf(Font, 0), 5);
    EXPECT_EQ(WidthOf(Font, 255), 5);
}

// Every failing SetData must leave the earlier dictionary and table in place; in Good code 250
// lies outside 32..32 and, with no MissingWidth, measures 0.
TEST(Type1FontSetData, RefusesUnusableDictionariesAndKeepsItsTable)
{
    TPdfType1Font Font;
    auto Good = WidthDictionary(32, {500});
    Font.SetData(Good.get());

    // FirstChar 250 with 7 widths gives LastChar 256, past the last code 255.
    auto TooLong = WidthDictionary(250, std::vector<int32_t>(7, 1));
    auto NoWidths = WidthDictionary(32, {1});
    NoWidths->RemoveItem("Widths");
    auto NoFirst = WidthDictionary(32, {1});
    NoFirst->RemoveItem("FirstChar");
    auto NoLast = WidthDictionary(32, {1});
    NoLast->RemoveItem("LastChar");
    // An empty width list gives LastChar 31; the array then gets one name instead of a number.
    auto NameWidth = WidthDictionary(32, {});
    NameWidth->PdfArrayByName("Widths")->AddItem(std::make_unique<TPdfName>("x"));
    auto BadMissing = WidthDictionary(32, {1});
    BadMissing->AddNameItem("MissingWidth", "x");

    const std::pair<TPdfDictionary*, const char*> Cases[] = {
        {TooLong.get(), "SetData --widths out of range."},
        {NoWidths.get(), "SetData --invalid Widths."},
        {NoFirst.get(), "SetData --invalid FirstChar."},
        {NoLast.get(), "SetData --invalid LastChar."},
        {NameWidth.get(), "SetData --invalid Widths."},
        {BadMissing.get(), "SetData --invalid MissingWidth."},
        {nullptr, "SetData --dictionary is null."},
    };
    for (const auto& [Dic, Message] : Cases) {
        // The pointer is captured by value under its own name, so each lambda holds that case's
        // dictionary.
        ExpectRaises<EPdfInvalidValue>([&Font, Dic = Dic] { Font.SetData(Dic); }, Message);
        EXPECT_EQ(Font.GetData(), Good.get());
        EXPECT_EQ(WidthOf(Font, 32), 500);
        EXPECT_EQ(WidthOf(Font, 250), 0);
    }
}

// Both the standard and the script font raise this message before building anything when the xref
// is null.
TEST(FontCreate, NullXrefIsRefused)
{
    TPdfArial Font;
    ExpectRaises<EPdfInvalidValue>([&] { Font.Create(nullptr, "Arial"); }, "Create --xref is null.");
    TPdfScript Script;
    ExpectRaises<EPdfInvalidValue>([&] { Script.Create(nullptr, "Script"); }, "Create --xref is null.");
}

// ---- the registry

class TRegistryProbeA : public TPersistent {};
// Two otherwise empty classes that give the registry tests names no font uses.
class TRegistryProbeB : public TPersistent {};

// Each face is found by its alias, the alias in upper case and its class name; GetClass also
// returns it, and lower-case class names match.
TEST(ClassRegistry, FindsFontsByAliasOrClassNameIgnoringCase)
{
    for (const TFace& Face : Faces) {
        TPersistentClass C = PdfLazFindClass(Face.Alias);
        EXPECT_EQ(C->Name, Face.ClassName);
        EXPECT_EQ(PdfLazFindClass(UpperCase(Face.Alias)), C);
        EXPECT_EQ(PdfLazFindClass(Face.ClassName), C);
        EXPECT_EQ(GetClass(Face.ClassName), C); // entered in the class table too
    }
    EXPECT_EQ(PdfLazFindClass("arial"), PdfLazFindClass("ARIAL"));
    EXPECT_EQ(PdfLazFindClass("tpdfarial"), PdfLazFindClass("Arial"));
}

TEST(ClassRegistry, UnknownNamesAreNotFound)
{
    // The script font, the BaseFont names, the base font class, an alias with a trailing space and
    // the empty name all have no entry.
    for (const char* Name : {"Script", "TPdfScript", "", "Arial ", "Helvetica", "Courier", "TPdfFont"})
        ExpectRaises<EClassNotFound>([&] { PdfLazFindClass(Name); }, "No class was found");
}

// An alias equal to another class's name, ignoring case, does not take over that name, and when
// two classes register the same alias the first registration is the one found.
TEST(ClassRegistry, ClassNameWinsAndTheFirstOfEqualAliasesCounts)
{
    TPersistentClass A = ClassOf<TRegistryProbeA>("TRegistryProbeA");
    TPersistentClass B = ClassOf<TRegistryProbeB>("TRegistryProbeB");
    PdfLazRegisterClassAlias(A, "tregistryprobeb");
    PdfLazRegisterClassAlias(B, "Probe-Second");
    EXPECT_EQ(PdfLazFindClass("TRegistryProbeB"), B);
    EXPECT_EQ(PdfLazFindClass("probe-second"), B);

    PdfLazRegisterClassAlias(A, "Probe-Twice");
    PdfLazRegisterClassAlias(B, "PROBE-TWICE");
    EXPECT_EQ(PdfLazFindClass("Probe-Twice"), A);
    EXPECT_EQ(GetClass("TRegistryProbeA"), A);

    // A null class is refused and leaves no alias behind, so the lookup of its name still fails.
    ExpectRaises<EPdfInvalidValue>([] { PdfLazRegisterClassAlias(nullptr, "Probe-Null"); },
                                   "PdfLazRegisterClassAlias --class is null.");
    ExpectRaises<EClassNotFound>([] { PdfLazFindClass("Probe-Null"); }, "No class was found");
}

// Finalizing removes the font classes from the class table and from lookup by class name, while
// the aliases still give the same class.
TEST(ClassRegistry, FinalizingTheFontsLeavesOnlyTheirAliases)
{
    TPersistentClass Arial = PdfLazFindClass("Arial");
    PdfFontsFinalize();
    EXPECT_EQ(GetClass("TPdfArial"), nullptr);
    ExpectRaises<EClassNotFound>([] { PdfLazFindClass("TPdfArial"); }, "No class was found");
    EXPECT_EQ(PdfLazFindClass("Arial"), Arial);
    // The registry is global to the test program, so later tests depend on this call restoring the
    // class names.
    PdfFontsInitialize(); // back to the state the other tests expect
    EXPECT_EQ(PdfLazFindClass("TPdfArial"), Arial);
}

} // namespace
