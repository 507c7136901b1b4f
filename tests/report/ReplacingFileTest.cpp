// The report's output file as the system resolves its name: what a create-mode open would refuse is
// refused with the system's reason, a lease is waited for, the file checked is the file written, a file
// written in place is locked, a replaced file keeps what the earlier file has at the commit and grants no
// one anything before, the commit takes the name only from the file the save opened, the way is chosen
// before anything is written (in a user namespace too), and a killed save leaves at most a hidden file
// named after its target.
#include <acl/libacl.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/fs.h>
#include <linux/seccomp.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>

#include "ReportTestUtil.h"
#include "report/ReplacingFile.h"
#include "tests/TestSupport.h"

using namespace reporttest;
using testsupport::AsOrdinaryUser;
using testsupport::kNobody;
using testsupport::kOtherUser;
using testsupport::kUsers;
using testsupport::ReadFileBytes;
using testsupport::TTempDir;
using testsupport::WriteFileBytes;

namespace {

namespace fs = std::filesystem;

constexpr const char* kNothingRaised = "(nothing raised)";

// Saves ABytes onto AName through the report's file; the message of what it raised, or kNothingRaised.
std::string Save(const fs::path& AName, const std::string& ABytes)
{
    return Message([&] {
        TReplacingFile File(AName.string());
        File.Write([&](TStream& AStream) {
            AStream.WriteBuffer(ABytes.data(), static_cast<int64_t>(ABytes.size()));
        });
        File.Commit();
    });
}

std::string CreateRefusal(const fs::path& AName, const std::string& AWhy)
{
    return "Cannot create file \"" + AName.string() + "\". " + AWhy;
}

void Own(const fs::path& APath, uid_t AUser, gid_t AGroup)
{
    ASSERT_EQ(::lchown(APath.c_str(), AUser, AGroup), 0) << APath;
}

fs::path Link(const fs::path& APath, const std::string& ATarget)
{
    fs::create_symlink(ATarget, APath);
    return APath;
}

// A folder D/name with AMode, owned by AUser and AGroup.
fs::path MakeFolder(const fs::path& APath, mode_t AMode, uid_t AUser = 0, gid_t AGroup = 0)
{
    fs::create_directory(APath);
    Own(APath, AUser, AGroup);
    EXPECT_EQ(::chmod(APath.c_str(), AMode), 0);
    return APath;
}

// In D: "tmp", a sticky folder open to all (as /tmp), and "home", a folder only kNobody may write, holding
// kNobody's "own.pdf".
void MakeSharedAndHome(const fs::path& D)
{
    MakeFolder(D / "tmp", 01777);
    MakeFolder(D / "home", 0755, kNobody, kNobody);
    WriteFileBytes(D / "home" / "own.pdf", "own");
    Own(D / "home" / "own.pdf", kNobody, kNobody);
}

// A name to save onto, made in a folder.
struct TTarget {
    const char* What;
    std::function<fs::path(const fs::path&)> Make;
    bool AsUser = false; // saved by an ordinary user
};

// A chain of ALinks links in D ending at "dl/new.pdf", where "dl" is one more link, to the folder "sub".
fs::path LinkChain(const fs::path& D, int ALinks)
{
    fs::create_directory(D / "sub");
    Link(D / "dl", "sub");
    std::string Next = "dl/new.pdf";
    for (int I = ALinks - 1; I >= 0; --I)
        Next = Link(D / std::string("l").append(std::to_string(I)), Next).filename().string();
    return D / Next;
}

// A file's access control list as getfacl shows it, in one line (its mode's entries where it has none).
std::string AclText(const fs::path& AFile, acl_type_t AType = ACL_TYPE_ACCESS)
{
    acl_t Got = acl_get_file(AFile.c_str(), AType);
    if (!Got) return std::strerror(errno);
    char* Text = acl_to_any_text(Got, nullptr, ',', 0);
    std::string Result = Text ? Text : "";
    acl_free(Text);
    acl_free(Got);
    return Result;
}

// Sets a file's or folder's access control list from its text; false where the system does not take it.
bool SetAcl(const fs::path& AFile, const char* AText, acl_type_t AType = ACL_TYPE_ACCESS)
{
    acl_t Acl = acl_from_text(AText);
    const bool Set = Acl && acl_set_file(AFile.c_str(), AType, Acl) == 0;
    acl_free(Acl);
    return Set;
}

// What a file grants and carries, as stat, getfacl and getfattr show it: owner, group, mode (with
// AAddBits), access control list and extended attributes.
std::string Permissions(const fs::path& AFile, mode_t AAddBits = 0)
{
    struct stat St {};
    if (::stat(AFile.c_str(), &St) != 0) return "missing";
    std::ostringstream Out;
    Out << St.st_uid << ':' << St.st_gid << ' ' << std::oct << ((St.st_mode & 07777) | AAddBits) << ' '
        << AclText(AFile);
    char Names[4096];
    const ssize_t Length = ::listxattr(AFile.c_str(), Names, sizeof Names);
    for (ssize_t At = 0; At < Length; At += static_cast<ssize_t>(std::strlen(Names + At)) + 1) {
        const std::string Name = Names + At;
        if (Name.starts_with("system.")) continue;
        char Value[256];
        const ssize_t Size = ::getxattr(AFile.c_str(), Name.c_str(), Value, sizeof Value);
        Out << ' ' << Name << '=' << std::string(Value, Size > 0 ? static_cast<size_t>(Size) : 0);
    }
    return Out.str();
}

// A file with ABytes, AOwner and AGroup, AMode and, unless null, the access control list AAcl.
fs::path MakeFile(const fs::path& APath, uid_t AOwner, gid_t AGroup, mode_t AMode, const char* AAcl = nullptr)
{
    WriteFileBytes(APath, "earlier");
    Own(APath, AOwner, AGroup);
    EXPECT_EQ(::chmod(APath.c_str(), AMode), 0);
    if (AAcl) {
        EXPECT_TRUE(SetAcl(APath, AAcl)) << std::strerror(errno);
    }
    return APath;
}

void SetAttribute(const fs::path& APath, const char* AName, const std::string& AValue)
{
    EXPECT_EQ(::setxattr(APath.c_str(), AName, AValue.data(), AValue.size(), 0), 0) << std::strerror(errno);
}

// Takes ACapability from this process (and its children) for good; false where the system refuses.
bool DropCapability(int ACapability)
{
    __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct Data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &Header, Data) != 0) return false;
    const uint32_t Bit = 1u << (ACapability % 32);
    auto& Set = Data[ACapability / 32];
    Set.effective &= ~Bit;
    Set.permitted &= ~Bit;
    Set.inheritable &= ~Bit;
    return ::syscall(SYS_capset, &Header, Data) == 0;
}

// Who saves, when this process is root: root itself, kNobody in the group "users", root without
// CAP_FOWNER (as many containers run), or root of a user namespace that maps only root (as `unshare --user
// --map-root-user` makes) or root and 65534.
enum class TWho { Root, Nobody, RootWithoutFowner, NamespaceRoot, NamespaceRootAnd65534 };

// The map of users and groups of a user namespace that maps only root to root.
constexpr const char* kRootOnly = "0 0 1";

void RunAs(TWho AWho, const std::function<void()>& AWork)
{
    const auto InNamespace = [&](const char* AMap) {
        EXPECT_TRUE(
            testsupport::InChildProcess([&] { return testsupport::EnterUserNamespace(AMap, AMap); }, AWork));
    };
    switch (AWho) {
    case TWho::Root:
        return AWork();
    case TWho::Nobody:
        return AsOrdinaryUser(AWork, {kUsers});
    case TWho::RootWithoutFowner:
        EXPECT_TRUE(testsupport::InChildProcess([] { return DropCapability(CAP_FOWNER); }, AWork));
        return;
    case TWho::NamespaceRoot:
        return InNamespace(kRootOnly);
    case TWho::NamespaceRootAnd65534:
        return InNamespace("0 0 1\n65534 65534 1");
    }
}

