#pragma once
// One entry of an ad cycle's queue: which banner source to ask and, for house ads, the
// server to ask.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class AdProvider {
  public:
    enum : int32_t {
        IAd = 1,
        InMobi = 2,
        Mobclix = 3,
        MillennialMedia = 4,
        House = 5,
        HouseWithDevice = 6,
        AdMob = 7
    };

    // The provider a list entry names (compared in lower case), or nothing. A house entry
    // names one only while the house-ad server is set ("ads.house.url"), and asks that
    // server unless it names its own URL.
    static std::shared_ptr<AdProvider> providerFromString(const std::string& entry);

    AdProvider(int32_t providerId, std::optional<std::string> providerUrl)
        : providerUrl_(std::move(providerUrl)), providerId_(providerId) {}

    const std::optional<std::string>& providerUrl() const { return providerUrl_; }
    int32_t providerId() const { return providerId_; }
    bool isHouse() const { return providerId_ == House || providerId_ == HouseWithDevice; }

  private:
    std::optional<std::string> providerUrl_;
    int32_t providerId_;
};
