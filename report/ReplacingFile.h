// The output file of a report: written beside its target and put in its place only when complete.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Classes.h"

// Opens for writing what a create-mode open of AFileName would open: a symbolic link is followed to the
// file it names (a relative one from its own folder), which is made when missing. Wherever such an open
// fails, and where the name is an existing file that is neither regular nor a folder, it raises
// EFCreateError naming AFileName with the system's reason, before anything is written. The document is
// written into a new file beside the target, renamed over it by Commit; destroyed without Commit, the
// new file is removed and the target stays as it was. A replaced file keeps its mode, and its owner and
// group where the process may set them. Where the folder takes no new file but the target can be
// written, the target is written in place (truncated first, as a create-mode open does).
// There is no sync: it would make the user wait for the disk, and a failure of the program (not of the
// machine) cannot leave a partial file anyway.
class TReplacingFile {
public:
    explicit TReplacingFile(const std::string& AFileName);
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    // Lets AWrite write the file and writes what is buffered; a failed write names the file as given.
    void Write(const std::function<void(TStream&)>& AWrite);
    // Puts the written file in the target's place.
    void Commit();

private:
    std::string FFileName;  // as given, for the messages
    std::string FTarget;    // the file that is replaced
    std::string FTemporary; // where the document is written first; empty when written in place
    std::unique_ptr<TFileStream> FStream;
};
