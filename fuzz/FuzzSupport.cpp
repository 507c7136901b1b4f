#include "fuzz/FuzzSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace fuzzsupport {

namespace {

// The process's scratch folder, removed at exit.
struct TScratchDir {
    std::filesystem::path Path;
    TScratchDir()
    {
        std::string Templ = (std::filesystem::temp_directory_path() / "verdanto-fuzz-XXXXXX").string();
        if (!::mkdtemp(Templ.data())) std::abort();
        Path = Templ;
    }
    ~TScratchDir()
    {
        std::error_code Ec;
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

bool QpdfAccepts(const std::string& APath)
{
    // posix_spawn instead of system(): no shell, and no copy of the sanitizer's huge address space.
    const std::string Report = ScratchFile("qpdf-report.txt");
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, Report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&Actions, 1, 2);
    const char* Argv[] = {"qpdf", "--check", APath.c_str(), nullptr};
    pid_t Pid = 0;
    const int Err = posix_spawnp(&Pid, "qpdf", &Actions, nullptr, const_cast<char**>(Argv), environ);
    posix_spawn_file_actions_destroy(&Actions);
    Check(Err == 0, "qpdf could not be started");
    int Status = 0;
    while (::waitpid(Pid, &Status, 0) < 0) {
    }
    std::ifstream In(Report);
    const std::string Out{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    const bool Ok = WIFEXITED(Status) && WEXITSTATUS(Status) == 0 &&
                    Out.find("No syntax or stream encoding errors found") != std::string::npos;
    if (!Ok) std::fprintf(stderr, "qpdf --check %s:\n%s\n", APath.c_str(), Out.c_str());
    return Ok;
}

} // namespace fuzzsupport
