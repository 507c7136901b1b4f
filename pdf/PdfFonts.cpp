/*
 * Builds the font objects that a document uses to measure and write text. Every standard face
 * takes the same path: Create stores the requested name, and CreateStandardFont registers a fresh
 * Type 1 dictionary with the cross-reference table and fills it from the shared key tables and the
 * face's width array. SetData then turns Widths into a 256-entry lookup, and GetCharWidth reads
 * that lookup one byte at a time. The script face builds its font dictionary and a font descriptor
 * by hand, then ends in the same SetData. PdfFontsInitialize must run before a standard face can
 * be created by its alias.
 */
#include "pdf/PdfFonts.h"

#include <memory>

#include "pdf/PdfRegistry.h"
#include "pdf/PdfXref.h"

namespace {

#include "pdf/PdfFontWidths.inc"

// These keys are shared by every Type 1 dictionary built here, and each value is written as a PDF
// name.
constexpr TPDF_STR_TBL TYPE1_FONT_STR_TABLE[] = {
    {"Type", "Font"}, {"Subtype", "Type1"}, {"Encoding", "WinAnsiEncoding"}};

// FirstChar 32 with 224 widths ends at code 255, matching LastChar. SetData's range test gives 32
// + 224 = 256, which sits exactly at its limit.
constexpr TPDF_INT_TBL FIXED_WIDTH_INT_TABLE[] = {{"FirstChar", 32}, {"LastChar", 255}};
constexpr TPDF_INT_TBL ARIAL_INT_TABLE[] = {{"FirstChar", 32}, {"LastChar", 255}};
constexpr TPDF_INT_TBL TIMES_INT_TABLE[] = {{"FirstChar", 32}, {"LastChar", 255}};
constexpr TPDF_INT_TBL SCRIPT_INT_TABLE[] = {{"FirstChar", 32}, {"LastChar", 255}};

// These integer keys go into the script face's font descriptor, not into the font dictionary that
// SetData reads.
constexpr TPDF_INT_TBL SCRIPT_DISC_INT_TABLE[] = {{"Ascent", 758},      {"CapHeight", 758}, {"Descent", -363},
                                                  {"Flags", 96},        {"ItalicAngle", 0}, {"StemV", 78},
                                                  {"MissingWidth", 202}};

// This array is written into the descriptor as FontBBox, in the order listed.
constexpr std::array<int32_t, 4> SCRIPT_BBOX = {-184, -363, 505, 758};

// Codes 32..255; each comment names the first code of its row.
constexpr std::array<int32_t, 224> SCRIPT_W_ARRAY = {
    323, 202, 323, 424, 404, 485, 525, 202, 283, 283, 323, 525, 202, 525, 202, 444, // 32
    404, 404, 404, 404, 404, 404, 404, 404, 404, 404, 202, 202, 485, 525, 485, 364, // 48
    545, 404, 465, 404, 465, 404, 404, 465, 485, 343, 303, 485, 384, 667, 485, 424, // 64
    505, 444, 505, 404, 384, 485, 465, 566, 485, 465, 424, 283, 283, 283, 444, 323, // 80
    222, 323, 283, 222, 323, 202, 162, 303, 303, 141, 141, 283, 162, 505, 364, 283, // 96
    303, 303, 263, 222, 182, 303, 303, 424, 323, 303, 283, 283, 162, 283, 485, 202, // 112
    202, 202, 202, 202, 202, 202, 202, 202, 202, 202, 202, 202, 202, 202, 202, 202, // 128
    202, 222, 202, 202, 202, 202, 202, 202, 202, 202, 202, 202, 202, 202, 202, 202, // 144
    202, 202, 222, 384, 283, 465, 162, 283, 404, 283, 323, 404, 404, 404, 283, 404, // 160
    404, 404, 404, 404, 404, 384, 424, 404, 404, 404, 283, 404, 404, 404, 404, 364, // 176
    404, 404, 404, 404, 404, 404, 566, 404, 404, 404, 404, 404, 343, 343, 343, 343, // 192
    465, 485, 424, 424, 424, 424, 424, 323, 404, 485, 485, 485, 485, 465, 444, 444, // 208
    323, 323, 323, 323, 323, 323, 384, 222, 202, 202, 202, 202, 141, 141, 141, 141, // 224
    283, 364, 283, 283, 283, 283, 283, 404, 283, 303, 303, 303, 303, 303, 384, 303, // 240
};

// Registers a new dictionary with AXref and hands it back; the table owns it from then on.
TPdfDictionary* NewRegisteredDictionary(TPdfXref* AXref)
{
    auto Dic = std::make_unique<TPdfDictionary>(AXref);
    // If AddObject throws, the unique_ptr still frees the dictionary; only after registration does
    // the table take ownership, through release.
    AXref->AddObject(Dic.get());
    return Dic.release();
}

void RequireXref(const TPdfXref* AXref)
{
    // Callers run this check before any dictionary is made, so a null table leaves the font
    // holding only its name.
    if (AXref == nullptr) throw EPdfInvalidValue("Create --xref is null.");
}

// The standard fonts in their registration order.
struct TStandardFontClass {
    // This is the font name that callers ask the registry for.
    const char* Alias;
    TPersistentClass Class;
};

std::array<TStandardFontClass, 12> StandardFontClasses()
{
    // The list is built on each call, so start-up and shutdown walk the same twelve entries in the
    // same order.
    return {{
        {"FixedWidth", ClassOf<TPdfFixedWidth>("TPdfFixedWidth")},
        {"FixedWidth-Bold", ClassOf<TPdfFixedWidthBold>("TPdfFixedWidthBold")},
        {"FixedWidth-BoldItalic", ClassOf<TPdfFixedWidthBoldItalic>("TPdfFixedWidthBoldItalic")},
        {"FixedWidth-Italic", ClassOf<TPdfFixedWidthItalic>("TPdfFixedWidthItalic")},
        {"Arial", ClassOf<TPdfArial>("TPdfArial")},
        {"Arial-Bold", ClassOf<TPdfArialBold>("TPdfArialBold")},
        {"Arial-BoldItalic", ClassOf<TPdfArialBoldItalic>("TPdfArialBoldItalic")},
        {"Arial-Italic", ClassOf<TPdfArialItalic>("TPdfArialItalic")},
        {"Times-Roman", ClassOf<TPdfTimesRoman>("TPdfTimesRoman")},
        {"Times-Bold", ClassOf<TPdfTimesBold>("TPdfTimesBold")},
        {"Times-Italic", ClassOf<TPdfTimesItalic>("TPdfTimesItalic")},
        {"Times-BoldItalic", ClassOf<TPdfTimesBoldItalic>("TPdfTimesBoldItalic")},
    }};
}

} // namespace

