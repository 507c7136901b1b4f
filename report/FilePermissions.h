// What a replaced file keeps of the file it replaces: owner, group, extended attributes, access control
// list, mode and inode flags; and whether a new file can be given them.
#pragma once

#include <sys/stat.h>

// Whether the process has ACapability (CAP_CHOWN, CAP_FOWNER, ...) in effect: what the system checks,
// whatever the user's id.
bool HasCapability(int ACapability);

// Whether a new file of status ANew may be given exactly the owner, group and access control list of the
// open earlier file AOld, of status AOldStatus: the process may give those ids (CAP_CHOWN, or the same
// owner and a group it is in), and each is an id that its user namespace maps. Outside the initial
// namespace an id that the system shows as the overflow id (65534 by default) or, in a list, as -1 is
// not one.
bool CanGiveIds(int AOld, const struct stat& AOldStatus, const struct stat& ANew);

// Whether the process can read every extended attribute of the open file AOld that a copy keeps.
bool CanReadAttributes(int AOld);

// Gives the new file ANew, which the process owns and has not given anyone access to, what the open
// earlier file AOld has now: its group, the extended attributes that a copy keeps (not
// security.capability, which a write to AOld drops), the inode flags that an owner may set, exactly its
// access control list (an inherited one removed where it has none), its mode, and last its owner; the
// set-user-ID and set-group-ID bits that giving the owner cleared come back where the process may set
// them. The mode's permission bits are read with the list, in one read, so that a change made meanwhile
// never mixes into more access than either state gave. Called after the last write, since a write clears
// the set-id bits. Returns 0, or the error with which the group, the owner or an attribute could not be
// given; a mode or a flag that the file system does not take is left out. Where the list cannot be set,
// ANew keeps no inherited list and its group bits are narrowed to what the list granted the owning group,
// so that it never grants more than AOld did.
int KeepPermissions(int AOld, int ANew);
