/*
 * Starts each unit once, in a fixed order, and shuts them down in exactly the reverse order. The
 * registry's shutdown comes last and has no start-up call here.
 */
#include "app/Units.h"

#include "app/Unit1.h"
#include "cidfonts/PdfGBFonts.h"
#include "cidfonts/PdfJPFonts.h"

#include "pdf/PdfFonts.h"
#include "pdf/PdfImages.h"
#include "pdf/PdfJpegImage.h"
#include "pdf/PdfRegistry.h"
#include "report/PRAnnotation.h"
#include "report/PRGridPanel.h"
#include "report/PRJpegImage.h"
#include "report/PReport.h"

namespace {
// Set by InitializeUnits and cleared by FinalizeUnits. A repeated start-up, or a shutdown without
// a start-up, returns at once and calls no unit.
bool GInitialized = false;
}

void InitializeUnits()
{
    if (GInitialized) return;
    GInitialized = true;
    PdfFontsInitialize();
    PdfImagesInitialize();
    PReportInitialize();
    PRPeripheryInitialize();
    PRJpegImageInitialize();
    PRAnnotationInitialize();
    PdfJpegImageInitialize();
    Unit1Initialize();
    PdfJPFontsInitialize();
    PdfGBFontsInitialize();
}

void FinalizeUnits()
{
    if (!GInitialized) return;
    GInitialized = false;
    PdfGBFontsFinalize();
    PdfJPFontsFinalize();
    Unit1Finalize();
    PdfJpegImageFinalize();
    PRAnnotationFinalize();
    PRJpegImageFinalize();
    PRPeripheryFinalize();
    PReportFinalize();
    PdfImagesFinalize();
    PdfFontsFinalize();
    PdfRegistryFinalize(); // after every unit that registers aliases
}