// Writes "written" onto AName as a plain create-mode open does.
void WriteAsCreate(const fs::path& AName)
{
    const int Handle = ::open(AName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ASSERT_GE(Handle, 0) << std::strerror(errno);
    EXPECT_EQ(::write(Handle, "written", 7), 7);
    ::close(Handle);
}

void WriteText(TReplacingFile& AFile, const std::string& ABytes)
{
    AFile.Write(
        [&](TStream& AStream) { AStream.WriteBuffer(ABytes.data(), static_cast<int64_t>(ABytes.size())); });
}

} // namespace

// The system resolves the name: whatever a plain create-mode open of it refuses is refused with the
// system's reason and nothing written, and whatever it opens is what receives the bytes. Each case is made
// twice, one copy opened with open(O_WRONLY | O_CREAT | O_TRUNC), the other saved; both folders must end
// alike. The kernel's link protections, whatever they are set to, apply to both.
TEST(ReplacingFile, RefusesAndWritesWhatAPlainCreateDoes)
{
    const std::vector<TTarget> Cases = {
        {"forty links, the last to a folder", [](const fs::path& D) { return LinkChain(D, 39); }},
        {"forty-one links, the last to a folder", [](const fs::path& D) { return LinkChain(D, 40); }},
        {"a loop of links",
         [](const fs::path& D) {
             Link(D / "b.pdf", "a.pdf");
             return Link(D / "a.pdf", "b.pdf");
         }},
        {"a trailing slash after a file",
         [](const fs::path& D) {
             WriteFileBytes(D / "file.pdf", "earlier");
             return fs::path((D / "file.pdf").string() + "/");
         }},
        {"a trailing slash after a missing name",
         [](const fs::path& D) { return fs::path((D / "new.pdf").string() + "/"); }},
        {"a link to a folder",
         [](const fs::path& D) {
             fs::create_directory(D / "sub");
             return Link(D / "out.pdf", "sub");
         }},
        {"a link whose text ends in a slash",
         [](const fs::path& D) {
             WriteFileBytes(D / "file.pdf", "earlier");
             return Link(D / "out.pdf", "file.pdf/");
         }},
        {"a name below a file",
         [](const fs::path& D) {
             WriteFileBytes(D / "file.pdf", "earlier");
             return D / "file.pdf" / "x.pdf";
         }},
        {"a missing folder", [](const fs::path& D) { return D / "missing" / "x.pdf"; }},
        {"a link into a missing folder",
         [](const fs::path& D) { return Link(D / "out.pdf", "missing/new.pdf"); }},
        {"a link to a missing file", [](const fs::path& D) { return Link(D / "out.pdf", "new.pdf"); }},
        {"a link to a link to a file",
         [](const fs::path& D) {
             WriteFileBytes(D / "real.pdf", "earlier");
             Link(D / "mid.pdf", "real.pdf");
             return Link(D / "out.pdf", "mid.pdf");
         }},
        {"a name too long",
         [](const fs::path& D) {
             return D / std::string(static_cast<size_t>(::pathconf(D.c_str(), _PC_NAME_MAX)) + 1, 'n');
         }},
        {"another user's link in a sticky folder open to all, to the user's own file",
         [](const fs::path& D) {
             MakeSharedAndHome(D);
             Own(Link(D / "tmp" / "12A.pdf", "../home/own.pdf"), kOtherUser, kOtherUser);
             return D / "tmp" / "12A.pdf";
         },
         true},
        {"another user's writable file in a sticky folder open to all",
         [](const fs::path& D) {
             MakeSharedAndHome(D);
             WriteFileBytes(D / "tmp" / "12A.pdf", "earlier");
             Own(D / "tmp" / "12A.pdf", kOtherUser, kOtherUser);
             ::chmod((D / "tmp" / "12A.pdf").c_str(), 0666);
             return D / "tmp" / "12A.pdf";
         },
         true},
        {"another user's link to a folder in a sticky folder, then a name",
         [](const fs::path& D) {
             MakeSharedAndHome(D);
             Own(Link(D / "tmp" / "dir", "../home"), kOtherUser, kOtherUser);
             return D / "tmp" / "dir" / "new.pdf";
         },
         true},
        {"a folder the user may not search",
         [](const fs::path& D) { return MakeFolder(D / "closed", 0700) / "x.pdf"; }, true},
        {"a new file in a folder the user may not write",
         [](const fs::path& D) { return MakeFolder(D / "ro", 0555) / "x.pdf"; }, true},
    };
    std::vector<std::string> NeedRoot;
    for (const TTarget& Case : Cases) {
        SCOPED_TRACE(Case.What);
        if (Case.AsUser && ::geteuid() != 0) {
            NeedRoot.push_back(Case.What);
            continue;
        }
        const TTempDir Plain, Saved;
        fs::permissions(Plain.Path(), fs::perms::all);
        fs::permissions(Saved.Path(), fs::perms::all);
        const fs::path PlainName = Case.Make(Plain.Path()), SavedName = Case.Make(Saved.Path());
        const auto Run = [&] {
            const int Handle = ::open(PlainName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            const int Error = errno;
            if (Handle >= 0) {
                EXPECT_EQ(::write(Handle, "written", 7), 7);
                ::close(Handle);
            }
            EXPECT_EQ(Save(SavedName, "written"),
                      Handle >= 0 ? kNothingRaised : CreateRefusal(SavedName, std::strerror(Error)));
        };
        if (Case.AsUser)
            AsOrdinaryUser(Run);
        else
            Run();
        EXPECT_EQ(FolderState(Saved.Path()), FolderState(Plain.Path()));
    }
    if (!NeedRoot.empty()) GTEST_SKIP() << "needs root: " << testing::PrintToString(NeedRoot);
}

// In a sticky or group-shared sticky folder, another user keeps exchanging their writable "12A.pdf" with
// a link to a file of the saving user while that user saves onto "12A.pdf" in place. The file written in
// place is always the file that was checked: the user's own file, in a folder only that user may write,
// is never written in place (a hard link to it keeps its bytes); followed through the link, it is at
// most replaced, as a create-mode open would write it.
TEST(ReplacingFile, WritesInPlaceOnlyTheFileItChecked)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    for (const mode_t Mode : {mode_t{01777}, mode_t{01770}}) {
        SCOPED_TRACE(Mode);
        const TTempDir Dir;
        fs::permissions(Dir.Path(), fs::perms::all);
        const fs::path Shared = MakeFolder(Dir / "shared", Mode, 0, kUsers);
        const fs::path Home = MakeFolder(Dir / "home", 0755, kNobody, kNobody);
        WriteFileBytes(Home / "own.pdf", "own");
        Own(Home / "own.pdf", kNobody, kNobody);
        fs::create_hard_link(Home / "own.pdf", Home / "own-copy.pdf");
        WriteFileBytes(Shared / "12A.pdf", "earlier");
        Own(Shared / "12A.pdf", kOtherUser, kOtherUser);
        ::chmod((Shared / "12A.pdf").c_str(), 0666);
        Own(Link(Shared / "swap", "../home/own.pdf"), kOtherUser, kOtherUser);

        std::fflush(nullptr);
        const pid_t Swapper = ::fork();
        ASSERT_GE(Swapper, 0);
        if (Swapper == 0) {
            if (!testsupport::BecomeUser(kOtherUser, kOtherUser, {kUsers})) std::_Exit(2);
            const std::string A = (Shared / "12A.pdf").string(), B = (Shared / "swap").string();
            for (;;)
                ::renameat2(AT_FDCWD, A.c_str(), AT_FDCWD, B.c_str(), RENAME_EXCHANGE);
        }
        AsOrdinaryUser(
            [&] {
                for (int Time = 0; Time < 400; ++Time) {
                    const std::string Got = Save(Shared / "12A.pdf", "saved");
                    EXPECT_TRUE(Got == kNothingRaised || Got.starts_with("Cannot create file")) << Got;
                }
            },
            {kUsers});
        ::kill(Swapper, SIGKILL);
        ::waitpid(Swapper, nullptr, 0);
        EXPECT_EQ(ReadFileBytes(Home / "own-copy.pdf"), "own");
    }
}

