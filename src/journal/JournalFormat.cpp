/*
 * Turns a journal's bytes into checked contents, and a planned turn back into such bytes. Reading
 * goes by readJournalBytes, which checks the prefix, the checksum and the body in that order and
 * then points into the block it was given; JournalWalk steps over the groups that reading has
 * already measured. Writing goes by assembleJournal, whose body is walked twice, first to count
 * and then to fill. The mark, the rollback's record and its step are assembled apart and go behind
 * the journal, tied to it by chained checksums, so the journal's sum must be known before a mark
 * or a record, and the record's before its step.
 */
#include "JournalFormat.h"

#include <cstring>
#include <new>

// Header only, so that drask links nothing of it.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include "FieldCodec.h"

namespace {

using platform::FileBytes;

// Runs the field lists that also read and write the journal through a sizer while compiling. A
// field added to a list without its size constant being changed stops the build, before it can
// shift every offset behind it.
constexpr bool layoutHasItsSizes() {
    return numberLayoutSize<JournalPrefix>(journalPrefixFields<FieldSizer, JournalPrefix>) == kFrozenPrefixSize &&
           numberLayoutSize<JournalBody>(journalBodyFields<FieldSizer, JournalBody>) == kJournalBodySize &&
           numberLayoutSize<ShipImagesHead>(shipImagesHeadFields<FieldSizer, ShipImagesHead>) ==
               kShipImagesHeadSize &&
           numberLayoutSize<ReportHead>(reportHeadFields<FieldSizer, ReportHead>) == kReportHeadSize &&
           numberLayoutSize<JournalChecksum>(journalChecksumFields<FieldSizer, JournalChecksum>) ==
               kJournalChecksumSize &&
           numberLayoutSize<JournalMark>(journalMarkFields<FieldSizer, JournalMark>) == kJournalMarkSize &&
           numberLayoutSize<RollbackRecordHead>(rollbackRecordHeadFields<FieldSizer, RollbackRecordHead>) ==
               kRollbackRecordHeadSize &&
           numberLayoutSize<RollbackStep>(rollbackStepFields<FieldSizer, RollbackStep>) == kRollbackStepSize;
}

static_assert(layoutHasItsSizes(), "every part of the journal is the fields it lists");

// The frozen prefix's mix: the word goes in, the sum is turned and
// multiplied by an odd number, so that every bit reaches every other in a
// few steps; from the same sum no two words give the same next sum.
constexpr std::uint64_t kPrefixFactor = 0x9E3779B97F4A7C15ull;
// The shifts by 29 and 35 add up to 64, so together they turn the word without losing a bit.
constexpr std::uint64_t mixIn(std::uint64_t sum, std::uint64_t word) {
    sum ^= word;
    return ((sum << 29) | (sum >> 35)) * kPrefixFactor;
}

// Takes the first byte as the lowest, whatever the machine's byte order or the alignment of `at`:
// bytes 01 02 followed by six zeros give 0x0201. Eight bytes must be there to read.
std::uint64_t eightBytes(const unsigned char* at) {
    std::uint64_t word = 0;
    for (int k = 7; k >= 0; --k) word = (word << 8) | at[k];
    return word;
}

void putChecksum(unsigned char* at, std::uint64_t value) {
    JournalChecksum checksum{value};
    ByteFieldWriter writer(at, kJournalChecksumSize);
    journalChecksumFields(writer, checksum);
}

// Checks no length itself: the caller must have made sure that kJournalChecksumSize bytes lie at
// `at`.
bool holdsChecksum(const unsigned char* at, std::uint64_t expected) {
    JournalChecksum checksum{};
    ByteFieldReader reader(at, kJournalChecksumSize);
    journalChecksumFields(reader, checksum);
    return checksum.value == expected;
}

// kAbsentFile in a length field says that there was no file; taken as a number of bytes it would
// point far past the journal.
std::uint64_t presentLength(std::uint32_t length) { return length == kAbsentFile ? 0 : length; }

// Walks a body's ship groups and reports within `size` bytes, adding up
// where they end; false when one does not fit, or when a ship has a second
// group: a run keeps every image of a ship in one, and a rollback that met
// two would put back the before image of one over the other's.
bool planEnds(const JournalBody& body, const unsigned char* at, std::size_t size, std::size_t& used) {
    // `used` grows only after a check that the bytes are there, so it stays within `size` and
    // `size - used` below cannot wrap around.
    used = 0;
    // Ship numbers start at 1, so slot 0 stays unused and kShipCount still has its own.
    bool named[kShipCount + 1] = {};
    for (std::uint32_t s = 0; s < body.shipCount; ++s) {
        if (size - used < kShipImagesHeadSize) return false;
        ShipImagesHead head{};
        ByteFieldReader reader(at + used, kShipImagesHeadSize);
        shipImagesHeadFields(reader, head);
        // One record more than the images counted, for the ship's image before the turn: an
        // imageCount of 2 takes three records.
        std::size_t images = (std::size_t{head.imageCount} + 1) * kShipRecordSize;
        // The range of the ship number must be checked before it indexes `named`. A finalImage of
        // 0 is allowed and means that none of the images is the last one; otherwise it counts from
        // 1.
        if (head.shipNumber < 1 || head.shipNumber > kShipCount || head.finalImage > head.imageCount) return false;
        if (named[head.shipNumber]) return false;
        named[head.shipNumber] = true;
        used += kShipImagesHeadSize;
        if (size - used < images) return false;
        used += images;
    }
    for (std::uint32_t r = 0; r < body.reportCount; ++r) {
        if (size - used < kReportHeadSize) return false;
        ReportHead head{};
        ByteFieldReader reader(at + used, kReportHeadSize);
        reportHeadFields(reader, head);
        used += kReportHeadSize;
        if (size - used < head.length) return false;
        used += head.length;
    }
    // Bytes may still be left over here; the caller compares `used` with what it gave.
    return true;
}

}  // namespace

