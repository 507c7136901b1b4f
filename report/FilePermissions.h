// What a replaced file keeps of the file it replaces: owner, group, extended attributes, access control
// list and mode.
#pragma once

#include <sys/stat.h>

// Whether the process has ACapability (CAP_CHOWN, CAP_FOWNER, ...) in effect: what the system checks,
// whatever the user's id.
bool HasCapability(int ACapability);

// Whether a new file of status ANew may be given the owner and group of the earlier file AOld.
bool CanGiveOwner(const struct stat& AOld, const struct stat& ANew);

// Whether the process can read every extended attribute of the open file AOld that a copy keeps.
bool CanReadAttributes(int AOld);

// Gives the new file ANew, which the process owns and has not given anyone access to, what the open
// earlier file AOld has now: its group, the extended attributes that a copy keeps, exactly its access
// control list (an inherited one removed where it has none), its mode, and last its owner; the set-user-ID
// and set-group-ID bits that giving the owner cleared come back where the process may set them. Called
// after the last write, since a write clears those bits. Returns 0, or the error with which the group, the
// owner or an attribute could not be given; a mode that the file system does not take is left out. Where the
// access control list cannot be set, the mode's group bits are narrowed to what the list granted the owning
// group, so the new file never grants more than the earlier one did.
int KeepPermissions(int AOld, int ANew);