// A file written in place is locked for the whole write: a second save in place, or a save while another
// program holds a lock on the file, is refused before anything is written, and the first one writes a
// whole file.
TEST(ReplacingFile, AWriterInPlaceLocksOutAnother)
{
    const TTempDir Dir;
    fs::permissions(Dir.Path(), fs::perms::all);
    const fs::path Ro = MakeFolder(Dir / "ro", 0777);
    const fs::path Name = Ro / "old.pdf";
    WriteFileBytes(Name, "earlier");
    fs::permissions(Name, fs::perms::all);
    fs::permissions(Ro, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
    const std::string Locked = CreateRefusal(Name, "Another program is writing it (it holds a lock on it)");
    AsOrdinaryUser([&] {
        {
            TReplacingFile First(Name.string());
            ASSERT_TRUE(First.WritesInPlace());
            EXPECT_EQ(Save(Name, "second"), Locked);
            First.Write([](TStream& AStream) { AStream.WriteBuffer("first", 5); });
            First.Commit();
        }
        EXPECT_EQ(ReadFileBytes(Name), "first");

        const int Other = ::open(Name.c_str(), O_RDWR | O_CLOEXEC);
        struct flock Lock {};
        Lock.l_type = F_WRLCK;
        ASSERT_EQ(::fcntl(Other, F_OFD_SETLK, &Lock), 0);
        EXPECT_EQ(Save(Name, "third"), Locked);
        EXPECT_EQ(ReadFileBytes(Name), "first");
        ::close(Other);
        EXPECT_EQ(Save(Name, "fourth"), kNothingRaised);
        EXPECT_EQ(ReadFileBytes(Name), "fourth");
    });
}

// A replaced file keeps its POSIX access control list (before, its mask became the group's bits and the
// named user lost access) and its extended attributes.
TEST(ReplacingFile, AReplacedFileKeepsItsAccessControlListAndAttributes)
{
    const TTempDir Dir;
    const fs::path Name = Dir / "old.pdf";
    WriteFileBytes(Name, "earlier");
    ::chmod(Name.c_str(), 0640);
    if (!SetAcl(Name, "u::rw-,u:1000:rw-,g::r--,m::rw-,o::---"))
        GTEST_SKIP() << "no access control lists here: " << std::strerror(errno);
    const bool Attributes = ::setxattr(Name.c_str(), "user.origin", "teacher", 7, 0) == 0;
    const std::string Before = AclText(Name);
    struct stat Old {};
    ::stat(Name.c_str(), &Old);

    EXPECT_EQ(Save(Name, "new"), kNothingRaised);
    struct stat St {};
    ASSERT_EQ(::stat(Name.c_str(), &St), 0);
    EXPECT_NE(St.st_ino, Old.st_ino);
    EXPECT_EQ(ReadFileBytes(Name), "new");
    EXPECT_EQ(AclText(Name), Before);
    EXPECT_EQ(St.st_mode & 07777, 0660u); // the mask shows as the group's bits
    if (Attributes) {
        char Value[16] = {};
        EXPECT_EQ(::getxattr(Name.c_str(), "user.origin", Value, sizeof Value), 7);
        EXPECT_STREQ(Value, "teacher");
    }
}

namespace {

// The inode flags of a file or folder (chattr); -1 where its file system has none.
int InodeFlags(const fs::path& APath)
{
    const int Handle = ::open(APath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int Flags = 0;
    const bool Got = Handle >= 0 && ::ioctl(Handle, FS_IOC_GETFLAGS, &Flags) == 0;
    if (Handle >= 0) ::close(Handle);
    return Got ? Flags : -1;
}

// Sets or clears inode flags of a file or folder (FS_APPEND_FL, FS_NODUMP_FL, ...); false where the system
// does not take them.
bool SetInodeFlags(const fs::path& APath, int AFlags, bool AOn)
{
    const int Handle = ::open(APath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int Flags = 0;
    bool Done = Handle >= 0 && ::ioctl(Handle, FS_IOC_GETFLAGS, &Flags) == 0;
    Flags = AOn ? Flags | AFlags : Flags & ~AFlags;
    Done = Done && ::ioctl(Handle, FS_IOC_SETFLAGS, &Flags) == 0;
    if (Handle >= 0) ::close(Handle);
    return Done;
}

} // namespace

// A folder whose entries cannot be renamed or removed takes the write in place, as a create-mode open
// writes there: the earlier file is written over, a new one is made, and nothing is left beside them
// (before, the whole document was written and the rename then failed, leaving a hidden copy).
TEST(ReplacingFile, AnAppendOnlyFolderIsWrittenInPlace)
{
    const TTempDir Dir;
    const fs::path Folder = Dir / "ao";
    fs::create_directory(Folder);
    WriteFileBytes(Folder / "old.pdf", "earlier");
    struct stat Old {};
    ::stat((Folder / "old.pdf").c_str(), &Old);
    if (!SetInodeFlags(Folder, FS_APPEND_FL, true)) GTEST_SKIP() << "cannot make a folder append-only here";
    EXPECT_EQ(Save(Folder / "old.pdf", "new"), kNothingRaised);
    EXPECT_EQ(Save(Folder / "fresh.pdf", "fresh"), kNothingRaised);
    EXPECT_EQ(FolderFiles(Folder), (std::vector<std::string>{"fresh.pdf", "old.pdf"}));
    SetInodeFlags(Folder, FS_APPEND_FL, false);
    struct stat New {};
    ::stat((Folder / "old.pdf").c_str(), &New);
    EXPECT_EQ(New.st_ino, Old.st_ino);
    EXPECT_EQ(ReadFileBytes(Folder / "old.pdf"), "new");
    EXPECT_EQ(ReadFileBytes(Folder / "fresh.pdf"), "fresh");
}

// A target that is a mount point, which the rename would refuse at the end, is refused before anything
// is written, with the system's reason; the folder and both files stay as they were.
TEST(ReplacingFile, AMountPointIsRefusedBeforeAnythingIsWritten)
{
    const TTempDir Dir;
    WriteFileBytes(Dir / "old.pdf", "earlier");
    WriteFileBytes(Dir / "mounted", "mounted");
    const auto Before = FolderState(Dir.Path());
    const bool Ran = testsupport::InChildProcess(
        [&] {
            return ::unshare(CLONE_NEWNS) == 0 &&
                   ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount((Dir / "mounted").c_str(), (Dir / "old.pdf").c_str(), nullptr, MS_BIND, nullptr) ==
                       0;
        },
        [&] {
            EXPECT_EQ(Save(Dir / "old.pdf", "new"), CreateRefusal(Dir / "old.pdf", std::strerror(EBUSY)));
            EXPECT_EQ(ReadFileBytes(Dir / "old.pdf"), "mounted");
            EXPECT_EQ(FolderFiles(Dir.Path()), (std::vector<std::string>{"mounted", "old.pdf"}));
        });
    if (!Ran) GTEST_SKIP() << "cannot mount here";
    EXPECT_EQ(FolderState(Dir.Path()), Before);
}

// Without /proc the folder of a link's file cannot be found: a save through a link is refused before
// anything is made (before, a link to a missing file left that file made and empty), while a plain name
// is saved through a hidden named file.
TEST(ReplacingFile, WithoutProcALinkIsRefusedBeforeAnythingIsMade)
{
    const TTempDir Dir;
    WriteFileBytes(Dir / "real.pdf", "earlier");
    Link(Dir / "old.pdf", "real.pdf");
    Link(Dir / "new.pdf", "missing.pdf");
    const auto Before = FolderState(Dir.Path());
    const std::string NoProc = "The folder of the file it leads to cannot be found without /proc";
    const bool Ran = testsupport::InChildProcess(
        [] {
            return ::unshare(CLONE_NEWNS) == 0 &&
                   ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::umount2("/proc", MNT_DETACH) == 0 && ::access("/proc/self/fd", F_OK) != 0;
        },
        [&] {
            EXPECT_EQ(Save(Dir / "old.pdf", "new"), CreateRefusal(Dir / "old.pdf", NoProc));
            EXPECT_EQ(Save(Dir / "new.pdf", "new"), CreateRefusal(Dir / "new.pdf", NoProc));
            EXPECT_EQ(FolderState(Dir.Path()), Before);
            EXPECT_EQ(Save(Dir / "real.pdf", "new"), kNothingRaised);
            EXPECT_EQ(ReadFileBytes(Dir / "real.pdf"), "new");
        });
    if (!Ran) GTEST_SKIP() << "cannot unmount /proc here";
    EXPECT_EQ(FolderFiles(Dir.Path()), (std::vector<std::string>{"new.pdf", "old.pdf", "real.pdf"}));
}

// A save killed while it writes a hidden named file leaves that file beside the target and the earlier
// file as it was; the leftover's name shows its target where it fits, ".<target>.<12 letters or digits>".
TEST(ReplacingFile, AKilledSaveLeavesAtMostAHiddenFileNamedAfterItsTarget)
{
    const TTempDir Dir;
    const size_t NameMax = static_cast<size_t>(::pathconf(Dir.Path().c_str(), _PC_NAME_MAX));
    const struct {
        std::string Target, Leftover; // a pattern
    } Cases[] = {{"old.pdf", R"(\.old\.pdf\.[A-Za-z0-9]{12})"},
                 {std::string(NameMax - 14, 'n'), R"(\.n+\.[A-Za-z0-9]{12})"},
                 {std::string(NameMax - 13, 'n'), R"(\.[A-Za-z0-9]{12})"}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Target.size());
        const TTempDir Folder;
        WriteFileBytes(Folder / Case.Target, "earlier");
        EXPECT_EXIT(
            {
                TReplacingFile File((Folder / Case.Target).string(), false);
                File.Write([](TStream& AStream) {
                    AStream.WriteBuffer("partial", 7);
                    dynamic_cast<TFileStream&>(AStream).Flush();
                    std::raise(SIGKILL);
                });
            },
            ::testing::KilledBySignal(SIGKILL), "");
        const std::vector<std::string> Left = FolderFiles(Folder.Path());
        ASSERT_EQ(Left.size(), 2u);
        const std::string& Leftover = Left[0] == Case.Target ? Left[1] : Left[0];
        EXPECT_TRUE(std::regex_match(Leftover, std::regex(Case.Leftover))) << Leftover;
        EXPECT_EQ(ReadFileBytes(Folder / Case.Target), "earlier");
        EXPECT_EQ(ReadFileBytes(Folder / Leftover), "partial");
    }
}

namespace {

// A save compared with a plain create-mode open by the same user.
struct TKeepCase {
    const char* What;
    TWho Who;
    // Makes the earlier file in a folder; returns it, or nothing where this system cannot make the case.
    std::function<std::optional<fs::path>(const fs::path&)> Make;
    std::optional<TInPlaceReason> InPlace; // why the earlier file is written in place, if it is
    mode_t WriteClears = 0;                // set-id bits that the write clears and the user may not set
};

// The folder "f" in D, with AMode, AOwner and AGroup.
fs::path SubFolder(const fs::path& D, mode_t AMode, uid_t AOwner = 0, gid_t AGroup = 0)
{
    return MakeFolder(D / "f", AMode, AOwner, AGroup);
}

// Makes each case twice, saves one copy and opens the other with open(O_WRONLY | O_CREAT | O_TRUNC), as
// its user; both must end alike, as stat, getfacl and getfattr show them, and the earlier file must be
// written in place where the case says so, for its reason.
void ExpectKeptAsByAPlainCreate(const std::vector<TKeepCase>& ACases)
{
    std::vector<std::string> Unmade;
    for (const TKeepCase& Case : ACases) {
        SCOPED_TRACE(Case.What);
        const TTempDir Plain, Saved;
        fs::permissions(Plain.Path(), fs::perms::all);
        fs::permissions(Saved.Path(), fs::perms::all);
        const std::optional<fs::path> PlainName = Case.Make(Plain.Path()),
                                      SavedName = Case.Make(Saved.Path());
        if (!PlainName || !SavedName) {
            Unmade.push_back(Case.What);
            continue;
        }
        const std::string Before = Permissions(*SavedName);
        RunAs(Case.Who, [&] {
            WriteAsCreate(*PlainName);
            EXPECT_EQ(Message([&] {
                          TReplacingFile File(SavedName->string());
                          EXPECT_EQ(File.WritesInPlace(), Case.InPlace.has_value());
                          if (Case.InPlace && File.WritesInPlace()) {
                              EXPECT_EQ(File.InPlaceReason(), *Case.InPlace);
                          }
                          WriteText(File, "written");
                          File.Commit();
                      }),
                      kNothingRaised);
        });
        EXPECT_EQ(Permissions(*PlainName, Case.WriteClears), Before);
        EXPECT_EQ(Permissions(*SavedName), Permissions(*PlainName));
        EXPECT_EQ(FolderState(Saved.Path()), FolderState(Plain.Path()));
    }
    if (!Unmade.empty()) GTEST_SKIP() << "no access control lists here: " << testing::PrintToString(Unmade);
}

} // namespace

// A replaced file ends with what a plain create-mode open leaves, as stat, getfacl and getfattr show it
// before and after: exactly the earlier file's access control list (before, one inherited from the
// folder's default list granted a named user what the earlier file did not), and its owner, group and
// attributes. Where a new file could not be given the owner and group, or could not keep attributes the
// process cannot read, the earlier file is written in place (before, it was replaced by a file of the
// saving user, or lost its attributes). Root without CAP_FOWNER sets the list and the mode before it gives
// the file away (before, they were lost), and in a sticky folder writes in place (before, the rename
// failed at the end). Nothing else appears.
TEST(ReplacingFile, KeepsWhatAPlainCreateKeeps)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const std::vector<TKeepCase> Cases = {
        {"a folder with a default list, the earlier file with none of its own", TWho::Root,
         [&](const fs::path& D) -> std::optional<fs::path> {
             const fs::path File = MakeFile(SubFolder(D, 0777) / "old.pdf", 0, 0, 0660);
             if (!SetAcl(D / "f", "u::rwx,u:65533:rw-,g::rwx,m::rwx,o::---", ACL_TYPE_DEFAULT)) return {};
             return File;
         },
         std::nullopt},
        {"another user's file with a named entry, in a folder open to all", TWho::Nobody,
         [&](const fs::path& D) -> std::optional<fs::path> {
             const fs::path File = MakeFile(SubFolder(D, 0777) / "old.pdf", kOtherUser, kOtherUser, 0664,
                                            "u::rw-,u:65534:rw-,g::rw-,m::rw-,o::r--");
             SetAttribute(File, "user.origin", "teacher");
             return File;
         },
         TInPlaceReason::Owner},
        {"another user's file in a group-shared folder", TWho::Nobody,
         [&](const fs::path& D) -> std::optional<fs::path> {
             return MakeFile(SubFolder(D, 02775, 0, kUsers) / "old.pdf", kOtherUser, kUsers, 0664);
         },
         TInPlaceReason::Owner},
        {"another user's write-only file with attributes", TWho::Nobody,
         [&](const fs::path& D) -> std::optional<fs::path> {
             const fs::path File = MakeFile(SubFolder(D, 0777) / "old.pdf", kOtherUser, kOtherUser, 0622);
             SetAttribute(File, "user.origin", "teacher");
             return File;
         },
         TInPlaceReason::Owner},
        {"the user's own write-only file with attributes", TWho::Nobody,
         [&](const fs::path& D) -> std::optional<fs::path> {
             const fs::path File = MakeFile(SubFolder(D, 0777) / "old.pdf", kNobody, kNobody, 0222);
             SetAttribute(File, "user.origin", "teacher");
             return File;
         },
         TInPlaceReason::Attributes},
        {"the user's own set-group-ID file in a group it is not in", TWho::Nobody,
         [&](const fs::path& D) -> std::optional<fs::path> {
             return MakeFile(SubFolder(D, 0777) / "old.pdf", kNobody, kOtherUser, 02664);
         },
         TInPlaceReason::Owner, 02000},
        {"root without CAP_FOWNER: another user's 0600 file with a named entry", TWho::RootWithoutFowner,
         [&](const fs::path& D) -> std::optional<fs::path> {
             return MakeFile(SubFolder(D, 0777) / "old.pdf", kOtherUser, kOtherUser, 0600,
                             "u::rw-,u:65534:r--,g::---,m::r--,o::---");
         },
         std::nullopt},
        {"root without CAP_FOWNER: another user's file in a third user's sticky folder",
         TWho::RootWithoutFowner,
         [&](const fs::path& D) -> std::optional<fs::path> {
             return MakeFile(SubFolder(D, 01755, kNobody, kNobody) / "old.pdf", kOtherUser, kOtherUser, 0666);
         },
         TInPlaceReason::Sticky},
    };
    ExpectKeptAsByAPlainCreate(Cases);
}

namespace {

// A change of the earlier file while the document is written.
struct TMeanwhileCase {
    const char* What;
    TWho Who;
    std::function<fs::path(const fs::path&)> Make; // the earlier file in a folder
    std::function<void(const fs::path&)> Change;
    bool InPlace;
    mode_t PutBack = 0; // set-id bits that the write cleared and the commit puts back
};

// A folder that no one but root may write, holding kNobody's "old.pdf" with AMode.
fs::path ReadOnlyFolderOfNobody(const fs::path& D, mode_t AMode)
{
    const fs::path File = MakeFile(MakeFolder(D / "ro", 0777) / "old.pdf", kNobody, kNobody, AMode);
    EXPECT_EQ(::chmod((D / "ro").c_str(), 0555), 0);
    return File;
}

} // namespace

// What the earlier file has at the commit is what the saved file ends with: a chmod, chown or setfacl made
// while the document is written stays (before, the mode and owner read when the save began were put back),
// and in place only the set-id bits that the write cleared come back.
TEST(ReplacingFile, KeepsWhatTheEarlierFileHasAtTheCommit)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const auto InFolder = [](mode_t AMode) {
        return [AMode](const fs::path& D) { return MakeFile(D / "old.pdf", 0, 0, AMode); };
    };
    const auto Chmod = [](mode_t AMode) {
        return [AMode](const fs::path& AFile) { EXPECT_EQ(::chmod(AFile.c_str(), AMode), 0); };
    };
    const std::vector<TMeanwhileCase> Cases = {
        {"replaced, its owner's chmod 600", TWho::Root, InFolder(0644), Chmod(0600), false},
        {"replaced, a named entry set", TWho::Root, InFolder(0640),
         [](const fs::path& AFile) { EXPECT_TRUE(SetAcl(AFile, "u::rw-,u:65533:r--,g::r--,m::r--,o::---")); },
         false},
        {"replaced, given to another user", TWho::Root, InFolder(0644),
         [](const fs::path& AFile) { Own(AFile, kOtherUser, kOtherUser); }, false},
        {"in place, its owner's chmod 600", TWho::Nobody,
         [](const fs::path& D) { return ReadOnlyFolderOfNobody(D, 0666); }, Chmod(0600), true},
        {"in place, set-id, its group's write taken away", TWho::Nobody,
         [](const fs::path& D) { return ReadOnlyFolderOfNobody(D, 06775); },
         [](const fs::path& AFile) {
             struct stat St {};
             ASSERT_EQ(::stat(AFile.c_str(), &St), 0);
             EXPECT_EQ(::chmod(AFile.c_str(), St.st_mode & 07777 & ~S_IWGRP), 0);
         },
         true, 06000},
    };
    for (const TMeanwhileCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const TTempDir Dir;
        fs::permissions(Dir.Path(), fs::perms::all);
        const fs::path Name = Case.Make(Dir.Path());
        RunAs(Case.Who, [&] {
            TReplacingFile File(Name.string());
            EXPECT_EQ(File.WritesInPlace(), Case.InPlace);
            WriteText(File, "written");
            Case.Change(Name);
            const std::string AtCommit = Permissions(Name, Case.PutBack);
            File.Commit();
            EXPECT_EQ(Permissions(Name), AtCommit);
            EXPECT_EQ(ReadFileBytes(Name), "written");
        });
        ::chmod((Dir / "ro").c_str(), 0755);
    }
}

