// Start-up and shutdown of the system's units in their fixed order.
#pragma once

// Initialises every unit: the PDF layer, the report layer, the main window's unit, the CID fonts.
void InitializeUnits();
// Finalises the units in the reverse order.
void FinalizeUnits();
