/*
 * Keeps credentials in the desktop keyring through synchronous libsecret calls, each entry found
 * by the same schema's "service" and "account" attributes. Set, get and remove each make one
 * blocking call and pass its GError to failed(), which frees it, so no path leaks an error.
 * probeSecretService checks, in order and stopping at the first failure, that a session bus
 * address exists and would not autolaunch, that a private connection opens, that the Secret
 * Service name is owned or activatable, and that a session with it opens; each failure leaves its
 * own reason.
 */
#include "platform/security/backends/libsecret/LibsecretCredentialStore.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <string_view>
#include <sys/stat.h>

namespace plat::credential_backends {

namespace {

const SecretSchema* schema() {
    // Built once on first use, with thread-safe static initialisation; the returned pointer stays
    // valid for the whole run, and the zeroed entries after the two attributes end the attribute
    // list.
    static const SecretSchema value = [] {
        SecretSchema s{};
        s.name = "org.jibberloo.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &value;
}

// Takes ownership of a GError and tells whether there was one.
bool failed(GError* error) {
    if (!error) return false;
    g_error_free(error);
    return true;
}

class LibsecretCredentialStore final : public CredentialStoreBackend {
  public:
    bool set(const std::string& service, const std::string& account, const std::string& secret) override {
        GError* error = nullptr;
        const std::string label = "Jibberloo: " + service + " (" + account + ")";
        const gboolean stored = secret_password_store_sync(
            schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error, "service",
            service.c_str(), "account", account.c_str(), nullptr);
        // failed() runs first, so the error is freed even when the store reports success; success
        // needs both no error and a true result.
        return !failed(error) && stored;
    }

    std::optional<std::string> get(const std::string& service, const std::string& account) override {
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", service.c_str(),
                                                    "account", account.c_str(), nullptr);
        // A missing item gives a null secret with no error, so "not stored" and "lookup failed"
        // both end as nothing.
        if (failed(error) || !secret) return std::nullopt;
        std::string value(secret);
        // The copy is taken before libsecret's own buffer is released with its matching free call.
        secret_password_free(secret);
        return value;
    }

    bool remove(const std::string& service, const std::string& account) override {
        GError* error = nullptr;
        secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), "account",
                                   account.c_str(), nullptr);
        // The clear call's own result is ignored, so removing an entry that never existed still
        // counts as success.
        return !failed(error);
    }
};

// A non-empty address is accepted without trying it, e.g. "unix:path=/run/user/1000/bus" returns
// true at once; only an "autolaunch:" address is refused, so the probe never starts a bus of its
// own.
bool hasSessionBus(std::string& reason) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) {
        if (std::string_view(address).starts_with("autolaunch:")) {
            reason = "the session bus address would autolaunch a bus";
            return false;
        }
        return true;
    }
    // GDBus's fallback when the address is unset: the user's bus socket.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    // The path must exist and be a socket; a plain file named "bus" does not count.
    if (runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 &&
        S_ISSOCK(info.st_mode))
        return true;
    reason = "no D-Bus session bus";
    return false;
}

// True when the name has an owner, or else when the bus lists it as activatable. Each of the two
// calls waits at most kTimeoutMs, so the whole check takes up to about four seconds, and any error
// means false.
bool nameAvailable(GDBusConnection* bus, const char* name) {
    constexpr int kTimeoutMs = 2000;
    GError* error = nullptr;
    GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &error);
    if (failed(error)) return false;
    gboolean hasOwner = FALSE;
    g_variant_get(owned, "(b)", &hasOwner);
    g_variant_unref(owned);
    if (hasOwner) return true;

    GVariant* activatable = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListActivatableNames",
        nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &error);
    if (failed(error)) return false;
    GVariantIter* names = nullptr;
    g_variant_get(activatable, "(as)", &names);
    bool found = false;
    const gchar* each = nullptr;
    // "&s" borrows each string from the variant, so nothing is freed per name; the loop stops at
    // the first match.
    while (!found && g_variant_iter_next(names, "&s", &each))
        found = std::string_view(each) == name;
    g_variant_iter_free(names);
    g_variant_unref(activatable);
    return found;
}

} // namespace

std::unique_ptr<CredentialStoreBackend> makeLibsecretStore() {
    return std::make_unique<LibsecretCredentialStore>();
}

bool probeSecretService(std::string& reason) {
    if (!hasSessionBus(reason)) return false;
    // A connection of the probe's own rather than GDBus's shared one, which a stalled
    // earlier attempt would still hold.
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (failed(error) || !address) {
        reason = "the session bus cannot be reached";
        return false;
    }
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (failed(error) || !bus) {
        reason = "the session bus cannot be reached";
        return false;
    }
    const bool available = nameAvailable(bus, "org.freedesktop.secrets");
    // The private connection is closed and released before the Secret Service step; this probe
    // needs it only for the name check.
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    if (!available) {
        reason = "no Secret Service on the session bus";
        return false;
    }
    // Asks for an open session as well as the service object, so a service that owns the name but
    // does not answer fails here.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (failed(error) || !service) {
        reason = "the Secret Service does not answer";
        return false;
    }
    // The service object only proves the service answers and is released at once.
    g_object_unref(service);
    return true;
}

} // namespace plat::credential_backends
