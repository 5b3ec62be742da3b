#pragma once
// Disk states that a power cut during a recorded run could leave behind.
//
// The fault plan's recorder logs, in order, every change a run makes to
// files and every barrier that forces changes onto the disk. Cut at point k
// (the first k entries happened), a change is durable when a later barrier
// before k covers it: a file sync covers the earlier changes to that file's
// bytes and length, a folder sync the earlier creations, renames and
// removals in that folder. Every other change before k may have been lost,
// each on its own, in any combination. A write is taken apart at the disk's
// 512-byte sectors, each part lost or kept on its own.
//
// Files are followed as the disk keeps them: a path names a file, and a
// rename moves the name, not the bytes, so that a sync under the new name
// covers bytes written under the old one, and bytes written to a file whose
// creation was lost are lost with it.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FaultPlan.h"

// The files under a folder: their paths relative to it, "/"-separated, and
// their bytes.
using DiskState = std::map<std::string, std::string>;

DiskState readTree(const std::string& root);
// Makes `root` hold exactly `state`: everything else under it goes.
void writeTree(const std::string& root, const DiskState& state);
// The same for a `root` known to hold `present`: only the files that differ
// are written or removed.
void writeTreeOver(const std::string& root, const DiskState& present, const DiskState& state);

class PowerCutRecord {
public:
    // A run recorded with relative paths, from the files it started with.
    PowerCutRecord(DiskState start, std::vector<platform::RecordedChange> record);

    std::size_t size() const { return record_.size(); }
    const platform::RecordedChange& at(std::size_t i) const { return record_[i]; }

    // The changes before `cut` that no barrier before `cut` covers.
    std::vector<std::size_t> lostable(std::size_t cut) const;
    // The disk after the changes before `cut`, less those in `dropped`.
    DiskState stateAt(std::size_t cut, const std::vector<std::size_t>& dropped) const;

    // One line about change i, for messages.
    std::string describe(std::size_t i) const;

private:
    struct Step {
        bool changesBytes = false;  // covered by a sync of `file`
        bool changesNames = false;  // covered by a sync of `folder`
        bool isBarrier = false;
        int file = -1;       // the file the step acts on or syncs
        std::string folder;  // the folder whose entries it changes or syncs
        bool creates = false;
    };

    DiskState start_;
    std::vector<platform::RecordedChange> record_;
    std::vector<Step> steps_;
};

// Status 0 means committed: a power cut right after a step ended 0 loses
// nothing of the game folder, whatever of the step's unsynced changes the
// disk drops (each alone, and all together). Otherwise the next run,
// finding the journal without its mark, would roll back a turn the host was
// told was done.
::testing::AssertionResult committedAtTheEnd(const PowerCutRecord& record);

// The same path as the record names it, relative and "/"-separated.
std::string normalPath(const std::string& path);
