#pragma once
// The test authority's server certificate for 127.0.0.1, for peers of this library other
// than the HTTP servers. Made once per test program; owned by it.
#include "tests/support/net/TestServers.h"

#include <openssl/ssl.h>

namespace testnet::certs {

// A TLS server context presenting the trusted certificate; the caller frees it.
SSL_CTX* makeTrustedServerContext();
// The same with a certificate of the kind given.
SSL_CTX* makeServerContext(Certificate kind);

} // namespace testnet::certs
