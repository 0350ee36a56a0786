#pragma once
// The SQLite file of one local cache: a table's data packet (as the server sent it) and the
// time it was fetched, one row per table. Each call opens the file, does its work and closes
// it, so any thread may call at any time; the file is in WAL mode and waits up to 5 s for
// another writer (another client of the same user). Every failure raises rtl::Exception
// naming the file.

#include <chrono>
#include <optional>
#include <string>

namespace orv::cachefile {

struct StoredCopy {
  std::string packet;  // the encoded data packet
  std::chrono::system_clock::time_point fetchedAt;
};

// Creates the folder (mode 0700) and the file as needed, then replaces the table's copy.
void Store(const std::string& path, const std::string& table, const StoredCopy& copy);
// Nothing when the file or the table's copy does not exist.
std::optional<StoredCopy> Load(const std::string& path, const std::string& table);

}  // namespace orv::cachefile
