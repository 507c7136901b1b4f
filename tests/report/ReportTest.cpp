// The report component: its document life cycle, its settings, the safe writing of the file and the
// report canvas's coordinate flip.
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include <QVariant>

#include "ReportTestUtil.h"
#include "report/PRJpegImage.h"
#include "report/PReport.h"
#include "report/ReplacingFile.h"
#include "tests/TestSupport.h"

using namespace reporttest;
using testsupport::ReadFileBytes;
using testsupport::TTempDir;

TEST(PReport, DefaultsAndStoredEnumerationsByKey)
{
    TPReport Report;
    EXPECT_EQ(Report.GetFileName(), "default.pdf");
    EXPECT_NEAR(Report.GetCreationDate(), Now(), 1.0 / 24);
    EXPECT_EQ(Report.GetModDate(), 0);
    EXPECT_EQ(Report.GetPageLayout(), plSinglePage);
    EXPECT_EQ(Report.GetPageMode(), pmUseNone);
    EXPECT_FALSE(Report.GetUseOutlines());
    EXPECT_TRUE(Report.GetViewerPreference().Empty());
    EXPECT_EQ(Report.GetPdfDoc(), nullptr);

    // The stored layout reaches the settings through the properties.
    EXPECT_TRUE(Report.setProperty("PageLayout", QVariant::fromValue(Report::plTwoColumnLeft)));
    EXPECT_TRUE(Report.setProperty("ViewerPreference", QVariant::fromValue(Report::TPdfViewerPreferences(
                                                           Report::vpFitWindow | Report::vpHideToolbar))));
    EXPECT_EQ(Report.GetPageLayout(), plTwoColumnLeft);
    EXPECT_EQ(Report.GetViewerPreference(), (TPdfViewerPreferences{vpHideToolbar, vpFitWindow}));
}

TEST(PReport, SettersRefuseWhileADocumentIsOpen)
{
    struct TCase {
        const char* Message;
        std::function<void(TPReport&)> Set;
    };
    const TCase Cases[] = {
        {"SetAuthor --invalid operation.", [](TPReport& R) { R.SetAuthor("x"); }},
        {"SetCreationDate --invalid operation.", [](TPReport& R) { R.SetCreationDate(1); }},
        {"SetCreator --invalid operation.", [](TPReport& R) { R.SetCreator("x"); }},
        {"SetKeyWords --invalid operation.", [](TPReport& R) { R.SetKeyWords("x"); }},
        {"SetModDate --invalid operation.", [](TPReport& R) { R.SetModDate(1); }},
        {"SetSubject --invalid operation.", [](TPReport& R) { R.SetSubject("x"); }},
        {"SetTitle --invalid operation.", [](TPReport& R) { R.SetTitle("x"); }},
        {"SetPageLayout --invalid operation.", [](TPReport& R) { R.SetPageLayout(plOneColumn); }},
        {"SetPageMode --invalid operation.", [](TPReport& R) { R.SetPageMode(pmUseThumbs); }},
        {"SetNonFullScreenPageMode --invalid operation.",
         [](TPReport& R) { R.SetNonFullScreenPageMode(pmUseThumbs); }},
        {"SetUseOutlines --invalid operation.", [](TPReport& R) { R.SetUseOutlines(true); }},
        {"SetViewerPreference --invalid operation.",
         [](TPReport& R) { R.SetViewerPreference(TPdfViewerPreferences{vpFitWindow}); }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Message);
        TPReport Report;
        Report.BeginDoc();
        EXPECT_THROW(C.Set(Report), EPdfInvalidOperation);
        EXPECT_EQ(Message([&] { C.Set(Report); }), C.Message);
        Report.Abort();
        C.Set(Report); // closed again: accepted
    }

    TPReport Report;
    Report.SetTitle("old");
    Report.BeginDoc();
    EXPECT_THROW(Report.SetTitle("new"), EPdfInvalidOperation);
    EXPECT_EQ(Report.GetTitle(), "old");
    Report.Abort();
    Report.SetTitle("new");
    EXPECT_EQ(Report.GetTitle(), "new");
}

TEST(PReport, NonFullScreenPageModeNeverHoldsFullScreen)
{
    TPReport Report;
    Report.SetNonFullScreenPageMode(pmUseOutlines);
    Report.SetNonFullScreenPageMode(pmFullScreen);
    EXPECT_EQ(Report.GetNonFullScreenPageMode(), pmUseNone);
}

class PReportFile : public ::testing::Test {
protected:
    TPageFixture Fixture;
    TTempDir Dir;
};

