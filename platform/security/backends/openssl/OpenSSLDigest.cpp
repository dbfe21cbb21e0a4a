// Digests and Base64 over OpenSSL's EVP interface; Base64 text is checked here first, since
// the library's decoder is lenient.
#include "platform/security/Digest.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace plat {

namespace {

std::string hexDigest(const EVP_MD* md, std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, md, nullptr) != 1)
        throw std::runtime_error("digest failed");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0xf]);
    }
    return text;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::string sha1Hex(std::string_view bytes) {
    return hexDigest(EVP_sha1(), bytes);
}

std::string md5Hex(std::string_view bytes) {
    return hexDigest(EVP_md5(), bytes);
}

std::string base64Encode(std::string_view bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(written));
    return text;
}

std::optional<std::string> base64Decode(std::string_view text) {
    // Checked here rather than by EVP_DecodeBlock, which accepts padding in the middle
    // and leaves the padding's zero bytes in its output.
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (!isSpace(c)) clean.push_back(c);
    if (clean.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    if (!clean.empty() && clean.back() == '=') ++padding;
    if (clean.size() >= 2 && clean[clean.size() - 2] == '=') ++padding;
    for (size_t i = 0; i < clean.size() - padding; ++i)
        if (base64Value(clean[i]) < 0) return std::nullopt;
    if (padding > 0) {
        // The bits after the last whole byte must be zero (RFC 4648, 3.5: canonical form).
        const int last = base64Value(clean[clean.size() - padding - 1]);
        if ((padding == 1 && (last & 0x3) != 0) || (padding == 2 && (last & 0xf) != 0)) return std::nullopt;
    }
    std::string bytes(clean.size() / 4 * 3, '\0');
    if (clean.empty()) return bytes;
    const int decoded =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    if (decoded < 0) return std::nullopt;
    bytes.resize(static_cast<size_t>(decoded) - padding);
    return bytes;
}

} // namespace plat
