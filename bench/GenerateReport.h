// The whole-generation benchmark's report: the application's page template and paging, with as many
// numbered picture pairs as the run needs.
#pragma once

#include <cstdint>
#include <string>

// Writes AOutFile through the report layer: page 1 holds the title "12. písemná práce" and the header
// picture ADataDir/A.bmp, then exercises "1." .. "N." follow with the pictures ADataDir/1.jpg ..
// ADataDir/N.jpg, paged like the application's generation. Returns the page count; raises on failure.
// With AFullTemplate every item stays on the layout panel for every page, as in the application;
// otherwise a page holds only the items it prints (the same output, without a per-page cost that grows
// with N).
int32_t GenerateReport(const std::string& AOutFile, const std::string& ADataDir, int32_t N,
                       bool AFullTemplate = false);

// Enters the units that the report needs (fonts, image creators, report classes); in start-up order.
void GenerateUnitsInitialize();
// Takes them out again, in the reverse order.
void GenerateUnitsFinalize();
