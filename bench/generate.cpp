// The whole-generation benchmark program: generate OUT.pdf DATADIR N writes the report of the header
// picture DATADIR/A.bmp and the N exercise pictures DATADIR/1.jpg .. DATADIR/N.jpg, prints the page count
// on standard error and exits non-zero on any failure.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>

#include "bench/GenerateReport.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: generate OUT.pdf DATADIR N\n");
        return 2;
    }
    int32_t N = 0;
    const char* End = argv[3] + std::strlen(argv[3]);
    const auto [Ptr, Ec] = std::from_chars(argv[3], End, N);
    if (Ec != std::errc() || Ptr != End || N < 0) {
        std::fprintf(stderr, "generate: N must be a whole number of 0 or more\n");
        return 2;
    }
    int Result = 0;
    GenerateUnitsInitialize();
    try {
        const int32_t Pages = GenerateReport(argv[1], argv[2], N);
        std::fprintf(stderr, "%d\n", Pages);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "generate: %s\n", E.what());
        Result = 1;
    }
    GenerateUnitsFinalize();
    return Result;
}
