#pragma once

#include <string>
#include <vector>

namespace devserver {

// The migration files of a folder laid out as the hosted service's tooling
// lays it out (<14-digit timestamp>_<name>.sql), in the order they apply.
// Other files are ignored; a missing folder is an error.
std::vector<std::string> migrationFiles(const std::string &dir);

} // namespace devserver
