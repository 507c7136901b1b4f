// The output file of a report: written beside its target and put in its place only when complete.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "platform/Classes.h"

// Opens for writing what a create-mode open of AFileName would open: a symbolic link is followed to the
// file it names, as the system follows it (relative to the link's own folder), and that file is made
// when missing. Wherever such an open fails, and where the name is an existing file that is neither
// regular nor a folder, it raises EFCreateError naming AFileName with the system's reason, before
// anything is written.
//
// The document is written into an unnamed file in the target's folder, which Commit names and renames
// over the target; destroyed without Commit, it vanishes and the target stays as it was. A program that
// is killed while it writes leaves nothing behind. Where the file system has no unnamed files, a hidden
// temporary file takes its place, which a killed program does leave. A replaced file keeps its mode, and
// its owner and group where the process may set them.
//
// Where the folder's permissions take no new file (or its sticky bit keeps the process from replacing
// another's file) but the target may be written, the target is written in place, emptied first as a
// create-mode open empties it: a failed write then leaves it incomplete. A folder that refuses a new file
// for another reason (a full disk, no free inodes) refuses the save.
//
// There is no sync: a power cut may leave less on the disk than was written, as the file system decides.
class TReplacingFile {
public:
    // AUnnamed false takes a hidden temporary even where the file system has unnamed files, as where it
    // has none.
    explicit TReplacingFile(const std::string& AFileName, bool AUnnamed = true);
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    // Lets AWrite write the file and writes what is buffered; a failed write names the file as given.
    void Write(const std::function<void(TStream&)>& AWrite);
    // Closes the written file, checking that the system took it, and puts it in the target's place.
    void Commit();
    // Whether the earlier file is written over in place, so that a failure leaves it incomplete.
    bool WritesInPlace() const { return FWay == TWay::InPlace; }

private:
    enum class TWay { Unnamed, Named, InPlace };

    // Finds the file a create-mode open would open, without opening it (a FIFO would block): each link
    // is followed from the folder that holds it. Sets FFolder and FName; returns the file's status when
    // it exists. Raises what such an open raises.
    std::optional<struct stat> FindTarget();
    // Opens a new file in the target's folder; -1 with errno set where the folder takes none.
    int OpenTemporary(bool AUnnamed);
    // Opens the target to be written over, keeping the bytes of pictures loaded from it first.
    int OpenInPlace();
    // Gives the unnamed file a temporary name in the folder.
    void NameUnnamed();

    std::string FFileName;  // as given, for the messages
    TFileHandle FFolder;    // the folder that holds the target
    std::string FName;      // the target's name in FFolder
    std::string FTemporary; // a name in FFolder to remove unless committed
    TWay FWay = TWay::Named;
    std::unique_ptr<TFileStream> FStream;
};
