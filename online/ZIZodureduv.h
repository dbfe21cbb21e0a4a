// The one place through which usage events reach the analytics service.
#pragma once

#include "platform/services/Analytics.h"

#include <cstdint>
#include <string>

class ZIZodureduv {
  public:
    ZIZodureduv() = delete;

    static void event(const std::string& name);
    static void eventWithArgs(const std::string& name, const plat::AnalyticsArguments& args);

    // Sent only the first time `name` occurs in this process, with the argument "seqID":
    // how many one-time events were sent before it (a number, 0 for the first), so the
    // numbers show the order of the first occurrences.
    static void logOneTimeEvent(const std::string& name);
    // Forgets the one-time events sent, so the next of each goes out again and the numbers
    // start from 0, as in a new process. For tests; the program never forgets them.
    static void resetOneTimeEvents();
    // The first start and the first finish of each animation, by its images-folder name.
    static void animStartEvent(const std::string& animationName);
    static void animFinishedEvent(const std::string& animationName);
};

// Every event the program sends, with the names and values of their arguments.
namespace AnalyticsEvents {
inline constexpr char kButtonShowGrid[] = "ButtonShowGrid";
inline constexpr char kButtonCloseGrid[] = "ButtonCloseGrid";
inline constexpr char kGridIcon[] = "GridIcon"; // kAppName, kAppLocation
inline constexpr char kGridGiftAnApp[] = "GridGiftAnApp";
inline constexpr char kGridTellAFriendClick[] = "GridTellAFriendClick";
inline constexpr char kGridTellAFriendEmailSent[] = "GridTellAFriendEmailSent";
inline constexpr char kShareVideoViaEmail[] = "ShareVideoViaEmail";
inline constexpr char kSaveVideoToLibrary[] = "SaveVideoToLibrary";
inline constexpr char kRateApp[] = "RateApp"; // kRate: kYes or kNo
inline constexpr char kShareVideoToYoutube[] = "ShareVideoToYoutube";
inline constexpr char kShareVideoToFacebook[] = "ShareVideoToFacebook";
inline constexpr char kFBLike[] = "FBLike"; // kLike: kYes or kNo
// One-time events: the prefix followed by the animation's images-folder name.
inline constexpr char kAnimStartPrefix[] = "AS_";
inline constexpr char kAnimFinishedPrefix[] = "AF_";

inline constexpr char kAppName[] = "appName";         // the title shown under the grid icon
inline constexpr char kAppLocation[] = "appLocation"; // kOnDevice or kInStore
inline constexpr char kOnDevice[] = "device";
inline constexpr char kInStore[] = "store";
inline constexpr char kRate[] = "rate";
inline constexpr char kLike[] = "like";
inline constexpr char kYes[] = "yes";
inline constexpr char kNo[] = "no";
inline constexpr char kSeqID[] = "seqID";
} // namespace AnalyticsEvents