// ---- TPdfFont

void TPdfFont::Create(TPdfXref* /*AXref*/, const std::string& AName)
{
    FName = AName;
}

int32_t TPdfFont::GetCharWidth(const std::string& /*AText*/, int32_t /*APos*/)
{
    // The base class has no metrics, so every byte measures 0 and text laid out with it has zero
    // width.
    return 0;
}

void TPdfFont::AddStrElements(TPdfDictionary* ADic, std::span<const TPDF_STR_TBL> ATable)
{
    // Keys and values are copied into std::string because the tables only hold views over
    // constants.
    for (const TPDF_STR_TBL& Row : ATable)
        ADic->AddItem(std::string(Row.KEY), std::make_unique<TPdfName>(std::string(Row.VAL)));
}

void TPdfFont::AddIntElements(TPdfDictionary* ADic, std::span<const TPDF_INT_TBL> ATable)
{
    for (const TPDF_INT_TBL& Row : ATable)
        ADic->AddItem(std::string(Row.KEY), std::make_unique<TPdfNumber>(Row.VAL));
}

// ---- TPdfType1Font

void TPdfType1Font::SetData(TPdfDictionary* Value)
{
    // Everything is checked before anything is stored, so a refused dictionary changes nothing.
    if (Value == nullptr) throw EPdfInvalidValue("SetData --dictionary is null.");
    const TPdfNumber* First = Value->PdfNumberByName("FirstChar");
    const TPdfNumber* Last = Value->PdfNumberByName("LastChar");
    const TPdfArray* Widths = Value->PdfArrayByName("Widths");
    // Each missing or wrongly typed entry has its own message, and the entries are checked in this
    // order.
    if (First == nullptr) throw EPdfInvalidValue("SetData --invalid FirstChar.");
    if (Last == nullptr) throw EPdfInvalidValue("SetData --invalid LastChar.");
    if (Widths == nullptr) throw EPdfInvalidValue("SetData --invalid Widths.");

    uint16_t Default = 0;
    // MissingWidth is optional. When it is absent, 0 fills the codes outside the Widths range;
    // when it is present but not a number, the dictionary is refused.
    if (Value->ValueByName("MissingWidth") != nullptr) {
        const TPdfNumber* Missing = Value->PdfNumberByName("MissingWidth");
        if (Missing == nullptr) throw EPdfInvalidValue("SetData --invalid MissingWidth.");
        Default = static_cast<uint16_t>(Missing->Value());
    }

    // FirstChar is cut to one byte before the range test. For example, FirstChar 32 with 224
    // widths gives 256 and passes, while 225 widths gives 257 and raises.
    const auto FirstChar = static_cast<uint8_t>(First->Value());
    if (FirstChar + Widths->GetItemCount() > 256) throw EPdfInvalidValue("SetData --widths out of range.");
    std::array<uint16_t, 256> Table;
    // Codes below FirstChar and past the last width keep Default. A standard face has no
    // MissingWidth, so it measures codes 0..31 as 0.
    Table.fill(Default);
    for (int32_t I = 0; I < Widths->GetItemCount(); ++I) {
        const auto* W = dynamic_cast<const TPdfNumber*>(Widths->GetItems(I));
        if (W == nullptr) throw EPdfInvalidValue("SetData --invalid Widths.");
        Table[FirstChar + I] = static_cast<uint16_t>(W->Value());
    }

    // The dictionary is attached and the fields are replaced only after every check has passed.
    TPdfFont::SetData(Value);
    FFirstChar = FirstChar;
    FLastChar = static_cast<uint8_t>(Last->Value());
    FArray = Table;
}

