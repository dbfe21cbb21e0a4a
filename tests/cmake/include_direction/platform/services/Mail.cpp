// Services sit on top of the platform's line, but pick no backend of another area.
#include "platform/net/MailTransfer.h"
#include "platform/net/backends/curl/CurlMail.h"
#include "platform/security/CredentialStore.h"
#include "platform/ui/View.h"
