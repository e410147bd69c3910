/*
 * Converts registry value data between the text given on update-reg's command line and the bytes
 * that are stored, and back again for display. parseData picks a conversion by type. DWORD and
 * QWORD text becomes little-endian bytes of a fixed width. REG_BINARY hex pairs become raw bytes.
 * Every other type must be UTF-8 text and gets a terminating NUL; REG_MULTI_SZ items also get one
 * NUL each. showData undoes this, showing numbers as 0x-hex and any data it cannot read as plain
 * hex digits. parseTypeName matches names through typeName, so a name it accepts is exactly the
 * name shown.
 */
#include "tools/update-reg/ValueText.h"

#include "platform/registry/RegTree.h"
#include "platform/text/Messages.h"
#include "platform/text/Text.h"
#include "tools/update-reg/Arguments.h"

#include <cstdio>

namespace tools::reg {

using namespace platform::registry;
using platform::text::tr;

namespace {

// Two characters, a backslash and a zero, as typed on a command line. parseMultiString splits on
// them and showData writes them between items, so an item can never contain this pair.
constexpr std::string_view kItemSeparator = "\\0";

// A number of `bytes` bytes, least significant first, from decimal or 0x-hexadecimal text.
std::string parseNumber(const std::string& data, std::size_t bytes, const std::string& type) {
    // The widest value for the width. A shift by 64 would be undefined, so 8 bytes takes all ones
    // instead; 4 bytes gives 4294967295.
    const unsigned long long largest = bytes == 8 ? ~0ull : (1ull << (8 * bytes)) - 1;
    const std::string bad =
        tr("bad %s data '%s': give a number from 0 to %s, decimal or 0x-hexadecimal",
           {type, data, std::to_string(largest)});
    unsigned long long n = 0;
    std::size_t pos = 0;
    // Needs more than two characters, so a bare "0x" is read as decimal and fails on the 'x'.
    const bool hex = data.size() > 2 && data[0] == '0' && (data[1] == 'x' || data[1] == 'X');
    if (hex) {
        pos = 2;
    }
    if (pos >= data.size()) {
        throw InputError(bad);
    }
    const unsigned base = hex ? 16u : 10u;
    for (; pos < data.size(); ++pos) {
        const int d = hex ? platform::text::hexDigitValue(data[pos])
                          : (data[pos] >= '0' && data[pos] <= '9' ? data[pos] - '0' : -1);
        // Refuses a digit that would carry n past largest before multiplying, so the check itself
        // cannot wrap. For 4 bytes in decimal, n = 429496729 accepts a last digit up to 5 and
        // refuses 6.
        if (d < 0 || n > (largest - static_cast<unsigned>(d)) / base) {
            throw InputError(bad);
        }
        n = n * base + static_cast<unsigned>(d);
    }
    // Least significant byte first: 0x1234 with 4 bytes gives 34 12 00 00.
    std::string out(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) {
        out[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    }
    return out;
}

std::string parseBinary(const std::string& data) {
    const std::string bad = tr("bad REG_BINARY data '%s': give hex digits, two a byte, "
                               "optionally separated by commas",
                               {data});
    std::string out;
    // One comma anywhere makes the whole text comma-separated pairs; otherwise it is cut every two
    // characters. So "0A1B" and "0A,1B" both give two bytes, while "0A1B,2C" fails on its
    // four-character first item.
    const bool commas = data.find(',') != std::string::npos;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t end = commas ? data.find(',', pos) : pos + 2;
        if (end == std::string::npos || end > data.size()) {
            end = data.size();
        }
        const std::string item = data.substr(pos, end - pos);
        // Catches an odd final digit when there are no commas. With commas, it catches an empty or
        // over-long item, such as the one a leading or doubled comma leaves.
        if (item.size() != 2) {
            throw InputError(bad);
        }
        int byte = 0;
        for (const char c : item) {
            const int d = platform::text::hexDigitValue(c);
            if (d < 0) {
                throw InputError(bad);
            }
            byte = byte * 16 + d;
        }
        out += static_cast<char>(byte);
        pos = commas ? end + 1 : end;
        // Checked after the item is taken because the loop would otherwise end with pos past the
        // text and accept "0A,".
        if (commas && end == data.size() - 1) {
            throw InputError(bad); // a trailing comma
        }
    }
    return out;
}

std::string parseMultiString(const std::string& data) {
    std::string out;
    // Empty text stores a single NUL instead of failing the empty-item check below.
    if (data.empty()) {
        return std::string(1, '\0');
    }
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = data.find(kItemSeparator, pos);
        // npos as the length takes the rest of the text for the last item.
        const std::string item = data.substr(pos, end == std::string::npos ? end : end - pos);
        if (item.empty()) {
            throw InputError(
                tr("bad REG_MULTI_SZ data '%s': an empty item would end the list", {data}));
        }
        out += item;
        out += '\0';
        if (end == std::string::npos) {
            break;
        }
        pos = end + kItemSeparator.size();
    }
    // The extra NUL after the last item's own ends the list: items a and b become a, NUL, b, NUL,
    // NUL.
    out += '\0';
    return out;
}

// The number whose bytes, least significant first, the data holds.
unsigned long long littleEndian(const std::string& data) {
    unsigned long long n = 0;
    // Walks from the last byte down, so the first byte ends up least significant. showData calls
    // it only with four or eight bytes.
    for (std::size_t i = data.size(); i-- > 0;) {
        n = (n << 8) | static_cast<unsigned char>(data[i]);
    }
    return n;
}

std::string hexText(const std::string& data) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : data) {
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

} // namespace

