// The page canvas: binds to one page at a time, writes content-stream operators to it and keeps the
// text state (font, size, spacings, scaling, leading) used to measure and lay out text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/PdfTypes.h"

class TPdfDoc;
class TPdfFont;

// The text state the canvas believes is in effect in the content stream. A new one is all zero with no font.
class TPdfCanvasAttribute : public TObject {
public:
    // Range-checked setters; a refused value raises EPdfInvalidValue and changes nothing.
    void SetWordSpace(float Value);            // 0 or more
    void SetCharSpace(float Value);            // -30 to 300
    void SetFontSize(float Value);             // 0 to 300
    void SetHorizontalScaling(uint16_t Value); // 10 to 300 (percent)
    void SetLeading(float Value);              // 0 to 300

    float GetWordSpace() const { return FWordSpace; }
    float GetCharSpace() const { return FCharSpace; }
    float GetFontSize() const { return FFontSize; }
    // The current font, not owned (the document owns its fonts); null before the first page.
    TPdfFont* GetFont() const { return FFont; }
    float GetLeading() const { return FLeading; }
    uint16_t GetHorizontalScaling() const { return FHorizontalScaling; }

    // Width of Text in the current state; needs a current font.
    float TextWidth(const std::string& Text) const;
    // How many leading bytes of Text fit in Width; needs a current font.
    int32_t MeasureText(const std::string& Text, float Width) const;

private:
    friend class TPdfCanvas; // the canvas assigns the current font directly

    float CharWidth(const std::string& Text, int32_t APos) const;
    void RequireFont(const char* AOperation) const;

    float FWordSpace = 0;
    float FCharSpace = 0;
    float FFontSize = 0;
    TPdfFont* FFont = nullptr;
    float FLeading = 0;
    uint16_t FHorizontalScaling = 0;
};

// The drawing surface of a TPdfDoc; bound to the document's newest page.
class TPdfCanvas : public TObject {
public:
    // Remembers the document; no page, no content stream, a fresh text state, not virtual.
    explicit TPdfCanvas(TPdfDoc* APdfDoc);
    ~TPdfCanvas() override;
    TPdfCanvas(const TPdfCanvas&) = delete;
    TPdfCanvas& operator=(const TPdfCanvas&) = delete;

    // Binds to APage: saves the text state into the page left, then restores or sets up APage's state.
    void SetPage(TPdfDictionary* APage);
    // The bound page; EPdfInvalidOperation "GetPage --the Page is nil" when none is bound.
    TPdfDictionary* GetPage() const;
    // The owning document; EPdfInvalidOperation "ERROR: GetDoc documant is nil." when it has none.
    TPdfDoc* GetDoc() const;
    // Forgets page and content stream (the document calls this when it frees its objects).
    void ClearPage();
    // Makes the canvas write nothing from now on (measuring documents); never undone.
    void SetVirtual() { FIsVirtual = true; }
    bool IsVirtual() const { return FIsVirtual; }
    // The text state (font, size, spacings, scaling, leading).
    const TPdfCanvasAttribute& Attribute() const { return *FAttr; }

    // Media box width and height of the bound page (document defaults when it has no media box).
    int32_t GetPageWidth() const;
    int32_t GetPageHeight() const;
    void SetPageWidth(int32_t AValue);
    void SetPageHeight(int32_t AValue);

    // Appends raw bytes to the content stream, unless virtual or no stream is bound.
    void WriteString(const std::string& S);
    // Selects the document's font AName at ASize, adding it to the page's Font resources.
    void SetFont(const std::string& AName, float ASize);
    // BT, Td, Tj, ET: one text at a point, no text state consulted.
    void TextOut(float X, float Y, const std::string& Text);

    // Text operators.
    void SetFontAndSize(const std::string& FontName, float Size); // Tf (FontName written as passed)
    void BeginText();                                             // BT
    void EndText();                                               // ET
    void MoveTextPoint(float TX, float TY);                       // Td
    void ShowText(const std::string& S);                          // Tj

