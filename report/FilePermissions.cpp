#include "report/FilePermissions.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/acl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

struct TAclFree {
    void operator()(void* AAcl) const { acl_free(AAcl); }
};
using TAcl = std::unique_ptr<std::remove_pointer_t<acl_t>, TAclFree>;

// The bits of one entry's permissions, as mode bits of the "other" class.
mode_t EntryBits(acl_entry_t AEntry)
{
    acl_permset_t Set = nullptr;
    if (acl_get_permset(AEntry, &Set) != 0) return 0;
    return (acl_get_perm(Set, ACL_READ) == 1 ? 4 : 0) | (acl_get_perm(Set, ACL_WRITE) == 1 ? 2 : 0) |
           (acl_get_perm(Set, ACL_EXECUTE) == 1 ? 1 : 0);
}

// The entries of a list that stand for the mode's permission bits.
struct TModeEntries {
    mode_t Owner = 0, Group = 0, Other = 0, Mask = 7;
    bool HasMask = false;

    // The mode's permission bits: with a mask, the group's are the mask's.
    mode_t Mode() const { return Owner << 6 | (HasMask ? Mask : Group) << 3 | Other; }
    // The same with the group's bits narrowed to what the list grants the owning group.
    mode_t Narrowed() const { return Owner << 6 | (Group & Mask) << 3 | Other; }
};

// Calls AVisit with each entry of AAcl and its tag, while it returns true; false where a call returned
// false.
template <class F> bool EveryEntry(acl_t AAcl, F AVisit)
{
    acl_entry_t Entry = nullptr;
    for (int Which = ACL_FIRST_ENTRY; acl_get_entry(AAcl, Which, &Entry) == 1; Which = ACL_NEXT_ENTRY) {
        acl_tag_t Tag = ACL_UNDEFINED_TAG;
        if (acl_get_tag_type(Entry, &Tag) == 0 && !AVisit(Tag, Entry)) return false;
    }
    return true;
}

TModeEntries ModeEntries(acl_t AAcl)
{
    TModeEntries Bits;
    EveryEntry(AAcl, [&Bits](acl_tag_t ATag, acl_entry_t AEntry) {
        if (ATag == ACL_USER_OBJ) Bits.Owner = EntryBits(AEntry);
        if (ATag == ACL_GROUP_OBJ) Bits.Group = EntryBits(AEntry);
        if (ATag == ACL_OTHER) Bits.Other = EntryBits(AEntry);
        if (ATag == ACL_MASK) {
            Bits.Mask = EntryBits(AEntry);
            Bits.HasMask = true;
        }
        return true;
    });
    return Bits;
}

// Removes from ANew a list it took from its folder's default list; returns AMode, or AMode with no group
// bits where the list stays, so that a mask of nothing keeps its named entries from granting anything.
mode_t DropInheritedAcl(int ANew, mode_t AMode)
{
    if (::fremovexattr(ANew, "system.posix_acl_access") == 0 || errno == ENODATA || errno == ENOTSUP)
        return AMode;
    return AMode & ~S_IRWXG;
}

// Gives ANew exactly AOld's access control list; returns the permission bits ANew may take: those of the
// list, read with it, narrowed where it could not be set. AModeBits serve where the file system has no
// lists.
mode_t KeepAcl(int AOld, int ANew, mode_t AModeBits)
{
    const TAcl Acl(acl_get_fd(AOld));
    if (!Acl) return DropInheritedAcl(ANew, AModeBits);
    const TModeEntries Bits = ModeEntries(Acl.get());
    if (acl_equiv_mode(Acl.get(), nullptr) == 0) return DropInheritedAcl(ANew, Bits.Mode());
    if (acl_set_fd(ANew, Acl.get()) == 0) return Bits.Mode();
    return DropInheritedAcl(ANew, Bits.Narrowed());
}

// The inode flags (chattr) that a file's owner may set on a written file and that a replaced file keeps;
// not immutable or append-only, which a file being written cannot have, nor those the file system keeps.
constexpr int kOwnersFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                             FS_NOATIME_FL | FS_NOCOMP_FL | FS_NOTAIL_FL | FS_JOURNAL_DATA_FL | FS_NOCOW_FL;