TEST_F(PReportFile, CatalogAndInformationFromTheSettings)
{
    TPReport Report;
    Report.SetFileName(QString::fromStdString((Dir / "a.pdf").string()));
    Report.BeginDoc();
    Report.Print(Fixture.Page.get());
    Report.EndDoc();
    const std::string Plain = ReadFileBytes(Dir / "a.pdf");
    EXPECT_TRUE(testsupport::QpdfCheck(Dir / "a.pdf"));
    EXPECT_NE(Plain.find("/PageMode /UseNone\r\n/PageLayout /SinglePage\r\n>>"), std::string::npos);
    EXPECT_EQ(Plain.find("/ViewerPreferences"), std::string::npos);
    for (const char* Key : {"/Author ()", "/Creator ()", "/Keywords ()", "/Subject ()", "/Title ()",
                            "/CreationDate (D:", "/ModDate (D:"})
        EXPECT_NE(Plain.find(Key), std::string::npos) << Key;

    Report.SetAuthor(QString::fromUtf8("Jiří Novák"));
    Report.SetTitle("T(1)");
    Report.SetPageMode(pmUseThumbs);
    Report.SetPageLayout(plOneColumn);
    Report.SetNonFullScreenPageMode(pmUseThumbs);
    Report.SetViewerPreference(TPdfViewerPreferences{vpHideMenubar});
    Report.BeginDoc();
    Report.Print(Fixture.Page.get());
    Report.EndDoc();
    const std::string Set = ReadFileBytes(Dir / "a.pdf");
    EXPECT_TRUE(testsupport::QpdfCheck(Dir / "a.pdf"));
    EXPECT_NE(Set.find("/PageMode /UseThumbs"), std::string::npos);
    EXPECT_NE(Set.find("/PageLayout /OneColumn"), std::string::npos);
    EXPECT_NE(Set.find("/NonFullScreenPageMode /UseThumbs"), std::string::npos);
    EXPECT_NE(Set.find("/HideMenubar true"), std::string::npos);
    // Texts reach the file as Windows-1250 bytes.
    EXPECT_NE(Set.find("/Author (Ji\xF8\xED Nov\xE1k)"), std::string::npos);
    EXPECT_NE(Set.find("/Title (T\\(1\\))"), std::string::npos);
}

TEST_F(PReportFile, DocumentLifeCycle)
{
    TPReport Report;
    EXPECT_EQ(Message([&] { Report.EndDoc(); }), "document is null..");
    EXPECT_THROW(Report.EndDoc(), EInvalidOperation);
    Report.Abort(); // nothing open: nothing happens

    // BeginDoc twice: the first document is dropped unwritten.
    Report.SetFileName(QString::fromStdString((Dir / "first.pdf").string()));
    Report.BeginDoc();
    Report.Print(Fixture.Page.get());
    Report.BeginDoc();
    EXPECT_EQ(Report.PageCount(), 0);
    for (int I = 0; I < 3; ++I)
        Report.Print(Fixture.Page.get());
    EXPECT_EQ(Report.PageCount(), 3);
    // The name in force at EndDoc counts.
    Report.SetFileName(QString::fromStdString((Dir / "second.pdf").string()));
    Report.EndDoc();
    EXPECT_EQ(Report.PageCount(), 3);
    EXPECT_EQ(Report.GetPdfDoc(), nullptr);
    EXPECT_EQ(FolderFiles(Dir.Path()), std::vector<std::string>{"second.pdf"});
    EXPECT_TRUE(testsupport::QpdfCheck(Dir / "second.pdf"));
    EXPECT_EQ(ContentStreams(ReadFileBytes(Dir / "second.pdf")).size(), 3u);
    EXPECT_EQ(Message([&] { Report.EndDoc(); }), "document is null..");

    Report.BeginDoc();
    EXPECT_EQ(Report.PageCount(), 0);
    Report.Abort();
    EXPECT_EQ(Report.GetPdfDoc(), nullptr);
    EXPECT_THROW(Report.Print(Fixture.Page.get()), EPdfInvalidOperation);
}

TEST_F(PReportFile, FailedEndDocKeepsTheEarlierFileAndLeavesNoTemporaryFile)
{
    const auto Target = Dir / "test.pdf";
    TPReport Report;
    Report.SetFileName(QString::fromStdString(Target.string()));
    Report.BeginDoc();
    Report.Print(Fixture.Page.get());
    Report.EndDoc();
    const std::string Earlier = ReadFileBytes(Target);

    // A document without pages cannot be written.
    Report.BeginDoc();
    EXPECT_EQ(Message([&] { Report.EndDoc(); }), "GetPage --the Page is nil");
    EXPECT_NE(Report.GetPdfDoc(), nullptr); // still open
    EXPECT_EQ(ReadFileBytes(Target), Earlier);
    EXPECT_EQ(FolderFiles(Dir.Path()), std::vector<std::string>{"test.pdf"});

    // A folder that cannot be written: a path under a regular file.
    Report.Print(Fixture.Page.get());
    Report.SetFileName(QString::fromStdString((Target / "inner.pdf").string()));
    EXPECT_THROW(Report.EndDoc(), EFCreateError);
    EXPECT_NE(Report.GetPdfDoc(), nullptr);
    EXPECT_EQ(ReadFileBytes(Target), Earlier);
    EXPECT_EQ(FolderFiles(Dir.Path()), std::vector<std::string>{"test.pdf"});

    // A missing folder.
    Report.SetFileName(QString::fromStdString((Dir / "missing" / "x.pdf").string()));
    EXPECT_THROW(Report.EndDoc(), EFCreateError);
    EXPECT_EQ(FolderFiles(Dir.Path()), std::vector<std::string>{"test.pdf"});

    // The open document can still be written.
    Report.SetFileName(QString::fromStdString(Target.string()));
    Report.EndDoc();
    EXPECT_TRUE(testsupport::QpdfCheck(Target));
    EXPECT_EQ(FolderFiles(Dir.Path()), std::vector<std::string>{"test.pdf"});
}