    // Graphics state.
    void GSave();                                                      // q
    void GRestore();                                                   // Q
    void Concat(float A, float B, float C, float D, float E, float F); // cm
    void SetFlat(uint8_t Flatness);                                    // i
    void SetLineCap(TLineCapStyle LineCap);                            // J
    void SetDash(const std::vector<uint8_t>& AArray, uint8_t Phase);   // d
    void SetLineJoin(TLineJoinStyle LineJoin);                         // j
    void SetLineWidth(float LineWidth);                                // w
    void SetMiterLimit(uint8_t MiterLimit);                            // M

    // Path construction.
    void MoveTo(float X, float Y);                                             // m
    void LineTo(float X, float Y);                                             // l
    void CurveToC(float X1, float Y1, float X2, float Y2, float X3, float Y3); // c
    void CurveToV(float X2, float Y2, float X3, float Y3);                     // v
    void CurveToY(float X1, float Y1, float X3, float Y3);                     // y
    void Rectangle(float X, float Y, float Width, float Height);               // re
    void ClosePath();                                                          // h
    void NewPath();                                                            // n

    // Path painting and clipping.
    void Stroke();                // S
    void ClosePathStroke();       // s
    void Fill();                  // f
    void EOFill();                // f*
    void FillStroke();            // B
    void ClosePathFillStroke();   // b
    void EOFillStroke();          // B*
    void ClosePathEOFillStroke(); // b*
    void Clip();                  // W
    void EOClip();                // W*

    // Text state operators; the first four write only when the value changes.
    void SetCharSpace(float CharSpace);                                                         // Tc
    void SetWordSpace(float WordSpace);                                                         // Tw
    void SetHorizontalScaling(uint16_t HScaling);                                               // Tz
    void SetLeading(float Leading);                                                             // TL
    void SetTextRenderingMode(TTextRenderingMode Mode);                                         // Tr
    void SetTextRise(uint16_t Rise);                                                            // Ts
    void SetTextMatrix(uint16_t A, uint16_t B, uint16_t C, uint16_t D, uint16_t X, uint16_t Y); // Tm
    void MoveToNextLine();                                                                      // T*
    void ShowTextNextLine(const std::string& S);                                                // '

    // External objects and colour.
    void ExecuteXObject(const std::string& XObject); // Do
    void SetRGBFillColor(TPdfColor Value);           // rg
    void SetRGBStrokeColor(TPdfColor Value);         // RG
    // "r g b" of a colour, each byte / 255 in two decimals; zero and negative values are black.
    static std::string GetColorStr(TPdfColor Color);

    // Draws the document's image AXObjectName scaled into (X, Y, AWidth, AHeight).
    void DrawXObject(float X, float Y, float AWidth, float AHeight, const std::string& AXObjectName);
    // The same, clipped to (ClipX, ClipY, ClipWidth, ClipHeight).
    void DrawXObjectEx(float X, float Y, float AWidth, float AHeight, float ClipX, float ClipY,
                       float ClipWidth, float ClipHeight, const std::string& AXObjectName);
    // Appends the path of the ellipse inscribed in the rectangle; neither closes nor paints it.
    void Ellipse(float X, float Y, float Width, float Height);

    // Measuring with the text state.
    float TextWidth(const std::string& Text) const;
    int32_t MeasureText(const std::string& Text, float AWidth) const;
    // The word starting at the 1-based Index (ending blank or CR LF included); advances Index past it.
    static std::string GetNextWord(const std::string& S, int32_t& Index);
    // One line of text in ARect, aligned, optionally clipped to the rectangle.
    void TextRect(const TPdfRect& ARect, const std::string& Text, TPdfAlignment Alignment, bool Clipping);
    // Text line by line in ARect: CR LF breaks, optional word wrap, lines cut at Right, text cut at Bottom.
    void MultilineTextRect(const TPdfRect& ARect, const std::string& Text, bool WordWrap);

private:
    void WriteOperator(const std::string& AOperands, const char* AOperator);
    void SaveTextState();
    void GetCurrentFont();
    TPdfArray* MediaBox() const;
    std::string PrepareXObject(const char* AOperation, const std::string& AXObjectName);
    void InternalShowText(const std::string& S, float AWidth);

    TPdfStream* FContents = nullptr; // content stream of the bound page; not owned
    TPdfDictionary* FPage = nullptr; // the bound page; not owned
    TPdfDoc* FPdfDoc = nullptr;      // the document that made the canvas
    std::unique_ptr<TPdfCanvasAttribute> FAttr;
    bool FIsVirtual = false;
};
