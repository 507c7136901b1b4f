#include "report/ReplacingFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <string_view>
#include <utility>

namespace {

// The links the system follows in one path before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

[[noreturn]] void RefuseCreate(const std::string& AFileName, const std::string& AWhy)
{
    throw EFCreateError("Cannot create file \"" + AFileName + "\". " + AWhy);
}

[[noreturn]] void RefuseWrite(const std::string& AFileName, int AError)
{
    throw EWriteError("Cannot write file \"" + AFileName + "\". " + std::strerror(AError));
}

// A hidden name of random letters and digits for a temporary file in AFolder: twelve of them, so that
// names do not run out, fewer only where the folder's file system takes no such name.
std::string TemporaryName(int AFolder)
{
    static constexpr std::string_view kChars =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 Random(static_cast<std::mt19937::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ ::getpid()));
    const long NameMax = ::fpathconf(AFolder, _PC_NAME_MAX);
    const size_t Length = NameMax > 0 ? std::min<size_t>(13, static_cast<size_t>(NameMax)) : 13;
    std::string Name = ".";
    while (Name.size() < Length)
        Name += kChars[Random() % kChars.size()];
    return Name;
}

// APath split at its last slash: the folder part (empty for the current folder) and the last name.
std::pair<std::string, std::string> SplitPath(const std::string& APath)
{
    const size_t Slash = APath.rfind('/');
    if (Slash == std::string::npos) return {"", APath};
    return {APath.substr(0, Slash == 0 ? 1 : Slash), APath.substr(Slash + 1)};
}

// The text of the link AName in AFolder.
std::string LinkText(int AFolder, const std::string& AName, const std::string& AFileName)
{
    char Text[PATH_MAX];
    const ssize_t N = ::readlinkat(AFolder, AName.c_str(), Text, sizeof Text);
    if (N < 0) RefuseCreate(AFileName, std::strerror(errno));
    if (static_cast<size_t>(N) == sizeof Text) RefuseCreate(AFileName, std::strerror(ENAMETOOLONG));
    return std::string(Text, static_cast<size_t>(N));
}

// Whether the sticky bit of AFolder (as on /tmp) keeps this process from replacing a file of AOwner.
bool StickyKeepsFrom(int AFolder, uid_t AOwner)
{
    const uid_t Me = ::geteuid();
    struct stat St {};
    return Me != 0 && Me != AOwner && ::fstat(AFolder, &St) == 0 && (St.st_mode & S_ISVTX) && St.st_uid != Me;
}

// An unnamed file gets its name through its entry in /proc, where an ordinary user may link it.
bool UnnamedFilesCanBeNamed()
{
    static const bool Can = ::access("/proc/self/fd", X_OK) == 0;
    return Can;
}

} // namespace

TReplacingFile::TReplacingFile(const std::string& AFileName, bool AUnnamed) : FFileName(AFileName)
{
    const std::optional<struct stat> Old = FindTarget();
    // A file the process may not write is refused, as a create-mode open refuses it (root may).
    if (Old && ::faccessat(FFolder.Value, FName.c_str(), W_OK, AT_EACCESS) != 0)
        RefuseCreate(FFileName, std::strerror(errno));

    const bool Sticky = Old && StickyKeepsFrom(FFolder.Value, Old->st_uid);
    int Handle = Sticky ? -1 : OpenTemporary(AUnnamed);
    if (Handle < 0) {
        // Only where the folder's permissions take no new file: a full disk must not empty the earlier one.
        if (!Sticky && !(Old && (errno == EACCES || errno == EPERM)))
            RefuseCreate(FFileName, std::strerror(errno));
        Handle = OpenInPlace();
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
        throw;
    }
}

