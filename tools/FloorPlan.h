#pragma once
// The plan file that drask-benchmark hands to drask-floor: every file
// operation of one drask run on one game, in the order the run makes them,
// worked out by the crew pass in memory. Binary, integers little-endian:
//
//   'H' hull(u16)                      one hull record read
//   'W' ship(u16) crew(u16)            ship's record written with this crew
//   'R' player(u16) length(u16) text   a report of `length` plain bytes sent
//
// one operation after another to the end of the file. Nothing else is in
// it: the floor takes every other byte it writes from the game itself.

constexpr char kPlanHullRead = 'H';
constexpr char kPlanShipWrite = 'W';
constexpr char kPlanReport = 'R';
