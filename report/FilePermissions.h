// What a replaced file keeps of the file it replaces: owner, group, extended attributes, access control
// list and mode.
#pragma once

#include <sys/stat.h>

// Gives the new file ANew the owner and group of the earlier file (status AOld) where the process may.
// Called before the new file is written.
void KeepOwner(int ANew, const struct stat& AOld);

// Gives the new file ANew the extended attributes that a copy keeps, the access control list and the
// mode of the earlier file AOld (open, status AOldStatus). Called after the last write, since a write
// clears the set-user-ID and set-group-ID bits. Where the access control list cannot be set, the mode's
// group bits are narrowed to what the list granted the owning group, so the new file never grants more
// than the earlier one did.
void KeepPermissions(int AOld, const struct stat& AOldStatus, int ANew);
