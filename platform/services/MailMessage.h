#pragma once
// One outgoing mail as RFC 5322/MIME text: what the mail composer sends and saves as a
// draft.
//
// Gives: From, To, Subject (RFC 2047 encoded when not plain ASCII), Date, Message-ID and
// MIME headers; the body as text/plain or text/html in UTF-8 (sent as it is when it is short-
// lined ASCII, else in Base64); attachments as Base64 parts with their type and file
// name; CRLF line ends throughout. Line breaks and other control characters in header
// fields become spaces, so no field can add a header of its own; a type or file name is
// reduced to characters that are safe inside a quoted parameter.
// Leaves out: Cc and Bcc, reply-to, inline images, alternative text and HTML parts,
// RFC 2231 file names (non-ASCII characters of a file name become '_').
#include <string>
#include <vector>

namespace plat {

struct MailAttachment {
    std::string data;
    std::string mimeType;
    std::string fileName;
};

struct MailMessage {
    std::string from; // a bare address; "" leaves the header out (a draft without a sender)
    std::vector<std::string> to;
    std::string subject;
    std::string body;
    bool bodyIsHTML = false;
    std::vector<MailAttachment> attachments;
    double date = 0; // seconds since 2001-01-01, as plat::now()
    // The message's identifier without its angle brackets; "" leaves the header out.
    std::string messageId;

    std::string mimeText() const;
    // A new identifier for this message, "<time>.<digest>@<domain>": the digest of its text,
    // the process and a count of the identifiers made, so no two are alike (and the random
    // source is left alone); the domain is the sender's when it is a plain host name, else
    // "jibberloo.invalid".
    std::string newMessageId() const;
};

} // namespace plat
