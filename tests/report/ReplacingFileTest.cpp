// The report's output file as the system resolves its name: what a create-mode open would refuse is
// refused with the system's reason, the file checked is the file written, a file written in place is
// locked, a replaced file keeps its access control list and attributes, the way is chosen before anything
// is written, and a killed save leaves at most a hidden file named after its target.
#include <acl/libacl.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>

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
    acl_t Acl = acl_from_text("u::rw-,u:1000:rw-,g::r--,m::rw-,o::---");
    ASSERT_NE(Acl, nullptr);
    const int Set = acl_set_file(Name.c_str(), ACL_TYPE_ACCESS, Acl);
    acl_free(Acl);
    if (Set != 0) GTEST_SKIP() << "no access control lists here: " << std::strerror(errno);
    const bool Attributes = ::setxattr(Name.c_str(), "user.origin", "teacher", 7, 0) == 0;
    const auto AclText = [&] {
        acl_t Got = acl_get_file(Name.c_str(), ACL_TYPE_ACCESS);
        char* Text = acl_to_any_text(Got, nullptr, ',', 0);
        const std::string Result = Text;
        acl_free(Text);
        acl_free(Got);
        return Result;
    };
    const std::string Before = AclText();
    struct stat Old {};
    ::stat(Name.c_str(), &Old);

    EXPECT_EQ(Save(Name, "new"), kNothingRaised);
    struct stat St {};
    ASSERT_EQ(::stat(Name.c_str(), &St), 0);
    EXPECT_NE(St.st_ino, Old.st_ino);
    EXPECT_EQ(ReadFileBytes(Name), "new");
    EXPECT_EQ(AclText(), Before);
    EXPECT_EQ(St.st_mode & 07777, 0660u); // the mask shows as the group's bits
    if (Attributes) {
        char Value[16] = {};
        EXPECT_EQ(::getxattr(Name.c_str(), "user.origin", Value, sizeof Value), 7);
        EXPECT_STREQ(Value, "teacher");
    }
}

namespace {

// Sets or clears the append-only flag of a folder; false where the system does not take it.
bool SetAppendOnly(const fs::path& AFolder, bool AOn)
{
    const int Handle = ::open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int Flags = 0;
    bool Done = Handle >= 0 && ::ioctl(Handle, FS_IOC_GETFLAGS, &Flags) == 0;
    Flags = AOn ? Flags | FS_APPEND_FL : Flags & ~FS_APPEND_FL;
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
    if (!SetAppendOnly(Folder, true)) GTEST_SKIP() << "cannot make a folder append-only here";
    EXPECT_EQ(Save(Folder / "old.pdf", "new"), kNothingRaised);
    EXPECT_EQ(Save(Folder / "fresh.pdf", "fresh"), kNothingRaised);
    EXPECT_EQ(FolderFiles(Folder), (std::vector<std::string>{"fresh.pdf", "old.pdf"}));
    SetAppendOnly(Folder, false);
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