// Gives the same sum as a ChecksumStream fed the same bytes in pieces of whatever size, so the two
// can be used for one another.
std::uint64_t journalChecksum(const unsigned char* bytes, std::size_t size) { return XXH3_64bits(bytes, size); }

static_assert(sizeof(XXH3_state_t) <= sizeof(ChecksumStream) && alignof(XXH3_state_t) <= alignof(ChecksumStream),
              "ChecksumStream holds XXH3's state");

// The state is built in the object's own bytes, without the heap. XXH3_INITSTATE is needed for a
// state that XXH3_createState did not make, and has to come before the reset.
ChecksumStream::ChecksumStream() {
    XXH3_state_t* state = new (state_) XXH3_state_t;
    XXH3_INITSTATE(state);
    XXH3_64bits_reset(state);
}

void ChecksumStream::add(const unsigned char* bytes, std::size_t size) {
    XXH3_64bits_update(std::launder(reinterpret_cast<XXH3_state_t*>(state_)), bytes, size);
}

// Taking the digest leaves the state as it is, so more bytes can be added afterwards.
std::uint64_t ChecksumStream::value() const {
    return XXH3_64bits_digest(std::launder(reinterpret_cast<const XXH3_state_t*>(state_)));
}

// The sum depends on how the bytes are cut into calls: 12 bytes at once are mixed as one word and
// four single bytes, while 4 and then 8 are mixed as four single bytes and then one word. Sums
// that are to be compared must be fed in pieces that split into words alike, such as multiples of
// 8 up to the last piece.
void TurnPrefixSum::add(const unsigned char* bytes, std::size_t size) {
    for (; size >= 8; bytes += 8, size -= 8) sum_ = mixIn(sum_, eightBytes(bytes));
    for (; size > 0; ++bytes, --size) sum_ = mixIn(sum_, *bytes);
}

