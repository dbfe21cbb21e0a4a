#pragma once
// Errors of the social network's client: the server's REST errors, the transport's and
// the XML reader's errors passed on, and the client's own (missing settings, a body it
// cannot build, an answer that holds no session, a server that answered with an HTTP
// error or with something other than the call's response).
#include "platform/foundation/PropertyValue.h"

#include <cstdint>
#include <string>

// The REST interface's own errors: the code is the server's "error_code".
inline constexpr const char* kFBRESTErrorDomain = "FacebookRESTErrorDomain";
// Errors the client finds before or after talking to the server.
inline constexpr const char* kFBClientErrorDomain = "FacebookClientErrorDomain";

enum FBClientErrorCode : int {
    kFBErrorSettingMissing = 1,
    kFBErrorSettingInvalid = 2,
    kFBErrorValueContainsBoundary = 3,
    kFBErrorBadSessionAnswer = 4,
    kFBErrorHTTPStatus = 5,
    kFBErrorUnexpectedAnswer = 6,
};

// The REST code that says the session key is no longer valid.
inline constexpr int64_t kFBErrorSessionExpired = 102;

struct FBError {
    std::string domain;
    int64_t code = 0;
    std::string localizedDescription; // never empty: the client's words when the server gave none
    // The server's "request_args", for REST errors; null otherwise.
    plat::PropertyValue requestArgs;
};