TEST_F(PReportFile, APictureFileChangedBeforeEndDocFailsTheDocumentAndKeepsTheEarlierFile)
{
    // Overwritten in place by a picture of the same size and other dimensions, its time put back.
    const auto Target = Dir / "test.pdf";
    const auto Picture = Dir / "pic.jpg";
    std::string Loaded = JpegBytes(40, 30, qRgb(200, 30, 30)), Other = JpegBytes(90, 30, qRgb(30, 200, 30));
    (Loaded.size() < Other.size() ? Loaded : Other).resize(std::max(Loaded.size(), Other.size()), '\0');
    testsupport::WriteFileBytes(Picture, Loaded);
    testsupport::WriteFileBytes(Target, "earlier");
    auto* Item = Fixture.AddItem<TPRJpegImage>("Pic", TRect{10, 10, 50, 40});
    Item->Picture()->LoadFromFile(Picture.string());
    TPReport Report;
    Report.SetFileName(QString::fromStdString(Target.string()));
    Report.BeginDoc();
    Report.Print(Fixture.Page.get());
    testsupport::RewriteKeepingTime(Picture, Other);
    EXPECT_EQ(Message([&] { Report.EndDoc(); }),
              "Cannot read file \"" + Picture.string() + "\". It changed after it was loaded.");
    EXPECT_EQ(ReadFileBytes(Target), "earlier");
    EXPECT_EQ(FolderFiles(Dir.Path()), (std::vector<std::string>{"pic.jpg", "test.pdf"}));
}

namespace {

// Ends AReport's document into ATarget on a disk that takes ALimit bytes per file, expecting the
// refusal that names the target.
void EndDocOnAFullDisk(TPReport& AReport, const std::filesystem::path& ATarget, uint64_t ALimit)
{
    AReport.SetFileName(QString::fromStdString(ATarget.string()));
    const testsupport::TFileSizeLimit Full(ALimit);
    testsupport::ExpectRaises<EWriteError>([&] { AReport.EndDoc(); },
                                           "Cannot write file \"" + ATarget.string() + "\". File too large");
}

} // namespace

// A full disk, whether it fills while the document is being written (a bitmap of 360000 bytes goes past
// the stream's buffer) or only with the last buffered bytes: the error names the target and the system's
// reason, the earlier file stays, nothing is left beside it and the open document can still be written.
TEST_F(PReportFile, FullDiskNamesTheTargetAndKeepsTheEarlierFile)
{
    const auto Target = Dir / "test.pdf";
    testsupport::WriteFileBytes(Target, "earlier");
    for (const bool WithBitmap : {false, true}) {
        TPageFixture Page;
        if (WithBitmap)
            Page.AddItem<TPRImage>("PRImage1", Rect(0, 0, 400, 300))
                ->Picture()
                ->SetGraphic(MakeBitmap(400, 300));
        TPReport Report;
        Report.BeginDoc();
        Report.Print(Page.Page.get());
        EndDocOnAFullDisk(Report, Target, 256);
        EXPECT_NE(Report.GetPdfDoc(), nullptr) << WithBitmap;
        EXPECT_FALSE(Report.FileLeftIncomplete()) << WithBitmap;
        EXPECT_EQ(ReadFileBytes(Target), "earlier") << WithBitmap;
        EXPECT_EQ(FolderFiles(Dir.Path()), std::vector<std::string>{"test.pdf"}) << WithBitmap;
        Report.EndDoc();
        EXPECT_TRUE(testsupport::QpdfCheck(Target)) << WithBitmap;
        testsupport::WriteFileBytes(Target, "earlier");
    }
}

