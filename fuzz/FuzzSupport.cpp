/*
 * Gives the process one scratch folder, made on first use and removed with its contents at exit,
 * plus the oracle's abort.
 */
#include "fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzzsupport {

namespace {

// The process's scratch folder, removed at exit.
struct TScratchDir {
    std::filesystem::path Path;
    TScratchDir()
    {
        std::string Templ = (std::filesystem::temp_directory_path() / "verdanto-fuzz-XXXXXX").string();
        // mkdtemp fills in the X's in place, so Templ must be writable; with no folder the fuzzers
        // cannot run.
        if (!::mkdtemp(Templ.data())) std::abort();
        Path = Templ;
    }
    ~TScratchDir()
    {
        std::error_code Ec;
        // The error_code overload keeps a failed removal from throwing at exit.
        std::filesystem::remove_all(Path, Ec);
    }
};

TScratchDir& Scratch()
{
    static TScratchDir Dir;
    return Dir;
}

} // namespace

void Check(bool ACondition, const char* AWhat)
{
    if (ACondition) return;
    std::fprintf(stderr, "oracle failed: %s\n", AWhat);
    std::abort();
}

std::string ScratchFile(const std::string& AName)
{
    return (Scratch().Path / AName).string();
}

} // namespace fuzzsupport
