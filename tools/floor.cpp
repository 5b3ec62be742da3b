// drask-floor PLAN GAMEDIR
// drask-floor --least PLAN GAMEDIR
// drask-floor --no-journal | --no-sync PLAN GAMEDIR
//
// The benchmark's two yardsticks: processes that leave GAMEDIR byte for byte
// as a drask run leaves it, doing no more than they must. PLAN (see
// FloorPlan.h) lists the run's file operations in order; every byte written
// is taken from the game's own files and the plan.
//
// Both floors do the run's frame as drask does: the banner, Drask.log locked
// and created in the working directory with the run's lines, each written as
// it comes, gen.hst opened to check the game directory, the crew reserve read
// from Drask.ini line by line through a stream, and at the end one line
// appended to Drask.history in one write, with drask's fields (the version,
// the run's milliseconds, the process id, the game directory resolved), so
// that they cost what drask's do; the benchmark does not compare them, since
// each run writes its own time.
//
// The design floor follows drask's design: ship.hst read whole and one
// "Debug" line printed per ship; the files the plan writes opened for update
// once to see that they can be; a rollback journal (gen.hst read for its
// checksums, the pointer file as it was, mess.tmp read for its checksum,
// each written record before and as written, every report's text, and the
// checksum of all of it, each checksum XXH3-64 as drask's) looked for at the
// start, written before the first change, synced with its folder, then after
// the last change the changed files synced, read again for the mark's
// checksums and a mark appended to the journal and synced, as drask's
// barriers are; then every operation as its own call, each opening its file
// through a buffered stream and closing it: one
// hull record read, one record write, one report sent (count read, text
// appended, entry and count written).
//
// The physical least (--least) gives up the design: each record that ends up
// changed is written once, all reports are appended in one write and the
// pointer file is rewritten in one write, with no journal.
//
// Plain C streams only, no C++ run time, so that loading it costs what
// loading a C program costs. Exits 0 when done, 1 when a file could not be
// read or written, 2 for bad arguments.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

// The journal's checksum, as drask takes it: header only.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "DraskVersion.h"
#include "FloorPlan.h"

namespace {

constexpr long kShipHeader = 2;
constexpr long kShipRecordSize = 107;
constexpr int kShipCount = 500;
constexpr long kShipFileSize = kShipHeader + kShipCount * kShipRecordSize;
constexpr long kCrewAt = 41;
constexpr long kHullRecordSize = 60;
constexpr long kEntrySize = 8;
constexpr unsigned char kEncodingShift = 13;
constexpr std::size_t kLongestText = 0xFFFF;
constexpr std::size_t kPathRoom = 4096;

struct Paths {
    char dir[kPathRoom], ships[kPathRoom], hulls[kPathRoom], texts[kPathRoom], pointers[kPathRoom],
        journal[kPathRoom], marker[kPathRoom];
};

// Off with --no-sync, to show what the barriers cost.
bool gSync = true;

// One barrier as drask's platform makes it: the file or folder at `path`
// forced onto the disk.
bool syncPath(const char* path) {
    if (!gSync) return true;
    int fd = open(path, O_RDONLY);
    if (fd < 0) return false;
    bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}

// Written, flushed, synced and closed.
bool closeDurably(std::FILE* stream) {
    bool synced = std::fflush(stream) == 0 && (!gSync || fsync(fileno(stream)) == 0);
    return std::fclose(stream) == 0 && synced;
}

bool pathIn(char* path, const char* dir, const char* name) {
    int n = std::snprintf(path, kPathRoom, "%s/%s", dir, name);
    return n > 0 && static_cast<std::size_t>(n) < kPathRoom;
}

unsigned get16(const unsigned char* p) { return p[0] | (p[1] << 8); }

void put16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* p, unsigned long v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
}