// Replacing an earlier file, the new file grants no one but its owner anything while it is written, nor
// after a kill (before, it was 0644 under umask 022, or took the folder's default list), unnamed or named,
// with or without a default list on the folder; the commit then gives it the earlier file's mode.
TEST(ReplacingFile, ANewFileGrantsNothingUntilTheCommit)
{
    for (const bool DefaultAcl : {false, true})
        for (const bool Unnamed : {true, false}) {
            SCOPED_TRACE(testing::Message() << "default list " << DefaultAcl << ", unnamed " << Unnamed);
            const TTempDir Dir;
            const fs::path Name = MakeFile(Dir / "old.pdf", ::geteuid(), ::getegid(), 0644);
            if (DefaultAcl &&
                !SetAcl(Dir.Path(), "u::rwx,u:65533:rw-,g::rwx,m::rwx,o::r--", ACL_TYPE_DEFAULT))
                GTEST_SKIP() << "no access control lists here";
            TReplacingFile File(Name.string(), Unnamed);
            File.Write([](TStream& AStream) {
                struct stat St {};
                ASSERT_EQ(::fstat(dynamic_cast<TFileStream&>(AStream).Handle(), &St), 0);
                EXPECT_EQ(St.st_mode & 0777, 0600u); // the mask, too, shows as the group's bits
                AStream.WriteBuffer("written", 7);
            });
            File.Commit();
            struct stat St {};
            ASSERT_EQ(::stat(Name.c_str(), &St), 0);
            EXPECT_EQ(St.st_mode & 07777, 0644u);
            EXPECT_EQ(AclText(Name), "user::rw-,group::r--,other::r--");
        }
}

