#pragma once
// Journals made in memory for the journal's tests: a small plan on a ship
// file and message files built by the game fixture.

#include <cstring>
#include <utility>
#include <vector>

#include "FieldCodec.h"
#include "GameFixture.h"
#include "JournalFormat.h"
#include "OutgoingMessages.h"

inline platform::FileBytes fileBytesOf(const Bytes& bytes) {
    platform::FileBytes file;
    file.bytes.reset(new unsigned char[bytes.size() + 1]);
    if (!bytes.empty()) std::memcpy(file.bytes.get(), bytes.data(), bytes.size());
    file.size = bytes.size();
    return file;
}

inline FileState stateOf(const Bytes& bytes) {
    return FileState{static_cast<std::uint32_t>(bytes.size()), journalChecksum(bytes.data(), bytes.size())};
}

// The image writeShip writes for ship n of `ships` with its crew set to `crew`.
inline Bytes shipImage(const Bytes& ships, int n, std::uint16_t crew) {
    Bytes image(ships.begin() + static_cast<long>(fixtureShipOffset(n)),
                ships.begin() + static_cast<long>(fixtureShipOffset(n) + kFixtureShipRecord));
    image[kFixtureShipCrew] = static_cast<std::uint8_t>(crew & 0xFF);
    image[kFixtureShipCrew + 1] = static_cast<std::uint8_t>(crew >> 8);
    return image;
}

// One step of a plan: a ship write (ship, crew) or a report (player, text).
struct PlanStep {
    int ship;  // 0 for a report
    std::uint16_t crewOrPlayer;
    std::string text;
};

// The host files before a run and the journal of a plan on them.
struct JournaledGame {
    Bytes ships, texts, pointers, turn;
    std::vector<PlanStep> steps;
    // Whole records the plan writes after its steps, each any bytes at all.
    std::vector<std::pair<int, Bytes>> images;

    // The plan of `steps`, then `images`.
    void fillPlan(RunPlan& plan) const {
        Bytes current = ships;
        for (const PlanStep& s : steps) {
            if (s.ship) {
                Bytes image = shipImage(current, s.ship, s.crewOrPlayer);
                unsigned char bytes[kShipRecordSize];
                std::memcpy(bytes, image.data(), kShipRecordSize);
                plan.addShipWrite(s.ship, bytes);
            } else {
                plan.addReport(s.crewOrPlayer, XString(s.text.c_str()));
            }
        }
        for (const auto& [ship, image] : images) {
            unsigned char bytes[kShipRecordSize];
            std::memcpy(bytes, image.data(), kShipRecordSize);
            plan.addShipWrite(ship, bytes);
        }
    }

    platform::FileBytes journal() const {
        RunPlan plan;
        fillPlan(plan);
        JournalSource source;
        source.before.turnLength = static_cast<std::uint32_t>(turn.size());
        source.before.turnChecksum = journalChecksum(turn.data(), turn.size());
        TurnPrefixSum prefix;
        prefix.add(turn.data(), turn.size());
        source.before.turnPrefixChecksum = prefix.value();
        source.before.ships = stateOf(ships);
        source.before.texts = stateOf(texts);
        source.before.pointers = stateOf(pointers);
        source.shipBytes = ships.data();
        source.shipSize = ships.size();
        source.pointerBytes = pointers.data();
        source.plan = &plan;
        platform::FileBytes out;
        EXPECT_TRUE(assembleJournal(source, out));
        return out;
    }
    Bytes journalBytes() const {
        platform::FileBytes j = journal();
        return Bytes(j.bytes.get(), j.bytes.get() + j.size);
    }
};

// A game with two donors and a requester of player 3 and two messages waiting.
inline JournaledGame smallJournaledGame() {
    JournaledGame game;
    game.ships = shipFileBytes({{3, 3, "uc1", 10, 20, 1, 200}, {7, 3, "lcr", 10, 20, 1, 100},
                                {9, 3, "uce", 10, 20, 1, 120}});
    std::vector<FixtureMessage> waiting = {{1, "-(r0000) One\r"}, {2, "-(r0000) Two\r"}};
    game.texts = messageTextBytes(waiting);
    game.pointers = messagePointerBytes(waiting);
    game.turn = Bytes{'t', 'u', 'r', 'n', ' ', '7'};
    game.steps = {{3, 190, ""}, {9, 80, ""}, {7, 150, ""}, {0, 3, "-(z0000) Report\rShip ID#3 give 10\r"},
                  {0, 4, "-(c0000) Configurazione\r"}};
    return game;
}
