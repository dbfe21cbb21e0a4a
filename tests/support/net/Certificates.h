#pragma once
// The test authority's server certificate for 127.0.0.1, for peers of this library other
// than the HTTP servers. Made once per test program; owned by it.
#include <openssl/ssl.h>

namespace testnet::certs {

// A TLS server context presenting the trusted certificate; the caller frees it.
SSL_CTX* makeTrustedServerContext();

} // namespace testnet::certs