// Folds the upper half into the lower, so that both halves count in the 32 bits kept.
std::uint32_t TurnPrefixSum::value() const { return static_cast<std::uint32_t>(sum_ ^ (sum_ >> 32)); }

namespace {

// A checksum of another's checksum and of `size` bytes after it: how the
// mark, the record and the step each belong to what comes before them (the
// mark to the journal's checksum, right before it in the file), so that
// each belongs to one journal only.
std::uint64_t chainedChecksum(std::uint64_t before, const unsigned char* bytes, std::size_t size) {
    // The earlier sum goes in encoded as the file holds it, not as the machine keeps the number.
    unsigned char summed[kJournalChecksumSize];
    putChecksum(summed, before);
    ChecksumStream stream;
    stream.add(summed, sizeof summed);
    stream.add(bytes, size);
    return stream.value();
}

// A rollback's record and step in the `size` bytes after a journal whose
// checksum is `journalSum`; anything else there, a record cut short
// included, is no record.
void readRollbackRecord(const unsigned char* at, std::size_t size, std::uint64_t journalSum, RollbackRecord& record) {
    // Set back first, so that every early return below leaves no record behind, whatever `record`
    // held before.
    record = RollbackRecord{};
    if (size < kRollbackRecordHeadSize + kJournalChecksumSize) return;
    RollbackRecordHead head{};
    ByteFieldReader reader(at, kRollbackRecordHeadSize);
    rollbackRecordHeadFields(reader, head);
    if (head.magic != kRollbackRecordMagic || head.pointersFound == kAbsentFile || head.pointersMade == kAbsentFile)
        return;
    // Added in 64 bits: two 32-bit lengths such as 0xFFFFFFF0 and 0x20 would wrap to a small sum
    // and pass the size check below.
    std::uint64_t summedSize = std::uint64_t{kRollbackRecordHeadSize} + head.pointersFound + head.pointersMade;
    if (size - kJournalChecksumSize < summedSize) return;
    std::size_t summed = static_cast<std::size_t>(summedSize);
    std::uint64_t checksum = chainedChecksum(journalSum, at, summed);
    if (!holdsChecksum(at + summed, checksum)) return;
    record.present = true;
    record.head = head;
    // Both pointers lead into the journal's own block and last only as long as it does.
    record.pointersFound = at + kRollbackRecordHeadSize;
    record.pointersMade = record.pointersFound + head.pointersFound;
    record.checksum = checksum;
    const unsigned char* step = at + summed + kJournalChecksumSize;
    // A record without a whole step behind it still stands, with pointersDone left unset: the
    // rollback was begun, but its pointer step is not on record.
    if (size - summed - kJournalChecksumSize < kRollbackStepBytes) return;
    RollbackStep done{};
    ByteFieldReader stepReader(step, kRollbackStepSize);
    rollbackStepFields(stepReader, done);
    record.pointersDone = done.magic == kRollbackStepMagic && done.step == kPointersDone &&
                          holdsChecksum(step + kRollbackStepSize, chainedChecksum(checksum, step, kRollbackStepSize));
}

}  // namespace

