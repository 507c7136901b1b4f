#include "report/ReplacingFile.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string_view>
#include <utility>

#include "platform/SysUtils.h"
#include "report/FilePermissions.h"

namespace {

[[noreturn]] void RefuseCreate(const std::string& AFileName, std::string_view AWhy)
{
    throw EFCreateError(Concatenated({"Cannot create file \"", AFileName, "\". ", AWhy}));
}

constexpr const char* kReplacedWhileOpened = "It was replaced while it was being opened";
constexpr const char* kMoved = "It was moved or replaced while it was being written";
constexpr const char* kTaken = "Another file was put under its name while it was being written";

[[noreturn]] void RefuseWrite(const std::string& AFileName, std::string_view AWhy)
{
    throw EWriteError(Concatenated({"Cannot write file \"", AFileName, "\". ", AWhy}));
}

constexpr int kRandomLength = 12;

// Random letters and digits, so that temporary names do not run out.
std::string RandomText(size_t ALength)
{
    static constexpr std::string_view kChars =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 Random(static_cast<std::mt19937::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ ::getpid()));
    std::string Text;
    while (Text.size() < ALength)
        Text += kChars[Random() % kChars.size()];
    return Text;
}

// A hidden name for a temporary file of ATarget in AFolder that shows whose it is: ".<target>.<random>",
// or ".<random>" (shorter only where the folder's file system requires) where that does not fit.
std::string TemporaryName(int AFolder, const std::string& ATarget)
{
    const long NameMax = ::fpathconf(AFolder, _PC_NAME_MAX);
    const size_t Longest = NameMax > 0 ? static_cast<size_t>(NameMax) : 255;
    if (ATarget.size() + 2 + kRandomLength <= Longest)
        return Concatenated({".", ATarget, ".", RandomText(kRandomLength)});
    return Concatenated({".", RandomText(std::min<size_t>(kRandomLength, Longest - 1))});
}

// APath split at its last slash: the folder part (empty for the current folder) and the last name.
std::pair<std::string, std::string> SplitPath(const std::string& APath)
{
    const size_t Slash = APath.rfind('/');
    if (Slash == std::string::npos) return {"", APath};
    return {APath.substr(0, Slash == 0 ? 1 : Slash), APath.substr(Slash + 1)};
}

