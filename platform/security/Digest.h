#pragma once
// Message digests and Base64, the platform's CC_SHA1/CC_MD5 and data Base64 calls.
//
// Gives: SHA-1 (FIPS 180) and MD5 (RFC 1321) of a byte string as lowercase hexadecimal,
// through OpenSSL's EVP interface; Base64 (RFC 4648, standard alphabet, padded) encoding
// without line breaks, and strict decoding that skips ASCII white space (line breaks of
// MIME text) and refuses anything else outside the alphabet, misplaced or missing
// padding, and non-zero bits after the last whole byte. Safe to call from any thread.
// Leaves out: incremental digests, HMAC, other hash functions, URL-safe Base64.
#include <optional>
#include <string>
#include <string_view>

namespace plat {

// 40 lowercase hexadecimal digits.
std::string sha1Hex(std::string_view bytes);
// 32 lowercase hexadecimal digits.
std::string md5Hex(std::string_view bytes);

std::string base64Encode(std::string_view bytes);
// Nothing when `text` is not valid Base64.
std::optional<std::string> base64Decode(std::string_view text);

} // namespace plat
