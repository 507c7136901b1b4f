// The report component and the report canvas.
#include "report/PReport.h"

#include "platform/CodePage.h"
#include "report/PRNavigation.h"
#include "report/ReplacingFile.h"

// Every text bound for the PDF canvas, whether drawn or measured, passes through here: Qt's UTF-16
// goes to UTF-8, then to the Windows-1250 bytes that the PDF text operators take.
std::string ToPdfText(const QString& AText)
{
    return Utf8ToWin1250(AText.toUtf8().toStdString());
}

// ---------------------------------------------------------------------------------------------------
// TPRCanvas

TPdfCanvas& TPRCanvas::Canvas(const char* AOperation) const
{
    // The canvas is null before the first Print and after DropDoc, so each canvas call raises here
    // under its own name instead of dereferencing null.
    if (!FCanvas) throw EPdfInvalidOperation(std::string(AOperation) + " --the PDF canvas is null.");
    return *FCanvas;
}

int32_t TPRCanvas::GetPageHeight() const
{
    return Canvas("GetPageHeight").GetPageHeight();
}

int32_t TPRCanvas::GetPageWidth() const
{
    return Canvas("GetPageWidth").GetPageWidth();
}

void TPRCanvas::SetCharSpace(float CharSpace)
{
    Canvas("SetCharSpace").SetCharSpace(CharSpace);
}

void TPRCanvas::SetWordSpace(float WordSpace)
{
    Canvas("SetWordSpace").SetWordSpace(WordSpace);
}

void TPRCanvas::SetHorizontalScaling(uint16_t HScaling)
{
    Canvas("SetHorizontalScaling").SetHorizontalScaling(HScaling);
}

void TPRCanvas::SetLeading(float Leading)
{
    Canvas("SetLeading").SetLeading(Leading);
}

void TPRCanvas::SetTextRenderingMode(TTextRenderingMode Mode)
{
    Canvas("SetTextRenderingMode").SetTextRenderingMode(Mode);
}

void TPRCanvas::SetTextRise(uint16_t Rise)
{
    Canvas("SetTextRise").SetTextRise(Rise);
}

void TPRCanvas::SetFont(const std::string& FontName, float Size)
{
    Canvas("SetFont").SetFont(FontName, Size);
}

void TPRCanvas::TextOut(float X, float Y, const QString& Text)
{
    TPdfCanvas& PC = Canvas("TextOut");
    const double PH = PC.GetPageHeight();
    const double FS = PC.Attribute().GetFontSize();
    // PDF y runs up from the page bottom, while the report's Y is the text top measured down from
    // the page top. For example, a page height of 842, Y 100 and font size 12 give a baseline of
    // 842 - 100 - 10.2 = 731.8.
    PC.TextOut(X, static_cast<float>(PH - Y - 0.85 * FS), ToPdfText(Text));
}

void TPRCanvas::TextRect(const TRect& ARect, const QString& Text, TAlignment Alignment, bool Clipping)
{
    TPdfCanvas& PC = Canvas("TextRect");
    const int32_t PH = PC.GetPageHeight();
    // Both edges flip with the page height, so Top becomes the larger PDF y: on an 842 page, Top
    // 50 and Bottom 80 become 792 and 762. The alignment cast keeps the enumerator's value, so
    // both enumerations must list their members in the same order.
    PC.TextRect(PdfRect(static_cast<float>(ARect.Left), static_cast<float>(PH - ARect.Top),
                        static_cast<float>(ARect.Right), static_cast<float>(PH - ARect.Bottom)),
                ToPdfText(Text), static_cast<TPdfAlignment>(Alignment), Clipping);
}

float TPRCanvas::TextWidth(const QString& Text) const
{
    return Canvas("TextWidth").TextWidth(ToPdfText(Text));
}

// ---------------------------------------------------------------------------------------------------
// TPReport

TPReport::TPReport(QObject* AOwner)
    : TAbstractPReport(AOwner), FFileName(QStringLiteral("default.pdf")), FCreationDate(Now()),
      FCanvas(std::make_unique<TPRCanvas>())
{
}

TPReport::~TPReport()
{
    // The canvas goes first, so DropDoc, reached through Abort, skips detaching it.
    FCanvas.reset();
    Abort();
}

