/*
 * Keeps the rate question's answers in a property list in the documents folder: a count of
 * answers, which "Rate It!" sets to 3, and the time of the last answer. hasUserRatedApplication
 * reads both to decide whether to hold the question back. openApplicationReviewPage builds the
 * store's review link from a host setting and a store id setting chosen by device kind, then opens
 * it or shows an alert saying why it could not.
 */
#include "sharing/RateQuestion.h"

#include "online/net/URLEncoding.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyValue.h"
#include "platform/foundation/Settings.h"
#include "platform/services/URLOpener.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Localization.h"
#include "sharing/ShareMainView.h"

#include <cstdint>
#include <limits>

namespace {

constexpr char kPropertiesFile[] = "properties.plist";
constexpr char kDidUserRateApp[] = "didUserRateApp";
constexpr char kDidUserRateAppDateAtDate[] = "didUserRateAppDateAtDate";
// The count stored for "Rate It!", and above which the question is never asked again.
constexpr int64_t kRatedCount = 3;
constexpr double kQuietInterval = 57600; // 16 hours
// The settings this edition's review page is made of.
constexpr char kReviewHostSetting[] = "store.review_host";

// Tablet and phone editions have separate store ids, so each reads its own setting.
const char* storeIdSetting() {
    return plat::Device::isTablet() ? "store.id.tablet" : "store.id.phone";
}

std::string propertiesPath() {
    return plat::Paths::appendPathComponent(plat::Paths::documentsDirectory(), kPropertiesFile);
}

// The stored answers; nothing when the file is missing or is no dictionary.
std::optional<plat::PropertyValue::Dictionary> readProperties() {
    std::optional<plat::PropertyValue> read = plat::readPropertyListFile(propertiesPath());
    // A missing, unreadable or non-dictionary file reads as nothing, which hasUserRatedApplication
    // treats as never asked.
    if (!read || !read->isDictionary()) return std::nullopt;
    return read->asDictionary();
}

std::optional<int64_t> storedCount(const plat::PropertyValue::Dictionary& properties) {
    const auto found = properties.find(kDidUserRateApp);
    // A count stored as another type counts as none, so the next answer starts again at 1.
    if (found == properties.end() || !found->second.isInteger()) return std::nullopt;
    return found->second.asInteger();
}

} // namespace

void RateQuestion::showUserApplicationRateDialog() {
    auto alert = plat::AlertView::create(
        plat::localizedString("Like This App?"), plat::localizedString("Please rate it in the App Store!"),
        &screen_, plat::localizedString("No Thanks"), {plat::localizedString("Rate It!")});
    alert->setTag(ShareMainView::kAlertRateApplication);
    alert->show();
}

void RateQuestion::userWasAskedToRateApplication(bool rated) {
    // A file that is no dictionary is started afresh.
    plat::PropertyValue::Dictionary properties = readProperties().value_or(plat::PropertyValue::Dictionary{});
    int64_t count = 1;
    if (const std::optional<int64_t> stored = storedCount(properties))
        count = *stored < std::numeric_limits<int64_t>::max() ? *stored + 1 : *stored;
    // "Rate It!" jumps straight to 3, whatever the earlier answers were.
    if (rated) count = kRatedCount;
    // The time is written for every answer, so each "No Thanks" restarts the 16-hour wait.
    properties[kDidUserRateAppDateAtDate] = plat::PropertyValue::date(plat::now());
    properties[kDidUserRateApp] = count;
    // Nothing to tell the user when this fails: the question simply comes again.
    plat::Paths::ensureDocumentsDirectory();
    plat::writePropertyListFileAtomically(propertiesPath(), plat::PropertyValue(std::move(properties)));
}

bool RateQuestion::hasUserRatedApplication() {
    const std::optional<plat::PropertyValue::Dictionary> properties = readProperties();
    if (!properties) return false;
    const std::optional<int64_t> count = storedCount(*properties);
    if (!count) return false;
    // At 3 or more the question is never asked again. Below that, it is held back while now is
    // less than 57,600 s after the last answer: an answer at 10:00 holds the question until 02:00
    // the next day.
    if (*count >= kRatedCount) return true;
    const auto date = properties->find(kDidUserRateAppDateAtDate);
    // A missing or non-date time lets the question be asked.
    return date != properties->end() && date->second.isDate() &&
           plat::now() < date->second.asDate() + kQuietInterval;
}

std::optional<std::string> RateQuestion::applicationReviewPageURL() {
    const plat::Settings& settings = plat::Settings::shared();
    const std::optional<std::string> host = settings.string(kReviewHostSetting);
    const std::optional<std::string> id = settings.string(storeIdSetting());
    // An empty setting is treated like a missing one.
    if (!host || host->empty() || !id || id->empty()) return std::nullopt;
    // The desktop has no store application: the review page opens in the browser.
    return "https://" + *host +
           "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=" +
           URL_UTF8EncodedString(*id);
}

bool RateQuestion::openApplicationReviewPage() {
    std::string why;
    if (const std::optional<std::string> url = applicationReviewPageURL()) {
        const plat::URLOpenResult opened = plat::openURL(*url);
        // The result tests true on success; otherwise its reason goes into the alert.
        if (opened) return true;
        why = "The store's review page could not be opened: " + opened.reason + ".";
    } else {
        const plat::Settings& settings = plat::Settings::shared();
        // notSetUpText is given only those of the two keys that are missing, so the alert names
        // exactly the settings still to be set.
        why = settings.notSetUpText("The store's review page",
                                    settings.missingKeys({kReviewHostSetting, storeIdSetting()}));
    }
    // The alert has no delegate, so dismissing it reaches no handler; the false return tells the
    // caller not to record the answer.
    plat::AlertView::create(plat::localizedString("Error"), why, nullptr, plat::localizedString("OK"))
        ->show();
    return false;
}

bool RateQuestion::isWrittenInDocuments(std::string_view name) {
    // Only an exact match on the file name counts; a path that ends in it does not.
    return name == kPropertiesFile;
}