// Opens the folder part of a path as the system resolves it when it opens a name inside it: "/." keeps a
// last link in it from counting as a trailing one.
TFileHandle OpenFolderOf(const std::string& AFolderPart)
{
    const std::string Path = AFolderPart.empty() ? "." : Concatenated({AFolderPart, "/."});
    return TFileHandle(::open(Path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// A path's last name as the folder that the system finds holds it, links not followed.
struct TEntry {
    TFileHandle Folder; // -1 where the folder cannot be opened
    std::string Name;
    struct stat Status {};
    bool Found = false;
    int Error = 0; // why it was not found
};

TEntry LookUp(const std::string& APath)
{
    TEntry Entry;
    auto [FolderPart, Name] = SplitPath(APath);
    Entry.Name = std::move(Name);
    Entry.Folder = OpenFolderOf(FolderPart);
    Entry.Found = Entry.Folder.Value >= 0 &&
                  ::fstatat(Entry.Folder.Value, Entry.Name.c_str(), &Entry.Status, AT_SYMLINK_NOFOLLOW) == 0;
    Entry.Error = Entry.Found ? 0 : errno;
    return Entry;
}

bool SameFile(const struct stat& A, const struct stat& B)
{
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

// The path the system knows an open descriptor by; empty where it cannot tell (no /proc, or a path longer
// than the system gives).
std::string ProcPath(int AHandle)
{
    const std::string Entry = ProcEntry(AHandle);
    char Path[PATH_MAX];
    const ssize_t N = ::readlink(Entry.c_str(), Path, sizeof Path);
    if (N <= 0 || static_cast<size_t>(N) == sizeof Path || Path[0] != '/') return {};
    return std::string(Path, static_cast<size_t>(N));
}

// One of the attributes statx reports of AHandle, where its file system reports it.
bool HasAttribute(int AHandle, uint64_t AAttribute)
{
    struct statx St {};
    return ::statx(AHandle, "", AT_EMPTY_PATH, 0, &St) == 0 && (St.stx_attributes_mask & AAttribute) &&
           (St.stx_attributes & AAttribute);
}

// Whether the sticky bit of AFolder (as on /tmp) keeps this process from replacing a file of AOwner: it
// may replace its own, those in its own folder, and any with CAP_FOWNER.
bool StickyKeepsFrom(int AFolder, uid_t AOwner)
{
    const uid_t Me = ::geteuid();
    struct stat St {};
    return Me != AOwner && ::fstat(AFolder, &St) == 0 && (St.st_mode & S_ISVTX) && St.st_uid != Me &&
           !HasCapability(CAP_FOWNER);
}

// Whether /proc/self/fd is there: an unnamed file gets its name through its entry there (where an ordinary
// user may link it), and the folder of the file a link leads to is found from it.
bool HasProcFd()
{
    return ::access("/proc/self/fd", X_OK) == 0;
}

constexpr const char* kNoProc = "The folder of the file it leads to cannot be found without /proc";

// Makes a new entry in AFolder with AMake under a hidden temporary name for ATarget, trying fresh names
// while the one tried is taken; returns the name, or empty with errno set.
std::string UnderTemporaryName(int AFolder, const std::string& ATarget,
                               const std::function<bool(const std::string&)>& AMake)
{
    for (int Try = 0; Try < 100; ++Try) {
        std::string Name = TemporaryName(AFolder, ATarget);
        if (AMake(Name)) return Name;
        if (errno != EEXIST) break;
    }
    return {};
}

// Locks the whole open file AHandle for writing, for as long as its open file description lives; false
// where another holds a lock on it. A file system without locks takes none.
bool LockForWriting(int AHandle)
{
    struct flock Lock {};
    Lock.l_type = F_WRLCK;
    Lock.l_whence = SEEK_SET;
    return ::fcntl(AHandle, F_OFD_SETLK, &Lock) == 0 || (errno != EAGAIN && errno != EACCES);
}

} // namespace

TReplacingFile::TReplacingFile(const std::string& AFileName, bool AUnnamed)
    : FFileName(AFileName), FTargetName(AFileName)
{
    Resolve();
    try {
        ChooseWay(AUnnamed);
    } catch (...) {
        DropMadeTarget();
        throw;
    }
}

void TReplacingFile::Resolve()
{
    if (FFileName.empty()) RefuseCreate(FFileName, std::strerror(ENOENT));
    // Opened only to tell what the name leads to: a FIFO or a device is not opened for writing.
    const TFileHandle Path(::open(FFileName.c_str(), O_PATH | O_CLOEXEC));
    struct stat Found {};
    if (Path.Value >= 0) {
        if (::fstat(Path.Value, &Found) != 0) RefuseCreate(FFileName, std::strerror(errno));
        if (S_ISDIR(Found.st_mode)) RefuseCreate(FFileName, std::strerror(EISDIR));
        if (!S_ISREG(Found.st_mode)) RefuseCreate(FFileName, "Not a regular file");
    } else if (FindMissing()) {
        return;
    }
    // Without /proc the folder of a link's file cannot be found: refused before a create could make it.
    if (!HasProcFd()) {
        const TEntry Entry = LookUp(FFileName);
        if (Entry.Found && S_ISLNK(Entry.Status.st_mode)) RefuseCreate(FFileName, kNoProc);
    }
    OpenAsCreate(Path.Value);
    if (Path.Value >= 0 && !SameFile(Found, FOld)) RefuseCreate(FFileName, kReplacedWhileOpened);
    // Made through a link to a missing file (or by another program at the same moment: empty either way).
    FMadeTarget = Path.Value < 0 && FOld.st_size == 0;
    // Not found (a path longer than the system gives, a folder above it that the process may not search):
    // FFolder stays closed, and the file that the system opened is written in place.
    (void)FindFolder();
}

bool TReplacingFile::FindMissing()
{
    TEntry Entry = LookUp(FFileName);
    if (Entry.Name.empty() || Entry.Name == "." || Entry.Name == ".." || Entry.Folder.Value < 0 ||
        Entry.Error != ENOENT)
        return false; // the create-mode open tells what it is
    FFolder = std::move(Entry.Folder);
    FName = Entry.Name;
    return true;
}

void TReplacingFile::OpenAsCreate(int APath)
{
    const auto Open = [this] {
        return TFileHandle(
            ::open(FFileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    };
    FTarget = Open();
    if (FTarget.Value < 0 && errno == EWOULDBLOCK && APath >= 0) {
        // Another program holds a lease on the file and has been told to let go: waited for as a plain open
        // waits, through the file found, which is no FIFO. Held open for writing, that file takes no new
        // lease before the name is opened again.
        const TFileHandle Waited = ReopenFound(APath, O_WRONLY);
        if (Waited.Value < 0) RefuseCreate(FFileName, std::strerror(HasProcFd() ? errno : EWOULDBLOCK));
        FTarget = Open();
        if (FTarget.Value < 0 && errno == EWOULDBLOCK) RefuseCreate(FFileName, kReplacedWhileOpened);
    }
    if (FTarget.Value < 0 || ::fstat(FTarget.Value, &FOld) != 0)
        RefuseCreate(FFileName, std::strerror(errno));
    if (!S_ISREG(FOld.st_mode)) RefuseCreate(FFileName, "Not a regular file");
}

bool TReplacingFile::FindFolder()
{
    const std::string Known = ProcPath(FTarget.Value);
    for (const std::string& Path : {FFileName, Known}) {
        if (Path.empty()) continue;
        TEntry Entry = LookUp(Path);
        if (Entry.Found && SameFile(Entry.Status, FOld)) {
            FFolder = std::move(Entry.Folder);
            FName = Entry.Name;
            FTargetName = Path;
            return true;
        }
    }
    return false;
}

void TReplacingFile::ChooseWay(bool AUnnamed)
{
    if (FFolder.Value < 0) return WriteInPlace(TInPlaceReason::NoFolder);
    const bool Exists = FTarget.Value >= 0;
    if (HasAttribute(FFolder.Value, STATX_ATTR_APPEND)) return WriteInPlace(TInPlaceReason::AppendOnly);
    if (Exists && StickyKeepsFrom(FFolder.Value, FOld.st_uid)) return WriteInPlace(TInPlaceReason::Sticky);
    // Replacing an earlier file, the new one grants no one anything until the commit gives it that file's
    // permissions; a file made anew gets a create-mode open's (the umask, or the folder's default list).
    TFileHandle Temporary(OpenTemporary(AUnnamed, Exists ? 0600 : 0666));
    if (Temporary.Value < 0) {
        // Only where the folder's permissions take no new file: a full disk must not empty the earlier one.
        if (!Exists || (errno != EACCES && errno != EPERM)) RefuseCreate(FFileName, std::strerror(errno));
        return WriteInPlace(TInPlaceReason::NoNewFile);
    }
    if (::fstat(Temporary.Value, &FNew) != 0) {
        const int Error = errno;
        Temporary = TFileHandle();
        if (!FTemporary.empty()) ::unlinkat(FFolder.Value, FTemporary.c_str(), 0); // made just now
        RefuseCreate(FFileName, std::strerror(Error));
    }
    if (Exists) {
        if (const std::optional<TInPlaceReason> Loses = WhatANewFileLoses()) {
            DropTemporary(Temporary);
            return WriteInPlace(*Loses);
        }
        // The rename would refuse a mount point at the end; a create-mode open would write it.
        if (HasAttribute(FTarget.Value, STATX_ATTR_MOUNT_ROOT)) {
            DropTemporary(Temporary);
            RefuseCreate(FFileName, std::strerror(EBUSY));
        }
    }
    FStream = std::make_unique<TFileStream>(Temporary.Release(), FFileName);
}

std::optional<TInPlaceReason> TReplacingFile::WhatANewFileLoses() const
{
    if (!CanGiveIds(FTarget.Value, FOld, FNew)) return TInPlaceReason::Owner;
    if (!CanReadAttributes(FTarget.Value)) return TInPlaceReason::Attributes;
    return std::nullopt;
}

void TReplacingFile::DropTemporary(TFileHandle& ATemporary)
{
    ATemporary = TFileHandle();
    RemoveTemporary();
}

void TReplacingFile::RemoveTemporary()
{
    // Only while the name holds the new file: in a folder open to others, another may have taken it.
    if (!FTemporary.empty() && Holds(FTemporary, FNew)) ::unlinkat(FFolder.Value, FTemporary.c_str(), 0);
    FTemporary.clear();
}

bool TReplacingFile::Holds(const std::string& AName, const struct stat& AFile) const
{
    struct stat St {};
    return ::fstatat(FFolder.Value, AName.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(St, AFile);
}

int TReplacingFile::OpenTemporary(bool AUnnamed, mode_t AMode)
{
    if (AUnnamed && HasProcFd()) {
        const int Handle = ::openat(FFolder.Value, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, AMode);
        if (Handle >= 0) {
            FWay = TWay::Unnamed;
            return Handle;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
    }
    int Handle = -1;
    FTemporary = UnderTemporaryName(FFolder.Value, FName, [&](const std::string& AName) {
        Handle = ::openat(FFolder.Value, AName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, AMode);
        return Handle >= 0;
    });
    FWay = TWay::Named;
    return Handle;
}

void TReplacingFile::WriteInPlace(TInPlaceReason AReason)
{
    if (FTarget.Value < 0) {
        FTarget = TFileHandle(
            ::openat(FFolder.Value, FName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (FTarget.Value < 0 || ::fstat(FTarget.Value, &FOld) != 0)
            RefuseCreate(FFileName, std::strerror(errno));
        FMadeTarget = true;
    }
    if (!LockForWriting(FTarget.Value))
        RefuseCreate(FFileName, "Another program is writing it (it holds a lock on it)");
    KeepBlocksOfFile(FTarget.Value, FFileName);
    if (::ftruncate(FTarget.Value, 0) != 0) RefuseCreate(FFileName, std::strerror(errno));
    FWay = TWay::InPlace;
    FReason = AReason;
    FStream = std::make_unique<TFileStream>(FTarget.Release(), FFileName);
}

TReplacingFile::~TReplacingFile()
{
    FStream.reset(); // an unnamed file vanishes with its descriptor
    RemoveTemporary();
    if (!FCommitted && FWay != TWay::InPlace) DropMadeTarget();
}

void TReplacingFile::DropMadeTarget()
{
    struct stat St {};
    if (FMadeTarget && FFolder.Value >= 0 &&
        ::fstatat(FFolder.Value, FName.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(St, FOld) &&
        St.st_size == 0)
        ::unlinkat(FFolder.Value, FName.c_str(), 0);
    FMadeTarget = false;
}

void TReplacingFile::Write(const std::function<void(TStream&)>& AWrite)
{
    AWrite(*FStream);
    FStream->Flush();
}

void TReplacingFile::NameUnnamed()
{
    const std::string Entry = ProcEntry(FStream->Handle());
    FTemporary = UnderTemporaryName(FFolder.Value, FName, [&](const std::string& AName) {
        return ::linkat(AT_FDCWD, Entry.c_str(), FFolder.Value, AName.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
    if (FTemporary.empty()) RefuseWrite(FFileName, std::strerror(errno));
}

void TReplacingFile::Commit()
{
    FStream->Flush(); // the last write: the mode comes after it
    const int Handle = FStream->Handle();
    if (FWay == TWay::InPlace) {
        // Writing cleared set-user-ID and set-group-ID bits: only those come back (where the process may
        // set them), so that a change of the mode made meanwhile stays.
        struct stat Now {};
        if (::fstat(Handle, &Now) == 0) {
            const mode_t Cleared = FOld.st_mode & (S_ISUID | S_ISGID) & ~Now.st_mode;
            if (Cleared != 0) (void)::fchmod(Handle, (Now.st_mode & 07777) | Cleared);
        }
    } else if (FTarget.Value >= 0) {
        if (const int Error = KeepPermissions(FTarget.Value, Handle))
            RefuseWrite(FFileName, std::strerror(Error));
    }
    if (FWay == TWay::Unnamed) NameUnnamed();
    FStream->Close();
    if (FWay != TWay::InPlace) {
        if (FTarget.Value >= 0)
            Exchange();
        else
            PutUnderMissingName();
    }
    FCommitted = true;
    FStream.reset();
}

namespace {

// Whether renameat2 failed because the file system (or the kernel) lacks the flag asked for.
bool LacksFlag(int AError)
{
    return AError == EINVAL || AError == ENOSYS || AError == EOPNOTSUPP;
}

} // namespace

void TReplacingFile::Exchange()
{
    const int Folder = FFolder.Value;
    if (::renameat2(Folder, FTemporary.c_str(), Folder, FName.c_str(), RENAME_EXCHANGE) != 0) {
        const int Error = errno;
        if (!Holds(FName, FOld)) RefuseWrite(FFileName, kMoved);
        if (!LacksFlag(Error)) RefuseWrite(FFileName, std::strerror(Error));
        // Checked just before: a file put under the name in between is replaced.
        if (::renameat(Folder, FTemporary.c_str(), Folder, FName.c_str()) != 0)
            RefuseWrite(FFileName, std::strerror(errno));
        FTemporary.clear();
        return;
    }
    // The hidden name now holds what the name held: the earlier file, which goes, or another file, which
    // gets its name back.
    if (!Holds(FTemporary, FOld)) {
        (void)::renameat2(Folder, FTemporary.c_str(), Folder, FName.c_str(), RENAME_EXCHANGE);
        RefuseWrite(FFileName, kMoved);
    }
    ::unlinkat(Folder, FTemporary.c_str(), 0);
    FTemporary.clear();
}

void TReplacingFile::PutUnderMissingName()
{
    const int Folder = FFolder.Value;
    if (::renameat2(Folder, FTemporary.c_str(), Folder, FName.c_str(), RENAME_NOREPLACE) != 0) {
        const int Error = errno;
        if (Error == EEXIST) RefuseWrite(FFileName, kTaken);
        if (!LacksFlag(Error)) RefuseWrite(FFileName, std::strerror(Error));
        // Checked just before: a file put under the name in between is replaced.
        struct stat St {};
        if (::fstatat(Folder, FName.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0) RefuseWrite(FFileName, kTaken);
        if (::renameat(Folder, FTemporary.c_str(), Folder, FName.c_str()) != 0)
            RefuseWrite(FFileName, std::strerror(errno));
    }
    FTemporary.clear();
}
