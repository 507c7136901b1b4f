#include "app/Units.h"

namespace {
bool GInitialized = false;
}

void InitializeUnits()
{
    if (GInitialized)
        return;
    GInitialized = true;
}

void FinalizeUnits()
{
    if (!GInitialized)
        return;
    GInitialized = false;
}
