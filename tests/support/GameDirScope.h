#pragma once
// GameDir is process-wide: a test sets it for its own life and puts it back.

#include <string>

#include "GameFile.h"

class GameDirScope {
public:
    explicit GameDirScope(const std::string& dir) : saved_(GameDir) { GameDir = dir.c_str(); }
    ~GameDirScope() { GameDir = saved_; }
    GameDirScope(const GameDirScope&) = delete;
    GameDirScope& operator=(const GameDirScope&) = delete;

private:
    XString saved_;
};