namespace {

// In D: "x", a link to a folder nine levels down, with names of 250 bytes; in that one "y", a link to a
// folder nine levels further; "out.pdf", a link to "x/y/file.pdf", whose path from / is longer than the
// 4,096 bytes that the system gives of a path. Returns the folder that holds "file.pdf", through the links.
fs::path DeepFolder(const fs::path& D)
{
    std::string Down;
    for (int Level = 0; Level < 9; ++Level)
        Down.append(Level ? "/" : "").append(250, static_cast<char>('a' + Level));
    fs::create_directories(D / Down);
    Link(D / "x", Down);
    fs::create_directories(D / "x" / Down);
    Link(D / "x" / "y", Down);
    Link(D / "out.pdf", "x/y/file.pdf");
    return D / "x" / "y";
}

} // namespace

// Where the system opens the file but its folder cannot be found again (its path is longer than the system
// gives; a relative link while the current folder lies below one the user may not search), the file is
// written in place as a create-mode open writes it, a missing one made (before, the save was refused with
// a false reason, and the file made through a link was left empty). Nothing else appears.
TEST(ReplacingFile, WritesInPlaceWhereTheFolderCannotBeFoundAgain)
{
    const auto SaveInPlace = [](const fs::path& AName) {
        EXPECT_EQ(Message([&] {
                      TReplacingFile File(AName.string());
                      EXPECT_TRUE(File.WritesInPlace());
                      EXPECT_EQ(File.InPlaceReason(), TInPlaceReason::NoFolder);
                      WriteText(File, "written");
                      File.Commit();
                  }),
                  kNothingRaised);
    };
    for (const bool Exists : {true, false}) {
        SCOPED_TRACE(Exists ? "a long path to a file" : "a long path to a missing file");
        const TTempDir Dir;
        const fs::path Deep = DeepFolder(Dir.Path());
        if (Exists) WriteFileBytes(Deep / "file.pdf", "earlier");
        SaveInPlace(Dir / "out.pdf");
        EXPECT_EQ(ReadFileBytes(Deep / "file.pdf"), "written");
        EXPECT_EQ(FolderFiles(Deep), std::vector<std::string>{"file.pdf"});
        EXPECT_EQ(FolderFiles(Dir.Path()), (std::vector<std::string>{std::string(250, 'a'), "out.pdf", "x"}));
        fs::remove_all(Dir / "x" / std::string(250, 'a')); // the part too deep to remove by its path
    }
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const TTempDir Dir;
    fs::permissions(Dir.Path(), fs::perms::all);
    const fs::path Inner = MakeFolder(MakeFolder(Dir / "closed", 0700) / "inner", 0777);
    MakeFile(Inner / "file.pdf", kNobody, kNobody, 0644);
    Link(Inner / "out.pdf", "file.pdf");
    EXPECT_TRUE(testsupport::InChildProcess(
        [&] { return ::chdir(Inner.c_str()) == 0 && testsupport::BecomeUser(kNobody, kNobody); },
        [&] { SaveInPlace("out.pdf"); }));
    EXPECT_EQ(ReadFileBytes(Inner / "file.pdf"), "written");
    EXPECT_EQ(FolderFiles(Inner), (std::vector<std::string>{"file.pdf", "out.pdf"}));
}

