#pragma once
// The libcurl side of MailTransfer: one SMTP exchange on the calling thread.
//
// Gives: smtp and smtps only, TLS required (STARTTLS on smtp), peer and host verified,
// the server's replies read through the debug channel so a refusal is reported in the
// server's words, every other failure told as the exchanges of CurlEngine.h tell theirs
// (errorFor, a server not reached or silent named by its host and port) but for the two
// only a mail meets (no STARTTLS offered, a login refused), waits cut by its longest
// time-out, and a cancellation that wakes the exchange's wait at once. Leaves out:
// everything MailTransfer.h leaves out.
#include "platform/net/MailTransfer.h"

namespace plat::curl {

// The address checks of MailTransfer are done by the caller. `caFile` is the PEM file of
// the trusted authorities, "" for the system's store.
// `cancellation` may be null.
MailTransferResult sendMail(const MailServer& server, const MailEnvelope& envelope,
                            const std::string& message, const std::string& caFile,
                            MailCancellation* cancellation);

} // namespace plat::curl
