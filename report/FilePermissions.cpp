#include "report/FilePermissions.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <sys/acl.h>
#include <unistd.h>

#include <memory>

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

// Copies AOld's access control list to ANew; returns the mode ANew may take: AMode, or AMode with its
// group bits narrowed where a list that grants more than the mode shows could not be copied.
mode_t KeepAcl(int AOld, int ANew, mode_t AMode)
{
    const TAcl Acl(acl_get_fd(AOld));
    if (!Acl || acl_equiv_mode(Acl.get(), nullptr) == 0) return AMode; // none beyond the mode
    if (acl_set_fd(ANew, Acl.get()) == 0) return AMode;
    return (AMode & ~S_IRWXG) | (OwningGroupBits(Acl.get()) << 3);
}

} // namespace

void KeepOwner(int ANew, const struct stat& AOld)
{
    if (::fchown(ANew, AOld.st_uid, AOld.st_gid) != 0)
        (void)::fchown(ANew, static_cast<uid_t>(-1), AOld.st_gid);
}

void KeepPermissions(int AOld, const struct stat& AOldStatus, int ANew)
{
    // The attributes a copy keeps (the list's own are left to libacl); one that cannot be copied is lost,
    // as a copy loses it.
    (void)attr_copy_fd("", AOld, "", ANew, nullptr, nullptr);
    const mode_t Mode = KeepAcl(AOld, ANew, AOldStatus.st_mode & 07777);
    // Last: setting the list sets the mode's group bits from its mask.
    (void)::fchmod(ANew, Mode);
}