// Takes over the bytes and gives them to `contents` on kWhole and kOtherVersion; on kDamaged they
// are freed on return. A damaged journal may leave the prefix and body fields filled in, but none
// of the pointers, which are set only after the last check that can fail.
JournalReading readJournalBytes(FileBytes bytes, JournalContents& contents) {
    const std::size_t size = bytes.size;
    contents = JournalContents{};
    if (!bytes.bytes || size < kFrozenPrefixSize) return JournalReading::kDamaged;
    const unsigned char* start = bytes.bytes.get();
    JournalPrefix& prefix = contents.prefix;
    ByteFieldReader prefixReader(start, kFrozenPrefixSize);
    journalPrefixFields(prefixReader, prefix);
    if (prefix.magic != kJournalMagic) return JournalReading::kDamaged;
    // The two versions are read alike except for what may follow the journal: only kJournalVersion
    // can carry a rollback's record.
    const bool mayHoldRecord = prefix.version == kJournalVersion;
    if (!mayHoldRecord && prefix.version != kJournalVersionWithoutRecord) {
        // Only the frozen prefix is known of another version's journal.
        contents.marked = size > prefix.journalLength;
        // The body and the pointers into it keep their defaults here, so a caller must not walk
        // such a journal.
        contents.bytes = std::move(bytes);
        return JournalReading::kOtherVersion;
    }
    const std::size_t fixed = kFrozenPrefixSize + kJournalBodySize + kJournalChecksumSize;
    // A length of at least `fixed` also keeps the subtractions for `summed` and `left` below from
    // wrapping around.
    if (prefix.journalLength < fixed || size < prefix.journalLength) return JournalReading::kDamaged;
    // Only a rollback's record runs past a mark's length: without one,
    // longer is damaged.
    if (!mayHoldRecord && size - prefix.journalLength > kMarkBytes) return JournalReading::kDamaged;
    // The checksum covers the prefix and the body, but not itself nor anything behind the journal,
    // so a mark or a record can be added later without changing it.
    std::size_t summed = prefix.journalLength - kJournalChecksumSize;
    std::uint64_t checksum = journalChecksum(start, summed);
    if (!holdsChecksum(start + summed, checksum)) return JournalReading::kDamaged;

    JournalBody& body = contents.body;
    ByteFieldReader bodyReader(start + kFrozenPrefixSize, kJournalBodySize);
    journalBodyFields(bodyReader, body);
    const unsigned char* after = start + kFrozenPrefixSize + kJournalBodySize;
    std::size_t left = summed - kFrozenPrefixSize - kJournalBodySize;
    std::uint64_t pointers = presentLength(body.pointerFileLength);
    if (body.shipFileLength == kAbsentFile || pointers > left) return JournalReading::kDamaged;
    std::size_t used = 0;
    // The groups and reports must end exactly where the checksum starts: bytes left over are
    // damage just as missing ones are.
    if (!planEnds(body, after + pointers, left - pointers, used) || used != left - pointers)
        return JournalReading::kDamaged;

    // Null stands for no pointer file; an empty one has length 0 and a pointer that is not null.
    contents.pointerBytes = body.pointerFileLength == kAbsentFile ? nullptr : after;
    contents.shipImages = after + pointers;
    // While this is null a JournalWalk offers no reports, which lets the walk further down go over
    // the ships before the reports' place is known.
    contents.reports = nullptr;
    contents.checksum = checksum;
    // A mark cut short or damaged is no mark: the run that wrote it had not
    // ended.
    const unsigned char* mark = start + prefix.journalLength;
    // What follows the journal must be exactly a mark's length to be taken for one, and its sum
    // must chain from this journal's.
    if (size - prefix.journalLength == kMarkBytes &&
        holdsChecksum(mark + kJournalMarkSize, chainedChecksum(checksum, mark, kJournalMarkSize))) {
        ByteFieldReader markReader(mark, kJournalMarkSize);
        journalMarkFields(markReader, contents.mark);
        contents.marked = contents.mark.magic == kJournalMarkMagic;
    }
    if (mayHoldRecord && !contents.marked)
        readRollbackRecord(mark, size - prefix.journalLength, checksum, contents.record);
    // The pointers set above stay good, since the move hands over the block itself without copying
    // its bytes.
    contents.bytes = std::move(bytes);
    // Where the reports start, behind the ship groups.
    JournalWalk walk(contents);
    ShipImages ship;
    while (walk.nextShip(ship)) {
    }
    // After the loop `ship` still holds the last group, whose end is where the reports begin: with
    // an imageCount of 2, two records after `written`. Without ships `before` is null and the
    // reports begin where the groups would have.
    contents.reports = ship.before ? ship.written + std::size_t(ship.imageCount) * kShipRecordSize
                                   : contents.shipImages;
    return JournalReading::kWhole;
}