void TPReport::BeginDoc()
{
    // A document left open by an earlier BeginDoc is dropped unwritten, not saved.
    if (FDoc) Abort();
    FDoc = std::make_unique<TPdfDoc>();
    // Outline use and compression are read only here, so SetCompressionMethod affects only the
    // next document.
    FDoc->SetUseOutlines(FUseOutlines);
    FDoc->SetCompressionMethod(FCompressionMethod);
    FDoc->NewDoc();
    // The outline root wrapper exists only with outlines on; otherwise FOutlineRoot stays null and
    // GetOutlineRoot raises.
    if (FDoc->GetUseOutlines()) FOutlineRoot = TPROutlineRoot::CreateRoot(FDoc.get());

    TPdfCatalog* Root = FDoc->GetRoot();
    Root->SetPageMode(FPageMode);
    Root->SetPageLayout(FPageLayout);
    // pmUseNone here means unset, so the catalog entry is written only for the other modes; the
    // setter also maps pmFullScreen to pmUseNone.
    if (FNonFullScreenPageMode != pmUseNone) Root->SetNonFullScreenPageMode(FNonFullScreenPageMode);
    if (!FViewerPreference.Empty()) Root->SetViewerPreference(FViewerPreference);

    TPdfInfo* Info = FDoc->GetInfo();
    Info->SetAuthor(ToPdfText(FAuthor));
    Info->SetCreationDate(FCreationDate);
    Info->SetCreator(ToPdfText(FCreator));
    Info->SetKeywords(ToPdfText(FKeywords));
    Info->SetModDate(FModDate);
    Info->SetSubject(ToPdfText(FSubject));
    Info->SetTitle(ToPdfText(FTitle));
    // PageCount restarts at zero for each document.
    FPage = 0;
}

void TPReport::Print(TPRPage* APage)
{
    if (!FDoc) throw EPdfInvalidOperation("Print --document is null.");
    if (!APage) throw EPdfInvalidValue("Print --page is null.");
    FDoc->AddPage();
    // The count rises before the page prints, so a page whose Print throws is still counted.
    ++FPage;
    // The canvas is fetched again after AddPage for each page, so the report canvas draws on the
    // page just added.
    FCanvas->SetPdfCanvas(FDoc->GetCanvas());
    APage->Print(*FCanvas);
}

void TPReport::EndDoc()
{
    if (!FDoc) throw EInvalidOperation("document is null..");
    // Written beside the target and renamed over it only when complete, so that a failure leaves any
    // earlier file as it was; only where a new file could not take its place keeping what it has
    // (TReplacingFile) is the earlier file written over.
    FIncompleteFile.reset();
    TReplacingFile File(FFileName.toStdString());
    try {
        File.Write([this](TStream& AStream) { FDoc->SaveToStream(AStream); });
        File.Commit();
    } catch (...) {
        // Only a write in place can damage the target. A failure while writing beside the target
        // leaves the earlier file untouched, so nothing is recorded.
        if (File.WritesInPlace())
            FIncompleteFile = TIncompleteFile{File.TargetName(), File.InPlaceReason(), File.MadeInPlace()};
        // The document stays open after a failed write, so EndDoc can be called again, or Abort
        // can drop it.
        throw;
    }
    // Only a complete write closes the document.
    DropDoc();
}

void TPReport::Abort()
{
    if (FDoc) DropDoc();
}

void TPReport::DropDoc()
{
    // Freeing the document frees the wrappers that belong to it.
    FDoc.reset();
    // These wrappers belonged to the freed document. Clearing them stops a later document begun
    // without outlines or an open action from handing them out.
    FOutlineRoot = nullptr;
    FOpenAction = nullptr;
    if (FCanvas) FCanvas->SetPdfCanvas(nullptr);
}

void TPReport::CheckClosed(const char* AOperation) const
{
    // An open document has already copied the report's settings, so a change now would not reach
    // its file; the guarded setters refuse instead.
    if (FDoc) throw EPdfInvalidOperation(std::string(AOperation) + " --invalid operation.");
}

void TPReport::SetAuthor(const QString& Value)
{
    SetWhileClosed(FAuthor, Value, "SetAuthor");
}

void TPReport::SetCreationDate(TDateTime Value)
{
    SetWhileClosed(FCreationDate, Value, "SetCreationDate");
}

void TPReport::SetCreator(const QString& Value)
{
    SetWhileClosed(FCreator, Value, "SetCreator");
}

