// The output file of a report: written beside its target and put in its place only when complete.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "platform/Classes.h"

// Why the earlier file is written over in place rather than replaced.
enum class TInPlaceReason {
    NoNewFile,  // the folder's permissions (or its immutable flag) take no new file
    Sticky,     // the folder's sticky bit keeps the process from replacing another user's file
    AppendOnly, // the folder's entries cannot be renamed or removed
    Owner,      // a new file could not be given exactly the earlier file's owner, group and access list
    Attributes, // a new file could not keep the earlier file's extended attributes: they cannot be read
    NoFolder,   // the folder of the file that the system opened cannot be found again
};

// Opens for writing what a create-mode open of AFileName opens, because the system resolves the name:
// its links, its link protections and its limits apply, and whatever such an open refuses raises
// EFCreateError naming AFileName with the system's reason, before anything is written. A folder, a FIFO,
// a device or a socket under the name is refused too. Another program's lease on the file is broken and
// waited for, as a plain open waits. From then on the save works from what the system opened (and from the
// folder found to hold it under its name), so nothing swapped in meanwhile is written.
//
// The document is written into an unnamed file in the target's folder, which grants no one anything (mode
// 0600) where it replaces an earlier file. Commit gives it what the earlier file has at that moment
// (KeepPermissions), names it ".<target>.<12 random letters and digits>" (".<12 random>" where the
// target's name is too long for that) and exchanges it with the target (RENAME_EXCHANGE): where the name
// held another file than the one the save opened (it was moved away or replaced meanwhile), that file gets
// its name back and Commit fails; else the earlier file, now under the hidden name, is removed. A target
// that was missing gets the new file only while its name is still missing (RENAME_NOREPLACE). A file
// system without these flags gets a plain rename, after a check of the name just before it. Destroyed
// without Commit, the new file vanishes and the target stays as it was. Where the earlier file was given
// meanwhile an owner or a group that the new file cannot take, Commit fails and the target stays as it
// was. Where the file system has no unnamed files, the file has that hidden name from the start. A target
// that the rename would refuse (a mount point) is refused before anything is written.
//
// What a killed program leaves: the earlier file as it was, and beside it in the target's folder either
// nothing, or under that hidden name the complete new file (killed between naming it and putting it in
// place) or, without unnamed files, the partial one; or the new file in place and the earlier file under
// the hidden name (killed between the exchange and the removal). Through a link to a missing file, the
// create-mode open makes the file the link names at once, so a kill leaves it empty.
//
// Where the folder takes no new file, its sticky bit keeps the process (without CAP_FOWNER) from replacing
// another user's file, its entries cannot be renamed or removed (append-only), a new file could not be given
// exactly the earlier file's owner, group and access control list (the process lacks CAP_CHOWN, or its user
// namespace does not map one of those ids) or keep its extended attributes (the process cannot read them),
// or the folder of the file that the system opened cannot be found again, the earlier file (or in an
// append-only folder a new one, or the one that the create-mode open made) is written in place, as a
// create-mode open writes it (a mount point too), under a lock that makes another writer in place fail:
// emptied first, so a failed write leaves it incomplete; after the last write only the set-id bits that the
// write cleared come back, where the process may set them. A folder that refuses a new file for another
// reason (a full disk, no free inodes) refuses the save.
//
// There is no sync: a power cut may leave less on the disk than was written, as the file system decides.
class TReplacingFile {
public:
    // AUnnamed false takes a hidden named file even where the file system has unnamed files.
    explicit TReplacingFile(const std::string& AFileName, bool AUnnamed = true);
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    // Lets AWrite write the file and writes what is buffered; a failed write names the file as given.
    void Write(const std::function<void(TStream&)>& AWrite);
    // Gives the written file its permissions, closes it checking that the system took it, and puts it
    // in the target's place while that still holds the file opened (or is still missing).
    void Commit();
    // Whether the target is written in place, so that a failure leaves it incomplete.
    bool WritesInPlace() const { return FWay == TWay::InPlace; }
    // Why it is written in place; meaningful only when it is.
    TInPlaceReason InPlaceReason() const { return FReason; }
    // Whether the file written in place is a new one (in an append-only folder) rather than an earlier one.
    bool MadeInPlace() const { return FWay == TWay::InPlace && FMadeTarget; }
    // The file that receives the document: the name as given, or the path the system resolved it to where
    // a link leads elsewhere.
    const std::string& TargetName() const { return FTargetName; }

private:
    enum class TWay { Unnamed, Named, InPlace };

    // Lets the system resolve the name: sets FTarget and FOld to the earlier file, or leaves FTarget
    // closed where the name is missing from its folder; sets FFolder and FName.
    void Resolve();
    // Where the name is missing from a folder the system finds, takes that folder; false otherwise.
    bool FindMissing();
    // Opens the name as a create-mode open opens it, without emptying it; waits for a lease on the file
    // found by APath (O_PATH, or -1) to be broken, as a plain open waits.
    void OpenAsCreate(int APath);
    // Finds a folder that holds the open target under a name: the name as given, else the path the system
    // knows the descriptor by; false where there is none.
    bool FindFolder();
    // Decides, before anything is written, how the file is written, and opens it.
    void ChooseWay(bool AUnnamed);
    // Opens a new file in the target's folder, with AMode; -1 with errno set where the folder takes none.
    int OpenTemporary(bool AUnnamed, mode_t AMode);
    // Why the new file could not take the earlier file's place keeping all it has, if it could not.
    std::optional<TInPlaceReason> WhatANewFileLoses() const;
    // Closes the new file and removes its name, if it has one.
    void DropTemporary(TFileHandle& ATemporary);
    // Removes the hidden name, if it has one, while it still holds the new file.
    void RemoveTemporary();
    // Whether AName in the folder is AFile, links not followed.
    bool Holds(const std::string& AName, const struct stat& AFile) const;
    // Writes the target in place (made first where it is missing), locked, emptied after the pictures
    // loaded from it kept their bytes.
    void WriteInPlace(TInPlaceReason AReason);
    // Gives the unnamed file its hidden name in the folder.
    void NameUnnamed();
    // Removes the file that the create-mode open made through a link, if it is still that file.
    void DropMadeTarget();
    // Puts the named new file under the target's name while that still holds the earlier file, which
    // then goes; fails leaving both where they were otherwise.
    void Exchange();
    // Puts the named new file under the target's name while that is still missing.
    void PutUnderMissingName();

    std::string FFileName;    // as given, for the messages
    std::string FTargetName;  // what TargetName gives
    TFileHandle FFolder;      // the folder that holds the target
    std::string FName;        // the target's name in FFolder
    TFileHandle FTarget;      // the earlier file, open for writing; closed when it is missing
    struct stat FOld {};      // its status when opened (the set-id bits a write in place clears)
    struct stat FNew {};      // the new file's status, where there is one
    bool FMadeTarget = false; // the target was made by this save
    bool FCommitted = false;
    std::string FTemporary; // a name in FFolder to remove unless committed
    TWay FWay = TWay::Named;
    TInPlaceReason FReason = TInPlaceReason::NoNewFile;
    std::unique_ptr<TFileStream> FStream;
};
