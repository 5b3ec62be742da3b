// The outgoing message files on any bytes: the input is a 16-bit length,
// that many bytes of mess.tmp, then messpnt.tmp. Every reader runs, then an
// append, a replacement and a deletion, each checked against what the files
// must then hold.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "GameFile.h"
#include "OutgoingMessages.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// A successful send must leave message n holding exactly what was sent (the
// texts sent end in no white space, which reading would trim).
void requireStored(std::uint16_t n, const OUTMESS& sent) {
    std::unique_ptr<OUTMESS> back(readMessage(n));
    require(back != nullptr);
    require(back->player == sent.player && back->length == sent.length && back->offset == sent.offset);
    require(std::strcmp(back->text, sent.text) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    GameDir = fuzz::scratchFolder().c_str();
    fuzz::InputReader input(data, size);
    std::size_t textLength = input.u16();
    std::uint8_t which = input.byte();
    const std::uint8_t* texts = nullptr;
    textLength = input.take(textLength, texts);
    const std::uint8_t* pointers = nullptr;
    std::size_t pointerLength = input.rest(pointers);
    fuzz::writeFile(fuzz::scratchFile(kMessageTextFile), texts, textLength);
    fuzz::writeFile(fuzz::scratchFile(kMessagePointerFile), pointers, pointerLength);

    std::uint16_t count = countMessages();
    std::unique_ptr<OUTMESS[]> all(readAllMessages());
    for (std::uint16_t k = 0; k <= count && k < 12; ++k) delete readMessage(k);
    delete readMessage(static_cast<std::uint16_t>(count + 1));

    OUTMESS appended{};
    appended.player = 7;
    appended.text = "-(r0000) fuzz\rline two";
    if (sendMessage(0, appended)) {
        require(countMessages() == count + 1);
        requireStored(static_cast<std::uint16_t>(count + 1), appended);
        count = countMessages();
    } else {
        require(countMessages() == count);
    }

    if (count > 0) {
        std::uint16_t n = static_cast<std::uint16_t>(which % count + 1);
        OUTMESS replacement{};
        replacement.player = 8;
        replacement.text = (which & 1) ? "x" : "-(r0000) a longer replacement\rtext";
        if (sendMessage(n, replacement)) requireStored(n, replacement);
        require(countMessages() == count);

        std::uint16_t k = static_cast<std::uint16_t>((which >> 1) % count + 1);
        if (deleteMessage(k)) require(countMessages() == count - 1);
    }
    return 0;
}
