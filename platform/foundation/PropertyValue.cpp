/*
 * Parses property lists held in memory or read from a regular file, choosing the binary or the XML
 * reader from the leading bytes, and writes XML through the libplist backend and an atomic file
 * write. Binary input goes through a reader that checks the 32-byte trailer and then decodes
 * objects recursively from the offset table, charging a shared budget on every visit so an object
 * referenced many times is counted each time. XML input is first scanned for element depth and
 * then handed to the backend with the depth and value limits. Failures come back as text through
 * an optional pointer, and file reads prefix the path.
 */
#include "platform/foundation/PropertyValue.h"

#include "platform/foundation/FileContents.h"
#include "platform/foundation/backends/libplist/LibplistPropertyList.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace plat {

// The pointer refers into this value's map and stays usable until that entry is removed or the
// value is destroyed.
const PropertyValue* PropertyValue::find(const std::string& key) const {
    if (!isDictionary()) return nullptr;
    const auto& dictionary = asDictionary();
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

namespace {

// A null `error` means the caller discards the message.
void setError(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

// What a property list may hold before it is refused: far beyond any defaults file, and
// small enough that reading never exhausts the stack or the memory.
constexpr std::size_t kLargestFile = 8 << 20;  // bytes
// 8 << 20 is 8 MiB of file; 1 << 15 is 32768 values; 16 << 20 is 16 MiB of string and data bytes.
constexpr int kDeepestNesting = 128;           // arrays and dictionaries inside each other
constexpr std::size_t kMostValues = 1 << 15;   // values, counting every reference again
constexpr std::size_t kMostContent = 16 << 20; // bytes of strings and data, likewise

struct Budget {
    std::size_t values = 0;
    std::size_t content = 0;
    std::string problem;

    // Counts one value and adds `bytes` of content; once either cap is passed `problem` stays
    // non-empty, so every later call fails as well.
    bool spend(std::size_t bytes) {
        if (++values > kMostValues) problem = "holds more than " + std::to_string(kMostValues) + " values";
        content += bytes;
        if (content > kMostContent)
            problem = "holds more than " + std::to_string(kMostContent >> 20) + " MiB";
        return problem.empty();
    }
};

// Example: U+00E9 gives 0xC3 0xA9, since 0xE9 >> 6 is 3 and 0xE9 & 0x3F is 0x29. Callers pass at
// most U+10FFFF, and lone surrogates are replaced before this is called.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// The binary format ("bplist00"), read with every offset, count and reference checked
// against the file, nesting bounded and the values a shared object expands into counted
// each time it is referenced.
class BinaryPropertyListReader {
  public:
    BinaryPropertyListReader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

    std::optional<PropertyValue> read(std::string& problem) {
        if (size_ < 8 + 32) return failed(problem, "binary property list cut short");
        // Trailer layout: byte 6 is the width of an offset, byte 7 the width of an object
        // reference, then three big-endian 8-byte fields: object count, index of the top object
        // and start of the offset table.
        const std::uint8_t* trailer = bytes_ + size_ - 32;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        const std::uint64_t count = be(trailer + 8, 8);
        const std::uint64_t top = be(trailer + 16, 8);
        const std::uint64_t table = be(trailer + 24, 8);
        end_ = size_ - 32;
        // The division form checks that count * offsetSize fits between the table start and the
        // trailer without the multiplication overflowing; a table start below 8 would overlap the
        // header.
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count == 0 ||
            top >= count || table < 8 || table > end_ || count > (end_ - table) / offsetSize_)
            return failed(problem, "binary property list with a broken trailer");
        table_ = table;
        count_ = count;
        auto value = object(top, 0);
        if (!value) return failed(problem, problem_);
        return value;
    }

  private:
    static std::optional<PropertyValue> failed(std::string& out, const std::string& problem) {
        out = problem;
        return std::nullopt;
    }
    std::optional<PropertyValue> bad(const std::string& problem) {
        // Only the first problem is kept; outer frames of the recursion just pass the nullopt
        // upward.
        if (problem_.empty()) problem_ = problem;
        return std::nullopt;
    }

    static std::uint64_t be(const std::uint8_t* p, std::size_t width) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value = (value << 8) | p[i];
        return value;
    }
    // Written as length <= end_ - at so that at + length cannot wrap; testing at <= end_ first
    // keeps the subtraction from wrapping too.
    bool has(std::uint64_t at, std::uint64_t length) const { return at <= end_ && length <= end_ - at; }

    // The count after a marker: its low nibble, or an integer object after it.
    bool length(std::uint64_t& at, std::uint8_t info, std::uint64_t& out) {
        // A low nibble of 0xF means the count follows as an integer object whose marker must be
        // 0x10 to 0x13 (1, 2, 4 or 8 bytes). Example: bytes 0x5F 0x10 0x20 give a 32-byte ASCII
        // string, and `at` moves past the 0x10 0x20.
        if (info != 0xF) {
            out = info;
            return true;
        }
        if (!has(at, 1) || (bytes_[at] & 0xF0) != 0x10 || (bytes_[at] & 0x0F) > 3) return false;
        const std::size_t width = std::size_t(1) << (bytes_[at] & 0x0F);
        if (!has(at + 1, width)) return false;
        out = be(bytes_ + at + 1, width);
        at += 1 + width;
        return true;
    }

    std::optional<PropertyValue> object(std::uint64_t index, int depth) {
        if (index >= count_) return bad("binary property list refers to a missing object");
        // Every visit is charged, including repeated references to the same index, which bounds
        // how far shared objects can expand.
        if (!budget_.spend(0)) return bad(budget_.problem);
        // Within bounds: index < count_ here, and read() checked that the whole offset table fits
        // before the trailer.
        const std::uint64_t offset = be(bytes_ + table_ + index * offsetSize_, offsetSize_);
        // An offset below 8 would point into the header.
        if (offset < 8 || !has(offset, 1)) return bad("binary property list object outside the file");
        std::uint64_t at = offset + 1;
        const std::uint8_t marker = bytes_[offset];
        const std::uint8_t info = marker & 0x0F;
        switch (marker >> 4) {
        case 0x0:
            // 0x08 is false and 0x09 true; 0x00 (null) is refused because a file is not meant to
            // hold it.
            if (marker == 0x08 || marker == 0x09) return PropertyValue(marker == 0x09);
            return bad("binary property list holds a null or an unknown value");
        case 0x1: {
            // info 0 to 4 gives widths of 1, 2, 4, 8 or 16 bytes.
            if (info > 4 || !has(at, std::size_t(1) << info))
                return bad("binary property list integer cut short");
            const std::size_t width = std::size_t(1) << info;
            // 16-byte integers keep their low 64 bits; 8-byte ones are signed.
            const std::uint64_t value = be(bytes_ + at + (width > 8 ? width - 8 : 0), width > 8 ? 8 : width);
            // Widths under 8 bytes come out zero-extended (a 1-byte 0xFF is 255); an 8-byte
            // all-0xFF value becomes -1 through the cast.
            return PropertyValue(static_cast<std::int64_t>(value));
        }
        case 0x2:
        case 0x3: {
            const bool date = marker == 0x33;
            // Accepts only 0x22 (4-byte real), 0x23 (8-byte real) and 0x33 (a date stored as an
            // 8-byte real).
            if ((!date && info != 2 && info != 3) || (marker >> 4 == 0x3 && !date))
                return bad("binary property list holds an unknown value");
            const std::size_t width = std::size_t(1) << (date ? 3 : info);
            if (!has(at, width)) return bad("binary property list number cut short");
            const std::uint64_t raw = be(bytes_ + at, width);
            double value = 0;
            if (width == 4) {
                float f;
                const std::uint32_t narrow = std::uint32_t(raw);
                // The bits read big-endian are copied into the floating-point value unchanged, not
                // converted numerically.
                std::memcpy(&f, &narrow, 4);
                value = f;
            } else {
                std::memcpy(&value, &raw, 8);
            }
            return date ? PropertyValue::date(value) : PropertyValue(value);
        }
        case 0x4:
        case 0x5:
        case 0x6: {
            std::uint64_t n = 0;
            if (!length(at, info, n)) return bad("binary property list count cut short");
            const bool utf16 = marker >> 4 == 0x6;
            // Checked before n * 2 so that the multiplication cannot overflow.
            if (utf16 && n > end_ / 2) return bad("binary property list string outside the file");
            const std::uint64_t bytes = utf16 ? n * 2 : n;
            if (!has(at, bytes)) return bad("binary property list string or data outside the file");
            if (!budget_.spend(bytes)) return bad(budget_.problem);
            const std::uint8_t* p = bytes_ + at;
            // 0x4 is data and 0x5 an ASCII string, both kept as raw bytes; 0x6 is big-endian
            // UTF-16, converted to UTF-8 below.
            if (marker >> 4 == 0x4) return PropertyValue(PropertyValue::Data(p, p + bytes));
            if (!utf16) return PropertyValue(std::string(reinterpret_cast<const char*>(p), bytes));
            std::string text;
            for (std::uint64_t i = 0; i < n; ++i) {
                std::uint32_t code = std::uint32_t(p[2 * i] << 8 | p[2 * i + 1]);
                if (code >= 0xD800 && code < 0xDC00 && i + 1 < n) {
                    const std::uint32_t low = std::uint32_t(p[2 * i + 2] << 8 | p[2 * i + 3]);
                    if (low >= 0xDC00 && low < 0xE000) {
                        // Example: 0xD83D followed by 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
                        // 0x1F600.
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        ++i;
                    }
                }
                if (code >= 0xD800 && code < 0xE000) code = 0xFFFD; // a lone surrogate
                appendUtf8(text, code);
            }
            return PropertyValue(std::move(text));
        }
        case 0x8: {
            if (!has(at, info + 1u)) return bad("binary property list identifier cut short");
            // An identifier of info + 1 bytes is returned as an ordinary integer.
            return PropertyValue(static_cast<std::int64_t>(be(bytes_ + at, info + 1u)));
        }
        case 0xA:
        case 0xD: {
            // Checked before any child is read; the top object is depth 0.
            if (depth >= kDeepestNesting)
                return bad("nested deeper than " + std::to_string(kDeepestNesting) + " levels");
            std::uint64_t n = 0;
            if (!length(at, info, n)) return bad("binary property list count cut short");
            const bool dictionary = marker >> 4 == 0xD;
            // The division bounds n before n * refSize_ is formed; a dictionary holds n key
            // references followed by n value references.
            if (n > end_ / refSize_ / (dictionary ? 2 : 1) || !has(at, n * refSize_ * (dictionary ? 2 : 1)))
                return bad("binary property list references outside the file");
            auto ref = [&](std::uint64_t i) { return be(bytes_ + at + i * refSize_, refSize_); };
            if (!dictionary) {
                PropertyValue::Array array;
                for (std::uint64_t i = 0; i < n; ++i) {
                    auto item = object(ref(i), depth + 1);
                    if (!item) return std::nullopt;
                    array.push_back(std::move(*item));
                }
                return PropertyValue(std::move(array));
            }
            PropertyValue::Dictionary dictionary_;
            for (std::uint64_t i = 0; i < n; ++i) {
                auto key = object(ref(i), depth + 1);
                if (!key) return std::nullopt;
                if (!key->isString()) return bad("binary property list dictionary key is not a string");
                auto item = object(ref(n + i), depth + 1);
                if (!item) return std::nullopt;
                // A repeated key keeps the value read last.
                dictionary_.insert_or_assign(key->asString(), std::move(*item));
            }
            return PropertyValue(std::move(dictionary_));
        }
        default:
            return bad("binary property list holds an unknown value");
        }
    }

    const std::uint8_t* bytes_;
    std::size_t size_;
    std::uint64_t end_ = 0;
    std::uint64_t table_ = 0;
    std::uint64_t count_ = 0;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    Budget budget_;
    std::string problem_;
};

// How deeply the elements of XML text nest, counted before any recursive reader sees it
// (comments, processing instructions, declarations and CDATA sections skipped).
bool xmlNestingWithin(std::string_view text, int limit) {
    int depth = 0;
    std::size_t i = 0;
    auto skipPast = [&](std::string_view end) {
        const std::size_t found = text.find(end, i);
        i = found == std::string_view::npos ? text.size() : found + end.size();
    };
    while ((i = text.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = text.substr(i);
        // These longer "<!" forms are tested before the plain "<!" branch, which would otherwise
        // end a comment or CDATA section at its first '>'.
        if (rest.starts_with("<!--")) {
            skipPast("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            skipPast("]]>");
        } else if (rest.starts_with("<?")) {
            skipPast("?>");
        } else if (rest.starts_with("<!")) {
            skipPast(">");
        } else if (rest.starts_with("</")) {
            --depth;
            skipPast(">");
        } else {
            // The tag's end, past any quoted attribute values.
            std::size_t close = i + 1;
            char quote = 0;
            // Skipping quoted attribute values keeps a '>' inside one from ending the tag early.
            for (; close < text.size(); ++close) {
                const char c = text[close];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            // An unterminated tag is passed on, so the backend parser produces the error.
            if (close >= text.size()) return true; // the parser reports it
            if (text[close - 1] != '/' && ++depth > limit) return false;
            i = close + 1;
        }
    }
    return true;
}

} // namespace

std::optional<PropertyValue> parsePropertyList(const void* bytes, std::size_t size, std::string* error) {
    if (size == 0) {
        setError(error, "empty property list");
        return std::nullopt;
    }
    if (size > kLargestFile) {
        setError(error, "property list larger than " + std::to_string(kLargestFile >> 20) + " MiB");
        return std::nullopt;
    }
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    // Any input starting with "bplist" goes to the binary reader; only version "00" is accepted.
    if (size >= 6 && std::memcmp(data, "bplist", 6) == 0) {
        // Our own reader: the library's binary reader aborts or runs out of memory on some files.
        if (size < 8 || std::memcmp(data + 6, "00", 2) != 0) {
            setError(error, "unknown binary property list version");
            return std::nullopt;
        }
        std::string problem;
        auto value = BinaryPropertyListReader(data, size).read(problem);
        if (!value) setError(error, problem);
        return value;
    }
    // Allows 130 element levels, two more than the value nesting limit.
    if (!xmlNestingWithin(std::string_view(static_cast<const char*>(bytes), size), kDeepestNesting + 2)) {
        setError(error, "nested deeper than " + std::to_string(kDeepestNesting) + " levels");
        return std::nullopt;
    }
    return libplist::readXML(std::string_view(static_cast<const char*>(bytes), size), kDeepestNesting,
                             kMostValues, error);
}

std::optional<std::string> xmlPropertyList(const PropertyValue& value, std::string* error) {
    return libplist::writeXML(value, error);
}

std::optional<PropertyValue> readPropertyListFile(const std::string& path, std::string* error) {
    // Only a regular file, never through a link or from a FIFO; anything past the cap is
    // refused as a property list larger than it.
    int code = 0;
    // A file over the cap comes back as EFBIG and is reported as too large rather than as a read
    // error.
    std::optional<std::string> bytes = readRegularFile(path, kLargestFile, &code);
    if (!bytes) {
        setError(error, code == EFBIG ? path + ": property list larger than " +
                                            std::to_string(kLargestFile >> 20) + " MiB"
                                      : describeReadError(path, code));
        return std::nullopt;
    }
    std::string reason;
    auto value = parsePropertyList(bytes->data(), bytes->size(), &reason);
    // The path is put in front so the message names the file.
    if (!value) setError(error, path + ": " + reason);
    return value;
}

bool writePropertyListFileAtomically(const std::string& path, const PropertyValue& value,
                                     std::string* error) {
    auto xml = xmlPropertyList(value, error);
    // When conversion fails, nothing is written and `error` already holds the reason.
    if (!xml) return false;
    return writeFileAtomically(path, *xml, error);
}

} // namespace plat
