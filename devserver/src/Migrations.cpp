/*
 * Finds a folder's migration scripts: regular files named as fourteen digits, an underscore, a
 * name and .sql, sorted by name and returned as paths joined to the folder.
 */
#include "Migrations.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <stdexcept>

namespace devserver {

std::vector<std::string> migrationFiles(const std::string &dir) {
  static const std::regex name("^[0-9]{14}_[A-Za-z0-9_-]+\\.sql$");
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec)
    throw std::runtime_error("cannot read the migrations folder " + dir + ": " + ec.message());
  std::vector<std::string> names;
  for (const auto &entry : it) {
    const std::string file = entry.path().filename().string();
    if (entry.is_regular_file() && std::regex_match(file, name))
      names.push_back(file);
  }
  // The fixed-width digit prefix makes string order the same as numeric order.
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  for (const auto &n : names)
    paths.push_back(dir + "/" + n);
  return paths;
}

} // namespace devserver
