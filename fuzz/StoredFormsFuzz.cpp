// The stored forms of the login's credentials as the product database holds them: the decimal
// digit text of enciphered bytes, and the shift cipher of older databases.

#include "fuzz/FuzzSupport.h"
#include "platform/text/Text.h"
#include "update/connect/CredentialForms.h"
#include "update/connect/DigitText.h"
#include "update/connect/ShiftCipher.h"
#include "update/connect/ShiftKeyTable.h"

#include <string>

namespace {

using update::connect::builtInShiftKeyTable;

// A reading that fails only because windows-1251 cannot hold the text is an answer, not a
// fault.
template <typename Read> void tolerateText(Read read) {
    try {
        read();
    } catch (const platform::text::TextError&) {
    }
}

// The shift cipher works on the byte values 32 to 255; control characters do not survive it.
bool shiftable(std::string_view bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) < 32) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::bytesOf(data, size);

    const std::string bytes = update::connect::DigitsToBytes(input);
    fuzz::require(bytes.size() <= (input.size() + 2) / 3, "one byte at most per group of three");
    if (update::connect::isDigitText(input)) {
        fuzz::require(update::connect::BytesToDigits(bytes) == input,
                      "digit text reads back to the same digits");
    }
    fuzz::require(update::connect::DigitsToBytes(update::connect::BytesToDigits(input)) == input,
                  "any bytes read back from their digit text");

    tolerateText([&] {
        const std::string value = update::connect::readStoredNew(input);
        fuzz::require(platform::text::isValidUtf8(value), "a stored value reads as UTF-8");
    });
    tolerateText([&] {
        const std::string value = update::connect::readStoredOld(input, builtInShiftKeyTable());
        fuzz::require(platform::text::isValidUtf8(value), "an old stored value reads as UTF-8");
    });

    // What the program stores reads back, for every text windows-1251 can hold.
    if (platform::text::isValidUtf8(input)) {
        tolerateText([&] {
            const std::string stored = update::connect::storedFormNew(input);
            fuzz::require(update::connect::isDigitText(stored), "the new form is digit text");
            fuzz::require(update::connect::readStoredNew(stored) == input,
                          "the new form reads back");
        });
        tolerateText([&] {
            if (!shiftable(input)) {
                return;
            }
            const std::string stored =
                update::connect::storedFormOld(input, builtInShiftKeyTable());
            fuzz::require(update::connect::readStoredOld(stored, builtInShiftKeyTable()) == input,
                          "the old form reads back");
        });
    }
    for (const int mode : {1, 2}) {
        if (!shiftable(input)) {
            break;
        }
        const std::string shifted =
            update::connect::shiftEncodeBytes(input, mode, builtInShiftKeyTable());
        fuzz::require(shifted.size() == input.size() && shiftable(shifted),
                      "the shift keeps the length and gives no byte below 32");
        fuzz::require(update::connect::shiftDecodeBytes(shifted, mode, builtInShiftKeyTable()) ==
                          input,
                      "the shift cipher decodes what it encodes");
    }
    return 0;
}