int32_t TPdfType1Font::GetCharWidth(const std::string& AText, int32_t APos)
{
    // APos is 1-based. For "Ab", APos 1 reads 'A' and 2 reads 'b', while 0 or 3 raises.
    if (APos < 1 || static_cast<size_t>(APos) > AText.size())
        throw EPdfInvalidValue("GetCharWidth --index out of range.");
    // The byte is read as unsigned, so codes 128..255 index the upper half of the table instead of
    // going negative.
    return FArray[static_cast<uint8_t>(AText[APos - 1])];
}

void TPdfType1Font::CreateStandardFont(TPdfXref* AXref, std::string_view ABaseFont,
                                       std::span<const int32_t, 224> AWidths,
                                       std::span<const TPDF_INT_TBL> AIntTable)
{
    RequireXref(AXref);
    // The dictionary is added to the table before it is filled.
    TPdfDictionary* Font = NewRegisteredDictionary(AXref);
    AddStrElements(Font, TYPE1_FONT_STR_TABLE);
    AddIntElements(Font, AIntTable);
    Font->AddItem("BaseFont", std::make_unique<TPdfName>(std::string(ABaseFont)));
    // Readers know the standard faces' metrics; the widths serve measuring only.
    Font->AddInternalItem("Widths", TPdfArray::CreateNumArray(AXref, AWidths));
    // SetData must find FirstChar, LastChar and Widths here, so all three are added before this
    // call.
    SetData(Font);
}

// ---- the standard faces

void TPdfFixedWidth::Create(TPdfXref* AXref, const std::string& AName)
{
    // Each face first stores the requested name and then builds its dictionary. The faces differ
    // only in base font, width array and key table.
    TPdfType1Font::Create(AXref, AName);
    CreateStandardFont(AXref, "Courier", FIXED_WIDTH_W_ARRAY, FIXED_WIDTH_INT_TABLE);
}

void TPdfFixedWidthBold::Create(TPdfXref* AXref, const std::string& AName)
{
    TPdfType1Font::Create(AXref, AName);
    CreateStandardFont(AXref, "Courier-Bold", FIXED_WIDTH_BOLD_W_ARRAY, FIXED_WIDTH_INT_TABLE);
}

void TPdfFixedWidthItalic::Create(TPdfXref* AXref, const std::string& AName)
{
    TPdfType1Font::Create(AXref, AName);
    CreateStandardFont(AXref, "Courier-Oblique", FIXED_WIDTH_ITALIC_W_ARRAY, FIXED_WIDTH_INT_TABLE);
}

void TPdfFixedWidthBoldItalic::Create(TPdfXref* AXref, const std::string& AName)
{
    TPdfType1Font::Create(AXref, AName);
    CreateStandardFont(AXref, "Courier-BoldOblique", FIXED_WIDTH_BOLDITALIC_W_ARRAY, FIXED_WIDTH_INT_TABLE);
}

