#include "bench/GenerateReport.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "pdf/PdfFonts.h"
#include "pdf/PdfImages.h"
#include "pdf/PdfJpegImage.h"
#include "pdf/PdfRegistry.h"
#include "report/PRJpegImage.h"
#include "report/PReport.h"

namespace {

// The application's stored layout and paging constants.
constexpr int kPageWidth = 1300;
constexpr int kPageHeight = 1680;
constexpr int kPanelLeft = 104;
constexpr int kPanelTop = 64;
constexpr int kPanelWidth = 1096;
constexpr int kPanelHeight = 1520;
constexpr int kTitleHeight = 56;
constexpr int kItemGap = 30;
constexpr int kNumberHeight = 36;
const char* const kTestNumber = "12";

std::unique_ptr<TPRText> MakeText(const QString& AName, int ATop, int AHeight, float ASize)
{
    auto Text = std::make_unique<TPRText>();
    Text->SetName(AName);
    Text->SetBounds(0, ATop, kPanelWidth, AHeight);
    Text->SetFontName(fnTimesRoman);
    Text->SetFontSize(ASize);
    Text->SetFontBold(true);
    Text->SetLeading(14);
    return Text;
}

// The page template: no owner, so that naming thousands of items costs no search among siblings.
class TBenchTemplate {
public:
    TBenchTemplate(int32_t N, bool AFullTemplate) : FFull(AFullTemplate)
    {
        FPage = std::make_unique<TPRPage>();
        FPage->SetName(QStringLiteral("PRPage1"));
        FPage->SetBounds(0, 0, kPageWidth, kPageHeight);
        FPanel = std::make_unique<TPRLayoutPanel>();
        FPanel->SetName(QStringLiteral("PRLayoutPanel1"));
        FPanel->SetParent(FPage.get());
        FPanel->SetBounds(kPanelLeft, kPanelTop, kPanelWidth, kPanelHeight);

        FTitle = MakeText(QStringLiteral("PRTextTitle"), 0, kTitleHeight, 48);
        FTitle->Lines().append(QStringLiteral("Písemná práce"));
        FHead = std::make_unique<TPRImage>();
        FHead->SetName(QStringLiteral("PRImageHead"));
        FHead->SetBounds(0, kTitleHeight, kPanelWidth, 16);
        FNumbers.resize(N + 1);
        FPictures.resize(N + 1);
        if (FFull) {
            for (int32_t K = 1; K <= N; ++K)
                MakePair(K);
            Attach(1, N, true, true);
        }
    }

    // Fills and prints the pages of one file; returns the page count.
    int32_t Generate(TPReport& AReport, const std::string& ADataDir, int32_t N)
    {
        int32_t Page = 1;
        int32_t CurrEx = 0;
        bool Done = false;
        AReport.BeginDoc();
        while (!Done) {
            const int32_t First = CurrEx + 1;
            FillPage(ADataDir, N, Page, CurrEx);
            if (CurrEx == N) Done = true;
            if (!FFull) Attach(First, CurrEx, Page == 1, Page == 1);
            AReport.Print(FPage.get());
            if (!FFull) DetachAll();
            ++Page;
            // Pairs before First were reset after their own page already; without the full template a
            // pair that has printed is not needed again.
            for (int32_t K = First; K <= CurrEx; ++K) {
                if (FFull) {
                    ResetPair(K);
                } else {
                    FNumbers[K].reset();
                    FPictures[K].reset();
                }
            }
        }
        AReport.EndDoc();
        return Page - 1;
    }

private:
    // Number item K and picture item K, reset.
    void MakePair(int32_t K)
    {
        FNumbers[K] = MakeText(QStringLiteral("PRText%1").arg(K), 0, 0, 30);
        FPictures[K] = std::make_unique<TPRJpegImage>();
        FPictures[K]->SetName(QStringLiteral("PRImage%1").arg(K));
        ResetPair(K);
    }

    void ResetPair(int32_t K)
    {
        TPRText* Number = FNumbers[K].get();
        Number->SetHeight(0);
        Number->SetTop(0);
        Number->Lines().clear();
        Number->SetPrintable(false);
        TPRJpegImage* Picture = FPictures[K].get();
        Picture->SetTop(0);
        Picture->SetHeight(0);
        Picture->Picture()->Clear();
        Picture->SetPrintable(false);
    }

