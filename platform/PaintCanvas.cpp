/*
 * Turns the canvas's plain pen, brush and font settings into QPainter state just before drawing,
 * and draws with GDI's pixel rules. Calls that use the pen, brush or font select them first, so a
 * change made through Pen(), Brush() or Font() shows on the next call. The helpers convert colors,
 * pen styles, exclusive-edge rectangles and point sizes. The text calls that save and restore the
 * painter keep their clip local, while a pen or brush set elsewhere stays on the painter
 * afterwards.
 */
#include "platform/PaintCanvas.h"

#include <algorithm>
#include <climits>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include "platform/Graphics.h"

namespace {

QColor ToQColor(TColor AColor)
{
    const TColor Rgb = ColorToRGB(AColor);
    // ColorToRGB's value keeps red in its low byte, then green, then blue, so 0x0000FF gives pure
    // red.
    return QColor(Rgb & 0xFF, (Rgb >> 8) & 0xFF, (Rgb >> 16) & 0xFF);
}

Qt::PenStyle ToQtPenStyle(TFPPenStyle AStyle)
{
    switch (AStyle) {
    case psDash:
        return Qt::DashLine;
    case psDot:
        return Qt::DotLine;
    case psDashDot:
        return Qt::DashDotLine;
    case psDashDotDot:
        return Qt::DashDotDotLine;
    case psClear:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

// A rectangle given by exclusive right and bottom edges, as QRect.
QRect ToQRect(const TRect& ARect)
{
    return QRect(ARect.Left, ARect.Top, ARect.Width(), ARect.Height());
}

// The same rectangle for an outline drawn with a one-pixel pen, which QPainter extends by one pixel.
QRect OutlineRect(int ALeft, int ATop, int ARight, int ABottom)
{
    if (ARight < ALeft) std::swap(ALeft, ARight);
    if (ABottom < ATop) std::swap(ATop, ABottom);
    // Normalizes reversed corners, then takes one more off each size: (0, 0, 10, 10) becomes
    // QRect(0, 0, 9, 9), whose one-pixel outline covers pixels 0 to 9, so edge 10 stays outside.
    return QRect(ALeft, ATop, ARight - ALeft - 1, ABottom - ATop - 1);
}

QString NormalizeBreaks(QString AText)
{
    AText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    AText.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return AText;
}

QFont ToQFont(const TFont& AFont)
{
    QFont Font(AFont.Name);
    // Points at 96 pixels per inch, rounded as the system rounds them, whatever the device.
    Font.setPixelSize(std::max(1, (AFont.Size * 96 + 36) / 72));
    Font.setBold(AFont.Bold);
    Font.setItalic(AFont.Italic);
    Font.setUnderline(AFont.Underline);
    Font.setStrikeOut(AFont.StrikeOut);
    return Font;
}

} // namespace

TPaintCanvas::TPaintCanvas(QPainter* APainter) : FPainter(APainter) {}

bool TPaintCanvas::SelectPen()
{
    // A clear style or clNone selects no pen and returns false, so LineTo draws nothing; Rectangle
    // and Ellipse then fill without an outline.
    if (FPen.Style == psClear || FPen.Color == clNone) {
        FPainter->setPen(Qt::NoPen);
        return false;
    }
    QPen Pen(ToQColor(FPen.Color));
    // A width of 0 draws as 1. Miter joins keep rectangle corners square.
    Pen.setWidth(std::max(1, FPen.Width));
    Pen.setStyle(ToQtPenStyle(FPen.Style));
    Pen.setJoinStyle(Qt::MiterJoin);
    FPainter->setPen(Pen);
    return true;
}

bool TPaintCanvas::SelectBrush()
{
    if (FBrush.Style == bsClear || FBrush.Color == clNone) {
        FPainter->setBrush(Qt::NoBrush);
        return false;
    }
    FPainter->setBrush(ToQColor(FBrush.Color));
    return true;
}

void TPaintCanvas::SelectFont()
{
    FPainter->setFont(ToQFont(FFont));
    if (FFont.Color == clNone)
        FPainter->setPen(Qt::NoPen);
    else
        FPainter->setPen(ToQColor(FFont.Color));
}

void TPaintCanvas::FillRect(const TRect& ARect)
{
    // Same test as SelectBrush, but it fills directly and leaves the painter's brush unchanged.
    if (FBrush.Style == bsClear || FBrush.Color == clNone) return;
    FPainter->fillRect(ToQRect(ARect), ToQColor(FBrush.Color));
}

void TPaintCanvas::Rectangle(int ALeft, int ATop, int ARight, int ABottom)
{
    SelectBrush();
    // Without a pen the system fills one pixel less each way, as here.
    SelectPen();
    FPainter->drawRect(OutlineRect(ALeft, ATop, ARight, ABottom));
}

void TPaintCanvas::MoveTo(int AX, int AY)
{
    FPenPos = Point(AX, AY);
}

void TPaintCanvas::LineTo(int AX, int AY)
{
    const TPoint From = FPenPos;
    FPenPos = Point(AX, AY);
    // The pen position moves even when nothing is drawn: a zero-length line or an empty pen draws
    // nothing.
    if (From == FPenPos || !SelectPen()) return;
    // For a one-pixel pen from (0, 0) to (5, 0), Dx is 5 and the line is drawn to (4, 0).
    const int Dx = AX - From.X, Dy = AY - From.Y;
    // Wide pens use flat caps, so the line ends at its end points instead of half a width past
    // them.
    if (FPen.Width > 1) {
        QPen Pen = FPainter->pen();
        Pen.setCapStyle(Qt::FlatCap);
        FPainter->setPen(Pen);
        FPainter->drawLine(From.X, From.Y, AX, AY);
    } else if (Dx == 0 || Dy == 0) {
        // Axis-parallel: stop one pixel short of the end point.
        FPainter->drawLine(From.X, From.Y, AX - (Dx > 0) + (Dx < 0), AY - (Dy > 0) + (Dy < 0));
    } else {
        // Slanted: draw it whole but keep its end pixel out.
        FPainter->save();
        // Covers nearly the whole coordinate range; starting at a quarter of INT_MIN and spanning
        // half of INT_MAX keeps the far edge within int. The end pixel is cut out, and restore
        // drops the clip.
        QRegion Clip(QRect(INT_MIN / 4, INT_MIN / 4, INT_MAX / 2, INT_MAX / 2));
        FPainter->setClipRegion(Clip.subtracted(QRect(AX, AY, 1, 1)), Qt::IntersectClip);
        FPainter->drawLine(From.X, From.Y, AX, AY);
        FPainter->restore();
    }
}

void TPaintCanvas::Polygon(const std::vector<TPoint>& APoints)
{
    // An empty list leaves the painter's pen and brush as they were.
    if (APoints.empty()) return;
    QPolygon Points;
    for (const TPoint& P : APoints)
        Points << QPoint(P.X, P.Y);
    SelectBrush();
    SelectPen();
    FPainter->drawPolygon(Points);
}

void TPaintCanvas::Ellipse(int ALeft, int ATop, int ARight, int ABottom)
{
    SelectBrush();
    SelectPen();
    FPainter->drawEllipse(OutlineRect(ALeft, ATop, ARight, ABottom));
}

void TPaintCanvas::TextOut(int AX, int AY, const QString& AText)
{
    const QFont Font = ToQFont(FFont);
    const QFontMetrics Metrics(Font);
    const int W = Metrics.horizontalAdvance(AText);
    // Only a solid brush fills. The cell is the advance width wide and the font's line height
    // tall.
    if (FBrush.Style == bsSolid && FBrush.Color != clNone)
        FPainter->fillRect(QRect(AX, AY, W, Metrics.height()), ToQColor(FBrush.Color));
    SelectFont();
    // QPainter places text by its baseline, so adding the ascent puts the cell's top at AY.
    FPainter->drawText(QPoint(AX, AY + Metrics.ascent()), AText);
    // TextOut(10, 5, …) with text 40 pixels wide leaves the pen at (50, 5).
    FPenPos = Point(AX + W, AY);
}

int TPaintCanvas::TextWidth(const QString& AText)
{
    return QFontMetrics(ToQFont(FFont)).horizontalAdvance(AText);
}

int TPaintCanvas::TextHeight(const QString& AText)
{
    // The cell height depends only on the font, not on AText.
    return QFontMetrics(ToQFont(FFont)).height();
}

void TPaintCanvas::TextRect(const TRect& ARect, int AX, int AY, const QString& AText)
{
    // The save and restore undo the clip and the font's pen after drawing.
    FPainter->save();
    FillRect(ARect);
    FPainter->setClipRect(ToQRect(ARect), Qt::IntersectClip);
    SelectFont();
    FPainter->drawText(QPoint(AX, AY + QFontMetrics(ToQFont(FFont)).ascent()), AText);
    FPainter->restore();
}

int TPaintCanvas::DrawText(const QString& AText, const TRect& ARect, unsigned AFlags)
{
    // Carriage returns, alone or before a line feed, become line feeds so that Qt breaks lines
    // there.
    const QString Text = NormalizeBreaks(AText);
    const QRect Area = ToQRect(ARect);
    int Flags = Qt::AlignLeft | Qt::AlignTop;
    if (AFlags & DT_WORDBREAK) Flags |= Qt::TextWordWrap;
    if (AFlags & DT_NOCLIP) Flags |= Qt::TextDontClip;
    SelectFont();
    // Measured with the font already selected, so the fill and the returned height match the drawn
    // text; with word wrap, the height grows with each line.
    const QRect Used = FPainter->boundingRect(Area, Flags, Text);
    FPainter->save();
    if (!(AFlags & DT_NOCLIP)) FPainter->setClipRect(Area, Qt::IntersectClip);
    if (FBrush.Style == bsSolid && FBrush.Color != clNone) FPainter->fillRect(Used, ToQColor(FBrush.Color));
    FPainter->drawText(Area, Flags, Text);
    FPainter->restore();
    return Used.height();
}

void TPaintCanvas::Draw(int AX, int AY, const QImage& AImage)
{
    FPainter->drawImage(QPoint(AX, AY), AImage);
}

void TPaintCanvas::Draw(int AX, int AY, const TGraphic& AGraphic)
{
    // Uses the graphic's own width and height as its natural size.
    AGraphic.Draw(*FPainter, QRect(AX, AY, AGraphic.Width(), AGraphic.Height()));
}

void TPaintCanvas::StretchDraw(const TRect& ARect, const QImage& AImage)
{
    FPainter->drawImage(ToQRect(ARect), AImage);
}

void TPaintCanvas::StretchDraw(const TRect& ARect, const TGraphic& AGraphic)
{
    AGraphic.Draw(*FPainter, ToQRect(ARect));
}