std::string typeName(std::uint32_t type) {
    static const char* const kNames[] = {"REG_NONE",
                                         "REG_SZ",
                                         "REG_EXPAND_SZ",
                                         "REG_BINARY",
                                         "REG_DWORD",
                                         "REG_DWORD_BIG_ENDIAN",
                                         "REG_LINK",
                                         "REG_MULTI_SZ",
                                         "REG_RESOURCE_LIST",
                                         "REG_FULL_RESOURCE_DESCRIPTOR",
                                         "REG_RESOURCE_REQUIREMENTS_LIST",
                                         "REG_QWORD"};
    // Types past the table, such as 0x20, get the generated name REG_0x20, which parseTypeName
    // never accepts.
    if (type < sizeof kNames / sizeof kNames[0]) {
        return kNames[type];
    }
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "REG_0x%X", type);
    return buffer;
}

std::uint32_t parseTypeName(const std::string& name) {
    const std::string upper = platform::text::asciiUpper(name);
    // Only these six types can be written; the other names in the table can be shown but not
    // parsed.
    for (const std::uint32_t type :
         {kRegSz, kRegExpandSz, kRegMultiSz, kRegDword, kRegQword, kRegBinary}) {
        if (upper == typeName(type)) {
            return type;
        }
    }
    throw InputError(tr("unknown value type '%s': use REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ, "
                        "REG_DWORD, REG_QWORD or REG_BINARY",
                        {name}));
}

std::string parseData(std::uint32_t type, const std::string& data) {
    if (type == kRegDword) {
        return parseNumber(data, 4, typeName(type));
    }
    if (type == kRegQword) {
        return parseNumber(data, 8, typeName(type));
    }
    if (type == kRegBinary) {
        return parseBinary(data);
    }
    // Every type not handled above is treated as text here and stored as one NUL-terminated
    // string.
    if (!platform::text::isValidUtf8(data)) {
        throw InputError(tr("the data of a %s value must be UTF-8 text", {typeName(type)}));
    }
    if (type == kRegMultiSz) {
        return parseMultiString(data);
    }
    return data + '\0';
}

std::string showData(std::uint32_t type, const std::string& data) {
    if (isTextType(type)) {
        std::string text = data;
        // Strips the NUL that parseData appended, so a value shown can be given back as --data.
        if (!text.empty() && text.back() == '\0') {
            text.pop_back();
        }
        if (type != kRegMultiSz) {
            return text;
        }
        // The list's second NUL goes too, and each NUL left between items is shown as the
        // separator.
        if (!text.empty() && text.back() == '\0') {
            text.pop_back();
        }
        std::string out;
        for (const char c : text) {
            if (c == '\0') {
                out += kItemSeparator;
            } else {
                out += c;
            }
        }
        return out;
    }
    char buffer[24];
    // A number is shown only when the size matches its type; otherwise the bytes fall through to
    // hex.
    if ((type == kRegDword && data.size() == 4) || (type == kRegQword && data.size() == 8)) {
        std::snprintf(buffer, sizeof buffer, "0x%llx", littleEndian(data));
        return buffer;
    }
    if (type == kRegDwordBigEndian && data.size() == 4) {
        // Reversing the four bytes lets littleEndian read the big-endian value.
        const std::string swapped{data[3], data[2], data[1], data[0]};
        std::snprintf(buffer, sizeof buffer, "0x%llx", littleEndian(swapped));
        return buffer;
    }
    return hexText(data);
}

} // namespace tools::reg
