// Feeds arbitrary bytes to the component reader as a stored layout, with every report class registered.
// A refused layout must raise EReadError and leave the owner as it was; a read one must print every page
// it holds into a PDF document, paint its design views and free cleanly, with an owner or without.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QPointer>

#include "fuzz/FuzzSupport.h"
#include "pdf/PdfDocument.h"
#include "platform/ComponentReader.h"
#include "platform/Components.h"
#include "report/PReport.h"

using fuzzsupport::Check;

namespace {

// Design views of pages larger than this only slow the search down (the grid is drawn over all of it).
constexpr int MaxPaintedSize = 4000;

void PrintPages(const std::vector<TComponent*>& AComponents)
{
    TPReport Report;
    try {
        Report.BeginDoc();
        for (TComponent* Component : AComponents)
            if (auto* Page = dynamic_cast<TPRPage*>(Component)) Report.Print(Page);
        TMemoryStream Out;
        Report.GetPdfDoc()->SaveToStream(Out);
    } catch (const Exception&) {
        // A value that an item accepts but the page canvas refuses raises when it prints.
    }
    Report.Abort();
}

void PaintViews(const std::vector<TComponent*>& AComponents)
{
    QImage Image(64, 64, QImage::Format_RGB32);
    for (TComponent* Component : AComponents) {
        auto* Control = dynamic_cast<TControl*>(Component);
        if (!Control || Control->Parent()) continue;
        if (Control->GetWidth() > MaxPaintedSize || Control->GetHeight() > MaxPaintedSize) continue;
        try {
            Control->PaintTo(Image);
        } catch (const Exception&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartApplication();
    return 0;
}

// Without an owner the caller owns every component read: freeing them all, children first, must leave
// nothing behind (the leak check sees the rest).
void ReadUnowned(const QByteArray& AJson)
{
    std::vector<TComponent*> Read;
    try {
        Read = ReadComponents(AJson, nullptr);
    } catch (const EReadError&) {
        return;
    }
    std::vector<QPointer<TComponent>> Guards(Read.begin(), Read.end());
    for (auto It = Guards.rbegin(); It != Guards.rend(); ++It)
        delete It->data();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QByteArray Json(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize));
    if (ASize % 4 == 0) ReadUnowned(Json);
    TControl Owner;
    auto* Earlier = new TControl(&Owner); // what the owner held before must survive a refusal
    Earlier->SetName("Earlier");
    Earlier->SetParent(&Owner);
    std::vector<TComponent*> Read;
    try {
        Read = ReadComponents(Json, &Owner);
    } catch (const EReadError&) {
        Check(Owner.OwnedComponents().size() == 1 && Owner.ControlCount() == 1 &&
                  Owner.FindComponent("Earlier") == Earlier,
              "a refused layout changed its owner");
        return 0;
    }
    std::vector<QPointer<TComponent>> Guards(Read.begin(), Read.end());
    PrintPages(Read);
    PaintViews(Read);
    for (const QPointer<TComponent>& Guard : Guards)
        Check(!Guard.isNull(), "printing or painting freed a component");
    return 0;
}