void TPReport::SetKeyWords(const QString& Value)
{
    SetWhileClosed(FKeywords, Value, "SetKeyWords");
}

void TPReport::SetModDate(TDateTime Value)
{
    SetWhileClosed(FModDate, Value, "SetModDate");
}

void TPReport::SetSubject(const QString& Value)
{
    SetWhileClosed(FSubject, Value, "SetSubject");
}

void TPReport::SetTitle(const QString& Value)
{
    SetWhileClosed(FTitle, Value, "SetTitle");
}

void TPReport::SetPageLayout(TPdfPageLayout Value)
{
    SetWhileClosed(FPageLayout, Value, "SetPageLayout");
}

void TPReport::SetPageMode(TPdfPageMode Value)
{
    SetWhileClosed(FPageMode, Value, "SetPageMode");
}

void TPReport::SetNonFullScreenPageMode(TPdfPageMode Value)
{
    CheckClosed("SetNonFullScreenPageMode");
    // pmFullScreen is stored as pmUseNone, which BeginDoc skips, so no non-full-screen mode is
    // written for it.
    FNonFullScreenPageMode = Value == pmFullScreen ? pmUseNone : Value;
}

void TPReport::SetUseOutlines(bool Value)
{
    SetWhileClosed(FUseOutlines, Value, "SetUseOutlines");
}

void TPReport::SetViewerPreference(TPdfViewerPreferences Value)
{
    SetWhileClosed(FViewerPreference, Value, "SetViewerPreference");
}

TPRDestination* TPReport::GetOpenAction()
{
    if (!FDoc || !FDoc->HasDoc()) throw EPdfInvalidOperation("GetOpenAction --invalid operation.");
    return FOpenAction;
}

TPROutlineRoot* TPReport::GetOutlineRoot()
{
    // Also raises for a document begun without outlines, where FOutlineRoot is null; FUseOutlines
    // cannot change while the document is open.
    if (!FDoc || !FDoc->HasDoc() || !FUseOutlines)
        throw EPdfInvalidOperation("GetOutlineRoot --invalid operation.");
    return FOutlineRoot;
}

TPRDestination* TPReport::CreateDestination()
{
    if (!FDoc || !FDoc->HasDoc()) throw EPdfInvalidOperation("CreateDestination --invalid operation.");
    TPRDestination* Result = TPRDestination::Create(FDoc->CreateDestination());
    // Each new destination gets these element and zoom settings before the caller sees it.
    Result->SetElement(1, -10);
    Result->SetZoom(1);
    return Result;
}

void TPReport::SetOpenAction(TPRDestination* ADest)
{
    if (!FDoc || !FDoc->HasDoc()) throw EPdfInvalidOperation("SetOpenAction --invalid operation.");
    if (!ADest) throw EPdfInvalidValue("SetOpenAction --destination is null.");
    // A destination of another document would point into its pages and die with it.
    if (ADest->GetData()->GetDoc() != FDoc.get())
        throw EPdfInvalidOperation("SetOpenAction --internal docs are not equal.");
    FDoc->GetRoot()->SetOpenAction(ADest->GetData());
    // The wrapper is remembered, not owned, so GetOpenAction returns the same object until DropDoc
    // clears it.
    FOpenAction = ADest;
}

// ---------------------------------------------------------------------------------------------------
// Unit start-up

void PReportInitialize()
{
    RegisterClass(ClassOf<TPReport>("TPReport"));
    RegisterClass(ClassOf<TPRPage>("TPRPage"));
    RegisterClass(ClassOf<TPRPanel>("TPRPanel"));
    RegisterClass(ClassOf<TPRLayoutPanel>("TPRLayoutPanel"));
    RegisterClass(ClassOf<TPRText>("TPRText"));
    RegisterClass(ClassOf<TPRImage>("TPRImage"));
}

void PReportFinalize()
{
    // Classes are taken out in the reverse of their registration order.
    UnRegisterClass(ClassOf<TPRImage>("TPRImage"));
    UnRegisterClass(ClassOf<TPRText>("TPRText"));
    UnRegisterClass(ClassOf<TPRLayoutPanel>("TPRLayoutPanel"));
    UnRegisterClass(ClassOf<TPRPanel>("TPRPanel"));
    UnRegisterClass(ClassOf<TPRPage>("TPRPage"));
    UnRegisterClass(ClassOf<TPReport>("TPReport"));
}