// A whole file in a new block; null when it cannot be read.
unsigned char* readWhole(const char* path, long& size) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    unsigned char* bytes = nullptr;
    if (std::fseek(f, 0, SEEK_END) == 0 && (size = std::ftell(f)) >= 0 && std::fseek(f, 0, SEEK_SET) == 0) {
        bytes = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(size) + 1));
        if (bytes && std::fread(bytes, 1, static_cast<std::size_t>(size), f) != static_cast<std::size_t>(size)) {
            std::free(bytes);
            bytes = nullptr;
        }
    }
    std::fclose(f);
    return bytes;
}

bool readShips(const char* path, unsigned char* ships) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    bool read = std::fread(ships, 1, kShipFileSize, f) == static_cast<std::size_t>(kShipFileSize);
    std::fclose(f);
    return read;
}

void printShipLines() {
    for (int n = 1; n <= kShipCount; ++n) std::printf("Debug: %u\n", static_cast<unsigned>(n));
}

long recordAt(unsigned ship) { return kShipHeader + (static_cast<long>(ship) - 1) * kShipRecordSize; }

// One operation of the plan, taken apart.
struct Step {
    char kind = 0;
    unsigned a = 0, b = 0;  // hull; ship and crew; player and length
    const unsigned char* text = nullptr;
};

class Plan {
public:
    Plan(const unsigned char* bytes, long size) : next_(bytes), end_(bytes + size) {}
    // False at the end, or at a step cut short (then bad() is true).
    bool next(Step& step) {
        if (next_ == end_) return false;
        step.kind = static_cast<char>(*next_++);
        long need = step.kind == kPlanHullRead ? 2 : 4;
        if (end_ - next_ < need) return fail();
        step.a = get16(next_);
        if (step.kind != kPlanHullRead) step.b = get16(next_ + 2);
        next_ += need;
        if (step.kind == kPlanReport) {
            if (end_ - next_ < static_cast<long>(step.b)) return fail();
            step.text = next_;
            next_ += step.b;
        } else if (step.kind != kPlanHullRead && step.kind != kPlanShipWrite) {
            return fail();
        }
        if (step.kind == kPlanShipWrite && (step.a < 1 || step.a > kShipCount)) return fail();
        return true;
    }
    bool bad() const { return bad_; }

private:
    bool fail() {
        bad_ = true;
        return false;
    }
    const unsigned char* next_;
    const unsigned char* end_;
    bool bad_ = false;
};

// --- the run's frame ---------------------------------------------------------

// The setting's section header and key line as drask's settings file holds
// them; a missing one gives drask's default.
constexpr char kSettingsKey[] = "CrewRes=";
constexpr unsigned kDefaultReserve = 80;
constexpr std::size_t kLineRoom = 256;

unsigned readReserve(bool& found) {
    char header[64];
    std::snprintf(header, sizeof header, "[Drask %s]", kDraskVersion);
    found = false;
    unsigned reserve = kDefaultReserve;
    std::FILE* ini = std::fopen("Drask.ini", "r");
    if (!ini) return reserve;
    char line[kLineRoom];
    bool inSection = false;
    while (!found && std::fgets(line, sizeof line, ini)) {
        line[std::strcspn(line, "\r\n")] = '\0';
        if (line[0] == '[') {
            inSection = std::strcmp(line, header) == 0;
        } else if (inSection && std::strncmp(line, kSettingsKey, sizeof kSettingsKey - 1) == 0) {
            reserve = static_cast<unsigned>(std::strtol(line + sizeof kSettingsKey - 1, nullptr, 10)) & 0xFFFF;
            found = true;
        }
    }
    std::fclose(ini);
    return reserve;
}

