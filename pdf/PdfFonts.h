// The font base, the twelve standard Type 1 fonts with their width tables, and the script font.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pdf/PdfInfo.h"
#include "pdf/PdfTypes.h"

class TPdfXref;

// A key row whose value is written as a PDF name.
struct TPDF_STR_TBL {
    std::string_view KEY;
    std::string_view VAL;
};

// A key row whose value is written as a PDF integer.
struct TPDF_INT_TBL {
    std::string_view KEY;
    int32_t VAL;
};

// Base of every font of a document. A font owns no PDF data: its dictionaries belong to the
// document's cross-reference table. Made as a plain instance through its class reference, then
// set up by the virtual Create.
class TPdfFont : public TPdfDictionaryWrapper {
public:
    // Stores AName; subclasses call it first and then build their dictionaries on AXref.
    virtual void Create(TPdfXref* AXref, const std::string& AName);
    // Width in thousandths of the text size of the byte at the 1-based APos of AText; the base answers 0.
    virtual int32_t GetCharWidth(const std::string& AText, int32_t APos);

    // The name under which the font was requested, spelled as the caller spelled it.
    const std::string& GetName() const { return FName; }

    // Adds each row of ATable to ADic as a name value, in order.
    static void AddStrElements(TPdfDictionary* ADic, std::span<const TPDF_STR_TBL> ATable);
    // Adds each row of ATable to ADic as an integer value, in order.
    static void AddIntElements(TPdfDictionary* ADic, std::span<const TPDF_INT_TBL> ATable);

private:
    std::string FName;
};

// A Type 1 font measured from the Widths array of its dictionary.
class TPdfType1Font : public TPdfFont {
public:
    // Attaches Value and fills the width table from FirstChar, LastChar, Widths and MissingWidth.
    // Raises EPdfInvalidValue, leaving the font unchanged, when Value is null, lacks FirstChar,
    // LastChar or Widths, holds a non-number there, or when the widths run past code 255.
    void SetData(TPdfDictionary* Value) override;
    // The width of the byte's code; raises EPdfInvalidValue "GetCharWidth --index out of range."
    // unless 1 <= APos <= AText's length.
    int32_t GetCharWidth(const std::string& AText, int32_t APos) override;

    uint8_t GetFirstChar() const { return FFirstChar; }
    uint8_t GetLastChar() const { return FLastChar; }

protected:
    // Builds the dictionary of a standard face (Widths kept internal, never written) and attaches it.
    void CreateStandardFont(TPdfXref* AXref, std::string_view ABaseFont,
                            std::span<const int32_t, 224> AWidths, std::span<const TPDF_INT_TBL> AIntTable);

private:
    uint8_t FFirstChar = 0;
    uint8_t FLastChar = 0;
    std::array<uint16_t, 256> FArray{};
};

// Courier.
class TPdfFixedWidth : public TPdfType1Font {
public:
    void Create(TPdfXref* AXref, const std::string& AName) override;
};

// Courier-Bold.
class TPdfFixedWidthBold : public TPdfType1Font {
public:
    void Create(TPdfXref* AXref, const std::string& AName) override;
};

// Courier-Oblique.
class TPdfFixedWidthItalic : public TPdfType1Font {
public:
    void Create(TPdfXref* AXref, const std::string& AName) override;
};

// Courier-BoldOblique.
class TPdfFixedWidthBoldItalic : public TPdfType1Font {
public:
    void Create(TPdfXref* AXref, const std::string& AName) override;
};

// Helvetica.
class TPdfArial : public TPdfType1Font {
public:
    void Create(TPdfXref* AXref, const std::string& AName) override;
};

// Helvetica-Bold.
class TPdfArialBold : public TPdfType1Font {
public:
    void Create(TPdfXref* AXref, const std::string& AName) override;
};

// Helvetica-Oblique.
class TPdfArialItalic : public TPdfType1Font {
public:
    void Create(TPdfXref* AXref, const std::string& AName) override;
};

// Helvetica-BoldOblique.
class TPdfArialBoldItalic : public TPdfType1Font {
public:
    void Create(TPdfXref* AXref, const std::string& AName) override;
};

// Times-Roman.
class TPdfTimesRoman : public TPdfType1Font {
public:
    void Create(TPdfXref* AXref, const std::string& AName) override;
};

// Times-Bold.
class TPdfTimesBold : public TPdfType1Font {
public:
    void Create(TPdfXref* AXref, const std::string& AName) override;
};

// Times-Italic.
class TPdfTimesItalic : public TPdfType1Font {
public:
    void Create(TPdfXref* AXref, const std::string& AName) override;
};

// Times-BoldItalic.
class TPdfTimesBoldItalic : public TPdfType1Font {
public:
    void Create(TPdfXref* AXref, const std::string& AName) override;
};

// A font named Script that carries its own descriptor and written widths; never registered.
class TPdfScript : public TPdfType1Font {
public:
    void Create(TPdfXref* AXref, const std::string& AName) override;
};

// Registers the twelve standard fonts under their font names (FixedWidth, Arial, Times-Roman, ...).
void PdfFontsInitialize();
// Takes the twelve standard font classes out of the class table; their aliases stay.
void PdfFontsFinalize();
