#pragma once
// Rolling a run back by exact images: only Drask's own bytes are put back,
// and everything another program wrote is kept. The decision is a pure
// function of the journal and the host files' bytes; applying it is
// separate, so that the decision is tested without files.
//
// A ship record the plan names is put back when it is, as a whole, its
// image before or one of the images the plan writes to it, or two of them
// torn at the sector boundary inside it (TornWrites.h): a stop can come
// between any two writes, and a ship can be written more than once. Any
// other record is someone else's, and nothing at all is changed. Messages: the entries counted before the
// run must be as they were; after them, Drask's own planned entries (also
// partly written ones) are removed and any others kept, moved down to
// follow the earlier ones. mess.tmp is cut back only when no kept entry
// points past its length before. Deciding again on the files a rollback
// left decides nothing more: applying twice is applying once.

#include "HostSnapshot.h"
#include "JournalFormat.h"

enum class RollbackVerdict {
    kPutBack,                  // the changes below put Drask's work back; none may be needed
    kShipChangedByOthers,      // ship `ship` is none of the plan's images, whole or torn
    kShipFileChanged,          // ship.hst's length is not its length before
    kMessagesChangedByOthers,  // an earlier message changed, or one of another program points into Drask's texts
};

struct RecordRestore {
    int shipNumber;
    const unsigned char* image;  // inside the journal
};

struct RollbackPlan {
    RollbackVerdict verdict = RollbackVerdict::kPutBack;
    int ship = 0;  // with kShipChangedByOthers
    RecordRestore restores[kShipCount];
    int restoreCount = 0;
    bool rewritePointers = false;
    platform::FileBytes pointers;  // messpnt.tmp as it is to be
    bool cutPointers = false;      // messpnt.tmp is longer now than it is to be
    bool cutTexts = false;
    std::uint32_t textLength = 0;  // what mess.tmp is cut to

    bool changesNothing() const { return restoreCount == 0 && !rewritePointers && !cutPointers && !cutTexts; }
};

// Without memory the text type's out-of-memory exception is thrown.
void decideRollback(const JournalContents& journal, const RollbackInputs& now, RollbackPlan& plan);

// Makes the plan's changes and syncs every file it changed; false when one
// failed. Opens no file the plan does not change.
bool applyRollback(const RollbackPlan& plan);