// Gives ANew AOld's flags among kOwnersFlags; one that the file system or the process does not take is
// left out.
void KeepFlags(int AOld, int ANew)
{
    int Old = 0, New = 0;
    if (::ioctl(AOld, FS_IOC_GETFLAGS, &Old) != 0 || ::ioctl(ANew, FS_IOC_GETFLAGS, &New) != 0) return;
    const int Wanted = (New & ~kOwnersFlags) | (Old & kOwnersFlags);
    if (Wanted == New || ::ioctl(ANew, FS_IOC_SETFLAGS, &Wanted) == 0) return;
    for (unsigned Bit = 0; Bit < 32; ++Bit) {
        const int Flag = static_cast<int>(1u << Bit);
        int Changed = New ^ Flag;
        if (((Wanted ^ New) & Flag) && ::ioctl(ANew, FS_IOC_SETFLAGS, &Changed) == 0) New = Changed;
    }
}

// The id map of this process's user namespace, as /proc/self/uid_map or gid_map tells it.
class TIdMap {
public:
    TIdMap(const char* AMapFile, const char* AOverflowFile)
    {
        std::ifstream Map(AMapFile);
        FKnown = Map.is_open();
        uint64_t Inside = 0, Outside = 0, Count = 0;
        while (Map >> Inside >> Outside >> Count) {
            FRanges.emplace_back(Inside, Count);
            FInitial = FRanges.size() == 1 && Inside == 0 && Outside == 0 && Count == UINT32_MAX;
        }
        if (!FInitial) std::ifstream(AOverflowFile) >> FOverflow;
    }
    // Whether the namespace maps every id to itself, as the initial one does.
    bool Initial() const { return FInitial; }
    // Whether AId, as the system shows it, is one id that the namespace maps. Without /proc only the
    // overflow id and -1 are known not to be.
    bool Maps(uint32_t AId) const
    {
        if (FInitial) return true;
        if (AId == FOverflow || AId == UINT32_MAX) return false;
        return !FKnown || std::any_of(FRanges.begin(), FRanges.end(), [AId](const auto& ARange) {
            return AId >= ARange.first && AId - ARange.first < ARange.second;
        });
    }

private:
    bool FKnown = false, FInitial = false;
    uint32_t FOverflow = 65534;
    std::vector<std::pair<uint64_t, uint64_t>> FRanges; // first id inside, count
};

// Whether every named user and group of AHandle's access control list is an id the namespace maps.
bool ListIdsMapped(int AHandle, const TIdMap& AUsers, const TIdMap& AGroups)
{
    const TAcl Acl(acl_get_fd(AHandle));
    return !Acl || EveryEntry(Acl.get(), [&](acl_tag_t ATag, acl_entry_t AEntry) {
        if (ATag != ACL_USER && ATag != ACL_GROUP) return true;
        const std::unique_ptr<void, TAclFree> Id(acl_get_qualifier(AEntry));
        const uint32_t Value = Id ? *static_cast<const uint32_t*>(Id.get()) : UINT32_MAX;
        return (ATag == ACL_USER ? AUsers : AGroups).Maps(Value);
    });
}

// The names of AHandle's extended attributes that a copy keeps (not the access control lists, which are
// libacl's, nor security.capability, which a write drops); none where the file system has none.
std::vector<std::string> KeptAttributeNames(int AHandle)
{
    std::string Names;
    for (;;) {
        const ssize_t Size = ::flistxattr(AHandle, nullptr, 0);
        if (Size <= 0) return {};
        Names.resize(static_cast<size_t>(Size));
        const ssize_t Got = ::flistxattr(AHandle, Names.data(), Names.size());
        if (Got >= 0) {
            Names.resize(static_cast<size_t>(Got));
            break;
        }
        if (errno != ERANGE) return {}; // grown meanwhile: asked again
    }
    std::vector<std::string> Kept;
    for (size_t At = 0; At < Names.size();) {
        std::string Name(Names.c_str() + At);
        At += Name.size() + 1;
        if (Name != "security.capability" && attr_copy_check_permissions(Name.c_str(), nullptr))
            Kept.push_back(std::move(Name));
    }
    return Kept;
}

// AHandle's attribute AName into AValue; false with errno set where it cannot be read.
bool ReadAttribute(int AHandle, const std::string& AName, std::string& AValue)
{
    for (;;) {
        const ssize_t Size = ::fgetxattr(AHandle, AName.c_str(), nullptr, 0);
        if (Size < 0) return false;
        AValue.resize(static_cast<size_t>(Size));
        const ssize_t Got = ::fgetxattr(AHandle, AName.c_str(), AValue.data(), AValue.size());
        if (Got >= 0) {
            AValue.resize(static_cast<size_t>(Got));
            return true;
        }
        if (errno != ERANGE) return false;
    }
}

