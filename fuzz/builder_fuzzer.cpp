// Turns arbitrary bytes into calls on a document (DocumentBuilder.h). The first byte picks the use: odd
// for well-formed calls, whose saved file qpdf must accept; even for arbitrary calls, which must only
// never crash, trip a sanitizer or leak, and raise nothing but the system's exceptions.
#include <cstddef>
#include <cstdint>

#include "fuzz/DocumentBuilder.h"
#include "fuzz/FuzzSupport.h"

using fuzzsupport::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::StartApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    if (ASize == 0) return 0;
    const bool WellFormed = AData[0] % 2;
    static const std::string File = fuzzsupport::ScratchFile("built.pdf");
    const docbuilder::TBuildResult Result = docbuilder::Build(AData + 1, ASize - 1, WellFormed, File);
    if (WellFormed) {
        Check(Result.Saved, "a well-formed document was not saved");
        Check(fuzzsupport::QpdfAccepts(File), "qpdf refused a well-formed document");
    }
    return 0;
}
