/*
 * Splits the server's bytes into lines in feed() and folds each line into a reply in line(). feed
 * keeps an unended line in partial_ across calls, capped at kMaxLine bytes. line() starts a new
 * reply on the first line after a finished one, takes the code from each coded line, appends the
 * cleaned text, and finishes the reply at a coded line whose fourth character is a space or that
 * is just three digits.
 */
#include "platform/net/SmtpReply.h"

#include <cctype>

namespace plat {

std::string SmtpReply::description() const {
    std::string shown = std::to_string(code);
    if (!text.empty()) shown += " " + text;
    return shown;
}

void SmtpReplyReader::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const size_t newline = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, newline);
        if (!partialOverflowed_) {
            // partial_ never grows past kMaxLine, so room cannot go below zero.
            const size_t room = kMaxLine - partial_.size();
            partial_.append(piece.substr(0, room));
            if (piece.size() > room) partialOverflowed_ = true; // the rest of an overlong line is dropped
        }
        if (newline == std::string_view::npos) return;
        bytes.remove_prefix(newline + 1);
        std::string_view text = partial_;
        // Only a CR just before the LF is removed; a bare LF also ends a line.
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        line(text);
        partial_.clear();
        partialOverflowed_ = false;
    }
}

void SmtpReplyReader::line(std::string_view text) {
    const bool coded = text.size() >= 3 && std::isdigit(static_cast<unsigned char>(text[0])) &&
                       std::isdigit(static_cast<unsigned char>(text[1])) &&
                       std::isdigit(static_cast<unsigned char>(text[2])) &&
                       (text.size() == 3 || text[3] == ' ' || text[3] == '-');
    // "250-PIPELINING" gives "PIPELINING"; "250" alone gives "".
    std::string_view content = coded ? text.substr(text.size() > 3 ? 4 : 3) : text;
    if (!inReply_) {
        current_ = SmtpReply{};
        inReply_ = true;
    }
    // Each coded line sets the code, so the last coded line's code is the one kept.
    if (coded) current_.code = (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0');
    // Keep only printable text: it is shown to the user.
    std::string clean;
    for (char c : content)
        clean += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
    if (!clean.empty() && current_.text.size() < kMaxReplyText) {
        if (!current_.text.empty()) current_.text += ' ';
        current_.text += clean.substr(0, kMaxReplyText - current_.text.size());
    }
    const bool last = coded && (text.size() == 3 || text[3] == ' ');
    if (!last) return;
    inReply_ = false;
    last_ = current_;
    // A later success does not clear refusal_; it keeps the last refusal until another one comes.
    if (current_.code >= 400) refusal_ = current_;
}

} // namespace plat
