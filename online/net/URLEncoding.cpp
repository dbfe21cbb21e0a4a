/*
 * Both escapers call the platform percent-encoder and differ only in which marks they leave
 * unescaped.
 */
#include "online/net/URLEncoding.h"

#include "platform/foundation/PercentEncoding.h"

std::string URL_UTF8EncodedString(std::string_view text) {
    return plat::percentEncoded(text, plat::kURLUnreservedMarks);
}

std::string URL_StandardEscapedString(std::string_view text) {
    return plat::percentEncoded(text, plat::kURLStandardMarks);
}