// A mount point in a folder that takes no new file (chmod 555 for an ordinary user, or the immutable flag
// even for root) is written in place as a create-mode open writes it (before, it was refused with "Device
// or resource busy"); the folder keeps its entries.
TEST(ReplacingFile, AMountPointInAFolderThatTakesNoNewFileIsWrittenInPlace)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    for (const bool Immutable : {false, true}) {
        SCOPED_TRACE(Immutable ? "an immutable folder" : "a folder of mode 555");
        const TTempDir Dir;
        fs::permissions(Dir.Path(), fs::perms::all);
        const fs::path Folder = MakeFolder(Dir / "f", 0777);
        MakeFile(Folder / "old.pdf", kNobody, kNobody, 0666);
        MakeFile(Dir / "mounted", kNobody, kNobody, 0666);
        ::chmod(Folder.c_str(), Immutable ? 0777 : 0555);
        if (Immutable && !SetInodeFlags(Folder, FS_IMMUTABLE_FL, true))
            GTEST_SKIP() << "cannot make a folder immutable here";
        const bool Ran = testsupport::InChildProcess(
            [&] {
                return ::unshare(CLONE_NEWNS) == 0 &&
                       ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                       ::mount((Dir / "mounted").c_str(), (Folder / "old.pdf").c_str(), nullptr, MS_BIND,
                               nullptr) == 0 &&
                       (Immutable || testsupport::BecomeUser(kNobody, kNobody));
            },
            [&] {
                EXPECT_EQ(Save(Folder / "old.pdf", "new"), kNothingRaised);
                EXPECT_EQ(ReadFileBytes(Folder / "old.pdf"), "new");
            });
        SetInodeFlags(Folder, FS_IMMUTABLE_FL, false);
        ::chmod(Folder.c_str(), 0777);
        if (!Ran) GTEST_SKIP() << "cannot mount here";
        EXPECT_EQ(ReadFileBytes(Dir / "mounted"), "new");
        EXPECT_EQ(ReadFileBytes(Folder / "old.pdf"), "earlier");
        EXPECT_EQ(FolderFiles(Folder), std::vector<std::string>{"old.pdf"});
    }
}

namespace {

// Makes a private file (umask 077) with ABytes at APath as the user AUser, in a child process.
void MakePrivateFileAs(uid_t AUser, const fs::path& APath, const std::string& ABytes)
{
    EXPECT_TRUE(testsupport::InChildProcess([&] { return testsupport::BecomeUser(AUser, AUser); },
                                            [&] {
                                                ::umask(077);
                                                WriteFileBytes(APath, ABytes);
                                            }));
}

// Saves "written" onto AName, unnamed or named as AUnnamed says, calling APause between the write and the
// commit; the message of what it raised, or kNothingRaised.
std::string SavePausing(const fs::path& AName, bool AUnnamed, const std::function<void()>& APause)
{
    return Message([&] {
        TReplacingFile File(AName.string(), AUnnamed);
        WriteText(File, "written");
        APause();
        File.Commit();
    });
}

} // namespace

// While user 65534 writes its document into a folder open to all, the name is given to another file: the
// earlier file is moved away (or a missing file's name is free) and user 65533 makes a private file under
// the name. The commit replaces the name only while it holds the file that the save opened (the file that
// the save's open made through a link too), and puts a new file only under a name still missing: the save
// fails naming the file with the true reason, 65533's file and the moved file stay as they were, and
// nothing else is left (before, 65533's file was replaced and success reported).
TEST(ReplacingFile, TheCommitReplacesOnlyTheFileTheSaveOpened)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const std::string Moved = "It was moved or replaced while it was being written";
    const std::string Taken = "Another file was put under its name while it was being written";
    const struct {
        const char* What;
        bool Exists, ThroughLink, Unnamed;
    } Cases[] = {
        {"an earlier file, unnamed new file", true, false, true},
        {"an earlier file, named new file", true, false, false},
        {"a missing file, unnamed new file", false, false, true},
        {"a missing file, named new file", false, false, false},
        {"a link to a missing file, which the save's open makes", false, true, true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const TTempDir Dir;
        fs::permissions(Dir.Path(), fs::perms::all);
        const fs::path Folder = MakeFolder(Dir / "f", 0777);
        const fs::path File = Folder / "out.pdf";
        if (Case.Exists) MakeFile(File, kNobody, kNobody, 0644);
        const fs::path Name = Case.ThroughLink ? Link(Folder / "link.pdf", "out.pdf") : File;
        std::string Opened = "missing";
        const std::string Expected = "Cannot write file \"" + Name.string() + "\". " +
                                     (Case.Exists || Case.ThroughLink ? Moved : Taken);
        EXPECT_TRUE(testsupport::InPausedChildProcess(
            [] { return testsupport::BecomeUser(kNobody, kNobody); },
            [&](const std::function<void()>& APause) {
                EXPECT_EQ(SavePausing(Name, Case.Unnamed, APause), Expected);
            },
            [&] {
                if (fs::exists(File)) {
                    Opened = Permissions(File) + " " + ReadFileBytes(File);
                    fs::rename(File, Folder / "out.pdf.moved");
                }
                MakePrivateFileAs(kOtherUser, File, "private");
            }));
        EXPECT_EQ(Permissions(File), "65533:65533 600 user::rw-,group::---,other::---");
        EXPECT_EQ(ReadFileBytes(File), "private");
        std::vector<std::string> Left{"out.pdf"};
        if (Opened != "missing") {
            Left.push_back("out.pdf.moved");
            EXPECT_EQ(Permissions(Folder / "out.pdf.moved") + " " + ReadFileBytes(Folder / "out.pdf.moved"),
                      Opened);
        }
        if (Case.ThroughLink) Left.insert(Left.begin(), "link.pdf");
        EXPECT_EQ(FolderFiles(Folder), Left);
    }
}

