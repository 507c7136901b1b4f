// The report component and the report canvas.
#include "report/PReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string_view>

#include "platform/CodePage.h"
#include "report/PRNavigation.h"

std::string ToPdfText(const QString& AText)
{
    return Utf8ToWin1250(AText.toUtf8().toStdString());
}

// ---------------------------------------------------------------------------------------------------
// TPRCanvas

TPdfCanvas& TPRCanvas::Canvas(const char* AOperation) const
{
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
    PC.TextOut(X, static_cast<float>(PH - Y - 0.85 * FS), ToPdfText(Text));
}

void TPRCanvas::TextRect(const TRect& ARect, const QString& Text, TAlignment Alignment, bool Clipping)
{
    TPdfCanvas& PC = Canvas("TextRect");
    const int32_t PH = PC.GetPageHeight();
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

namespace {

// A name for a temporary file beside a target whose own name is ATargetLength bytes long: never longer
// than that, so it is valid wherever the target's name is; a dot (hidden) and random letters and digits.
std::string TemporaryName(size_t ATargetLength, std::mt19937& ARandom)
{
    static constexpr std::string_view kChars =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const size_t Length = std::clamp<size_t>(ATargetLength, 1, 8);
    std::string Name = Length > 1 ? "." : "";
    while (Name.size() < Length)
        Name += kChars[ARandom() % kChars.size()];
    return Name;
}

// The output file of EndDoc: written beside its target through a buffered file stream and renamed over
// it by Commit, so that the target is replaced only by a complete file. Destroyed without Commit, it
// removes what it wrote. A symbolic link is followed (its target is replaced) and a replaced file keeps
// its permissions. There is no sync: it would make the user wait for the disk, and a failure of the
// program (not of the machine) cannot leave a partial file anyway.
class TReplacingFile {
public:
    explicit TReplacingFile(const std::string& AFileName) : FFileName(AFileName)
    {
        std::error_code Ec;
        std::filesystem::path Target = AFileName;
        if (std::filesystem::is_symlink(Target, Ec)) Target = std::filesystem::weakly_canonical(Target, Ec);
        FTarget = Target.string();
        struct stat Old {};
        const bool Replaces = ::stat(FTarget.c_str(), &Old) == 0;
        // A name no other file has; the system's umask applies to a new file's permissions.
        std::mt19937 Random(static_cast<std::mt19937::result_type>(
            std::chrono::steady_clock::now().time_since_epoch().count() ^ ::getpid()));
        const size_t TargetLength = Target.filename().string().size();
        int Handle = -1;
        for (int Try = 0; Try < 100 && Handle < 0; ++Try) {
            FTemporary = (Target.parent_path() / TemporaryName(TargetLength, Random)).string();
            Handle = ::open(FTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (Handle < 0 && errno != EEXIST) break;
        }
        if (Handle < 0)
            throw EFCreateError("Cannot create file \"" + FFileName + "\". " + std::strerror(errno));
        if (Replaces) ::fchmod(Handle, Old.st_mode & 07777);
        ::close(Handle);
        try {
            FStream = std::make_unique<TFileStream>(FTemporary, fmOpenWrite);
        } catch (...) {
            ::unlink(FTemporary.c_str());
            throw;
        }
    }
    ~TReplacingFile()
    {
        if (FStream) {
            FStream.reset();
            ::unlink(FTemporary.c_str());
        }
    }
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    // Lets AWrite write the file and writes what is buffered; a failed write names the target.
    void Write(const std::function<void(TStream&)>& AWrite)
    {
        try {
            AWrite(*FStream);
            FStream->Flush();
        } catch (const EWriteError& E) {
            // The stream names the temporary file, which the user never asked for.
            std::string Message = E.Message();
            const std::string Temporary = "\"" + FTemporary + "\"";
            if (const size_t At = Message.find(Temporary); At != std::string::npos)
                Message.replace(At, Temporary.size(), "\"" + FFileName + "\"");
            throw EWriteError(Message);
        }
    }
    // Puts the written file in the target's place.
    void Commit()
    {
        FStream.reset();
        if (::rename(FTemporary.c_str(), FTarget.c_str()) != 0) {
            const std::string Why = std::strerror(errno);
            ::unlink(FTemporary.c_str());
            throw EWriteError("Cannot write file \"" + FFileName + "\". " + Why);
        }
    }

private:
    std::string FFileName;  // as given, for the messages
    std::string FTarget;    // the file that is replaced
    std::string FTemporary; // where the document is written first
    std::unique_ptr<TFileStream> FStream;
};

} // namespace

TPReport::TPReport(QObject* AOwner)
    : TAbstractPReport(AOwner), FFileName(QStringLiteral("default.pdf")), FCreationDate(Now()),
      FCanvas(std::make_unique<TPRCanvas>())
{
}

TPReport::~TPReport()
{
    FCanvas.reset();
    Abort();
}

void TPReport::BeginDoc()
{
    if (FDoc) Abort();
    FDoc = std::make_unique<TPdfDoc>();
    FDoc->SetUseOutlines(FUseOutlines);
    FDoc->SetCompressionMethod(FCompressionMethod);
    FDoc->NewDoc();
    if (FDoc->GetUseOutlines()) FOutlineRoot = TPROutlineRoot::CreateRoot(FDoc.get());

    TPdfCatalog* Root = FDoc->GetRoot();
    Root->SetPageMode(FPageMode);
    Root->SetPageLayout(FPageLayout);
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
    FPage = 0;
}

void TPReport::Print(TPRPage* APage)
{
    if (!FDoc) throw EPdfInvalidOperation("Print --document is null.");
    if (!APage) throw EPdfInvalidValue("Print --page is null.");
    FDoc->AddPage();
    ++FPage;
    FCanvas->SetPdfCanvas(FDoc->GetCanvas());
    APage->Print(*FCanvas);
}

void TPReport::EndDoc()
{
    if (!FDoc) throw EInvalidOperation("document is null..");
    // Written beside the target and renamed over it only when complete: a failure leaves any earlier
    // file untouched and no partial file behind.
    TReplacingFile File(FFileName.toStdString());
    File.Write([this](TStream& AStream) { FDoc->SaveToStream(AStream); });
    File.Commit();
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
    FOutlineRoot = nullptr;
    FOpenAction = nullptr;
    if (FCanvas) FCanvas->SetPdfCanvas(nullptr);
}

void TPReport::CheckClosed(const char* AOperation) const
{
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
    if (!FDoc || !FDoc->HasDoc() || !FUseOutlines)
        throw EPdfInvalidOperation("GetOutlineRoot --invalid operation.");
    return FOutlineRoot;
}

TPRDestination* TPReport::CreateDestination()
{
    if (!FDoc || !FDoc->HasDoc()) throw EPdfInvalidOperation("CreateDestination --invalid operation.");
    TPRDestination* Result = TPRDestination::Create(FDoc->CreateDestination());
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
    UnRegisterClass(ClassOf<TPRImage>("TPRImage"));
    UnRegisterClass(ClassOf<TPRText>("TPRText"));
    UnRegisterClass(ClassOf<TPRLayoutPanel>("TPRLayoutPanel"));
    UnRegisterClass(ClassOf<TPRPanel>("TPRPanel"));
    UnRegisterClass(ClassOf<TPRPage>("TPRPage"));
    UnRegisterClass(ClassOf<TPReport>("TPReport"));
}
