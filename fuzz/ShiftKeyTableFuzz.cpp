// A site's key table file for the shift cipher: read, and when it is a table, written out and
// read again and used on the input's own bytes.

#include "fuzz/FuzzSupport.h"
#include "update/connect/ShiftCipher.h"
#include "update/connect/ShiftKeyTable.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::bytesOf(data, size);
    update::connect::ShiftKeyTable table;
    try {
        table = update::connect::parseShiftKeyTable(text, "key table");
    } catch (const update::connect::ShiftKeyTableError& error) {
        fuzz::require(std::string_view(error.what()).find("key table") != std::string_view::npos,
                      "the error names the file");
        return 0;
    }
    std::string written;
    for (const std::int32_t value : table) {
        fuzz::require(value >= 1 && value <= 31, "every entry is 1 to 31");
        written += std::to_string(value) + ",";
    }
    fuzz::require(update::connect::parseShiftKeyTable(written, "written") == table,
                  "a table reads back from its text");
    // The cipher works on the byte values 32 to 255; the text's other bytes are left out.
    std::string shiftable;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 32) {
            shiftable += c;
        }
    }
    for (const int mode : {1, 2}) {
        const std::string shifted = update::connect::shiftEncodeBytes(shiftable, mode, table);
        fuzz::require(update::connect::shiftDecodeBytes(shifted, mode, table) == shiftable,
                      "the cipher under a site's table decodes what it encodes");
    }
    return 0;
}
