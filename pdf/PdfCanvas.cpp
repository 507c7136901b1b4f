/*
 * Writes PDF content-stream operators into the Contents stream of the bound page dictionary, and
 * keeps the text state (font, size, word and character space, horizontal scaling, leading) in a
 * TPdfCanvasAttribute that also measures text widths. SetPage saves the previous page's text state
 * as internal items on that page, then restores the new page's saved state or starts it with Arial
 * 10 and the PDF defaults. Every operator goes through WriteOperator and WriteString, which write
 * nothing when the canvas is virtual or the page has no Contents stream. Real operands are checked
 * for finiteness before anything is written. TextRect and MultilineTextRect combine this measuring
 * with BT, Td, Tj and ET sequences.
 */
#include "pdf/PdfCanvas.h"

#include <cmath>
#include <initializer_list>

#include "pdf/PdfDocument.h"
#include "pdf/PdfFonts.h"

namespace {

// Operands "a b c " of the reals, each through FloatToStrR; a NaN or infinity raises before anything
// is written, so a refused call leaves the content stream as it was.
std::string Reals(const char* AOperation, std::initializer_list<float> AValues)
{
    // A first pass checks every value so that the exception comes before any text is built: {1,
    // NaN} raises without producing any operands.
    for (float V : AValues)
        if (!std::isfinite(V))
            throw EPdfInvalidValue(std::string(AOperation) + " --value is not a finite number.");
    std::string Result;
    for (float V : AValues) {
        Result += FloatToStrR(V);
        Result += ' ';
    }
    return Result;
}

// Unsigned operands cannot be invalid, so there is no check: {0, 255} gives "0 255 ".
std::string Ints(std::initializer_list<unsigned> AValues)
{
    std::string Result;
    for (unsigned V : AValues) {
        Result += std::to_string(V);
        Result += ' ';
    }
    return Result;
}

void CheckRect(const char* AOperation, const TPdfRect& ARect)
{
    // The formatted string is discarded; the call only raises on a non-finite coordinate.
    Reals(AOperation, {ARect.Left, ARect.Top, ARect.Right, ARect.Bottom});
}

// The string operand of Tj and ': literal form unless the text holds multi-byte characters.
std::string StringOperand(const std::string& S)
{
    if (HasMultiByteString(S)) return Concatenated({"<", StrToHex(S), "> "});
    return Concatenated({"(", EscapeText(S), ") "});
}

// True only for a string of at least two characters whose last two are CR then LF; a lone "\n" or
// "\r" does not count. MultilineTextRect uses it to find forced line breaks.
bool EndsWithCrLf(const std::string& S)
{
    const size_t N = S.size();
    return N >= 2 && S[N - 2] == '\r' && S[N - 1] == '\n';
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Text state.

void TPdfCanvasAttribute::SetWordSpace(float Value)
{
    // The negated test also refuses NaN, because every comparison with NaN is false; infinity
    // fails isfinite.
    if (!(std::isfinite(Value) && Value >= 0)) throw EPdfInvalidValue("SetWordSpace --invalid word space");
    if (Value != FWordSpace) FWordSpace = Value;
}

void TPdfCanvasAttribute::SetCharSpace(float Value)
{
    // NaN fails both comparisons and is refused; the accepted range is -30 to 300 inclusive.
    if (!(Value >= -30 && Value <= 300)) throw EPdfInvalidValue("SetCharSpace --invalid char space");
    if (Value != FCharSpace) FCharSpace = Value;
}

void TPdfCanvasAttribute::SetFontSize(float Value)
{
    // A size of 0 is accepted; NaN, negative sizes and sizes above 300 are refused.
    if (!(Value >= 0 && Value <= 300)) throw EPdfInvalidValue("SetCharSpace --invalid font size");
    if (Value != FFontSize) FFontSize = Value;
}

void TPdfCanvasAttribute::SetHorizontalScaling(uint16_t Value)
{
    // The scaling is a percentage from 10 to 300 inclusive.
    if (Value < 10 || Value > 300) throw EPdfInvalidValue("SetHorizontalScaling --invalid font size");
    if (Value != FHorizontalScaling) FHorizontalScaling = Value;
}

void TPdfCanvasAttribute::SetLeading(float Value)
{
    // Refuses NaN, negative leading and leading above 300.
    if (!(Value >= 0 && Value <= 300)) throw EPdfInvalidValue("SetLeading --invalid font size");
    if (Value != FLeading) FLeading = Value;
}

void TPdfCanvasAttribute::RequireFont(const char* AOperation) const
{
    // CharWidth dereferences FFont without a check, so every measuring entry calls this first.
    if (FFont == nullptr) throw EPdfInvalidOperation(std::string(AOperation) + " --no font is selected.");
}

// Each step is rounded to single precision, as the widths that decide line breaks must not depend on
// how the compiler keeps intermediates.
float TPdfCanvasAttribute::CharWidth(const std::string& Text, int32_t APos) const
{
    // APos is 1-based. The font's width is in thousandths of the font size: a width of 500 at size
    // 10 gives 5.
    float W =
        static_cast<float>(static_cast<long double>(FFont->GetCharWidth(Text, APos)) * FFontSize / 1000);
    // At a scaling of 150, a width of 5 becomes 7.5.
    if (FHorizontalScaling != 100)
        W = static_cast<float>(FHorizontalScaling * static_cast<long double>(W) / 100);
    // Only a character with a positive width takes the character space; a zero or negative width
    // counts as 0.
    if (W > 0)
        W = W + FCharSpace;
    else
        W = 0;
    // Text[APos - 1] is the character at APos itself. A space takes the word space unless it is
    // the last character, so in "a b" the space gains it, while the trailing space of "ab " does
    // not.
    if (Text[APos - 1] == ' ' && FWordSpace > 0 && APos != static_cast<int32_t>(Text.size()))
        W = W + FWordSpace;
    return W;
}

float TPdfCanvasAttribute::TextWidth(const std::string& Text) const
{
    RequireFont("TextWidth");
    float Result = 0;
    const int32_t N = static_cast<int32_t>(Text.size());
    // Positions run from 1 to the size, as CharWidth expects.
    for (int32_t I = 1; I <= N; ++I)
        Result = Result + CharWidth(Text, I);
    // The character space after the last character adds no visible width, so one is taken off: two
    // characters of width 5 with a character space of 1 give (5+1)+(5+1)-1 = 11. Empty text gives
    // -FCharSpace.
    return Result - FCharSpace;
}

int32_t TPdfCanvasAttribute::MeasureText(const std::string& Text, float Width) const
{
    RequireFont("MeasureText");
    // A NaN width would make Next > Width false every time and count the whole text, so it is
    // refused. An infinite width counts every character.
    if (std::isnan(Width)) throw EPdfInvalidValue("MeasureText --width is not a number.");
    float Sum = 0;
    const int32_t N = static_cast<int32_t>(Text.size());
    int32_t Count = 0;
    // This counts the leading bytes whose running width, character space included, stays within
    // Width, and stops at the first that overflows. With widths 6, 6, 6 and Width 12 it returns 2;
    // a negative Width returns 0.
    for (int32_t I = 1; I <= N; ++I) {
        const float Next = Sum + CharWidth(Text, I);
        if (Next > Width) break;
        Sum = Next;
        ++Count;
    }
    return Count;
}

// ---------------------------------------------------------------------------------------------
// Binding and page.

TPdfCanvas::TPdfCanvas(TPdfDoc* APdfDoc) : FPdfDoc(APdfDoc), FAttr(std::make_unique<TPdfCanvasAttribute>()) {}

TPdfCanvas::~TPdfCanvas() = default;

void TPdfCanvas::SetPage(TPdfDictionary* APage)
{
    // A null page is refused before the current binding changes.
    if (APage == nullptr) throw EPdfInvalidValue("SetPage --the Page is nil");
    // The old page keeps its state, so binding it again restores its font and spacing.
    if (FPage != nullptr) SaveTextState();
    FPage = APage;
    // The dynamic_cast gives null when Contents is missing or not a stream; operators are then
    // silently dropped.
    FContents = dynamic_cast<TPdfStream*>(APage->ValueByName("Contents"));
    GetCurrentFont();
}

// Without a current font there is no state worth keeping: the page then starts afresh when bound again.
void TPdfCanvas::SaveTextState()
{
    const TPdfCanvasAttribute& A = *FAttr;
    if (A.FFont == nullptr) return;
    // GetCurrentFont reads these keys back when the page is bound again.
    FPage->AddInternalItem("_Font", std::make_unique<TPdfName>(A.FFont->GetName()));
    FPage->AddInternalItem("_Font_Size", std::make_unique<TPdfReal>(A.FFontSize));
    FPage->AddInternalItem("_Word_Space", std::make_unique<TPdfReal>(A.FWordSpace));
    FPage->AddInternalItem("_Char_Space", std::make_unique<TPdfReal>(A.FCharSpace));
    FPage->AddInternalItem("_HScalling", std::make_unique<TPdfNumber>(A.FHorizontalScaling));
    FPage->AddInternalItem("_Leading", std::make_unique<TPdfReal>(A.FLeading));
}

void TPdfCanvas::GetCurrentFont()
{
    TPdfCanvasAttribute& A = *FAttr;
    // A page with a saved font restores each value through the setters, so a stored out-of-range
    // value raises. A missing entry keeps the current value.
    if (const TPdfName* Saved = FPage->PdfNameByName("_Font")) {
        A.FFont = GetDoc()->GetFont(Saved->Value());
        const auto Real = [this](const char* AKey, float ADefault) {
            const TPdfReal* R = FPage->PdfRealByName(AKey);
            return R != nullptr ? static_cast<float>(R->Value()) : ADefault;
        };
        A.SetFontSize(Real("_Font_Size", A.FFontSize));
        A.SetWordSpace(Real("_Word_Space", A.FWordSpace));
        A.SetCharSpace(Real("_Char_Space", A.FCharSpace));
        const TPdfNumber* Scaling = FPage->PdfNumberByName("_HScalling");
        const int32_t S = Scaling != nullptr ? Scaling->Value() : A.FHorizontalScaling;
        // A stored number outside the uint16 range becomes 0, which the setter refuses; a plain
        // cast would wrap it, turning 65636 into the valid 100.
        A.SetHorizontalScaling(S >= 0 && S <= 0xFFFF ? static_cast<uint16_t>(S) : 0);
        A.SetLeading(Real("_Leading", A.FLeading));
        return;
    }
    // Clearing the font first keeps SetFont from taking its early return, so the font is
    // registered in this page's resources and Tf is written.
    A.FFont = nullptr;
    SetFont("Arial", 10);
    // The PDF defaults at the start of a content stream; nothing needs writing.
    A.SetCharSpace(0);
    A.SetWordSpace(0);
    A.SetHorizontalScaling(100);
    A.SetLeading(0);
}

TPdfDictionary* TPdfCanvas::GetPage() const
{
    // Many methods call this as their guard against an unbound canvas.
    if (FPage == nullptr) throw EPdfInvalidOperation("GetPage --the Page is nil");
    return FPage;
}

TPdfDoc* TPdfCanvas::GetDoc() const
{
    if (FPdfDoc == nullptr) throw EPdfInvalidOperation("ERROR: GetDoc documant is nil.");
    return FPdfDoc;
}

// The fonts die with the document, so the current font goes too; the numbers of the state stay.
void TPdfCanvas::ClearPage()
{
    // Nothing is saved here; unlike SetPage, this drops the page's text state rather than storing
    // it.
    FPage = nullptr;
    FContents = nullptr;
    FAttr->FFont = nullptr;
}

TPdfArray* TPdfCanvas::MediaBox() const
{
    // Null when the box is absent, has fewer than four entries, or its entries 2 and 3 are not
    // numbers. The readers then fall back to the document's defaults, and the setters refuse.
    TPdfArray* Box = GetPage()->PdfArrayByName("MediaBox");
    if (Box == nullptr || Box->GetItemCount() < 4 || dynamic_cast<TPdfNumber*>(Box->GetItems(2)) == nullptr ||
        dynamic_cast<TPdfNumber*>(Box->GetItems(3)) == nullptr)
        return nullptr;
    return Box;
}

int32_t TPdfCanvas::GetPageWidth() const
{
    // The static_cast holds because MediaBox has checked the dynamic type of this entry.
    if (TPdfArray* Box = MediaBox()) return static_cast<TPdfNumber*>(Box->GetItems(2))->Value();
    return GetDoc()->GetDefaultPageWidth();
}

int32_t TPdfCanvas::GetPageHeight() const
{
    if (TPdfArray* Box = MediaBox()) return static_cast<TPdfNumber*>(Box->GetItems(3))->Value();
    return GetDoc()->GetDefaultPageHeight();
}

void TPdfCanvas::SetPageWidth(int32_t AValue)
{
    TPdfArray* Box = MediaBox();
    if (Box == nullptr) throw EPdfInvalidOperation("Can not chenge width of this page..");
    static_cast<TPdfNumber*>(Box->GetItems(2))->SetValue(AValue);
}

void TPdfCanvas::SetPageHeight(int32_t AValue)
{
    TPdfArray* Box = MediaBox();
    if (Box == nullptr) throw EPdfInvalidOperation("Can not chenge width of this page..");
    static_cast<TPdfNumber*>(Box->GetItems(3))->SetValue(AValue);
}

// ---------------------------------------------------------------------------------------------
// Writing, fonts and single text output.

void TPdfCanvas::WriteString(const std::string& S)
{
    // The qualified call reaches the free WriteString, not this method.
    if (!FIsVirtual && FContents != nullptr) ::WriteString(S, FContents->Stream());
}

void TPdfCanvas::WriteOperator(const std::string& AOperands, const char* AOperator)
{
    // Operands already end in a space, so "1 2 " with "Td" becomes "1 2 Td\n", and empty operands
    // give the operator alone.
    WriteString(AOperands + AOperator + "\n");
}

void TPdfCanvas::SetFont(const std::string& AName, float ASize)
{
    // Only non-finite sizes are checked this early; finite sizes are checked by the setter at the
    // end.
    if (!std::isfinite(ASize))
        FAttr->SetFontSize(ASize); // raises the size setter's message; nothing has changed yet
    TPdfDoc* Doc = GetDoc();
    // Refuse before the document creates a font for a page that is not there.
    if (FPage == nullptr && Doc->HasDoc()) GetPage();
    TPdfFont* Font = Doc->GetFont(AName);
    // The same font at the same size writes nothing.
    if (Font == FAttr->FFont && ASize == FAttr->FFontSize) return;

    TPdfDictionary* FontDict = Font->GetData();
    const TPdfName* ResName = FontDict != nullptr ? FontDict->PdfNameByName("Name") : nullptr;
    TPdfDictionary* Fonts = Page_GetResources(GetPage(), "Font");
    if (ResName == nullptr || Fonts == nullptr)
        throw EPdfInvalidOperation("SetFont --the font or the page has no resource entry.");
    // The font enters the page's Font resources under its resource name only once, so repeated
    // calls reuse the entry.
    if (Fonts->ValueByName(ResName->Value()) == nullptr) Fonts->AddItem(ResName->Value(), FontDict);
    // Without a contents stream no Tf is written, but the current font and size still change.
    if (FContents != nullptr) SetFontAndSize("/" + ResName->Value(), ASize);
    FAttr->FFont = Font;
    FAttr->SetFontSize(ASize);
}

void TPdfCanvas::TextOut(float X, float Y, const std::string& Text)
{
    // Checking the coordinates first keeps a refused call from leaving an unmatched BT in the
    // stream.
    Reals("TextOut", {X, Y});
    BeginText();
    MoveTextPoint(X, Y);
    ShowText(Text);
    EndText();
}

// ---------------------------------------------------------------------------------------------
// Operators.

void TPdfCanvas::SetFontAndSize(const std::string& FontName, float Size)
{
    // A name "/F1" and size 12 give "/F1 12 Tf" with FloatToStrR's form of 12.
    WriteOperator(FontName + " " + Reals("SetFontAndSize", {Size}), "Tf");
}

void TPdfCanvas::BeginText()
{
    WriteOperator("", "BT");
}
void TPdfCanvas::EndText()
{
    WriteOperator("", "ET");
}
void TPdfCanvas::MoveTextPoint(float TX, float TY)
{
    WriteOperator(Reals("MoveTextPoint", {TX, TY}), "Td");
}
void TPdfCanvas::ShowText(const std::string& S)
{
    WriteOperator(StringOperand(S), "Tj");
}

void TPdfCanvas::GSave()
{
    WriteOperator("", "q");
}
void TPdfCanvas::GRestore()
{
    WriteOperator("", "Q");
}

void TPdfCanvas::Concat(float A, float B, float C, float D, float E, float F)
{
    WriteOperator(Reals("Concat", {A, B, C, D, E, F}), "cm");
}

void TPdfCanvas::SetFlat(uint8_t Flatness)
{
    WriteOperator(Ints({Flatness}), "i");
}
void TPdfCanvas::SetLineCap(TLineCapStyle LineCap)
{
    WriteOperator(Ints({unsigned(LineCap)}), "J");
}

// A pattern whose first element is 0 is a solid line; the other elements are then ignored.
void TPdfCanvas::SetDash(const std::vector<uint8_t>& AArray, uint8_t Phase)
{
    // {3, 2} with phase 0 writes "[3 2 ] 0 d"; {0, 5} writes "[] 0 d".
    std::string S = "[";
    if (!AArray.empty() && AArray.front() != 0)
        for (uint8_t V : AArray)
            S += std::to_string(V) + " ";
    S += "] " + std::to_string(Phase) + " ";
    WriteOperator(S, "d");
}

void TPdfCanvas::SetLineJoin(TLineJoinStyle LineJoin)
{
    WriteOperator(Ints({unsigned(LineJoin)}), "j");
}
void TPdfCanvas::SetLineWidth(float LineWidth)
{
    WriteOperator(Reals("SetLineWidth", {LineWidth}), "w");
}
void TPdfCanvas::SetMiterLimit(uint8_t MiterLimit)
{
    WriteOperator(Ints({MiterLimit}), "M");
}

void TPdfCanvas::MoveTo(float X, float Y)
{
    WriteOperator(Reals("MoveTo", {X, Y}), "m");
}
void TPdfCanvas::LineTo(float X, float Y)
{
    WriteOperator(Reals("LineTo", {X, Y}), "l");
}

void TPdfCanvas::CurveToC(float X1, float Y1, float X2, float Y2, float X3, float Y3)
{
    WriteOperator(Reals("CurveToC", {X1, Y1, X2, Y2, X3, Y3}), "c");
}

void TPdfCanvas::CurveToV(float X2, float Y2, float X3, float Y3)
{
    WriteOperator(Reals("CurveToV", {X2, Y2, X3, Y3}), "v");
}

void TPdfCanvas::CurveToY(float X1, float Y1, float X3, float Y3)
{
    WriteOperator(Reals("CurveToY", {X1, Y1, X3, Y3}), "y");
}

void TPdfCanvas::Rectangle(float X, float Y, float Width, float Height)
{
    WriteOperator(Reals("Rectangle", {X, Y, Width, Height}), "re");
}

void TPdfCanvas::ClosePath()
{
    WriteOperator("", "h");
}
void TPdfCanvas::NewPath()
{
    WriteOperator("", "n");
}
void TPdfCanvas::Stroke()
{
    WriteOperator("", "S");
}
void TPdfCanvas::ClosePathStroke()
{
    WriteOperator("", "s");
}
void TPdfCanvas::Fill()
{
    WriteOperator("", "f");
}
void TPdfCanvas::EOFill()
{
    WriteOperator("", "f*");
}
void TPdfCanvas::FillStroke()
{
    WriteOperator("", "B");
}
void TPdfCanvas::ClosePathFillStroke()
{
    WriteOperator("", "b");
}
void TPdfCanvas::EOFillStroke()
{
    WriteOperator("", "B*");
}
void TPdfCanvas::ClosePathEOFillStroke()
{
    WriteOperator("", "b*");
}
void TPdfCanvas::Clip()
{
    WriteOperator("", "W");
}
void TPdfCanvas::EOClip()
{
    WriteOperator("", "W*");
}

// The four text-state operators write only a change; the attribute setter refuses out-of-range values
// before anything is written.
void TPdfCanvas::SetCharSpace(float CharSpace)
{
    if (CharSpace == FAttr->FCharSpace) return;
    FAttr->SetCharSpace(CharSpace);
    WriteOperator(Reals("SetCharSpace", {CharSpace}), "Tc");
}

void TPdfCanvas::SetWordSpace(float WordSpace)
{
    if (WordSpace == FAttr->FWordSpace) return;
    FAttr->SetWordSpace(WordSpace);
    WriteOperator(Reals("SetWordSpace", {WordSpace}), "Tw");
}

void TPdfCanvas::SetHorizontalScaling(uint16_t HScaling)
{
    // The scaling starts at 100, so SetHorizontalScaling(100) on a fresh page writes nothing.
    if (HScaling == FAttr->FHorizontalScaling) return;
    FAttr->SetHorizontalScaling(HScaling);
    WriteOperator(Ints({HScaling}), "Tz");
}

void TPdfCanvas::SetLeading(float Leading)
{
    if (Leading == FAttr->FLeading) return;
    FAttr->SetLeading(Leading);
    WriteOperator(Reals("SetLeading", {Leading}), "TL");
}

void TPdfCanvas::SetTextRenderingMode(TTextRenderingMode Mode)
{
    WriteOperator(Ints({unsigned(Mode)}), "Tr");
}
void TPdfCanvas::SetTextRise(uint16_t Rise)
{
    WriteOperator(Ints({Rise}), "Ts");
}

void TPdfCanvas::SetTextMatrix(uint16_t A, uint16_t B, uint16_t C, uint16_t D, uint16_t X, uint16_t Y)
{
    WriteOperator(Ints({A, B, C, D, X, Y}), "Tm");
}

void TPdfCanvas::MoveToNextLine()
{
    WriteOperator("", "T*");
}
void TPdfCanvas::ShowTextNextLine(const std::string& S)
{
    WriteOperator(StringOperand(S), "'");
}
void TPdfCanvas::ExecuteXObject(const std::string& XObject)
{
    WriteOperator("/" + XObject + " ", "Do");
}
void TPdfCanvas::SetRGBFillColor(TPdfColor Value)
{
    WriteOperator(GetColorStr(Value) + " ", "rg");
}
void TPdfCanvas::SetRGBStrokeColor(TPdfColor Value)
{
    WriteOperator(GetColorStr(Value) + " ", "RG");
}

std::string TPdfCanvas::GetColorStr(TPdfColor Color)
{
    // Red is the low byte, then green, then blue, each divided by 255; a negative colour becomes
    // 0, black. 0x0000FF gives red 1, green 0 and blue 0.
    const uint32_t C = Color > 0 ? static_cast<uint32_t>(Color) : 0;
    const auto Component = [C](int AShift) { return FloatToStrR(((C >> AShift) & 0xFF) / 255.0); };
    return Component(0) + " " + Component(8) + " " + Component(16);
}

// ---------------------------------------------------------------------------------------------
// Images and the ellipse.

// Finds the image and lists it in the page's XObject resources; returns the name to draw it by.
std::string TPdfCanvas::PrepareXObject(const char* AOperation, const std::string& AXObjectName)
{
    // The page is checked first, so an unbound canvas raises before the document is searched.
    TPdfDictionary* Page = GetPage();
    TPdfXObject* XObject = GetDoc()->GetXObject(AXObjectName);
    if (XObject == nullptr)
        throw EPdfInvalidValue(std::string(AOperation) + " --XObject not found: " + AXObjectName);
    TPdfDictionary* Images = Page_GetResources(Page, "XObject");
    if (Images == nullptr)
        throw EPdfInvalidOperation(std::string(AOperation) + " --the page has no XObject resources.");
    // The image enters the page's XObject resources once; the name drawn by is its Name attribute
    // when it has one.
    if (Images->ValueByName(AXObjectName) == nullptr) Images->AddItem(AXObjectName, XObject);
    const TPdfName* Name = XObject->Attributes().PdfNameByName("Name");
    return Name != nullptr ? Name->Value() : AXObjectName;
}

void TPdfCanvas::DrawXObject(float X, float Y, float AWidth, float AHeight, const std::string& AXObjectName)
{
    Reals("DrawXObject", {X, Y, AWidth, AHeight});
    const std::string Name = PrepareXObject("DrawXObject", AXObjectName);
    GSave();
    // The image occupies the unit square; this matrix scales it to AWidth by AHeight at X, Y, and
    // GSave/GRestore confines the matrix to the image.
    Concat(AWidth, 0, 0, AHeight, X, Y);
    ExecuteXObject(Name);
    GRestore();
}

void TPdfCanvas::DrawXObjectEx(float X, float Y, float AWidth, float AHeight, float ClipX, float ClipY,
                               float ClipWidth, float ClipHeight, const std::string& AXObjectName)
{
    Reals("DrawXObjectEx", {X, Y, AWidth, AHeight, ClipX, ClipY, ClipWidth, ClipHeight});
    const std::string Name = PrepareXObject("DrawXObjectEx", AXObjectName);
    GSave();
    // The rectangle becomes the clip, and n ends the path without painting it.
    Rectangle(ClipX, ClipY, ClipWidth, ClipHeight);
    Clip();
    NewPath();
    Concat(AWidth, 0, 0, AHeight, X, Y);
    ExecuteXObject(Name);
    GRestore();
}

// Four Bezier quarters with the control distance 11/20 of the radius, from the middle of the left side
// through the bottom, the right side and the top back to the start.
void TPdfCanvas::Ellipse(float X, float Y, float Width, float Height)
{
    using LD = long double;
    // For X=0, Y=0, W=100, H=50: RX=50, RY=25, KX=27.5, KY=13.75, so the path starts at (0, 25)
    // and the first curve has controls (0, 11.25) and (22.5, 0) and ends at (50, 0).
    const LD RX = LD(Width) / 2, RY = LD(Height) / 2;
    const LD KX = RX * 11 / 20, KY = RY * 11 / 20;
    const LD L = X, B = Y, R = L + Width, T = B + Height, CX = L + RX, CY = B + RY;
    const auto F = [](LD V) { return static_cast<float>(V); };
    // clang-format off
    const float P[26] = {
        F(L), F(CY),
        F(L), F(CY - KY), F(CX - KX), F(B), F(CX), F(B),
        F(CX + KX), F(B), F(R), F(CY - KY), F(R), F(CY),
        F(R), F(CY + KY), F(CX + KX), F(T), F(CX), F(T),
        F(CX - KX), F(T), F(L), F(CY + KY), F(L), F(CY)};
    // clang-format on
    for (float V : P) // every point is checked before the first line is written
        if (!std::isfinite(V)) throw EPdfInvalidValue("Ellipse --value is not a finite number.");
    MoveTo(P[0], P[1]);
    for (int I = 0; I < 4; ++I) {
        // P[0..1] is the start point; each curve takes the next six values: two control points and
        // an end point.
        const float* C = P + 2 + 6 * I;
        CurveToC(C[0], C[1], C[2], C[3], C[4], C[5]);
    }
}

// ---------------------------------------------------------------------------------------------
// Measuring and layout.

float TPdfCanvas::TextWidth(const std::string& Text) const
{
    return FAttr->TextWidth(Text);
}

int32_t TPdfCanvas::MeasureText(const std::string& Text, float AWidth) const
{
    return FAttr->MeasureText(Text, AWidth);
}

std::string TPdfCanvas::GetNextWord(const std::string& S, int32_t& Index)
{
    const int64_t N = static_cast<int64_t>(S.size());
    // Index is 1-based; past the end, the result is empty and Index stays as it is.
    if (Index > N) return {};
    if (Index < 1) throw EPdfInvalidValue("GetNextWord --index out of range.");
    int64_t I = Index;
    // The scan stops at a space, at an LF that follows a CR, or at the last character, and the
    // word keeps its terminator. For "ab cd" from 1 it gives "ab " and Index 4, then "cd" and
    // Index 6; a lone "\n" does not end a word.
    while (!(S[I - 1] == ' ' || (S[I - 1] == '\n' && I > 1 && S[I - 2] == '\r') || I == N))
        ++I;
    std::string Word = S.substr(static_cast<size_t>(Index - 1), static_cast<size_t>(I - Index + 1));
    Index = static_cast<int32_t>(I + 1);
    return Word;
}

void TPdfCanvas::TextRect(const TPdfRect& ARect, const std::string& Text, TPdfAlignment Alignment,
                          bool Clipping)
{
    using LD = long double;
    CheckRect("TextRect", ARect);
    // TextWidth raises when no font is selected.
    const float TW = TextWidth(Text);
    float X = 0;
    // For a rectangle from 0 to 100 and a text width of 30.4, right alignment gives X = 100 - 30 =
    // 70 and centring gives nearbyint(69.6 / 2) = 35.
    if (Alignment == paRightJustify)
        X = static_cast<float>(LD(ARect.Right - ARect.Left) - std::nearbyint(LD(TW)));
    else if (Alignment == paCenter)
        X = static_cast<float>(std::nearbyint((LD(ARect.Right) - ARect.Left - TW) / 2));

    if (Clipping) {
        GSave();
        MoveTo(ARect.Left, ARect.Top);
        LineTo(ARect.Left, ARect.Bottom);
        LineTo(ARect.Right, ARect.Bottom);
        LineTo(ARect.Right, ARect.Top);
        ClosePath();
        Clip();
        NewPath();
    }
    BeginText();
    // The baseline lies 0.85 of the font size below Top: Top 700 at size 10 gives 691.5.
    MoveTextPoint(static_cast<float>(LD(ARect.Left) + X),
                  static_cast<float>(LD(ARect.Top) - LD(FAttr->FFontSize) * 0.85L));
    ShowText(Text);
    EndText();
    if (Clipping) GRestore();
}

void TPdfCanvas::InternalShowText(const std::string& S, float AWidth)
{
    // The line is cut to the characters that fit the rectangle's width, so a single word wider
    // than the rectangle is truncated.
    const int32_t N = MeasureText(S, AWidth);
    ShowText(S.substr(0, static_cast<size_t>(N)));
}

// Each word is measured once and each shown line once more for cutting, so the work stays linear in
// the length of the text.
void TPdfCanvas::MultilineTextRect(const TPdfRect& ARect, const std::string& Text, bool WordWrap)
{
    using LD = long double;
    CheckRect("MultilineTextRect", ARect);
    FAttr->RequireFont("MultilineTextRect");
    const float Left = ARect.Left, Right = ARect.Right, Bottom = ARect.Bottom;
    const float LineWidth = static_cast<float>(LD(Right) - Left);
    const float FontSize = FAttr->FFontSize;
    // Line ends and the floor are sums kept as singles, like the widths, so a line that ends exactly
    // on Right keeps its word however the sum would round at a higher precision.
    const float Floor = Bottom + FontSize;
    float Top = ARect.Top;

    BeginText();
    MoveTextPoint(Left, static_cast<float>(LD(Top) - LD(FontSize) * 0.85L));
    int32_t Index = 1;
    std::string Line = GetNextWord(Text, Index);
    // The first word starts the first line without a wrap test. Its trailing space gets the word
    // space here, because TextWidth leaves it out for a last character and a word follows it.
    float X = Left + TextWidth(Line);
    if (!Line.empty() && Line.back() == ' ') X = X + FAttr->FWordSpace;

    // Each pass decides whether the next word joins the pending Line or starts a new one.
    while (Index <= static_cast<int64_t>(Text.size())) {
        const bool Break = EndsWithCrLf(Line);
        // A forced break drops the CR LF itself from the shown line.
        if (Break) Line.resize(Line.size() - 2);
        const std::string Word = GetNextWord(Text, Index);
        const float WD = TextWidth(Word);
        const float LineEnd = X + WD;
        // The pending line is shown and T* moves down by the leading; Top follows the same leading
        // to find the floor.
        if ((WordWrap && Right < LineEnd) || Break) {
            if (!Line.empty()) InternalShowText(Line, LineWidth);
            Line.clear();
            MoveToNextLine();
            Top = Top - FAttr->FLeading;
            // Line has just been cleared, so stopping here drops the word that did not fit and the
            // rest of the text.
            if (Top < Floor) break;
            X = Left;
        }
        X = X + WD;
        if (!Word.empty() && Word.back() == ' ') X = X + FAttr->FWordSpace;
        Line += Word;
    }
    // When the loop ends at the end of the text, the last line is still pending here.
    if (!Line.empty()) InternalShowText(Line, LineWidth);
    EndText();
}
