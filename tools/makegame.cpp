// drask-makegame DESCRIPTION DIRECTORY: writes a game directory from a
// readable description (see tools/gamemaker/GameMaker.h for the format).

#include <filesystem>
#include <fstream>
#include <iostream>

#include "GameMaker.h"

// Exits with 2 for a wrong argument count and 1 when reading, parsing or writing fails. The
// description is parsed in full before the directory is created, so a bad line leaves nothing
// behind.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: drask-makegame DESCRIPTION DIRECTORY\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "drask-makegame: cannot read " << argv[1] << "\n";
        return 1;
    }
    GameDescription game;
    std::string error;
    if (!parseGameDescription(in, game, error)) {
        std::cerr << "drask-makegame: " << argv[1] << ": " << error << "\n";
        return 1;
    }
    // Not checked here because writeGame needs the directory to exist and reports the failure
    // itself.
    std::error_code ignored;
    std::filesystem::create_directories(argv[2], ignored);
    if (!writeGame(game, argv[2], error)) {
        std::cerr << "drask-makegame: " << error << "\n";
        return 1;
    }
    return 0;
}
