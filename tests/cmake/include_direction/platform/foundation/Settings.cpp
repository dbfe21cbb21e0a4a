// Outside its backend: nlohmann-json is called only from backends/nlohmann_json.
#include <nlohmann/json.hpp>
