/*
 * Turns a MailMessage into the text of a mail. That text has headers with CRLF line ends, a body
 * part whose transfer encoding is chosen from its content, and, when there are attachments, a
 * multipart/mixed wrapper whose boundary comes from a hash of the body part. Header values pass
 * through withoutControls, the subject is also encoded as RFC 2047 words, and attachment types and
 * names pass through safeParameter. newMessageId hashes the message's own text (with the id
 * cleared) together with the process id and a process-wide counter.
 */
#include "platform/services/MailMessage.h"

#include "platform/security/Digest.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <unistd.h>

namespace plat {

namespace {

constexpr double kUnixTimeOf2001 = 978307200.0;
// Base64 output is cut into lines of this length, each ending in CRLF.
constexpr size_t kBase64LineLength = 76;

std::string withoutControls(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (unsigned char c : text)
        clean += (c < 0x20 || c == 0x7f) ? ' ' : char(c);
    return clean;
}

// A tab counts as plain text; other control characters, DEL and any byte above it do not.
bool isPlainAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x7f || (c < 0x20 && c != '\t')) return false;
    return true;
}

// RFC 2047 encoded words of at most 45 bytes each, never cutting a UTF-8 sequence.
std::string encodedHeaderText(std::string_view text) {
    if (isPlainAscii(text)) return std::string(text);
    std::string encoded;
    while (!text.empty()) {
        // The cut starts at 45 bytes and steps back over UTF-8 continuation bytes until it lands
        // on the start of a character. If a two-byte character fills bytes 44 and 45, the cut
        // moves to 44.
        size_t cut = std::min<size_t>(45, text.size());
        while (cut < text.size() && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        // If every byte back to the start is a continuation byte, the cut falls back to 45 instead
        // of leaving an empty word.
        if (cut == 0) cut = std::min<size_t>(45, text.size());
        // Each later encoded word goes on a folded continuation line.
        if (!encoded.empty()) encoded += "\r\n ";
        encoded += "=?UTF-8?B?" + base64Encode(text.substr(0, cut)) + "?=";
        text.remove_prefix(cut);
    }
    return encoded;
}

std::string safeParameter(std::string_view text) {
    std::string safe;
    for (unsigned char c : text)
        safe += (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') ? '_' : char(c);
    return safe;
}

std::string wrappedBase64(std::string_view bytes) {
    const std::string encoded = base64Encode(bytes);
    std::string wrapped;
    wrapped.reserve(encoded.size() + encoded.size() / kBase64LineLength * 2 + 2);
    for (size_t at = 0; at < encoded.size(); at += kBase64LineLength)
        wrapped += encoded.substr(at, kBase64LineLength) + "\r\n";
    return wrapped;
}

// The text with every line ending as CRLF.
std::string crlfLines(std::string_view text) {
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        // The CR of a CRLF pair is skipped, and its LF then emits one CRLF; a lone CR or LF also
        // becomes CRLF. So "a\rb\n" becomes "a\r\nb\r\n".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\r' || text[i] == '\n')
            lines += "\r\n";
        else
            lines += text[i];
    }
    // The text always ends with CRLF, so an empty body becomes "\r\n".
    if (lines.size() < 2 || lines.compare(lines.size() - 2, 2, "\r\n") != 0) lines += "\r\n";
    return lines;
}

bool hasLongLine(std::string_view text) {
    size_t run = 0;
    for (char c : text) {
        run = (c == '\n' || c == '\r') ? 0 : run + 1;
        // A run over 998 characters since the last line break sends the body as Base64 instead of
        // 7bit.
        if (run > 998) return true;
    }
    return false;
}

// A host name that can stand as it is on the right of a Message-ID: labels of letters,
// digits and hyphens joined by single dots.
bool isPlainHostName(std::string_view name) {
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.back() == '.') return false;
    char previous = '.';
    for (const char c : name) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && c != '-' && c != '.') return false;
        if (c == '.' && previous == '.') return false;
        previous = c;
    }
    return true;
}

std::string dateHeader(double since2001) {
    // Fractional seconds are rounded down to whole seconds.
    const std::time_t unix = std::time_t(std::floor(since2001 + kUnixTimeOf2001));
    std::tm utc{};
    ::gmtime_r(&unix, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    return text;
}

} // namespace

std::string MailMessage::newMessageId() const {
    // The counter is shared by the whole process and is atomic, so IDs made at once on several
    // threads still differ.
    static std::atomic<uint64_t> made{0};
    // The hash covers the text as it would be with no Message-ID header.
    MailMessage plain = *this;
    plain.messageId.clear();
    const std::string digest =
        sha1Hex(std::to_string(::getpid()) + "." + std::to_string(made++) + "." + plain.mimeText())
            .substr(0, 20);
    const size_t at = from.rfind('@');
    const std::string domain = at == std::string::npos ? std::string() : from.substr(at + 1);
    char time[32];
    std::snprintf(time, sizeof time, "%.0f", std::floor(date + kUnixTimeOf2001));
    // A sender with no '@', or with a domain that is not a plain host name, falls back to a fixed
    // .invalid domain.
    return std::string(time) + "." + digest + "@" + (isPlainHostName(domain) ? domain : "jibberloo.invalid");
}

std::string MailMessage::mimeText() const {
    std::string text;
    if (!from.empty()) text += "From: " + withoutControls(from) + "\r\n";
    if (!to.empty()) {
        text += "To: ";
        for (size_t i = 0; i < to.size(); ++i)
            text += (i == 0 ? "" : ", ") + withoutControls(to[i]);
        text += "\r\n";
    }
    text += "Subject: " + encodedHeaderText(withoutControls(subject)) + "\r\n";
    text += "Date: " + dateHeader(date) + "\r\n";
    if (!messageId.empty()) text += "Message-ID: <" + withoutControls(messageId) + ">\r\n";
    text += "MIME-Version: 1.0\r\n";

    std::string bodyPart =
        std::string("Content-Type: text/") + (bodyIsHTML ? "html" : "plain") + "; charset=utf-8\r\n";
    if (isPlainAscii(body) && !hasLongLine(body))
        bodyPart += "Content-Transfer-Encoding: 7bit\r\n\r\n" + crlfLines(body);
    else
        bodyPart += "Content-Transfer-Encoding: base64\r\n\r\n" + wrappedBase64(body);
    if (attachments.empty()) return text + bodyPart;

    // Neither Base64 nor a boundary line can hold "=_", and the text part is checked.
    std::string boundary = "=_jibberloo_" + sha1Hex(bodyPart).substr(0, 24);
    // Each pass makes the boundary one character longer, until the body part no longer contains
    // it.
    while (bodyPart.find(boundary) != std::string::npos)
        boundary += "_";
    text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    text += "--" + boundary + "\r\n" + bodyPart;
    for (const MailAttachment& attachment : attachments) {
        const std::string name = safeParameter(attachment.fileName);
        text += "--" + boundary + "\r\n";
        text += "Content-Type: " + safeParameter(attachment.mimeType) + "; name=\"" + name + "\"\r\n";
        text += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
        text += "Content-Transfer-Encoding: base64\r\n\r\n";
        text += wrappedBase64(attachment.data);
    }
    text += "--" + boundary + "--\r\n";
    return text;
}

} // namespace plat