// Keeps pointers into the journal, which must outlive the walk. Ships and reports have a cursor
// each, so either can be walked without the other. The walk checks no sizes and relies on planEnds
// having accepted the body.
JournalWalk::JournalWalk(const JournalContents& journal)
    : ship_(journal.shipImages),
      shipsLeft_(journal.body.shipCount),
      report_(journal.reports),
      reportsLeft_(journal.reports ? journal.body.reportCount : 0) {}

// Leaves `ship` untouched when no group is left; readJournalBytes counts on this to find the end
// of the last one.
bool JournalWalk::nextShip(ShipImages& ship) {
    if (shipsLeft_ == 0) return false;
    --shipsLeft_;
    ShipImagesHead head{};
    ByteFieldReader reader(ship_, kShipImagesHeadSize);
    shipImagesHeadFields(reader, head);
    ship.shipNumber = head.shipNumber;
    ship.imageCount = head.imageCount;
    ship.finalImage = head.finalImage;
    ship.before = ship_ + kShipImagesHeadSize;
    ship.written = ship.before + kShipRecordSize;
    ship_ = ship.written + std::size_t(head.imageCount) * kShipRecordSize;
    return true;
}

// The text is handed out still shifted, as JournalOut::encoded wrote it, and points into the
// journal's block.
bool JournalWalk::nextReport(JournalReport& report) {
    if (reportsLeft_ == 0) return false;
    --reportsLeft_;
    ReportHead head{};
    ByteFieldReader reader(report_, kReportHeadSize);
    reportHeadFields(reader, head);
    report.player = head.player;
    report.length = head.length;
    report.encoded = report_ + kReportHeadSize;
    report_ = report.encoded + head.length;
    return true;
}

// `journalSum` must be the checksum of the very journal the mark is put behind: readJournalBytes
// chains from the sum it works out itself, and with another one the journal reads as unmarked.
void assembleMark(const HostFileStates& after, std::uint64_t journalSum, unsigned char (&out)[kMarkBytes]) {
    JournalMark m{kJournalMarkMagic,      after.turnChecksum,       after.ships.length,
                  after.ships.checksum,   after.texts.length,       after.texts.checksum,
                  after.pointers.length,  after.pointers.checksum};
    ByteFieldWriter writer(out, kJournalMarkSize);
    journalMarkFields(writer, m);
    putChecksum(out + kJournalMarkSize, chainedChecksum(journalSum, out, kJournalMarkSize));
}

// False, with `out` and `checksum` untouched, when a size does not fit its field; throws
// kXStringNoMemory when there is no room for the record.
bool assembleRollbackRecord(const RollbackRecordSource& source, FileBytes& out, std::uint64_t& checksum) {
    // Staying below kAbsentFile keeps the casts further down from losing bits, and
    // readRollbackRecord takes a pointer length of kAbsentFile for no record.
    if (source.pointersFoundSize >= kAbsentFile || source.pointersMadeSize >= kAbsentFile ||
        source.textsFound >= kAbsentFile)
        return false;
    std::size_t summed = kRollbackRecordHeadSize + source.pointersFoundSize + source.pointersMadeSize;
    FileBytes result;
    result.bytes.reset(new (std::nothrow) unsigned char[summed + kJournalChecksumSize]);
    if (!result.bytes) throw kXStringNoMemory;
    result.size = summed + kJournalChecksumSize;
    unsigned char* at = result.bytes.get();
    RollbackRecordHead head{kRollbackRecordMagic,
                            source.flags,
                            static_cast<std::uint32_t>(source.pointersFoundSize),
                            static_cast<std::uint32_t>(source.pointersMadeSize),
                            static_cast<std::uint32_t>(source.textsFound),
                            source.textsCutTo};
    ByteFieldWriter writer(at, kRollbackRecordHeadSize);
    rollbackRecordHeadFields(writer, head);
    // An empty part may come with a null pointer, which memcpy must not be given even for 0 bytes.
    if (source.pointersFoundSize)
        std::memcpy(at + kRollbackRecordHeadSize, source.pointersFound, source.pointersFoundSize);
    if (source.pointersMadeSize)
        std::memcpy(at + kRollbackRecordHeadSize + source.pointersFoundSize, source.pointersMade,
                    source.pointersMadeSize);
    // Stored behind the record and also handed back, since assembleRollbackStep needs it to chain
    // the step.
    checksum = chainedChecksum(source.journalChecksum, at, summed);
    putChecksum(at + summed, checksum);
    out = std::move(result);
    return true;
}