    // The application's page filling: the title and header on page 1, then as many exercises as fit.
    void FillPage(const std::string& ADataDir, int32_t N, int32_t APage, int32_t& CurrEx)
    {
        const int H = FPanel->GetHeight();
        int TotalHeight = 0;
        if (APage == 1) {
            FTitle->SetPrintable(true);
            FHead->SetPrintable(true);
            FTitle->Lines()[0] = QString::fromLatin1(kTestNumber) + QStringLiteral(". písemná práce");
            FHead->Picture()->LoadFromFile(ADataDir + "/A.bmp");
            FHead->SetWidth(FHead->Picture()->Width());
            FHead->SetHeight(FHead->Picture()->Height());
            TotalHeight = FTitle->GetHeight() + FHead->GetHeight() + kItemGap;
        } else {
            FTitle->SetPrintable(false);
            FHead->SetPrintable(false);
        }
        // A later page always takes its first exercise, even one too tall for any page, so that the
        // generation ends.
        const int32_t FirstOnPage = CurrEx;
        auto MustTake = [&] { return APage > 1 && CurrEx == FirstOnPage; };
        while (N > CurrEx && (H > TotalHeight || MustTake())) {
            const int32_t K = CurrEx + 1;
            if (!FNumbers[K]) MakePair(K);
            TPRText* Number = FNumbers[K].get();
            Number->Lines().append(QString::number(K) + QStringLiteral("."));
            Number->SetPrintable(true);
            Number->SetTop(TotalHeight > 0 ? TotalHeight + kItemGap : 0);
            Number->SetHeight(kNumberHeight);
            TPRJpegImage* Picture = FPictures[K].get();
            Picture->Picture()->LoadFromFile(ADataDir + "/" + std::to_string(K) + ".jpg");
            Picture->SetWidth(Picture->Picture()->Width());
            Picture->SetHeight(Picture->Picture()->Height());
            Picture->SetPrintable(true);
            Picture->SetTop(Number->GetTop() + kNumberHeight);
            TotalHeight = TotalHeight > 0 ? TotalHeight + kItemGap + kNumberHeight + Picture->GetHeight()
                                          : kNumberHeight + Picture->GetHeight();
            if (H > TotalHeight || MustTake())
                CurrEx = K;
            else
                ResetPair(K); // goes to the next page
        }
    }

    // Puts items on the panel in the template's child order: title, number 1, header, numbers 2 to N,
    // pictures 1 to N; here only the title and header (when asked) and the pairs AFirst to ALast.
    void Attach(int32_t AFirst, int32_t ALast, bool ATitle, bool AHead)
    {
        if (ATitle) FTitle->SetParent(FPanel.get());
        if (AFirst == 1 && ALast >= 1) FNumbers[1]->SetParent(FPanel.get());
        if (AHead) FHead->SetParent(FPanel.get());
        for (int32_t K = std::max(AFirst, 2); K <= ALast; ++K)
            FNumbers[K]->SetParent(FPanel.get());
        for (int32_t K = AFirst; K <= ALast; ++K)
            FPictures[K]->SetParent(FPanel.get());
    }

    // Takes every item off the panel, the last first (each removal is then at the list's end).
    void DetachAll()
    {
        while (FPanel->ControlCount() > 0)
            FPanel->Controls(FPanel->ControlCount() - 1)->SetParent(nullptr);
    }

    bool FFull;
    std::unique_ptr<TPRPage> FPage;
    std::unique_ptr<TPRLayoutPanel> FPanel;
    std::unique_ptr<TPRText> FTitle;
    std::unique_ptr<TPRImage> FHead;
    std::vector<std::unique_ptr<TPRText>> FNumbers;       // index 1 .. N; made when first placed
    std::vector<std::unique_ptr<TPRJpegImage>> FPictures; // index 1 .. N; made when first placed
};

} // namespace

int32_t GenerateReport(const std::string& AOutFile, const std::string& ADataDir, int32_t N,
                       bool AFullTemplate)
{
    if (N < 0) throw EConvertError("GenerateReport --N must not be negative.");
    TBenchTemplate Template(N, AFullTemplate);
    TPReport Report;
    Report.SetFileName(QString::fromStdString(AOutFile));
    return Template.Generate(Report, ADataDir, N);
}

void GenerateUnitsInitialize()
{
    PdfFontsInitialize();
    PdfImagesInitialize();
    PReportInitialize();
    PRJpegImageInitialize();
    PdfJpegImageInitialize();
}

void GenerateUnitsFinalize()
{
    PdfJpegImageFinalize();
    PRJpegImageFinalize();
    PReportFinalize();
    PdfImagesFinalize();
    PdfFontsFinalize();
    PdfRegistryFinalize();
}
