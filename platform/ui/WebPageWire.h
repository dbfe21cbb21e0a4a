#pragma once
// The bytes a page's layout request and its answer travel as between the program and the
// page worker (a process of its own: WebPage.h).
//
// Gives: each value written little-endian after a mark that names the format and its
// version. Reading takes the bytes as input from a stranger: every length is checked
// against what is left and against a limit, every number against its range, every index
// against what it indexes, every text to be shown (words, descriptions, the title, forms'
// fields) for well-formed UTF-8, while markup and addresses go as they came; anything else,
// or bytes left over, gives nothing.
#include "platform/ui/WebPageLayout.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace plat {

// The limits a reader holds what it reads to.
inline constexpr size_t kWireMostMarkup = size_t(1) << 20;  // bytes of a request's markup
inline constexpr size_t kWireMostText = size_t(1) << 20;    // bytes of any other text
inline constexpr size_t kWireMostItems = size_t(1) << 22;   // display items, clips, regions
inline constexpr size_t kWireMostEntries = size_t(1) << 20; // pictures, links, forms, fields
inline constexpr int kWireFarthest = 1 << 30;               // points from the page's corner

using WebPageAnswer = std::variant<WebPageLayout, WebPageRefusal>;

std::string encodeRequest(const WebPageRequest& request);
std::optional<WebPageRequest> decodeRequest(std::string_view bytes);

// A refusal is one of the engine's own reasons (WebPageRefusal's first ones).
std::string encodeAnswer(const WebPageAnswer& answer);
std::optional<WebPageAnswer> decodeAnswer(std::string_view bytes);

} // namespace plat