// The frame's start, up to the pass: the banner, the log and its lines, the
// game directory's check, the setting. Null when the log cannot be created or
// the directory holds no gen.hst.
std::FILE* startRun(const char* dir, const char* marker) {
    std::printf("Drask versione %s\nBy Quentarolo\n\n", kDraskVersion);
    // Held until the process ends.
    int turn = open("Drask.log", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (turn >= 0) flock(turn, LOCK_EX);
    std::FILE* log = std::fopen("Drask.log", "wb");
    if (!log) return nullptr;
    std::setvbuf(log, nullptr, _IONBF, 0);
    std::fprintf(log, "Drask %s started...\n", kDraskVersion);
    std::FILE* game = std::fopen(marker, "rb");
    if (!game) {
        std::fclose(log);
        return nullptr;
    }
    std::fclose(game);
    std::printf("Using %s as game host directory\n", dir);
    std::fprintf(log, "At game directory %s\n", dir);
    bool found = false;
    unsigned reserve = readReserve(found);
    if (!found) {
        std::printf("INI file not found!!\n");
        std::fprintf(log, "INI configuration file NOT found: used %u !\n", reserve);
    }
    std::printf("CrewRes used: %u \n", reserve);
    std::fprintf(log, "Using %u ad CrewRes parameter.\n", reserve);
    return log;
}

unsigned char gEncoded[kLongestText];

void encode(const unsigned char* text, unsigned length) {
    for (unsigned i = 0; i < length; ++i) gEncoded[i] = static_cast<unsigned char>(text[i] + kEncodingShift);
}

// --- the design floor -------------------------------------------------------

bool readHullRecord(const char* path, unsigned hull) {
    unsigned char record[kHullRecordSize];
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    bool read = hull >= 1 && std::fseek(f, (static_cast<long>(hull) - 1) * kHullRecordSize, SEEK_SET) == 0 &&
                std::fread(record, 1, kHullRecordSize, f) == static_cast<std::size_t>(kHullRecordSize);
    std::fclose(f);
    return read;
}

bool writeRecord(const char* path, const unsigned char* record, long offset) {
    std::FILE* f = std::fopen(path, "rb+");
    if (!f) return false;
    bool written = std::fseek(f, offset, SEEK_SET) == 0 &&
                   std::fwrite(record, 1, kShipRecordSize, f) == static_cast<std::size_t>(kShipRecordSize);
    return std::fclose(f) == 0 && written;
}

bool sendReport(const Paths& paths, unsigned player, const unsigned char* text, unsigned length) {
    std::FILE* texts = std::fopen(paths.texts, "rb+");
    if (!texts) return false;
    std::FILE* pointers = std::fopen(paths.pointers, "rb+");
    if (!pointers) {
        std::fclose(texts);
        return false;
    }
    unsigned char count[2] = {0, 0};
    std::fread(count, 1, 2, pointers);
    unsigned n = get16(count) + 1;
    bool sent = std::fseek(texts, 0, SEEK_END) == 0;
    long end = std::ftell(texts);
    unsigned char entry[kEntrySize];
    put16(entry, player);
    put32(entry + 2, static_cast<unsigned long>(end + 1));
    put16(entry + 6, length);
    put16(count, n);
    encode(text, length);
    sent = sent && end >= 0 && std::fwrite(gEncoded, 1, length, texts) == length &&
           std::fseek(pointers, static_cast<long>(n) * kEntrySize - 6, SEEK_SET) == 0 &&
           std::fwrite(entry, 1, kEntrySize, pointers) == static_cast<std::size_t>(kEntrySize) &&
           std::fseek(pointers, 0, SEEK_SET) == 0 && std::fwrite(count, 1, 2, pointers) == 2;
    bool closed = std::fclose(texts) == 0;
    closed = std::fclose(pointers) == 0 && closed;
    return sent && closed;
}

void put64(unsigned char* p, unsigned long long v) {
    put32(p, static_cast<unsigned long>(v));
    put32(p + 4, static_cast<unsigned long>(v >> 32));
}

// A whole file's checksum as drask's journal keeps it (XXH3-64), read and
// let go; false when it cannot be read.
bool checksumOf(const char* path, unsigned long long& sum, long* length = nullptr) {
    long size = 0;
    unsigned char* bytes = readWhole(path, size);
    if (!bytes) return false;
    sum = XXH3_64bits(bytes, static_cast<std::size_t>(size));
    if (length) *length = size;
    std::free(bytes);
    return true;
}

// gen.hst's 32-bit checksum as the journal's frozen prefix keeps it, of
// bytes already read.
unsigned long prefixChecksumOf(const unsigned char* bytes, long size) {
    unsigned long long sum = 0x243F6A8885A308D3ull;
    auto mix = [&sum](unsigned long long word) {
        sum ^= word;
        sum = ((sum << 29) | (sum >> 35)) * 0x9E3779B97F4A7C15ull;
    };
    long at = 0;
    for (; bytes && size - at >= 8; at += 8) {
        unsigned long long word = 0;
        for (int k = 7; k >= 0; --k) word = (word << 8) | bytes[at + k];
        mix(word);
    }
    for (; bytes && at < size; ++at) mix(bytes[at]);
    return static_cast<unsigned long>(sum ^ (sum >> 32));
}

// The journal as it is written: every byte goes through its checksum too.
XXH3_state_t gJournalState;
unsigned long long gJournalSum = 0;
unsigned long long gTurnSum = 0;  // gen.hst's, kept for the mark

bool journalWrite(std::FILE* journal, const void* bytes, std::size_t size) {
    XXH3_64bits_update(&gJournalState, bytes, size);
    return std::fwrite(bytes, 1, size, journal) == size;
}

// What the journal must hold to put back only the run's own work: the
// pointer file as it was, the lengths and checksums of the files before,
// each written ship's record before and as written, and every report's
// text as mess.tmp will hold it, then the checksum of all of it.
bool writeJournal(const Paths& paths, const unsigned char* ships, const unsigned char* plan, long planSize) {
    // Before the journal, whether every file the plan writes opens for
    // update; then gen.hst read for the turn's checksums.
    const char* const toWrite[] = {paths.ships, paths.texts, paths.pointers};
    for (const char* path : toWrite) {
        std::FILE* file = std::fopen(path, "rb+");
        if (!file) return false;
        std::fclose(file);
    }
    unsigned long long textSum = 0;
    long textSize = 0;
    // gen.hst read once for both of its sums, as drask's snapshot reads it.
    long turnSize = 0;
    unsigned char* turn = readWhole(paths.marker, turnSize);
    if (!turn) return false;
    gTurnSum = XXH3_64bits(turn, static_cast<std::size_t>(turnSize));
    unsigned long turnPrefix = prefixChecksumOf(turn, turnSize);
    std::free(turn);
    long pointerSize = 0;
    unsigned char* pointers = readWhole(paths.pointers, pointerSize);
    if (!pointers) return false;
    bool textsRead = checksumOf(paths.texts, textSum, &textSize);
    std::FILE* journal = textsRead ? std::fopen(paths.journal, "wb") : nullptr;
    bool written = false;
    if (journal) {
        XXH3_INITSTATE(&gJournalState);
        XXH3_64bits_reset(&gJournalState);
        unsigned char head[62] = {'D', 'J', 'N', 'L', 4};
        put32(head + 14, turnPrefix);
        put32(head + 18, static_cast<unsigned long>(kShipFileSize));
        put64(head + 22, XXH3_64bits(ships, kShipFileSize));
        put32(head + 30, static_cast<unsigned long>(textSize));
        put64(head + 34, textSum);
        put32(head + 42, static_cast<unsigned long>(pointerSize));
        put64(head + 46, XXH3_64bits(pointers, static_cast<std::size_t>(pointerSize)));
        written = journalWrite(journal, head, sizeof head) &&
                  journalWrite(journal, pointers, static_cast<std::size_t>(pointerSize));
        static bool seen[kShipCount + 1];
        std::memset(seen, 0, sizeof seen);
        Plan steps(plan, planSize);
        Step step;
        while (written && steps.next(step)) {
            if (step.kind == kPlanShipWrite && !seen[step.a]) {
                seen[step.a] = true;
                unsigned char images[2 * kShipRecordSize + 6] = {};
                std::memcpy(images + 6, ships + recordAt(step.a), kShipRecordSize);
                std::memcpy(images + 6 + kShipRecordSize, ships + recordAt(step.a), kShipRecordSize);
                put16(images + 6 + kShipRecordSize + kCrewAt, step.b);
                written = journalWrite(journal, images, sizeof images);
            } else if (step.kind == kPlanReport) {
                unsigned char text[4096];
                for (unsigned done = 0; written && done < step.b;) {
                    unsigned part = step.b - done < sizeof text ? step.b - done : sizeof text;
                    for (unsigned i = 0; i < part; ++i)
                        text[i] = static_cast<unsigned char>(step.text[done + i] + kEncodingShift);
                    written = journalWrite(journal, text, part);
                    done += part;
                }
            }
        }
        unsigned char checksum[8];
        gJournalSum = XXH3_64bits_digest(&gJournalState);
        put64(checksum, gJournalSum);
        written = written && std::fwrite(checksum, 1, sizeof checksum, journal) == sizeof checksum;
        written = closeDurably(journal) && written;
    }
    std::free(pointers);
    return written && syncPath(paths.dir);
}

// The run's commit point: its changes on the disk, then the mark, which
// holds the checksums of the files as the run left them, and its own
// checksum over the journal's and the mark's bytes.
bool markJournal(const Paths& paths) {
    if (!syncPath(paths.ships) || !syncPath(paths.texts) || !syncPath(paths.pointers)) return false;
    unsigned char mark[64] = {};
    put64(mark, gJournalSum);
    unsigned long long ships = 0, texts = 0, pointers = 0;
    long shipSize = 0, textSize = 0, pointerSize = 0;
    if (!checksumOf(paths.ships, ships, &shipSize) || !checksumOf(paths.texts, texts, &textSize) ||
        !checksumOf(paths.pointers, pointers, &pointerSize))
        return false;
    std::memcpy(mark + 8, "DONE", 4);
    put64(mark + 12, gTurnSum);
    put32(mark + 20, static_cast<unsigned long>(shipSize));
    put64(mark + 24, ships);
    put32(mark + 32, static_cast<unsigned long>(textSize));
    put64(mark + 36, texts);
    put32(mark + 44, static_cast<unsigned long>(pointerSize));
    put64(mark + 48, pointers);
    put64(mark + 56, XXH3_64bits(mark, 56));
    std::FILE* journal = std::fopen(paths.journal, "ab");
    if (!journal) return false;
    bool written = std::fwrite(mark + 8, 1, 56, journal) == 56;
    return closeDurably(journal) && written;
}

bool changesSomething(const unsigned char* plan, long size) {
    Plan steps(plan, size);
    Step step;
    while (steps.next(step))
        if (step.kind != kPlanHullRead) return true;
    return false;
}

int designFloor(const Paths& paths, const unsigned char* plan, long planSize, unsigned char* ships, bool journal) {
    // A journal left by an interrupted run would be applied first; there is none.
    if (std::FILE* left = std::fopen(paths.journal, "rb")) std::fclose(left);
    if (!readShips(paths.ships, ships)) return 1;
    printShipLines();
    bool changes = journal && changesSomething(plan, planSize);
    if (changes && !writeJournal(paths, ships, plan, planSize)) return 1;
    Plan steps(plan, planSize);
    Step step;
    while (steps.next(step)) {
        bool done = true;
        if (step.kind == kPlanHullRead) {
            done = readHullRecord(paths.hulls, step.a);
        } else if (step.kind == kPlanShipWrite) {
            unsigned char* record = ships + recordAt(step.a);
            put16(record + kCrewAt, step.b);
            done = writeRecord(paths.ships, record, recordAt(step.a));
        } else {
            done = sendReport(paths, step.a, step.text, step.b);
        }
        if (!done) return 1;
    }
    if (steps.bad()) return 1;
    if (changes && !markJournal(paths)) return 1;
    return 0;
}

// --- the physical least ------------------------------------------------------

int physicalLeast(const Paths& paths, const unsigned char* plan, long planSize, unsigned char* ships) {
    if (!readShips(paths.ships, ships)) return 1;
    printShipLines();
    static unsigned char before[kShipFileSize];
    std::memcpy(before, ships, kShipFileSize);

    // The whole run in memory first: final crews, and every report's text
    // encoded back to back.
    long textBytes = 0;
    int reports = 0;
    Plan steps(plan, planSize);
    Step step;
    while (steps.next(step)) {
        if (step.kind == kPlanShipWrite) put16(ships + recordAt(step.a) + kCrewAt, step.b);
        if (step.kind == kPlanReport) {
            textBytes += step.b;
            ++reports;
        }
    }
    if (steps.bad()) return 1;

    std::FILE* f = nullptr;
    for (int n = 1; n <= kShipCount; ++n) {
        long at = recordAt(static_cast<unsigned>(n));
        if (std::memcmp(ships + at, before + at, kShipRecordSize) == 0) continue;
        if (!f && !(f = std::fopen(paths.ships, "rb+"))) return 1;
        if (std::fseek(f, at, SEEK_SET) != 0 || std::fwrite(ships + at, 1, kShipRecordSize, f) != kShipRecordSize) {
            std::fclose(f);
            return 1;
        }
    }
    if (f && std::fclose(f) != 0) return 1;
    if (reports == 0) return 0;

    long pointerSize = 0;
    unsigned char* old = readWhole(paths.pointers, pointerSize);
    if (!old) return 1;
    unsigned count = pointerSize >= 2 ? get16(old) : 0;
    long newSize = (static_cast<long>(count) + reports) * kEntrySize + 2;
    unsigned char* pointers = static_cast<unsigned char*>(std::calloc(static_cast<std::size_t>(newSize), 1));
    unsigned char* texts = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(textBytes) + 1));
    std::FILE* textFile = pointers && texts ? std::fopen(paths.texts, "rb+") : nullptr;
    bool done = textFile && std::fseek(textFile, 0, SEEK_END) == 0;
    long end = done ? std::ftell(textFile) : -1;
    if (done && end >= 0) {
        std::memcpy(pointers, old, static_cast<std::size_t>(pointerSize < newSize ? pointerSize : newSize));
        put16(pointers, count + static_cast<unsigned>(reports));
        long at = 0;
        unsigned n = count;
        Plan again(plan, planSize);
        while (again.next(step)) {
            if (step.kind != kPlanReport) continue;
            ++n;
            unsigned char* entry = pointers + static_cast<long>(n) * kEntrySize - 6;
            put16(entry, step.a);
            put32(entry + 2, static_cast<unsigned long>(end + at + 1));
            put16(entry + 6, step.b);
            for (unsigned i = 0; i < step.b; ++i)
                texts[at + i] = static_cast<unsigned char>(step.text[i] + kEncodingShift);
            at += step.b;
        }
        done = std::fwrite(texts, 1, static_cast<std::size_t>(textBytes), textFile) ==
               static_cast<std::size_t>(textBytes);
    }
    if (textFile) done = std::fclose(textFile) == 0 && done;
    if (done) {
        std::FILE* pointerFile = std::fopen(paths.pointers, "rb+");
        done = pointerFile && std::fwrite(pointers, 1, static_cast<std::size_t>(newSize), pointerFile) ==
                                  static_cast<std::size_t>(newSize);
        if (pointerFile) done = std::fclose(pointerFile) == 0 && done;
    }
    std::free(old);
    std::free(pointers);
    std::free(texts);
    return done ? 0 : 1;
}