// Goes right behind the record whose checksum is given; once it is there whole, readRollbackRecord
// reports pointersDone.
void assembleRollbackStep(std::uint64_t recordChecksum, unsigned char (&out)[kRollbackStepBytes]) {
    RollbackStep step{kRollbackStepMagic, kPointersDone};
    ByteFieldWriter writer(out, kRollbackStepSize);
    rollbackStepFields(writer, step);
    putChecksum(out + kRollbackStepSize, chainedChecksum(recordChecksum, out, kRollbackStepSize));
}

namespace {

// Where the journal's bytes go: a first walk only counts them, so that the
// second writes them into one block of the right size.
class JournalOut {
public:
    // With a null `at` nothing is copied and just the size grows; otherwise the block must have
    // room for all that the counting walk found.
    explicit JournalOut(unsigned char* at) : at_(at) {}
    void bytes(const void* from, std::size_t size) {
        if (at_ && size) std::memcpy(at_ + size_, from, size);
        size_ += size;
    }
    template <class Head, class Layout>
    void fields(Head head, Layout layout, std::size_t size) {
        // Sized for the body, so a head passed here must not take more bytes than
        // kJournalBodySize.
        unsigned char encoded[kJournalBodySize];
        ByteFieldWriter writer(encoded, size);
        layout(writer, head);
        bytes(encoded, size);
    }
    // A report's text as mess.tmp holds it.
    void encoded(const char* text, std::size_t size) {
        if (at_)
            for (std::size_t k = 0; k < size; ++k)
                at_[size_ + k] = static_cast<unsigned char>(static_cast<unsigned char>(text[k]) + kEncodingShift);
        size_ += size;
    }
    std::size_t size() const { return size_; }

private:
    unsigned char* at_;
    std::size_t size_ = 0;
};

// Everything after the prefix and before the checksum; false when a ship
// lies outside ship.hst or a count does not fit its field.
bool journalBody(const JournalSource& source, JournalOut& out) {
    // Writes in the order readJournalBytes expects: the body's fields, the pointer file, the ship
    // groups, the reports. Both walks must come through here, or the counted size and the written
    // one could differ.
    const RunPlan& plan = *source.plan;
    JournalBody body{source.before.ships.length,    source.before.ships.checksum,
                     source.before.texts.length,    source.before.texts.checksum,
                     source.before.pointers.length, source.before.pointers.checksum,
                     static_cast<std::uint32_t>(plan.shipCount()), static_cast<std::uint32_t>(plan.reportCount())};
    out.fields(body, journalBodyFields<ByteFieldWriter, JournalBody>, kJournalBodySize);
    if (source.before.pointers.length != kAbsentFile) out.bytes(source.pointerBytes, source.before.pointers.length);
    int few[64];
    for (int s = 0; s < plan.shipCount(); ++s) {
        int n = plan.shipAt(s);
        std::size_t offset = static_cast<std::size_t>(shipOffset(n));
        int count = plan.imageCountOf(n);
        // The image count is kept in 16 bits. With it checked here, the casts of `count` and of `k
        // + 1` below lose nothing.
        if (offset + kShipRecordSize > source.shipSize || count > 0xFFFF) return false;
        std::unique_ptr<int[]> many;
        int* images = few;
        // Up to 64 image numbers fit on the stack; a ship with 65 takes a block from the heap,
        // freed at the end of its turn in the loop.
        if (count > 64) {
            many.reset(new (std::nothrow) int[std::size_t(count)]);
            if (!many) throw kXStringNoMemory;
            images = many.get();
        }
        plan.imagesOf(n, images);
        // Counts from 1 in the order imagesOf gives: for images 4, 9, 7 with 9 as the last image,
        // finalImage is 2. It stays 0 when none matches, so 0 cannot be mistaken for the first
        // image.
        std::uint16_t finalImage = 0;
        for (int k = 0; k < count; ++k)
            if (images[k] == plan.lastImageOf(n)) finalImage = static_cast<std::uint16_t>(k + 1);
        ShipImagesHead head{static_cast<std::uint16_t>(n), static_cast<std::uint16_t>(count), finalImage};
        out.fields(head, shipImagesHeadFields<ByteFieldWriter, ShipImagesHead>, kShipImagesHeadSize);
        // Counting alone is given no ship file's bytes.
        out.bytes(source.shipBytes ? source.shipBytes + offset : nullptr, kShipRecordSize);
        for (int k = 0; k < count; ++k) out.bytes(plan.image(images[k]), kShipRecordSize);
    }
    for (std::size_t r = 0; r < plan.reportCount(); ++r) {
        std::size_t length = plan.reportLength(r);
        if (length > 0xFFFF) return false;
        ReportHead head{plan.reportPlayer(r), static_cast<std::uint16_t>(length)};
        out.fields(head, reportHeadFields<ByteFieldWriter, ReportHead>, kReportHeadSize);
        out.encoded(plan.reportText(r), length);
    }
    return true;
}

}  // namespace