void TPdfArial::Create(TPdfXref* AXref, const std::string& AName)
{
    TPdfType1Font::Create(AXref, AName);
    CreateStandardFont(AXref, "Helvetica", ARIAL_W_ARRAY, ARIAL_INT_TABLE);
}

void TPdfArialBold::Create(TPdfXref* AXref, const std::string& AName)
{
    TPdfType1Font::Create(AXref, AName);
    CreateStandardFont(AXref, "Helvetica-Bold", ARIAL_BOLD_W_ARRAY, ARIAL_INT_TABLE);
}

void TPdfArialItalic::Create(TPdfXref* AXref, const std::string& AName)
{
    TPdfType1Font::Create(AXref, AName);
    CreateStandardFont(AXref, "Helvetica-Oblique", ARIAL_ITALIC_W_ARRAY, ARIAL_INT_TABLE);
}

void TPdfArialBoldItalic::Create(TPdfXref* AXref, const std::string& AName)
{
    TPdfType1Font::Create(AXref, AName);
    CreateStandardFont(AXref, "Helvetica-BoldOblique", ARIAL_BOLDITALIC_W_ARRAY, ARIAL_INT_TABLE);
}

void TPdfTimesRoman::Create(TPdfXref* AXref, const std::string& AName)
{
    TPdfType1Font::Create(AXref, AName);
    CreateStandardFont(AXref, "Times-Roman", TIMES_ROMAN_W_ARRAY, TIMES_INT_TABLE);
}

void TPdfTimesBold::Create(TPdfXref* AXref, const std::string& AName)
{
    TPdfType1Font::Create(AXref, AName);
    CreateStandardFont(AXref, "Times-Bold", TIMES_BOLD_W_ARRAY, TIMES_INT_TABLE);
}

void TPdfTimesItalic::Create(TPdfXref* AXref, const std::string& AName)
{
    TPdfType1Font::Create(AXref, AName);
    CreateStandardFont(AXref, "Times-Italic", TIMES_ITALIC_W_ARRAY, TIMES_INT_TABLE);
}

void TPdfTimesBoldItalic::Create(TPdfXref* AXref, const std::string& AName)
{
    TPdfType1Font::Create(AXref, AName);
    CreateStandardFont(AXref, "Times-BoldItalic", TIMES_BOLDITALIC_W_ARRAY, TIMES_INT_TABLE);
}

// ---- TPdfScript

void TPdfScript::Create(TPdfXref* AXref, const std::string& AName)
{
    // Unlike the standard faces, this font writes its widths and adds a descriptor, then attaches
    // through SetData in the same way.
    TPdfType1Font::Create(AXref, AName);
    RequireXref(AXref);
    TPdfDictionary* Font = NewRegisteredDictionary(AXref);
    AddStrElements(Font, TYPE1_FONT_STR_TABLE);
    AddIntElements(Font, SCRIPT_INT_TABLE);
    Font->AddItem("BaseFont", std::make_unique<TPdfName>("Script"));

    // The descriptor is its own registered dictionary, and the font lists it under FontDescriptor.
    TPdfDictionary* Descriptor = NewRegisteredDictionary(AXref);
    Descriptor->AddItem("Type", std::make_unique<TPdfName>("FontDescriptor"));
    Descriptor->AddItem("FontName", std::make_unique<TPdfName>("Script"));
    Descriptor->AddItem("Encoding", std::make_unique<TPdfName>("WinAnsiEncoding"));
    AddIntElements(Descriptor, SCRIPT_DISC_INT_TABLE);
    Descriptor->AddItem("FontBBox", TPdfArray::CreateNumArray(AXref, SCRIPT_BBOX));

    Font->AddItem("FontDescriptor", Descriptor);
    Font->AddItem("Widths", TPdfArray::CreateNumArray(AXref, SCRIPT_W_ARRAY));
    // The descriptor's MissingWidth is not seen here, because SetData reads only the font
    // dictionary. Codes 0..31 therefore measure 0.
    SetData(Font);
}

// ---- unit start-up and shutdown

void PdfFontsInitialize()
{
    // Each standard face becomes creatable under its alias; for example, "Arial" yields a
    // TPdfArial.
    for (const TStandardFontClass& C : StandardFontClasses())
        PdfLazRegisterClassAlias(C.Class, C.Alias);
}

void PdfFontsFinalize()
{
    // This walks the same list, so every class registered at start-up is taken out of the class
    // table.
    for (const TStandardFontClass& C : StandardFontClasses())
        UnRegisterClass(C.Class);
}
