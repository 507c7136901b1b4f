#include "app/Units.h"

#include "app/Unit1.h"

#include "pdf/PdfFonts.h"
#include "pdf/PdfRegistry.h"
#include "report/PRJpegImage.h"
#include "report/PReport.h"

namespace {
bool GInitialized = false;
}

void InitializeUnits()
{
    if (GInitialized)
        return;
    GInitialized = true;
    PdfFontsInitialize();
    PReportInitialize();
    PRJpegImageInitialize();
    Unit1Initialize();
}

void FinalizeUnits()
{
    if (!GInitialized)
        return;
    GInitialized = false;
    Unit1Finalize();
    PRJpegImageFinalize();
    PReportFinalize();
    PdfFontsFinalize();
    PdfRegistryFinalize();  // after every unit that registers aliases
}