// Any valid name can be written and replaced, up to the longest a folder takes, and only that file is
// left in the folder.
TEST_F(PReportFile, WritesNamesOfEveryValidLength)
{
    const auto NameMax = static_cast<size_t>(::pathconf(Dir.Path().c_str(), _PC_NAME_MAX)); // 255 mostly
    for (const size_t Length : {size_t{1}, size_t{2}, size_t{7}, NameMax - 6, NameMax}) {
        const std::filesystem::path Target = Dir / std::string(Length, 'n');
        TPReport Report;
        Report.SetFileName(QString::fromStdString(Target.string()));
        for (int Time = 0; Time < 2; ++Time) { // creates, then replaces
            Report.BeginDoc();
            Report.Print(Fixture.Page.get());
            EXPECT_EQ(Message([&] { Report.EndDoc(); }), "(nothing raised)") << Length;
            EXPECT_EQ(FolderFiles(Dir.Path()), std::vector<std::string>{Target.filename().string()})
                << Length;
        }
        EXPECT_TRUE(testsupport::QpdfCheck(Target)) << Length;
        std::filesystem::remove(Target);
    }
}

TEST_F(PReportFile, WritesThroughASymbolicLinkAndKeepsPermissions)
{
    const auto Real = Dir / "real.pdf";
    testsupport::WriteFileBytes(Real, "old");
    std::filesystem::permissions(Real, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    std::filesystem::create_symlink(Real, Dir / "link.pdf");
    TPReport Report;
    Report.SetFileName(QString::fromStdString((Dir / "link.pdf").string()));
    Report.BeginDoc();
    Report.Print(Fixture.Page.get());
    Report.EndDoc();
    EXPECT_TRUE(std::filesystem::is_symlink(Dir / "link.pdf"));
    EXPECT_TRUE(testsupport::QpdfCheck(Real));
    EXPECT_EQ(std::filesystem::status(Real).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

namespace {

namespace fs = std::filesystem;

using testsupport::AsOrdinaryUser;
using testsupport::kNobody;
using testsupport::kUsers;

// A name in AFolder one byte longer than its longest.
fs::path TooLongName(const fs::path& AFolder)
{
    return AFolder / std::string(static_cast<size_t>(::pathconf(AFolder.c_str(), _PC_NAME_MAX)) + 1, 'n');
}

// A folder that an ordinary user can read but not write, holding "old.pdf" ("earlier") with AMode.
fs::path ReadOnlyFolderWith(const fs::path& ADir, fs::perms AMode)
{
    const fs::path Folder = ADir / "ro";
    fs::create_directory(Folder);
    testsupport::WriteFileBytes(Folder / "old.pdf", "earlier");
    fs::permissions(Folder / "old.pdf", AMode);
    fs::permissions(Folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    return Folder;
}

// Lets the read-only folder of ReadOnlyFolderWith be removed by its owner.
void OpenToRemoval(const fs::path& ADir)
{
    std::error_code Ec;
    fs::permissions(ADir / "ro", fs::perms::owner_all, fs::perm_options::add, Ec);
}

constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms kAllWrite =
    kReadOnly | fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;

// An EndDoc that a plain create-mode open of the name would refuse.
struct TRefusedSave {
    const char* What;
    // Makes the case in a folder; returns the name to write, or nothing where this process cannot.
    std::function<std::optional<fs::path>(const fs::path&)> Make;
    std::string Reason;
    bool AsUser = false; // by an ordinary user
};

} // namespace

// Refused as a create-mode open refuses, naming the file as given with the system's reason, before
// anything is written: the folder and the process's current folder stay as they were, the earlier file
// unchanged, and the document stays open and can be written elsewhere.
TEST_F(PReportFile, RefusesWhatACreateRefusesBeforeWritingAnything)
{
    const std::vector<TRefusedSave> Cases = {
        {"a loop of links",
         [](const fs::path& D) -> std::optional<fs::path> {
             fs::create_symlink("b.pdf", D / "a.pdf");
             fs::create_symlink("a.pdf", D / "b.pdf");
             return D / "a.pdf";
         },
         "Too many levels of symbolic links"},
        {"a link into a missing folder",
         [](const fs::path& D) -> std::optional<fs::path> {
             fs::create_symlink("missing/new.pdf", D / "out.pdf");
             return D / "out.pdf";
         },
         "No such file or directory"},
        {"a folder",
         [](const fs::path& D) -> std::optional<fs::path> {
             fs::create_directory(D / "old.pdf");
             testsupport::WriteFileBytes(D / "old.pdf" / "inside", "earlier");
             return D / "old.pdf";
         },
         "Is a directory"},
        {"a name too long", [](const fs::path& D) -> std::optional<fs::path> { return TooLongName(D); },
         "File name too long"},
        {"a FIFO",
         [](const fs::path& D) -> std::optional<fs::path> {
             if (::mkfifo((D / "fifo.pdf").c_str(), 0666) != 0) return std::nullopt;
             return D / "fifo.pdf";
         },
         "Not a regular file"},
        {"a device",
         [](const fs::path& D) -> std::optional<fs::path> {
             if (::mknod((D / "null.pdf").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) return std::nullopt;
             return D / "null.pdf";
         },
         "Not a regular file"},
        {"a read-only earlier file",
         [](const fs::path& D) -> std::optional<fs::path> {
             testsupport::WriteFileBytes(D / "old.pdf", "earlier");
             fs::permissions(D / "old.pdf", kReadOnly);
             return D / "old.pdf";
         },
         "Permission denied", true},
        {"a read-only earlier file in a read-only folder",
         [](const fs::path& D) -> std::optional<fs::path> {
             return ReadOnlyFolderWith(D, kReadOnly) / "old.pdf";
         },
         "Permission denied", true},
        {"a new file in a read-only folder",
         [](const fs::path& D) -> std::optional<fs::path> {
             return ReadOnlyFolderWith(D, kAllWrite) / "new.pdf";
         },
         "Permission denied", true},
    };
    std::vector<std::string> Unmade;
    for (const TRefusedSave& Case : Cases) {
        SCOPED_TRACE(Case.What);
        const TTempDir Folder, Elsewhere;
        fs::permissions(Folder.Path(), fs::perms::all);
        fs::permissions(Elsewhere.Path(), fs::perms::all);
        const std::optional<fs::path> Name = Case.Make(Folder.Path());
        if (!Name) {
            Unmade.push_back(Case.What);
            continue;
        }
        // The child that acts as an ordinary user stays in the folders it is given: the test's own
        // current folder may be closed to it, so this process goes back there, not the child.
        auto Check = [&] {
            const auto Before = FolderState(Folder.Path());
            TPReport Report;
            Report.SetFileName(QString::fromStdString(Name->string()));
            Report.BeginDoc();
            Report.Print(Fixture.Page.get());
            fs::current_path(Elsewhere.Path());
            testsupport::ExpectRaises<EFCreateError>(
                [&] { Report.EndDoc(); }, "Cannot create file \"" + Name->string() + "\". " + Case.Reason);
            EXPECT_EQ(FolderState(Folder.Path()), Before);
            EXPECT_TRUE(fs::is_empty(Elsewhere.Path()));
            ASSERT_NE(Report.GetPdfDoc(), nullptr);
            Report.SetFileName(QString::fromStdString((Elsewhere / "after.pdf").string()));
            Report.EndDoc();
            EXPECT_TRUE(testsupport::QpdfCheck(Elsewhere / "after.pdf"));
        };
        const fs::path Home = fs::current_path();
        if (Case.AsUser)
            AsOrdinaryUser(Check);
        else
            Check();
        fs::current_path(Home);
        OpenToRemoval(Folder.Path());
    }
    if (!Unmade.empty()) GTEST_SKIP() << "this process cannot make: " << testing::PrintToString(Unmade);
}

namespace {

// An EndDoc that writes: who runs it, what it writes and what the written file must be like.
struct TDoneSave {
    // Self: this process; User: an ordinary user (this one when not root); Root, and Nobody (uid 65534
    // in the group "users"), only when this process is root.
    enum TWho { Self, Root, User, Nobody } Who;
    const char* What;
    // Makes the case in a folder; returns the name to write and the file that receives the document.
    std::function<std::pair<fs::path, fs::path>(const fs::path&)> Make;
    // The written file's owner, group and mode; -1 (mode 0): a new file's.
    int64_t Uid = -1, Gid = -1;
    mode_t Mode = 0;
    bool InPlace = false; // the earlier file is written over, not replaced
};

} // namespace

// Saved as a create-mode open saves (links followed to the file they name, even a missing one; a file
// in a folder that cannot take a new one written in place), while a replaced file keeps its owner, group
// and mode where the process may set them. Nothing else in the folder changes.
TEST_F(PReportFile, SavesWhereACreateSavesKeepingOwnerGroupAndMode)
{
    const mode_t Umask = ::umask(0);
    ::umask(Umask);
    const std::vector<TDoneSave> Cases = {
        {TDoneSave::Self, "a link to a missing file",
         [](const fs::path& D) {
             fs::create_symlink("new.pdf", D / "out.pdf");
             return std::pair{D / "out.pdf", D / "new.pdf"};
         }},
        {TDoneSave::Self, "a chain of relative links",
         [](const fs::path& D) {
             fs::create_directory(D / "sub");
             fs::create_symlink("sub/mid.pdf", D / "out.pdf");
             fs::create_symlink("new.pdf", D / "sub" / "mid.pdf");
             return std::pair{D / "out.pdf", D / "sub" / "new.pdf"};
         }},
        {TDoneSave::Self, "a chain of relative links, each longer than half a path",
         [](const fs::path& D) {
             std::string Here;
             for (int I = 0; I < 1200; ++I)
                 Here += "./";
             fs::create_symlink(Here + "l2", D / "out.pdf");
             fs::create_symlink(Here + "l3", D / "l2");
             fs::create_symlink(Here + "new.pdf", D / "l3");
             return std::pair{D / "out.pdf", D / "new.pdf"};
         }},
        {TDoneSave::Root, "a read-only file replaced by root",
         [](const fs::path& D) {
             testsupport::WriteFileBytes(D / "old.pdf", "earlier");
             fs::permissions(D / "old.pdf", kReadOnly);
             return std::pair{D / "old.pdf", D / "old.pdf"};
         },
         0, 0, 0444},
        {TDoneSave::Root, "another's file replaced by root",
         [](const fs::path& D) {
             testsupport::WriteFileBytes(D / "old.pdf", "earlier");
             EXPECT_EQ(::chown((D / "old.pdf").c_str(), kNobody, kNobody), 0);
             EXPECT_EQ(::chmod((D / "old.pdf").c_str(), 06750), 0);
             return std::pair{D / "old.pdf", D / "old.pdf"};
         },
         kNobody, kNobody, 06750},
        {TDoneSave::Nobody, "another's file in a shared group, written in place by a member",
         [](const fs::path& D) {
             testsupport::WriteFileBytes(D / "old.pdf", "earlier");
             EXPECT_EQ(::chown((D / "old.pdf").c_str(), 0, kUsers), 0);
             EXPECT_EQ(::chmod((D / "old.pdf").c_str(), 0664), 0);
             return std::pair{D / "old.pdf", D / "old.pdf"};
         },
         0, kUsers, 0664, true},
        {TDoneSave::Nobody, "the user's own set-id file replaced by the user",
         [](const fs::path& D) {
             testsupport::WriteFileBytes(D / "old.pdf", "earlier");
             EXPECT_EQ(::chown((D / "old.pdf").c_str(), kNobody, kNobody), 0);
             EXPECT_EQ(::chmod((D / "old.pdf").c_str(), 06755), 0);
             return std::pair{D / "old.pdf", D / "old.pdf"};
         },
         kNobody, kNobody, 06755},
        {TDoneSave::Nobody, "the user's own set-id file written in place",
         [](const fs::path& D) {
             const fs::path Folder = ReadOnlyFolderWith(D, kAllWrite);
             EXPECT_EQ(::chown((Folder / "old.pdf").c_str(), kNobody, kNobody), 0);
             EXPECT_EQ(::chmod((Folder / "old.pdf").c_str(), 06775), 0);
             return std::pair{Folder / "old.pdf", Folder / "old.pdf"};
         },
         kNobody, kNobody, 06775, true},
        {TDoneSave::User, "a writable file in a read-only folder",
         [](const fs::path& D) {
             const fs::path Folder = ReadOnlyFolderWith(D, kAllWrite);
             return std::pair{Folder / "old.pdf", Folder / "old.pdf"};
         },
         ::geteuid(), ::getegid(), 0666, true},
        {TDoneSave::Nobody, "the folder's owner's file in a shared sticky folder",
         [](const fs::path& D) {
             fs::create_directory(D / "shared");
             fs::permissions(D / "shared", fs::perms::all | fs::perms::sticky_bit);
             testsupport::WriteFileBytes(D / "shared" / "old.pdf", "earlier");
             fs::permissions(D / "shared" / "old.pdf", kAllWrite);
             return std::pair{D / "shared" / "old.pdf", D / "shared" / "old.pdf"};
         },
         0, 0, 0666, true},
    };
    std::vector<std::string> NeedRoot;
    for (const TDoneSave& Case : Cases) {
        SCOPED_TRACE(Case.What);
        if ((Case.Who == TDoneSave::Root || Case.Who == TDoneSave::Nobody) && ::geteuid() != 0) {
            NeedRoot.push_back(Case.What);
            continue;
        }
        const TTempDir Folder;
        fs::permissions(Folder.Path(), fs::perms::all);
        const auto [Name, Written] = Case.Make(Folder.Path());
        auto Before = FolderState(Folder.Path());
        struct stat Old {};
        const bool Existed = ::stat(Written.c_str(), &Old) == 0;
        auto Save = [&] {
            TPReport Report;
            Report.SetFileName(QString::fromStdString(Name.string()));
            Report.BeginDoc();
            Report.Print(Fixture.Page.get());
            EXPECT_EQ(Message([&] { Report.EndDoc(); }), "(nothing raised)");
        };
        const bool ByUser = Case.Who == TDoneSave::User || Case.Who == TDoneSave::Nobody;
        if (ByUser)
            AsOrdinaryUser(Save,
                           Case.Who == TDoneSave::Nobody ? std::vector<gid_t>{kUsers} : std::vector<gid_t>{});
        else
            Save();
        EXPECT_TRUE(testsupport::QpdfCheck(Written));
        struct stat New {};
        EXPECT_EQ(::stat(Written.c_str(), &New), 0);
        const uid_t Writer = ByUser && ::geteuid() == 0 ? kNobody : ::geteuid();
        EXPECT_EQ(New.st_uid, Case.Uid >= 0 ? static_cast<uid_t>(Case.Uid) : Writer);
        if (Case.Gid >= 0) {
            EXPECT_EQ(New.st_gid, static_cast<gid_t>(Case.Gid));
        }
        EXPECT_EQ(New.st_mode & 07777, Case.Mode ? Case.Mode : 0666 & ~Umask);
        if (Existed) {
            EXPECT_EQ(New.st_ino == Old.st_ino, Case.InPlace);
        }
        // Every other entry, links among them, as it was.
        auto After = FolderState(Folder.Path());
        Before.erase(Written.lexically_relative(Folder.Path()).string());
        After.erase(Written.lexically_relative(Folder.Path()).string());
        EXPECT_EQ(After, Before);
        OpenToRemoval(Folder.Path());
    }
    if (!NeedRoot.empty()) GTEST_SKIP() << "needs root: " << testing::PrintToString(NeedRoot);
}

namespace {

// A folder that an ordinary user can read but not write, holding "pic.jpg" (AJpeg, writable by all) and
// "link.pdf", a symbolic link to it.
fs::path ReadOnlyFolderWithPicture(const fs::path& ADir, const std::string& AJpeg)
{
    const fs::path Folder = ADir / "ro";
    fs::create_directory(Folder);
    testsupport::WriteFileBytes(Folder / "pic.jpg", AJpeg);
    fs::permissions(Folder / "pic.jpg", kAllWrite);
    fs::create_symlink("pic.jpg", Folder / "link.pdf");
    fs::permissions(Folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    return Folder;
}

} // namespace

// Written over in place (where the folder takes no new file), the report's file may be a picture that the
// document prints, by its name or through a link: it ends up the whole document, holding the picture's
// loaded bytes. Before, emptying it lost the picture and left a partial document.
TEST_F(PReportFile, WritingOverAPrintedPictureInPlaceKeepsThePicture)
{
    const std::string Jpeg = JpegBytes(40, 30, qRgb(200, 30, 30));
    for (const char* Name : {"pic.jpg", "link.pdf"}) {
        SCOPED_TRACE(Name);
        const TTempDir Folder;
        fs::permissions(Folder.Path(), fs::perms::all);
        const fs::path Ro = ReadOnlyFolderWithPicture(Folder.Path(), Jpeg);
        AsOrdinaryUser([&] {
            TPageFixture Page;
            Page.AddItem<TPRJpegImage>("Pic", TRect{10, 10, 50, 40})
                ->Picture()
                ->LoadFromFile((Ro / "pic.jpg").string());
            TPReport Report;
            Report.SetFileName(QString::fromStdString((Ro / Name).string()));
            Report.BeginDoc();
            Report.Print(Page.Page.get());
            EXPECT_EQ(Message([&] { Report.EndDoc(); }), "(nothing raised)");
            EXPECT_FALSE(Report.FileLeftIncomplete());
        });
        EXPECT_TRUE(testsupport::QpdfCheck(Ro / "pic.jpg"));
        EXPECT_NE(ReadFileBytes(Ro / "pic.jpg").find(Jpeg), std::string::npos);
        EXPECT_TRUE(fs::is_symlink(Ro / "link.pdf"));
        OpenToRemoval(Folder.Path());
    }
}

// Written over in place, a failed write leaves the earlier file incomplete, and the report says so until
// its next EndDoc.
TEST_F(PReportFile, AFailedWriteInPlaceSaysTheFileIsIncomplete)
{
    const TTempDir Folder;
    fs::permissions(Folder.Path(), fs::perms::all);
    const fs::path File = ReadOnlyFolderWith(Folder.Path(), kAllWrite) / "old.pdf";
    AsOrdinaryUser([&] {
        TPageFixture Page;
        Page.AddItem<TPRImage>("PRImage1", Rect(0, 0, 400, 300))->Picture()->SetGraphic(MakeBitmap(400, 300));
        TPReport Report;
        Report.BeginDoc();
        Report.Print(Page.Page.get());
        EndDocOnAFullDisk(Report, File, 4096);
        EXPECT_TRUE(Report.FileLeftIncomplete());
        Report.EndDoc();
        EXPECT_FALSE(Report.FileLeftIncomplete());
    });
    EXPECT_TRUE(testsupport::QpdfCheck(File));
    OpenToRemoval(Folder.Path());
}

namespace {

// Bytes that kill the process when half of them are written: a save cut short by a crash.
class TKillingBlock : public TByteBlock {
public:
    explicit TKillingBlock(std::string AData) : FData(std::move(AData)) {}
    size_t Size() const override { return FData.size(); }
    std::string_view View() const override { return FData; }
    void WriteTo(TStream& AStream) const override
    {
        AStream.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size() / 2));
        if (auto* File = dynamic_cast<TFileStream*>(&AStream)) File->Flush();
        std::raise(SIGKILL);
    }

private:
    std::string FData;
};

} // namespace

// A save killed while it writes leaves the earlier file as it was and nothing beside it, whatever the
// length of the name (before, a partial hidden temporary stayed, or a visible one beside a 1-byte name).
TEST_F(PReportFile, ASaveKilledWhileItWritesLeavesNothingBehind)
{
    for (const std::string Name : {"old.pdf", "x"}) {
        SCOPED_TRACE(Name);
        const TTempDir Folder;
        testsupport::WriteFileBytes(Folder / Name, "earlier");
        const auto Save = [&] {
            auto Jpeg = std::make_unique<TJPEGImage>();
            TMemoryStream Bytes;
            Bytes.ShareBytes(std::make_shared<TKillingBlock>(JpegBytes(400, 300, qRgb(20, 90, 200))));
            Jpeg->LoadFromStream(Bytes);
            Fixture.AddItem<TPRJpegImage>("Pic", TRect{10, 10, 410, 310})
                ->Picture()
                ->SetGraphic(std::move(Jpeg));
            TPReport Report;
            Report.SetFileName(QString::fromStdString((Folder / Name).string()));
            Report.BeginDoc();
            Report.Print(Fixture.Page.get());
            Report.EndDoc();
        };
        EXPECT_EXIT(Save(), ::testing::KilledBySignal(SIGKILL), "");
        EXPECT_EQ(FolderFiles(Folder.Path()), std::vector<std::string>{Name});
        EXPECT_EQ(ReadFileBytes(Folder / Name), "earlier");
    }
}

// Where a named temporary file is used, names do not run out beside a target of one or two bytes: a
// folder that holds every name of one byte and every hidden name of two still takes the save, and a
// save dropped before it is committed leaves nothing.
TEST(ReplacingFile, NamedTemporariesDoNotRunOutBesideShortNames)
{
    const TTempDir Dir;
    const std::string Chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (const char C : Chars) {
        testsupport::WriteFileBytes(Dir / std::string(1, C), "taken");
        testsupport::WriteFileBytes(Dir / std::string{'.', C}, "taken");
    }
    const auto Before = FolderFiles(Dir.Path());
    for (const std::string Target : {"x", "xy"}) {
        SCOPED_TRACE(Target);
        {
            TReplacingFile Dropped((Dir / Target).string(), false);
            Dropped.Write([](TStream& AStream) { AStream.WriteBuffer("dropped", 7); });
        }
        TReplacingFile File((Dir / Target).string(), false);
        File.Write([](TStream& AStream) { AStream.WriteBuffer("new", 3); });
        File.Commit();
        EXPECT_EQ(ReadFileBytes(Dir / Target), "new");
    }
    auto Expected = Before;
    Expected.push_back("xy");
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(FolderFiles(Dir.Path()), Expected);
}

// The report canvas flips page pixels (y downwards) with the PDF page's height.
TEST_F(PReportFile, CanvasFlipsTextCoordinates)
{
    Fixture.Page->OnPrintPage = [](TObject*, TPRCanvas& C) {
        EXPECT_EQ(C.GetPageHeight(), 842);
        EXPECT_EQ(C.GetPageWidth(), 596);
        C.SetFont("Arial", 12);
        C.TextOut(10, 100, "Hi");
        C.TextRect(Rect(10, 20, 110, 50), "A", taLeftJustify, false);
        C.TextRect(Rect(10, 20, 110, 50), "A", taLeftJustify, true);
        C.SetCharSpace(1);
        C.SetWordSpace(2);
        C.SetHorizontalScaling(50);
        C.SetLeading(3);
        C.SetTextRenderingMode(trStroke);
        C.SetTextRise(4);
        // Text is measured as its Windows-1250 bytes.
        EXPECT_FLOAT_EQ(C.TextWidth(QString::fromUtf8("ř")), C.PdfCanvas()->TextWidth("\xF8"));
        EXPECT_NE(C.TextWidth(QString::fromUtf8("ř")), C.PdfCanvas()->TextWidth("?"));
    };
    const auto Contents = PrintedContents(PrintToFile(Dir / "c.pdf", {Fixture.Page.get()}));
    ASSERT_EQ(Contents.size(), 1u);
    EXPECT_EQ(Contents[0], "/F0 12 Tf\n"
                           "BT\n10 731.8 Td\n(Hi) Tj\nET\n"
                           "BT\n10 811.8 Td\n(A) Tj\nET\n"
                           "q\n10 822 m\n10 792 l\n110 792 l\n110 822 l\nh\nW\nn\n"
                           "BT\n10 811.8 Td\n(A) Tj\nET\nQ\n"
                           "1 Tc\n2 Tw\n50 Tz\n3 TL\n1 Tr\n4 Ts\n");
}

TEST(PRCanvas, RefusesWithoutAPdfCanvas)
{
    TPRCanvas Canvas;
    EXPECT_EQ(Canvas.PdfCanvas(), nullptr);
    EXPECT_EQ(Message([&] { Canvas.TextOut(0, 0, "x"); }), "TextOut --the PDF canvas is null.");
    EXPECT_THROW(Canvas.GetPageHeight(), EPdfInvalidOperation);
}
