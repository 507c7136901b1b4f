// Shared pieces of the fuzz targets: the oracle's abort, the Qt application and unit start-up, and the
// outside checker for the files that well-formed inputs write.
#pragma once

#include <string>

namespace fuzzsupport {

// Aborts (a finding for libFuzzer) when ACondition is false; AWhat goes to standard error first.
void Check(bool ACondition, const char* AWhat);

// Starts an offscreen Qt application and every unit once; Qt's warnings are silenced.
void StartApplication();

// Whether "qpdf --check" accepts the file (asked of qpdf_check, FuzzQpdf.cpp); qpdf's report goes to
// standard error when it does not.
bool QpdfAccepts(const std::string& APath);

// A file name in a folder of this process's own, removed when the process ends.
std::string ScratchFile(const std::string& AName);

} // namespace fuzzsupport
