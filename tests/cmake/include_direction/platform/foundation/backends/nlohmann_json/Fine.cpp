// A library in the backend named after it.
#include <nlohmann/json.hpp>
