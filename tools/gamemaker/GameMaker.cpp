/*
 * Turns a line-based text description into the data files of one game directory, in two separate
 * steps. parseGameDescription splits the input into lines and hands ship and hull lines to
 * readShip and readHull, collecting the results in a GameDescription. writeGame then spreads those
 * items over tables indexed by ship or hull number and writes the tables out in full. The range
 * checks made while parsing are what keep that indexing in bounds, so a GameDescription built by
 * other means must respect the same limits.
 */
#include "GameMaker.h"

#include <cstdio>
#include <istream>
#include <memory>
#include <sstream>

#include "FieldCodec.h"
#include "HullSpecFile.h"
#include "Platform.h"
#include "RunConfiguration.h"
#include "ShipFile.h"

namespace {

bool readShip(std::istringstream& words, ShipLine& ship) {
    // Numbers run from 1 to kShipCount, because writeGame uses them directly as an index.
    if (!(words >> ship.number) || ship.number < 1 || ship.number > kShipCount) return false;
    std::string key;
    // Keys may come in any order, and a repeated key overrides its earlier value. A failed read
    // returns false at once, leaving the ship half filled, so the caller must drop it.
    while (words >> key) {
        if (key == "owner") {
            if (!(words >> ship.owner)) return false;
        } else if (key == "at") {
            if (!(words >> ship.x >> ship.y)) return false;
        } else if (key == "hull") {
            if (!(words >> ship.hull)) return false;
        } else if (key == "crew") {
            if (!(words >> ship.crew)) return false;
        } else if (key == "code") {
            if (!(words >> ship.code) || ship.code.size() > kShipCodeLength) return false;
        } else if (key == "name") {
            // The name takes the rest of the line, spaces included, so it has to be the last key:
            // "name Hope crew 5" gives a ship called "Hope crew 5".
            std::getline(words >> std::ws, ship.name);
        } else {
            return false;
        }
    }
    return true;
}

bool readHull(std::istringstream& words, HullLine& hull) {
    if (!(words >> hull.number) || hull.number < 1 || hull.number > kHullCount) return false;
    std::string key;
    while (words >> key) {
        if (key == "crew") {
            if (!(words >> hull.crew)) return false;
        } else if (key == "name") {
            // As for ships, this consumes the remaining words, so crew must come before name.
            std::getline(words >> std::ws, hull.name);
        } else {
            return false;
        }
    }
    return true;
}

std::string pathIn(const std::string& directory, const char* name) { return directory + "/" + name; }

// Writes `bytes` bytes produced by `fill` into a new file.
template <class Fill>
bool writeFile(const std::string& path, Fill fill, std::string& error) {
    std::FILE* f = platform::openStream(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path;
        return false;
    }
    bool written = fill(f);
    // The close comes first in the expression so that it also runs when `fill` failed. Its result
    // counts because buffered data may only reach the disk here.
    written = platform::closeStream(f) && written;
    if (!written) error = "cannot write " + path;
    return written;
}

}  // namespace

bool parseGameDescription(std::istream& in, GameDescription& game, std::string& error) {
    std::string text;
    for (int lineNumber = 1; std::getline(in, text); ++lineNumber) {
        std::size_t comment = text.find('#');
        // Cutting at the first '#' applies inside names too, and the error message below quotes
        // the shortened text.
        if (comment != std::string::npos) text.erase(comment);
        std::istringstream words(text);
        std::string kind;
        // Blank and comment-only lines are skipped but still counted, which keeps reported line
        // numbers right.
        if (!(words >> kind)) continue;
        // Stays false for an unknown kind, which is thus reported like a malformed line.
        bool ok = false;
        if (kind == "ship") {
            ShipLine ship;
            ok = readShip(words, ship);
            if (ok) game.ships.push_back(ship);
        } else if (kind == "hull") {
            HullLine hull;
            ok = readHull(words, hull);
            if (ok) game.hulls.push_back(hull);
        } else if (kind == "reserve") {
            ok = static_cast<bool>(words >> game.crewReserve);
            game.hasCrewReserve = ok;
        } else if (kind == "turn") {
            ok = static_cast<bool>(words >> game.turn);
            game.hasTurn = ok;
        }
        if (!ok) {
            error = "line " + std::to_string(lineNumber) + ": cannot read \"" + text + "\"";
            return false;
        }
    }
    return true;
}

bool writeGame(const GameDescription& game, const std::string& directory, std::string& error) {
    // One element more than kShipCount lets ship n sit at index n; element 0 is never written.
    std::unique_ptr<SHIPDATA[]> ships(new SHIPDATA[kShipCount + 1]());
    for (const ShipLine& s : game.ships) {
        // With two lines for one ship the later replaces the whole record: "ship 7 owner 3"
        // followed by "ship 7 crew 5" leaves owner 0.
        SHIPDATA& r = ships[s.number];
        r.owner = s.owner;
        r.code = s.code.c_str();
        r.x = s.x;
        r.y = s.y;
        r.hull = s.hull;
        r.crew = s.crew;
        r.text45 = s.name.c_str();  // the ship's name field
    }
    std::unique_ptr<HULLSPEC[]> hulls(new HULLSPEC[kHullCount + 1]());
    for (const HullLine& h : game.hulls) {
        hulls[h.number].name = h.name.c_str();
        hulls[h.number].crew = h.crew;
    }

    // The && chain stops at the first failure, so `error` describes that file and those written
    // before it remain.
    bool ok = writeFile(pathIn(directory, "gen.hst"),
                        [&](std::FILE* f) { return !game.hasTurn || writeUInt16(f, game.turn); }, error) &&
              writeFile(pathIn(directory, "ship.hst"),
                        [&](std::FILE* f) {
                            FieldWriter writer(f);
                            writer.u16(0);  // the host's header, which Drask never reads
                            // Every slot is written in number order, described or not, so a
                            // record's position follows from its ship number.
                            for (int n = 1; n <= kShipCount; ++n) shipFields(writer, ships[n]);
                            return writer.ok();
                        },
                        error) &&
              writeFile(pathIn(directory, "hullspec.dat"),
                        [&](std::FILE* f) {
                            FieldWriter writer(f);
                            for (int n = 1; n <= kHullCount; ++n) hullFields(writer, hulls[n]);
                            return writer.ok();
                        },
                        error) &&
              writeFile(pathIn(directory, "mess.tmp"), [](std::FILE*) { return true; }, error) &&
              writeFile(pathIn(directory, "messpnt.tmp"), [](std::FILE* f) { return writeUInt16(f, 0); }, error);
    // Without a reserve, a Drask.ini already in the directory is left as it was.
    if (ok && game.hasCrewReserve) {
        std::string settings = std::string("[") + kSettingsSection + "]\n" + kCrewReserveKey + "=" +
                               std::to_string(game.crewReserve) + "\n";
        ok = writeFile(pathIn(directory, "Drask.ini"),
                       [&](std::FILE* f) { return platform::writeBlock(f, settings.data(), settings.size()); },
                       error);
    }
    return ok;
}
