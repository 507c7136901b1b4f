#include "app/Units.h"

#include "pdf/PdfFonts.h"
#include "pdf/PdfRegistry.h"

namespace {
bool GInitialized = false;
}

void InitializeUnits()
{
    if (GInitialized)
        return;
    GInitialized = true;
    PdfFontsInitialize();
}

void FinalizeUnits()
{
    if (!GInitialized)
        return;
    GInitialized = false;
    PdfFontsFinalize();
    PdfRegistryFinalize();  // after every unit that registers aliases
}