std::optional<struct stat> TReplacingFile::FindTarget()
{
    if (FFileName.empty()) RefuseCreate(FFileName, std::strerror(ENOENT));
    std::string Path = FFileName;
    for (int Links = 0;; ++Links) {
        const auto [FolderPart, Name] = SplitPath(Path);
        const int From = FFolder.Value >= 0 ? FFolder.Value : AT_FDCWD;
        if (Name.empty() || Name == "." || Name == "..") {
            // Only a folder can be named so; a create-mode open of a missing one says so too.
            struct stat St {};
            if (::fstatat(From, Path.c_str(), &St, 0) == 0 || errno == ENOENT)
                RefuseCreate(FFileName, std::strerror(EISDIR));
            RefuseCreate(FFileName, std::strerror(errno));
        }
        TFileHandle Folder(
            ::openat(From, FolderPart.empty() ? "." : FolderPart.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (Folder.Value < 0) RefuseCreate(FFileName, std::strerror(errno));
        FFolder = std::move(Folder);
        FName = Name;
        struct stat St {};
        if (::fstatat(FFolder.Value, FName.c_str(), &St, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) RefuseCreate(FFileName, std::strerror(errno));
            return std::nullopt;
        }
        if (S_ISREG(St.st_mode)) return St;
        if (S_ISDIR(St.st_mode)) RefuseCreate(FFileName, std::strerror(EISDIR));
        if (!S_ISLNK(St.st_mode)) RefuseCreate(FFileName, "Not a regular file");
        if (Links == kMaxLinks) RefuseCreate(FFileName, std::strerror(ELOOP));
        Path = LinkText(FFolder.Value, FName, FFileName);
    }
}

int TReplacingFile::OpenTemporary(bool AUnnamed)
{
    // The system's umask applies to a new file's permissions.
    if (AUnnamed && UnnamedFilesCanBeNamed()) {
        const int Handle = ::openat(FFolder.Value, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (Handle >= 0) {
            FWay = TWay::Unnamed;
            return Handle;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
    }
    for (int Try = 0; Try < 100; ++Try) {
        const std::string Name = TemporaryName(FFolder.Value);
        const int Handle =
            ::openat(FFolder.Value, Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (Handle >= 0) {
            FWay = TWay::Named;
            FTemporary = Name;
            return Handle;
        }
        if (errno != EEXIST) break;
    }
    return -1;
}

int TReplacingFile::OpenInPlace()
{
    TFileHandle Handle(
        ::openat(FFolder.Value, FName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    struct stat St {};
    if (Handle.Value < 0 || ::fstat(Handle.Value, &St) != 0) RefuseCreate(FFileName, std::strerror(errno));
    if (!S_ISREG(St.st_mode)) RefuseCreate(FFileName, "Not a regular file");
    KeepBlocksOfFile(Handle.Value, FFileName);
    if (::ftruncate(Handle.Value, 0) != 0) RefuseCreate(FFileName, std::strerror(errno));
    FWay = TWay::InPlace;
    return Handle.Release();
}

TReplacingFile::~TReplacingFile()
{
    FStream.reset(); // an unnamed file vanishes with its descriptor
    if (!FTemporary.empty()) ::unlinkat(FFolder.Value, FTemporary.c_str(), 0);
}

void TReplacingFile::Write(const std::function<void(TStream&)>& AWrite)
{
    AWrite(*FStream);
    FStream->Flush();
}

void TReplacingFile::NameUnnamed()
{
    const std::string Entry = "/proc/self/fd/" + std::to_string(FStream->Handle());
    for (int Try = 0; Try < 100; ++Try) {
        const std::string Name = TemporaryName(FFolder.Value);
        if (::linkat(AT_FDCWD, Entry.c_str(), FFolder.Value, Name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            FTemporary = Name;
            return;
        }
        if (errno != EEXIST) break;
    }
    RefuseWrite(FFileName, errno);
}

void TReplacingFile::Commit()
{
    if (FWay == TWay::Unnamed) NameUnnamed();
    FStream->Close();
    if (FWay != TWay::InPlace &&
        ::renameat(FFolder.Value, FTemporary.c_str(), FFolder.Value, FName.c_str()) != 0)
        RefuseWrite(FFileName, errno);
    FTemporary.clear(); // now the target's name
    FStream.reset();
}
