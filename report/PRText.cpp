// The text item base and the multi-line text item.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/CodePage.h"
#include "report/PRTextLines.h"
#include "report/PReport.h"

namespace {

// The nearest whole number, halves to the even one.
int RoundHalfEven(double AValue)
{
    // nearbyint in the default rounding mode sends halves to even: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(AValue));
}

// Screen font points for a size in PDF points (page pixels).
int ScreenFontSize(float ASize)
{
    // The item takes any size above 0, infinity too; the screen font stops at the largest int.
    return RoundHalfEven(std::min(ASize * 0.75, static_cast<double>(std::numeric_limits<int>::max())));
}

bool EndsWithCrLf(const std::string& S)
{
    // Tested on the Windows-1250 bytes, where CR and LF keep their ASCII values.
    return S.size() >= 2 && S[S.size() - 2] == '\r' && S.back() == '\n';
}

bool EndsWithBlank(const std::string& S)
{
    return !S.empty() && S.back() == ' ';
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// TPRCustomLabel

TPRCustomLabel::TPRCustomLabel(QObject* AOwner) : TPRItem(AOwner)
{
    // The screen font is taken from the field defaults, so the design view matches before any
    // setter runs.
    Font().Name = QString::fromLatin1(ITEM_FONT_NAMES[FFontName]);
    Font().Size = ScreenFontSize(FFontSize);
    Font().Color = FFontColor;
}

void TPRCustomLabel::SetFontColor(TGraphicsColor Value)
{
    // Colours above 0x0FFFFFFF raise before anything changes; an equal value then returns without
    // repainting.
    if (Value > 0x0FFFFFFF) throw EPdfInvalidValue("the color you selected is not allowed.");
    if (Value == FFontColor) return;
    FFontColor = Value;
    Font().Color = Value;
    Invalidate();
}

void TPRCustomLabel::SetFontName(TPRFontName Value)
{
    // Names outside fnFixedWidth..fnTimesRoman are ignored, which keeps the ITEM_FONT_NAMES index
    // in range.
    if (Value == FFontName || Value < fnFixedWidth || Value > fnTimesRoman) return;
    FFontName = Value;
    Font().Name = QString::fromLatin1(ITEM_FONT_NAMES[Value]);
    Invalidate();
}

void TPRCustomLabel::SetFontSize(float Value)
{
    // NaN, zero and negative sizes are ignored; infinity is stored and is capped only in the
    // screen font.
    if (std::isnan(Value) || Value == FFontSize || Value <= 0) return;
    FFontSize = Value;
    Font().Size = ScreenFontSize(Value);
    Invalidate();
}

void TPRCustomLabel::SetFontBold(bool Value)
{
    if (Value == FFontBold) return;
    FFontBold = Value;
    Font().Bold = Value;
    Invalidate();
}

void TPRCustomLabel::SetFontItalic(bool Value)
{
    if (Value == FFontItalic) return;
    FFontItalic = Value;
    Font().Italic = Value;
    Invalidate();
}

void TPRCustomLabel::SetCharSpace(float Value)
{
    // Character spacing may be negative; word spacing below refuses negatives.
    if (std::isnan(Value) || Value == FCharSpace) return;
    FCharSpace = Value;
    Invalidate();
}

void TPRCustomLabel::SetWordSpace(float Value)
{
    if (std::isnan(Value) || Value == FWordSpace || Value < 0) return;
    FWordSpace = Value;
    Invalidate();
}

std::string TPRCustomLabel::GetFontClassName() const
{
    // Four tables indexed by FFontName are used; bold together with italic is tested first.
    if (FFontBold && FFontItalic) return PDFFONT_CLASS_BOLDITALIC_NAMES[FFontName];
    if (FFontBold) return PDFFONT_CLASS_BOLD_NAMES[FFontName];
    if (FFontItalic) return PDFFONT_CLASS_ITALIC_NAMES[FFontName];
    return PDFFONT_CLASS_NAMES[FFontName];
}

float TPRCustomLabel::InternalTextOut(TPaintCanvas& ACanvas, TPdfCanvas& APdfCanvas, const QString& S, int X,
                                      int Y)
{
    return InternalTextOut(ACanvas, APdfCanvas, ToPdfText(S), X, Y);
}

float TPRCustomLabel::InternalTextOut(TPaintCanvas& ACanvas, TPdfCanvas& APdfCanvas, const std::string& S,
                                      int X, int Y)
{
    double Pos = X;
    // A trailing CRLF is dropped so its bytes are not drawn.
    const size_t N = EndsWithCrLf(S) ? S.size() - 2 : S.size();
    for (size_t I = 0; I < N; ++I) {
        const std::string Ch(1, S[I]);
        // Each character is drawn where the PDF canvas's widths place it: from 10, a width of 5.5
        // with character spacing 1 puts the next character at 16.5, drawn at 16.
        ACanvas.TextOut(RoundHalfEven(Pos), Y, QString::fromStdString(Win1250ToUtf8(Ch)));
        Pos += APdfCanvas.TextWidth(Ch) + APdfCanvas.Attribute().GetCharSpace();
        // A blank also adds the word spacing, as in the PDF.
        if (Ch[0] == ' ') Pos += FWordSpace;
    }
    // Returns the position just past the last character.
    return static_cast<float>(Pos);
}

// ---------------------------------------------------------------------------------------------------
// TPRText

TPRText::TPRText(QObject* AOwner) : TPRCustomLabel(AOwner) {}

void TPRText::SetLeading(float Value)
{
    if (std::isnan(Value) || Value == FLeading || Value < 0) return;
    FLeading = Value;
    Invalidate();
}

void TPRText::SetWordWrap(bool Value)
{
    if (Value == FWordWrap) return;
    FWordWrap = Value;
    Invalidate();
}

void TPRText::SetLines(const QStringList& Value)
{
    FLines = Value;
    Invalidate();
}

QString TPRText::GetText() const
{
    return LinesText(FLines);
}

void TPRText::SetText(const QString& AText)
{
    // Splits on CR, LF or CRLF; a trailing break adds no empty line.
    FLines = SplitLines(AText);
}

void TPRText::Print(TPRCanvas& ACanvas, const TRect& ARect)
{
    TPdfCanvas* PC = ACanvas.PdfCanvas();
    if (!PC) throw EPdfInvalidOperation("Print --the PDF canvas is null.");
    const int32_t PH = GetPage()->GetHeight();
    // Font, colour, spacings and leading are set first because MultilineTextRect lays the text out
    // with them; the rectangle's top and bottom are flipped with the page height.
    PC->SetFont(GetFontClassName(), GetFontSize());
    PC->SetRGBFillColor(GetFontColor());
    PC->SetCharSpace(GetCharSpace());
    PC->SetWordSpace(GetWordSpace());
    PC->SetLeading(FLeading);
    PC->MultilineTextRect(PdfRect(static_cast<float>(ARect.Left), static_cast<float>(PH - ARect.Top),
                                  static_cast<float>(ARect.Right), static_cast<float>(PH - ARect.Bottom)),
                          ToPdfText(GetText()), FWordWrap);
}

void TPRText::Paint(TPaintCanvas& ACanvas)
{
    // The measuring canvas gets the same font and spacings as Print uses, so the widths here match
    // the printed ones.
    TPdfCanvas& MC = *GetInternalDoc()->GetCanvas();
    MC.SetFont(GetFontClassName(), GetFontSize());
    MC.SetLeading(FLeading);
    MC.SetWordSpace(GetWordSpace());
    MC.SetCharSpace(GetCharSpace());
    ACanvas.Font() = Font();
    ACanvas.Brush().Style = bsClear;

    TRect R = GetClientRect();
    const std::string T = ToPdfText(JoinLines(FLines));

    // The layout of the PDF's multi-line text, line tops stepped by whole pixels.
    const float WordSpace = GetWordSpace();
    // K is a 1-based position that GetNextWord advances; the loop runs until K passes the end of
    // T.
    int32_t K = 1;
    std::string L = TPdfCanvas::GetNextWord(T, K);
    // X tracks the right edge of the line being built, including the word spacing after a trailing
    // blank.
    double X = R.Left + MC.TextWidth(L) + (EndsWithBlank(L) ? WordSpace : 0);
    while (K <= static_cast<int32_t>(T.size())) {
        // Every joined line ends in CRLF, so each line of FLines forces a break here.
        const bool ForcedBreak = EndsWithCrLf(L);
        if (ForcedBreak) L.resize(L.size() - 2);
        const std::string W = TPdfCanvas::GetNextWord(T, K);
        const double WordWidth = MC.TextWidth(W);
        // When W would pass the right edge with wrapping on, or after a forced break, the pending
        // line is drawn at R.Top and the top moves down by the rounded leading.
        if ((FWordWrap && X + WordWidth > R.Right) || ForcedBreak) {
            if (!L.empty()) InternalTextOut(ACanvas, MC, L, R.Left, R.Top);
            L.clear();
            R.Top += RoundHalfEven(FLeading);
            // Stops once less than a font size of height remains: with bottom 30 and font size 10,
            // a top of 25 ends the loop.
            if (R.Top > R.Bottom - GetFontSize()) break;
            X = R.Left;
        }
        X += WordWidth + (EndsWithBlank(W) ? WordSpace : 0);
        L += W;
    }
    // The last line, which no break has drawn yet, is drawn here.
    if (!L.empty()) InternalTextOut(ACanvas, MC, L, R.Left, R.Top);

    const int W = GetWidth();
    const int H = GetHeight();
    // The frame is drawn after the text, so the text never covers it.
    PaintDottedFrame(ACanvas, W, H, clNavy);
}
