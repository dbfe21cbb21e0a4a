// The application bundle's resources: files looked up by name and type inside the bundle
// folder (Paths::bundleDirectory()).
//
// Gives: the paths of every resource of a type in a bundle folder, sorted by file name with
// runs of digits compared as numbers ("2.png" before "10.png"), and the path of one named
// resource when it exists. A type is a file extension without its dot and matches exactly
// (case-sensitive, as on the device); an empty type matches every file.
// Leaves out: localised resource folders, bundle identifiers and info dictionaries, other
// bundles than the application's own. Safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plat {

class Bundle {
  public:
    Bundle() = delete;

    // Regular files of `type` in `directory` (relative to the bundle folder; "" is the
    // bundle folder itself), full paths in listing order. A missing folder lists nothing.
    static std::vector<std::string> pathsForResourcesOfType(const std::string& type,
                                                            const std::string& directory);

    // The path of `name`.`type` in `directory` when that regular file exists.
    static std::optional<std::string> pathForResource(const std::string& name, const std::string& type,
                                                      const std::string& directory);

    // The listing order: negative when `a` sorts before `b`. Digit runs compare by value, a
    // run with more leading zeros first when the values are equal; other characters by byte.
    static int compareFileNames(const std::string& a, const std::string& b);
};

} // namespace plat
