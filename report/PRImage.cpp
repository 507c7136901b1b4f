// The picture items: the bitmap item and the printing they share with the JPEG item.
#include <chrono>
#include <random>

#include "pdf/PdfImages.h"
#include "report/PReport.h"

namespace {

// Number of resource names an unshared item tries: suffixes 0 to 65534.
constexpr int kNameTries = 65535;

// The pseudo-random generator behind the suffixes of unshared images: a small one, since every new
// picture item seeds it again.
std::minstd_rand& RandomEngine()
{
    // One engine is shared by every picture item. Each picture item's constructor reseeds it from
    // the clock.
    static std::minstd_rand Engine;
    return Engine;
}

// Seeds the generator from the clock.
void Randomize()
{
    // The clock count is converted to the engine's result type before seeding.
    RandomEngine().seed(static_cast<std::minstd_rand::result_type>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

// A pseudo-random integer from 0 to AMax.
int RandomUpTo(int AMax)
{
    // The range includes both 0 and AMax.
    return std::uniform_int_distribution<int>(0, AMax)(RandomEngine());
}

} // namespace

TPRImage::TPRImage(QObject* AOwner) : TPRItem(AOwner), FPicture(std::make_unique<TPicture>())
{
    Randomize();
}

TPRImage::~TPRImage() = default;

void TPRImage::SetPicture(const TPicture* Value)
{
    const TGraphic* Graphic = Value ? Value->Graphic() : nullptr;
    // Only a present graphic that is not a bitmap is refused. A null Value, or a picture without a
    // graphic, goes on to Assign.
    if (Graphic && !dynamic_cast<const TBitmap*>(Graphic)) throw Exception("only bitmap image is allowed.");
    FPicture->Assign(Value);
    Invalidate();
}

void TPRImage::SetStretch(bool Value)
{
    if (Value == FStretch) return;
    FStretch = Value;
    Invalidate();
}

void TPRImage::Print(TPRCanvas& ACanvas, const TRect& ARect)
{
    const TGraphic* Graphic = FPicture->Graphic();
    // A missing, empty or non-bitmap graphic prints nothing and raises no error.
    if (!Graphic || Graphic->Empty() || !dynamic_cast<const TBitmap*>(Graphic)) return;
    PrintGraphic(ACanvas, ARect, *Graphic, "Pdf-Bitmap", false);
}

void TPRImage::PrintGraphic(TPRCanvas& ACanvas, const TRect& ARect, const TGraphic& AGraphic,
                            const char* ACreatorName, bool AFreshTries)
{
    TPdfCanvas* PC = ACanvas.PdfCanvas();
    if (!PC) throw EPdfInvalidOperation("Print --the PDF canvas is null.");
    TPdfDoc& Doc = *PC->GetDoc();
    const int32_t PH = GetPage()->GetHeight();
    const std::string Base = GetName().toStdString();

    std::string N = Base;
    if (FSharedImage) {
        // Made once per document; any image already bearing the item's name is drawn.
        if (!Doc.GetXObject(N)) Doc.AddXObject(N, CreatePdfImage(&AGraphic, ACreatorName));
    } else {
        bool Found = false;
        // The start is random in 0 to 65533. In sequential mode the suffix then counts upward and
        // wraps from 65534 to 0, so each of the 65535 suffixes is tried once. For example, a start
        // of 65533 tries 65533, 65534, 0, 1 and so on. In fresh mode, each try draws independently
        // from 0 to 65534.
        int K = RandomUpTo(kNameTries - 2);
        for (int Try = 0; Try < kNameTries && !Found; ++Try) {
            if (AFreshTries) K = RandomUpTo(kNameTries - 1);
            N = Base + std::to_string(K);
            Found = !Doc.GetXObject(N);
            if (!AFreshTries && ++K == kNameTries) K = 0;
        }
        // Raised when every try found its name already taken in the document.
        if (!Found) throw Exception("image count over max value..");
        Doc.AddXObject(N, CreatePdfImage(&AGraphic, ACreatorName));
    }

    const float Left = static_cast<float>(ARect.Left);
    if (FStretch) {
        // Stretched, the image fills the item's width and height, with its lower edge at PH -
        // Bottom in PDF coordinates.
        PC->DrawXObject(Left, static_cast<float>(PH - ARect.Bottom), static_cast<float>(GetWidth()),
                        static_cast<float>(GetHeight()), N);
    } else {
        const int32_t PW = AGraphic.Width();
        const int32_t PHt = AGraphic.Height();
        // Unstretched, the image keeps its pixel size and its top meets the item's top. For
        // example, with PH 800, Top 100, image height 50 and item height 80, the image sits at y
        // 650 and the item's box at y 620.
        PC->DrawXObjectEx(Left, static_cast<float>(PH - ARect.Top - PHt), static_cast<float>(PW),
                          static_cast<float>(PHt), Left, static_cast<float>(PH - ARect.Top - GetHeight()),
                          static_cast<float>(GetWidth()), static_cast<float>(GetHeight()), N);
    }
}

void TPRImage::Paint(TPaintCanvas& ACanvas)
{
    const TGraphic* Graphic = FPicture->Graphic();
    if (Graphic && !Graphic->Empty()) {
        if (FStretch)
            ACanvas.StretchDraw(GetClientRect(), *Graphic);
        else
            ACanvas.Draw(0, 0, *Graphic);
        return;
    }
    // With no picture, the item's name and a blue dotted outline mark its extent in the design
    // view.
    const int W = GetWidth();
    const int H = GetHeight();
    ACanvas.Brush().Style = bsClear;
    ACanvas.TextOut(4, 4, GetName());
    ACanvas.Pen().Color = clBlue;
    ACanvas.Pen().Style = psDot;
    ACanvas.Polygon({Point(0, 0), Point(W - 1, 0), Point(W - 1, H - 1), Point(0, H - 1)});
}
