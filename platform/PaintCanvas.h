// The design-view canvas over QPainter: pen, brush and font as plain settings, and the drawing calls
// of the design views, with GDI's pixel rules (right and bottom edges exclusive, LineTo stops short of
// its end point). Text positions are top-left corners; font sizes are points at 96 pixels per inch.
#pragma once

#include <vector>

#include <QObject>
#include <QString>

#include "platform/Colors.h"
#include "platform/Types.h"

class QImage;
class QPainter;
class TGraphic;

// Enumerations that stored layouts name by key ("psDot").
namespace Graphics {
Q_NAMESPACE
// Pen dash styles; psinsideFrame and psPattern draw solid, psClear draws nothing.
enum TFPPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psinsideFrame, psPattern, psClear };
Q_ENUM_NS(TFPPenStyle)
} // namespace Graphics
using Graphics::TFPPenStyle;
using enum Graphics::TFPPenStyle;
using TPenStyle = TFPPenStyle;

enum TBrushStyle { bsSolid, bsClear };

struct TPen {
    TColor Color = clBlack;
    TFPPenStyle Style = psSolid;
    int Width = 1; // pixels; 0 draws as 1
};

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
};

// A screen font as plain data.
struct TFont {
    QString Name = QStringLiteral("DejaVu Sans");
    int Size = 8; // points; 96 pixels per inch
    TColor Color = clWindowText;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;

    bool operator==(const TFont&) const = default;
};

// DrawText options.
constexpr unsigned DT_LEFT = 0x0000;
constexpr unsigned DT_WORDBREAK = 0x0010; // break lines between words to fit the rectangle's width
constexpr unsigned DT_NOCLIP = 0x0100;    // draw outside the rectangle where the text runs over

// Draws on a QPainter that the caller owns and keeps open; the settings apply to every later call.
class TPaintCanvas {
public:
    explicit TPaintCanvas(QPainter* APainter);
    TPaintCanvas(const TPaintCanvas&) = delete;
    TPaintCanvas& operator=(const TPaintCanvas&) = delete;

    TPen& Pen() { return FPen; }
    TBrush& Brush() { return FBrush; }
    TFont& Font() { return FFont; }
    QPainter* Painter() const { return FPainter; }

    // Fills (Left, Top) to (Right, Bottom), both exclusive, with the brush; a clear brush fills nothing.
    void FillRect(const TRect& ARect);
    // The rectangle's outline with the pen, its inside with the brush; Right and Bottom exclusive.
    void Rectangle(int ALeft, int ATop, int ARight, int ABottom);
    void Rectangle(const TRect& ARect) { Rectangle(ARect.Left, ARect.Top, ARect.Right, ARect.Bottom); }
    // Moves the pen position.
    void MoveTo(int AX, int AY);
    // A line from the pen position to (AX, AY), that last pixel excluded; the pen position moves there.
    void LineTo(int AX, int AY);
    TPoint PenPos() const { return FPenPos; }
    // The closed polygon through APoints: outline with the pen (vertices included), inside with the brush.
    void Polygon(const std::vector<TPoint>& APoints);
    // The ellipse inscribed in the rectangle; Right and Bottom exclusive.
    void Ellipse(int ALeft, int ATop, int ARight, int ABottom);
    void Ellipse(const TRect& ARect) { Ellipse(ARect.Left, ARect.Top, ARect.Right, ARect.Bottom); }

    // Text with its cell's top-left corner at (AX, AY); a solid brush fills the cell behind it first.
    // The pen position moves to the text's right end.
    void TextOut(int AX, int AY, const QString& AText);
    // Advance width and cell height of AText in the current font.
    int TextWidth(const QString& AText);
    int TextHeight(const QString& AText);
    // AText at (AX, AY), clipped to ARect; a solid brush fills ARect first.
    void TextRect(const TRect& ARect, int AX, int AY, const QString& AText);
    // AText laid out from ARect's top-left corner: lines end at line breaks and, with DT_WORDBREAK, between
    // words where the next would cross ARect's right edge (a word wider than ARect stays whole); clipped
    // to ARect unless DT_NOCLIP. A solid brush fills the text's bounding box first. Returns the height.
    int DrawText(const QString& AText, const TRect& ARect, unsigned AFlags);

    // The picture at its natural size with its top-left corner at (AX, AY).
    void Draw(int AX, int AY, const QImage& AImage);
    void Draw(int AX, int AY, const TGraphic& AGraphic);
    // The picture scaled to fill ARect.
    void StretchDraw(const TRect& ARect, const QImage& AImage);
    void StretchDraw(const TRect& ARect, const TGraphic& AGraphic);

private:
    // Prepares the painter's pen and brush; false when the pen draws nothing.
    bool SelectPen();
    bool SelectBrush();
    void SelectFont();

    QPainter* FPainter;
    TPen FPen;
    TBrush FBrush;
    TFont FFont;
    TPoint FPenPos;
};