// In a user namespace (as `unshare --user --map-root-user` makes, and one that maps 65534 too) root has
// CAP_CHOWN, but the system gives a file only the ids that the namespace maps, and shows the others as the
// overflow id 65534 (in a list, as -1). Where a new file could not be given exactly the earlier file's
// owner, group and access control list, the earlier file is written in place, as a plain create-mode open
// in the same namespace writes it (before: the list was lost, or an inherited one let 65533 write the file;
// the group was left to the folder's; another user's file was given to 65534; "Invalid argument").
TEST(ReplacingFile, InAUserNamespaceWritesInPlaceWhatANewFileCouldNotBeGiven)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const auto InNamespace = TWho::NamespaceRoot;
    const std::vector<TKeepCase> Cases = {
        {"root's file naming user 1000, in a folder whose default list names 65533", InNamespace,
         [](const fs::path& D) -> std::optional<fs::path> {
             const fs::path Folder = SubFolder(D, 0777);
             if (!SetAcl(Folder, "u::rwx,u:65533:rw-,g::rwx,m::rwx,o::---", ACL_TYPE_DEFAULT)) return {};
             return MakeFile(Folder / "old.pdf", 0, 0, 0660, "u::rw-,u:1000:rw-,g::rw-,m::rw-,o::---");
         },
         TInPlaceReason::Owner},
        {"root's file of unmapped group 3001 in a set-group-ID folder of unmapped group 3000", InNamespace,
         [](const fs::path& D) -> std::optional<fs::path> {
             return MakeFile(SubFolder(D, 02775, 0, 3000) / "old.pdf", 0, 3001, 0664);
         },
         TInPlaceReason::Owner},
        {"another user's file open to all, where 65534 is mapped", TWho::NamespaceRootAnd65534,
         [](const fs::path& D) -> std::optional<fs::path> {
             return MakeFile(SubFolder(D, 0777) / "old.pdf", kOtherUser, kOtherUser, 0666);
         },
         TInPlaceReason::Owner},
        {"another user's file open to all", InNamespace,
         [](const fs::path& D) -> std::optional<fs::path> {
             return MakeFile(SubFolder(D, 0777) / "old.pdf", kOtherUser, kOtherUser, 0666);
         },
         TInPlaceReason::Owner},
        {"root's file naming user 1000 and group 3000", InNamespace,
         [](const fs::path& D) -> std::optional<fs::path> {
             return MakeFile(SubFolder(D, 0777) / "old.pdf", 0, 0, 0640,
                             "u::rw-,u:1000:rw-,g::r--,g:3000:r--,m::rw-,o::---");
         },
         TInPlaceReason::Owner},
    };
    ExpectKeptAsByAPlainCreate(Cases);
}

// Where the earlier file is given meanwhile a list that the new file cannot take (it names a user that the
// namespace does not map), the new file keeps no list inherited from its folder and grants no one more than
// the earlier file did (before, the inherited list stayed with its mask opened to the group's bits, and the
// user it named could write the file).
TEST(ReplacingFile, WhereAListCannotBeGivenTheNewFileKeepsNoInheritedList)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const TTempDir Dir;
    fs::permissions(Dir.Path(), fs::perms::all);
    const fs::path Folder = MakeFolder(Dir / "f", 0777);
    const fs::path Name = MakeFile(Folder / "old.pdf", 0, 0, 0660);
    if (!SetAcl(Folder, "u::rwx,u:65533:rw-,g::rwx,m::rwx,o::---", ACL_TYPE_DEFAULT))
        GTEST_SKIP() << "no access control lists here";
    const bool Ran = testsupport::InPausedChildProcess(
        [] { return testsupport::EnterUserNamespace(kRootOnly, kRootOnly); },
        [&](const std::function<void()>& APause) {
            EXPECT_EQ(SavePausing(Name, true, APause), kNothingRaised);
        },
        [&] { EXPECT_TRUE(SetAcl(Name, "u::rw-,u:1000:rw-,g::rw-,m::rw-,o::---")); });
    if (!Ran) GTEST_SKIP() << "no user namespaces here";
    EXPECT_EQ(Permissions(Name), "0:0 660 user::rw-,group::rw-,other::---");
    EXPECT_EQ(ReadFileBytes(Name), "written");
}

// While user 65534 saves its file many times, root keeps flipping the earlier file (through a hard link
// that the saves leave to it) between 0664 without a list and a list that lets 65533 write, with a mask of
// r-- (0644). The new file's mode and list come from one read: each saved file has one of the two states,
// or the second without its list (before, some had 0664 with the named entry, which let 65533 write).
TEST(ReplacingFile, TheModeAndTheListComeFromOneRead)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const TTempDir Dir;
    fs::permissions(Dir.Path(), fs::perms::all);
    const fs::path Folder = MakeFolder(Dir / "f", 0777);
    const char* const Plain = "u::rw-,g::rw-,o::r--";
    const char* const Named = "u::rw-,u:65533:rw-,g::r--,m::r--,o::r--";
    const fs::path Held = MakeFile(Folder / "held", kNobody, kNobody, 0664);
    if (!SetAcl(MakeFile(Dir / "named", kNobody, kNobody, 0644), Named))
        GTEST_SKIP() << "no access control lists here";
    const std::vector<std::string> Allowed = {Permissions(Held), Permissions(Dir / "named"),
                                              Permissions(MakeFile(Dir / "less", kNobody, kNobody, 0644))};
    std::fflush(nullptr);
    const pid_t Flipper = ::fork();
    ASSERT_GE(Flipper, 0);
    if (Flipper == 0) {
        for (;;) {
            SetAcl(Held, Plain);
            SetAcl(Held, Named);
        }
    }
    const fs::path Name = Folder / "old.pdf";
    AsOrdinaryUser([&] {
        for (int Time = 0; Time < 300; ++Time) {
            fs::remove(Name);
            fs::create_hard_link(Held, Name);
            ASSERT_EQ(Save(Name, "written"), kNothingRaised);
            const std::string Got = Permissions(Name);
            EXPECT_TRUE(std::find(Allowed.begin(), Allowed.end(), Got) != Allowed.end()) << Got;
        }
    });
    ::kill(Flipper, SIGKILL);
    ::waitpid(Flipper, nullptr, 0);
}

namespace {

// File capabilities as `setcap cap_net_raw+ep` gives them; false where the system does not take them.
bool SetCapabilities(const fs::path& AFile)
{
    vfs_cap_data Data{};
    Data.magic_etc = VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE;
    Data.data[0].permitted = 1u << CAP_NET_RAW;
    return ::setxattr(AFile.c_str(), "security.capability", &Data, XATTR_CAPS_SZ_2, 0) == 0;
}

} // namespace

