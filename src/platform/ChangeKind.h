#pragma once
// The kinds of change the fault plan's recorder logs: what the platform's
// hooks tell it of each operation that changes a file or forces earlier
// changes onto the disk.

namespace platform {

enum class ChangeKind {
    kOpenedEmpty,     // opened for writing, emptied or created ("w")
    kCreated,         // created exclusively, empty
    kWritten,         // `bytes` written at `offset`
    kTruncated,       // cut or lengthened to `offset` bytes
    kReplaced,        // `path` renamed over `to`
    kRemoved,         // `path` deleted
    kFileSynced,      // barrier: the file at `path` forced onto the disk
    kDirectorySynced  // barrier: the entries of the folder `path` forced onto the disk
};

}  // namespace platform
