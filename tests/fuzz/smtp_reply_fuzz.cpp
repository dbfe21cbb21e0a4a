// A mail server's replies: any bytes, fed whole or in two pieces, give the same replies,
// every reply has a three-digit code and text within its caps, and the text a user is
// shown holds no control characters.
#include "platform/net/SmtpReply.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(const std::optional<plat::SmtpReply>& reply) {
    if (!reply) return;
    if (reply->code < 0 || reply->code > 999) std::abort();
    if (reply->text.size() > plat::SmtpReplyReader::kMaxReplyText) std::abort();
    for (unsigned char c : reply->description())
        if (c < 0x20 || c == 0x7f) std::abort();
}

bool same(const std::optional<plat::SmtpReply>& a, const std::optional<plat::SmtpReply>& b) {
    return a.has_value() == b.has_value() && (!a || (a->code == b->code && a->text == b->text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    plat::SmtpReplyReader whole;
    whole.feed(bytes);
    check(whole.lastReply());
    check(whole.lastRefusal());
    if (whole.lastRefusal() && whole.lastRefusal()->code < 400) std::abort();

    plat::SmtpReplyReader pieces;
    const size_t cut = size == 0 ? 0 : data[0] % size;
    pieces.feed(bytes.substr(0, cut));
    pieces.feed(bytes.substr(cut));
    if (!same(whole.lastReply(), pieces.lastReply()) || !same(whole.lastRefusal(), pieces.lastRefusal()))
        std::abort();
    return 0;
}