// A file that carries file capabilities, saved by its own ordinary owner or by root, ends as a plain
// create-mode open leaves it: without the capabilities, which the system drops on a write (before, the
// owner's save failed with "Operation not permitted", and root's new file kept them).
TEST(ReplacingFile, AReplacedFileDropsTheCapabilitiesAWriteDrops)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    for (const TWho Who : {TWho::Nobody, TWho::Root}) {
        SCOPED_TRACE(Who == TWho::Root ? "root" : "the owner");
        const TTempDir Plain, Saved;
        fs::path Names[2];
        for (const TTempDir* Dir : {&Plain, &Saved}) {
            fs::permissions(Dir->Path(), fs::perms::all);
            Names[Dir == &Saved] =
                MakeFile(MakeFolder(Dir->Path() / "f", 0777) / "old", kNobody, kNobody, 0755);
            if (!SetCapabilities(Names[Dir == &Saved])) GTEST_SKIP() << "no file capabilities here";
        }
        RunAs(Who, [&] {
            WriteAsCreate(Names[0]);
            EXPECT_EQ(Save(Names[1], "written"), kNothingRaised);
        });
        EXPECT_LT(::getxattr(Names[0].c_str(), "security.capability", nullptr, 0), 0);
        EXPECT_EQ(Permissions(Names[1]), Permissions(Names[0]));
        EXPECT_EQ(FolderState(Saved.Path()), FolderState(Plain.Path()));
    }
}

// A file under another program's read lease (as file servers take them) is saved as a plain create-mode
// open writes it: the holder is told to let go, the save waits for it and then saves, replaced or in place
// (before, it failed at once with "Resource temporarily unavailable").
TEST(ReplacingFile, WaitsForALeaseToBeBrokenAsAPlainOpenDoes)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const struct {
        const char* What;
        TWho Who;
        mode_t FolderMode, FileMode;
    } Cases[] = {{"replaced", TWho::Root, 0777, 0644}, {"in place", TWho::Nobody, 0555, 0666}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const TTempDir Dir;
        fs::permissions(Dir.Path(), fs::perms::all);
        const fs::path Folder = MakeFolder(Dir / "f", 0777);
        const fs::path Plain = MakeFile(Folder / "plain.pdf", kNobody, kNobody, Case.FileMode);
        const fs::path Saved = MakeFile(Folder / "saved.pdf", kNobody, kNobody, Case.FileMode);
        ::chmod(Folder.c_str(), Case.FolderMode);
        if (!testsupport::UnderALease(Plain, kNobody,
                                      [&] { RunAs(Case.Who, [&] { WriteAsCreate(Plain); }); }))
            GTEST_SKIP() << "no leases here";
        testsupport::UnderALease(Saved, kNobody, [&] {
            RunAs(Case.Who, [&] {
                EXPECT_EQ(Message([&] {
                              TReplacingFile File(Saved.string());
                              EXPECT_EQ(File.WritesInPlace(), Case.FolderMode == 0555);
                              WriteText(File, "written");
                              File.Commit();
                          }),
                          kNothingRaised);
            });
        });
        EXPECT_EQ(ReadFileBytes(Saved), ReadFileBytes(Plain));
        EXPECT_EQ(Permissions(Saved), Permissions(Plain));
        ::chmod(Folder.c_str(), 0777);
        EXPECT_EQ(FolderFiles(Folder), (std::vector<std::string>{"plain.pdf", "saved.pdf"}));
    }
}

// A replaced file keeps the inode flags that its owner may set (`chattr +d +A +S`), saved by its owner or
// by root, and takes none from its folder that the earlier file lacked, as a plain create-mode open leaves
// them (before, the flags were lost, and the folder's nodump flag came to the new file).
TEST(ReplacingFile, AReplacedFileKeepsItsInodeFlags)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    constexpr int kOwners = FS_NODUMP_FL | FS_NOATIME_FL | FS_SYNC_FL;
    const struct {
        const char* What;
        TWho Who;
        int FileFlags, FolderFlags;
    } Cases[] = {{"the owner's file with d, A and S", TWho::Nobody, kOwners, 0},
                 {"another user's file with d, A and S, saved by root", TWho::Root, kOwners, 0},
                 {"a file without flags in a folder with d", TWho::Nobody, 0, FS_NODUMP_FL}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const TTempDir Plain, Saved;
        fs::path Names[2];
        for (const TTempDir* Dir : {&Plain, &Saved}) {
            fs::permissions(Dir->Path(), fs::perms::all);
            const fs::path Folder = MakeFolder(Dir->Path() / "f", 0777);
            const fs::path File = Names[Dir == &Saved] = MakeFile(Folder / "old.pdf", kNobody, kNobody, 0644);
            if ((Case.FileFlags && !SetInodeFlags(File, Case.FileFlags, true)) ||
                (Case.FolderFlags && !SetInodeFlags(Folder, Case.FolderFlags, true)))
                GTEST_SKIP() << "the test folder's file system takes no inode flags";
        }
        RunAs(Case.Who, [&] {
            WriteAsCreate(Names[0]);
            EXPECT_EQ(Save(Names[1], "written"), kNothingRaised);
        });
        EXPECT_EQ(InodeFlags(Names[0]) & kOwners, Case.FileFlags);
        EXPECT_EQ(InodeFlags(Names[1]), InodeFlags(Names[0]));
        EXPECT_EQ(Permissions(Names[1]), Permissions(Names[0]));
        EXPECT_EQ(FolderState(Saved.Path()), FolderState(Plain.Path()));
    }
}

namespace {

// Makes renameat2 with flags fail with EINVAL in this process, as on a file system without them; false
// where the system refuses the filter.
bool WithoutRenameFlags()
{
    sock_filter Filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog Program{static_cast<unsigned short>(std::size(Filter)), Filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Program) == 0;
}

} // namespace

// On a file system that cannot exchange two names or rename without replacing, the new file is put in
// place with a plain rename after a check of the name: an earlier file and a missing one are saved, and a
// name given meanwhile to another file still fails the save, leaving that file as it was.
TEST(ReplacingFile, WithoutRenameFlagsChecksTheNameBeforeAPlainRename)
{
    const struct {
        const char* What;
        bool Exists, Moved;
    } Cases[] = {{"an earlier file", true, false},
                 {"a missing file", false, false},
                 {"an earlier file moved away, another put under its name", true, true},
                 {"a missing file's name taken", false, true}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const TTempDir Dir;
        const fs::path Name = Dir / "out.pdf";
        if (Case.Exists) WriteFileBytes(Name, "earlier");
        const std::string Expected =
            !Case.Moved
                ? kNothingRaised
                : "Cannot write file \"" + Name.string() + "\". " +
                      (Case.Exists ? "It was moved or replaced while it was being written"
                                   : "Another file was put under its name while it was being written");
        const bool Ran = testsupport::InPausedChildProcess(
            WithoutRenameFlags,
            [&](const std::function<void()>& APause) {
                EXPECT_EQ(SavePausing(Name, true, APause), Expected);
            },
            [&] {
                if (!Case.Moved) return;
                if (Case.Exists) fs::rename(Name, Dir / "out.pdf.moved");
                WriteFileBytes(Name, "other");
            });
        if (!Ran) GTEST_SKIP() << "no seccomp filters here";
        EXPECT_EQ(ReadFileBytes(Name), Case.Moved ? "other" : "written");
        std::vector<std::string> Left{"out.pdf"};
        if (Case.Exists && Case.Moved) Left.push_back("out.pdf.moved");
        EXPECT_EQ(FolderFiles(Dir.Path()), Left);
    }
}
