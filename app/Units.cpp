#include "app/Units.h"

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
}

void FinalizeUnits()
{
    if (!GInitialized)
        return;
    GInitialized = false;
    PRJpegImageFinalize();
    PReportFinalize();
    PdfFontsFinalize();
    PdfRegistryFinalize();  // after every unit that registers aliases
}
