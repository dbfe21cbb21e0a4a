#pragma once
// Reading a mail server's replies (RFC 5321, section 4.2) out of the lines it sends.
//
// Gives: a reader fed the server's bytes in any pieces, which joins the lines of a
// multi-line reply ("250-..." up to "250 ...") into one reply of a three-digit code and
// its text, remembers the last complete reply and the last one that refused something
// (a code of 400 or more), and caps what it keeps, so an endless or hostile server
// cannot grow it. A line that does not start with three digits ends nothing and is
// kept as text of the reply under way.
// Leaves out: enhanced status codes as numbers (they stay part of the text), and
// checking that the lines of one reply repeat the same code.
#include <optional>
#include <string>
#include <string_view>

namespace plat {

struct SmtpReply {
    int code = 0;
    std::string text; // the lines' texts joined by single spaces

    // "550 5.1.1 No such user", as shown to a user.
    std::string description() const;
};

class SmtpReplyReader {
  public:
    void feed(std::string_view bytes);

    const std::optional<SmtpReply>& lastReply() const { return last_; }
    const std::optional<SmtpReply>& lastRefusal() const { return refusal_; }

    static constexpr size_t kMaxLine = 1000; // RFC 5321's limit, counted with CRLF
    static constexpr size_t kMaxReplyText = 2048;

  private:
    void line(std::string_view text);

    std::string partial_; // bytes of a line not yet ended
    bool partialOverflowed_ = false;
    SmtpReply current_;
    bool inReply_ = false;
    std::optional<SmtpReply> last_;
    std::optional<SmtpReply> refusal_;
};

} // namespace plat
