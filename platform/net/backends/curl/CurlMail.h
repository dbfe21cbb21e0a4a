#pragma once
// The libcurl side of MailTransfer: one SMTP exchange on the calling thread.
//
// Gives: smtp and smtps only, TLS required (STARTTLS on smtp), peer and host verified,
// the server's replies read through the debug channel so a refusal is reported in the
// server's words, a server not reached or silent named by its host and port (as the
// exchanges of CurlEngine.h name theirs), waits cut by its longest time-out. Leaves out:
// everything MailTransfer.h leaves out.
#include "platform/net/MailTransfer.h"

namespace plat::curl {

// The address checks of MailTransfer are done by the caller. `caFile` is the PEM file of
// the trusted authorities, "" for the system's store.
MailTransferResult sendMail(const MailServer& server, const MailEnvelope& envelope,
                            const std::string& message, const std::string& caFile);

} // namespace plat::curl
