// The outside checker of the builder fuzzer: the program qpdf_check beside the fuzzer, started once and
// asked about every file (see qpdf_check.cpp).
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/FuzzSupport.h"

extern char** environ;

namespace fuzzsupport {

namespace {

// The checker process and this process's end of the socket it reads from and answers on.
class TQpdfChecker {
public:
    TQpdfChecker()
    {
        const std::string Program =
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "qpdf_check").string();
        int Ends[2];
        Check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Ends) == 0, "no socket for qpdf_check");
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_adddup2(&Actions, Ends[1], 0);
        posix_spawn_file_actions_adddup2(&Actions, Ends[1], 1);
        // posix_spawn, not fork: no copy of the sanitizers' huge address space.
        const char* Argv[] = {"qpdf_check", nullptr};
        const int Err =
            posix_spawn(&FPid, Program.c_str(), &Actions, nullptr, const_cast<char**>(Argv), environ);
        posix_spawn_file_actions_destroy(&Actions);
        ::close(Ends[1]);
        FSocket = Ends[0];
        if (Err != 0) std::fprintf(stderr, "cannot start %s\n", Program.c_str());
        Check(Err == 0, "qpdf_check could not be started");
    }
    ~TQpdfChecker()
    {
        ::close(FSocket); // the checker ends at the end of its input
        while (::waitpid(FPid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }

    // qpdf's exit code for APath, and its report in AReport; -1 when the checker died.
    int Ask(const std::string& APath, std::string& AReport)
    {
        const std::string Line = APath + '\n';
        if (!SendAll(Line)) return -1;
        std::string Head;
        char C = 0;
        while (ReadAll(&C, 1) && C != '\n')
            Head += C;
        int Exit = 0;
        size_t Length = 0;
        if (C != '\n' || std::sscanf(Head.c_str(), "%d %zu", &Exit, &Length) != 2) return -1;
        AReport.resize(Length);
        return ReadAll(AReport.data(), Length) ? Exit : -1;
    }

private:
    bool SendAll(const std::string& AData)
    {
        for (size_t Done = 0; Done < AData.size();) {
            const ssize_t N = ::send(FSocket, AData.data() + Done, AData.size() - Done, MSG_NOSIGNAL);
            if (N < 0 && errno == EINTR) continue;
            if (N <= 0) return false;
            Done += static_cast<size_t>(N);
        }
        return true;
    }
    bool ReadAll(char* ABuffer, size_t ACount)
    {
        for (size_t Done = 0; Done < ACount;) {
            const ssize_t N = ::read(FSocket, ABuffer + Done, ACount - Done);
            if (N < 0 && errno == EINTR) continue;
            if (N <= 0) return false;
            Done += static_cast<size_t>(N);
        }
        return true;
    }

    pid_t FPid = -1;
    int FSocket = -1;
};

} // namespace

bool QpdfAccepts(const std::string& APath)
{
    static TQpdfChecker Checker;
    std::string Report;
    const int Exit = Checker.Ask(APath, Report);
    Check(Exit >= 0, "qpdf_check stopped answering");
    const bool Ok =
        Exit == 0 && Report.find("No syntax or stream encoding errors found") != std::string::npos;
    if (!Ok) std::fprintf(stderr, "qpdf --check %s (exit %d):\n%s\n", APath.c_str(), Exit, Report.c_str());
    return Ok;
}

} // namespace fuzzsupport