// False, with `out` untouched, when the plan does not fit the format; throws kXStringNoMemory when
// the block cannot be had.
bool assembleJournal(const JournalSource& source, FileBytes& out) {
    JournalOut counted(nullptr);
    if (!journalBody(source, counted)) return false;
    std::size_t total = kFrozenPrefixSize + counted.size() + kJournalChecksumSize;
    // The total is stored in 32 bits, the checksum's own bytes included; a reader looks for the
    // mark or record at that distance from the start.
    if (total >= kAbsentFile) return false;
    FileBytes result;
    result.bytes.reset(new (std::nothrow) unsigned char[total]);
    if (!result.bytes) throw kXStringNoMemory;
    result.size = total;
    unsigned char* start = result.bytes.get();
    JournalPrefix prefix{kJournalMagic, kJournalVersion, static_cast<std::uint32_t>(total),
                         source.before.turnLength, source.before.turnPrefixChecksum};
    ByteFieldWriter prefixWriter(start, kFrozenPrefixSize);
    journalPrefixFields(prefixWriter, prefix);
    JournalOut written(start + kFrozenPrefixSize);
    // The result needs no look: the same source has just passed the same checks while being
    // counted.
    journalBody(source, written);
    // Must come last, since it sums the prefix and the body as they finally stand.
    putChecksum(start + total - kJournalChecksumSize, journalChecksum(start, total - kJournalChecksumSize));
    out = std::move(result);
    return true;
}

// Tells how long assembleJournal's result would be from the plan alone, before any file is read. A
// pointerFileLength of kAbsentFile adds no bytes, the same as 0.
std::size_t journalLengthFor(const RunPlan& plan, std::uint32_t pointerFileLength) {
    JournalSource source;
    source.before.pointers.length = pointerFileLength;
    // Counting reads no byte (no bytes are given), and no ship lies outside a
    // file this long.
    source.shipSize = static_cast<std::size_t>(-1);
    source.plan = &plan;
    JournalOut counted(nullptr);
    journalBody(source, counted);
    return kFrozenPrefixSize + counted.size() + kJournalChecksumSize;
}
