#include "report/FilePermissions.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <linux/capability.h>
#include <sys/acl.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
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

// What AAcl grants the owning group: its entry limited by the mask.
mode_t OwningGroupBits(acl_t AAcl)
{
    mode_t Group = 0, Mask = 7;
    acl_entry_t Entry = nullptr;
    for (int Which = ACL_FIRST_ENTRY; acl_get_entry(AAcl, Which, &Entry) == 1; Which = ACL_NEXT_ENTRY) {
        acl_tag_t Tag = ACL_UNDEFINED_TAG;
        if (acl_get_tag_type(Entry, &Tag) != 0) continue;
        if (Tag == ACL_GROUP_OBJ) Group = EntryBits(Entry);
        if (Tag == ACL_MASK) Mask = EntryBits(Entry);
    }
    return Group & Mask;
}

// Gives ANew exactly AOld's access control list; returns the mode ANew may take: AMode, or AMode narrowed
// where a list could not be set or an inherited one removed.
mode_t KeepAcl(int AOld, int ANew, mode_t AMode)
{
    const TAcl Acl(acl_get_fd(AOld));
    if (Acl && acl_equiv_mode(Acl.get(), nullptr) != 0) {
        if (acl_set_fd(ANew, Acl.get()) == 0) return AMode;
        return (AMode & ~S_IRWXG) | (OwningGroupBits(Acl.get()) << 3);
    }
    // None beyond the mode: a list the new file took from its folder's default list goes; where it cannot,
    // a mask of nothing keeps its named entries from granting anything.
    if (::fremovexattr(ANew, "system.posix_acl_access") == 0 || errno == ENODATA || errno == ENOTSUP)
        return AMode;
    return AMode & ~S_IRWXG;
}

// The names of AHandle's extended attributes that a copy keeps (not the access control lists, which are
// libacl's); none where the file system has none.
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
        if (attr_copy_check_permissions(Name.c_str(), nullptr)) Kept.push_back(std::move(Name));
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

bool CanGiveOwner(const struct stat& AOld, const struct stat& ANew)
{
    // Another owner takes CAP_CHOWN; the owner may give its file only a group it is in.
    if (AOld.st_uid == ANew.st_uid && (AOld.st_gid == ANew.st_gid || InGroup(AOld.st_gid))) return true;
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
    const mode_t Mode = KeepAcl(AOld, ANew, Old.st_mode & 07777);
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