unsigned char gShips[kShipFileSize];

long long steadyMilliseconds() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The game directory resolved, as drask's dir= writes it: a space, a "%" and
// a control character as % and two hex digits; "-" when it cannot be told.
bool resolvedField(const char* dir, char* field, std::size_t room) {
    char* resolved = realpath(dir, nullptr);
    if (!resolved) return std::snprintf(field, room, "-") < static_cast<int>(room);
    std::size_t at = 0;
    bool fits = true;
    for (const char* c = resolved; *c && fits; ++c) {
        unsigned char byte = static_cast<unsigned char>(*c);
        bool escaped = byte == ' ' || byte == '%' || byte < 0x20 || byte == 0x7F;
        fits = at + (escaped ? 3 : 1) < room;
        if (!fits) break;
        if (escaped)
            at += static_cast<std::size_t>(std::snprintf(field + at, room - at, "%%%02X", byte));
        else
            field[at++] = *c;
    }
    field[at] = '\0';
    std::free(resolved);
    return fits;
}

bool appendHistory(const char* dir, int status, const unsigned char* plan, long planSize, long long started) {
    unsigned reports = 0;
    Plan steps(plan, planSize);
    Step step;
    while (steps.next(step))
        if (step.kind == kPlanReport) ++reports;
    // The calendar worked out by hand, as drask does: UTC needs no time zone.
    long long seconds = static_cast<long long>(std::time(nullptr));
    long long z = seconds / 86400 + 719468;
    long long ofDay = seconds % 86400;
    long long era = z / 146097;
    long long dayOfEra = z - era * 146097;
    long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    long long monthFromMarch = (5 * dayOfYear + 2) / 153;
    long long day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    long long month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    static char resolved[3 * kPathRoom];
    if (!resolvedField(dir, resolved, sizeof resolved)) return false;
    static char line[4 * kPathRoom + 200];
    int length = std::snprintf(line, sizeof line,
                               "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ status=%d found=none transfers=%u crew=%u "
                               "reports=%u failures=0 drask=%s ms=%lld pid=%lu dir=%s game=%s\n",
                               year, month, day, ofDay / 3600, ofDay / 60 % 60, ofDay % 60, status, 0u, 0u, reports,
                               kDraskVersion, steadyMilliseconds() - started, static_cast<unsigned long>(getpid()),
                               resolved, dir);
    if (length < 0 || length >= static_cast<int>(sizeof line)) return false;
    int fd = open("Drask.history", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool written = write(fd, line, static_cast<std::size_t>(length)) == length;
    return close(fd) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    const long long started = steadyMilliseconds();
    const char* option = argc == 4 ? argv[1] : "";
    bool least = std::strcmp(option, "--least") == 0;
    bool noJournal = std::strcmp(option, "--no-journal") == 0;
    gSync = std::strcmp(option, "--no-sync") != 0;
    if (argc != ((least || noJournal || !gSync) ? 4 : 3)) {
        std::fprintf(stderr, "usage: drask-floor [--least | --no-journal | --no-sync] PLAN GAMEDIR\n");
        return 2;
    }
    const char* planPath = argv[argc - 2];
    const char* dir = argv[argc - 1];
    static Paths paths;
    if (std::snprintf(paths.dir, kPathRoom, "%s", dir) >= static_cast<int>(kPathRoom) ||
        !pathIn(paths.ships, dir, "ship.hst") || !pathIn(paths.hulls, dir, "hullspec.dat") ||
        !pathIn(paths.texts, dir, "mess.tmp") || !pathIn(paths.pointers, dir, "messpnt.tmp") ||
        !pathIn(paths.journal, dir, "Drask.jnl") || !pathIn(paths.marker, dir, "gen.hst"))
        return 2;
    std::FILE* log = startRun(dir, paths.marker);
    if (!log) return 1;
    long planSize = 0;
    unsigned char* plan = readWhole(planPath, planSize);
    int status = !plan ? 1
                 : least ? physicalLeast(paths, plan, planSize, gShips)
                         : designFloor(paths, plan, planSize, gShips, !noJournal);
    if (std::fclose(log) != 0) status = 1;
    if (!appendHistory(dir, status, plan, planSize, started)) status = 1;
    std::free(plan);
    return status;
}