// Copies the attributes of AOld that a copy keeps to ANew; 0, or the error of the first that failed. One
// removed meanwhile is not copied.
int CopyAttributes(int AOld, int ANew)
{
    std::string Value;
    for (const std::string& Name : KeptAttributeNames(AOld)) {
        if (!ReadAttribute(AOld, Name, Value)) {
            if (errno == ENODATA) continue;
            return errno;
        }
        if (::fsetxattr(ANew, Name.c_str(), Value.data(), Value.size(), 0) != 0) return errno;
    }
    return 0;
}

bool InGroup(gid_t AGroup)
{
    if (AGroup == ::getegid()) return true;
    const int Count = ::getgroups(0, nullptr);
    if (Count <= 0) return false;
    std::vector<gid_t> Groups(static_cast<size_t>(Count));
    const int Got = ::getgroups(Count, Groups.data());
    return Got > 0 && std::find(Groups.begin(), Groups.begin() + Got, AGroup) != Groups.begin() + Got;
}

} // namespace

bool HasCapability(int ACapability)
{
    __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct Data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &Header, Data) != 0) return false;
    return (Data[ACapability / 32].effective >> (ACapability % 32)) & 1u;
}

bool CanGiveIds(int AOld, const struct stat& AOldStatus, const struct stat& ANew)
{
    const TIdMap Users("/proc/self/uid_map", "/proc/sys/kernel/overflowuid");
    const TIdMap Groups("/proc/self/gid_map", "/proc/sys/kernel/overflowgid");
    if (!Users.Maps(AOldStatus.st_uid) || !Groups.Maps(AOldStatus.st_gid)) return false;
    if (!(Users.Initial() && Groups.Initial()) && !ListIdsMapped(AOld, Users, Groups)) return false;
    // Another owner takes CAP_CHOWN; the owner may give its file only a group it is in.
    if (AOldStatus.st_uid == ANew.st_uid && (AOldStatus.st_gid == ANew.st_gid || InGroup(AOldStatus.st_gid)))
        return true;
    return HasCapability(CAP_CHOWN);
}

bool CanReadAttributes(int AOld)
{
    for (const std::string& Name : KeptAttributeNames(AOld))
        if (::fgetxattr(AOld, Name.c_str(), nullptr, 0) < 0 && errno != ENODATA) return false;
    return true;
}

int KeepPermissions(int AOld, int ANew)
{
    struct stat Old {};
    struct stat New {};
    if (::fstat(AOld, &Old) != 0 || ::fstat(ANew, &New) != 0) return errno;
    // The group first, so that the mode's group bits never reach the process's own group.
    if (Old.st_gid != New.st_gid && ::fchown(ANew, static_cast<uid_t>(-1), Old.st_gid) != 0) return errno;
    if (const int Error = CopyAttributes(AOld, ANew)) return Error;
    KeepFlags(AOld, ANew);
    // The permission bits from the list: read apart from it, a change made between the two reads would
    // mix them. Only the set-id and sticky bits come from the status.
    const mode_t Mode =
        (Old.st_mode & (S_ISUID | S_ISGID | S_ISVTX)) | KeepAcl(AOld, ANew, Old.st_mode & 0777);
    // After the list: setting it sets the mode's group bits from its mask. The set-id bits wait for the
    // owner, so the file is never set-user-ID to the process's user; the system drops a set-group-ID bit
    // that the process may not set. A file system that takes no mode leaves the file granting less.
    const bool GiveOwner = Old.st_uid != New.st_uid;
    constexpr mode_t SetId = S_ISUID | S_ISGID;
    (void)::fchmod(ANew, GiveOwner ? Mode & ~SetId : Mode);
    if (!GiveOwner) return 0;
    // Last, since the list and the mode of a file given away are no longer the process's to set without
    // CAP_FOWNER: only with it do the set-id bits come back.
    if (::fchown(ANew, Old.st_uid, static_cast<gid_t>(-1)) != 0) return errno;
    if (Mode & SetId) (void)::fchmod(ANew, Mode);
    return 0;
}
