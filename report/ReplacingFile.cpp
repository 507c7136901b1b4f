#include "report/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string_view>

#include "platform/SysUtils.h"

namespace {

namespace fs = std::filesystem;

// The links the system follows in one path before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

[[noreturn]] void RefuseCreate(const std::string& AFileName, const std::string& AWhy)
{
    throw EFCreateError("Cannot create file \"" + AFileName + "\". " + AWhy);
}

// A name for a temporary file beside a target whose own name is ATargetLength bytes long: never longer
// than that, so it is valid wherever the target's name is; a dot (hidden) and random letters and digits.
std::string TemporaryName(size_t ATargetLength, std::mt19937& ARandom)
{
    static constexpr std::string_view kChars =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const size_t Length = std::clamp<size_t>(ATargetLength, 1, 8);
    std::string Name = Length > 1 ? "." : "";
    while (Name.size() < Length)
        Name += kChars[ARandom() % kChars.size()];
    return Name;
}

// The file a create-mode open of AFileName would open, found with lstat alone (a FIFO is never opened),
// and its status when it exists. Refuses what such an open refuses, and any other kind than a regular
// file.
fs::path FindTarget(const std::string& AFileName, std::optional<struct stat>& AOld)
{
    if (AFileName.empty()) RefuseCreate(AFileName, std::strerror(ENOENT));
    fs::path Path = AFileName;
    for (int Links = 0;; ++Links) {
        struct stat St {};
        if (::lstat(Path.c_str(), &St) != 0) {
            if (errno != ENOENT) RefuseCreate(AFileName, std::strerror(errno));
            // Only a folder can be named with a slash at the end.
            if (!Path.has_filename()) RefuseCreate(AFileName, std::strerror(EISDIR));
            return Path;
        }
        if (S_ISREG(St.st_mode)) {
            AOld = St;
            return Path;
        }
        if (S_ISDIR(St.st_mode)) RefuseCreate(AFileName, std::strerror(EISDIR));
        if (!S_ISLNK(St.st_mode)) RefuseCreate(AFileName, "Not a regular file");
        if (Links == kMaxLinks) RefuseCreate(AFileName, std::strerror(ELOOP));
        std::error_code Ec;
        const fs::path Link = fs::read_symlink(Path, Ec);
        if (Ec) RefuseCreate(AFileName, Ec.message());
        Path = Path.parent_path() / Link;
    }
}

// Whether the sticky bit of AFolder (as on /tmp) keeps this process from replacing a file of AOwner.
bool StickyKeepsFrom(const fs::path& AFolder, uid_t AOwner)
{
    const uid_t Me = ::geteuid();
    struct stat St {};
    return Me != 0 && Me != AOwner && ::stat(AFolder.empty() ? "." : AFolder.c_str(), &St) == 0 &&
           (St.st_mode & S_ISVTX) && St.st_uid != Me;
}

} // namespace

TReplacingFile::TReplacingFile(const std::string& AFileName) : FFileName(AFileName)
{
    std::optional<struct stat> Old;
    const fs::path Target = FindTarget(AFileName, Old);
    FTarget = Target.string();
    // A file the process may not write is refused, as a create-mode open refuses it (root may).
    if (Old && ::faccessat(AT_FDCWD, FTarget.c_str(), W_OK, AT_EACCESS) != 0)
        RefuseCreate(FFileName, std::strerror(errno));

    int Handle = -1;
    if (!Old || !StickyKeepsFrom(Target.parent_path(), Old->st_uid)) {
        // A name no other file has; the system's umask applies to a new file's permissions.
        std::mt19937 Random(static_cast<std::mt19937::result_type>(
            std::chrono::steady_clock::now().time_since_epoch().count() ^ ::getpid()));
        const size_t TargetLength = Target.filename().string().size();
        for (int Try = 0; Try < 100 && Handle < 0; ++Try) {
            FTemporary = (Target.parent_path() / TemporaryName(TargetLength, Random)).string();
            Handle = ::open(FTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (Handle < 0 && errno != EEXIST) break;
        }
        if (Handle < 0 && !(Old && (errno == EACCES || errno == EPERM)))
            RefuseCreate(FFileName, std::strerror(errno));
    }
    if (Handle < 0) {
        // No new file can take the target's place: written over, as a create-mode open writes it.
        FTemporary.clear();
        Handle = ::open(FTarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (Handle < 0) RefuseCreate(FFileName, std::strerror(errno));
    } else if (Old) {
        // Owner and group where the process may give them; the mode after them, as chown clears set-id
        // bits.
        if (::fchown(Handle, Old->st_uid, Old->st_gid) != 0) (void)::fchown(Handle, -1, Old->st_gid);
        ::fchmod(Handle, Old->st_mode & 07777);
    }
    try {
        FStream = std::make_unique<TFileStream>(Handle, FFileName);
    } catch (...) {
        ::close(Handle);
        if (!FTemporary.empty()) ::unlink(FTemporary.c_str());
        throw;
    }
}

TReplacingFile::~TReplacingFile()
{
    if (!FStream) return;
    FStream.reset();
    if (!FTemporary.empty()) ::unlink(FTemporary.c_str());
}

void TReplacingFile::Write(const std::function<void(TStream&)>& AWrite)
{
    AWrite(*FStream);
    FStream->Flush();
}

void TReplacingFile::Commit()
{
    FStream.reset();
    if (FTemporary.empty()) return;
    if (::rename(FTemporary.c_str(), FTarget.c_str()) != 0) {
        const std::string Why = std::strerror(errno);
        ::unlink(FTemporary.c_str());
        throw EWriteError("Cannot write file \"" + FFileName + "\". " + Why);
    }
}
