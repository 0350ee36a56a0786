#pragma once
// DatabaseLock: a running server owns its database file, so that the ranges it keeps in memory
// stay equal to the stored ones. The lock is an exclusive lock on the database file itself
// (flock, which SQLite's own locks do not touch), so it holds for the file whatever path names
// it: a symbolic link or another path to the same file meets the same lock. It is held while
// the object lives and dropped by the system when the process ends, however it ends. The file
// is opened for writing (and made, empty, when missing), so a server that could not write its
// database is refused here, before it serves anyone.

#include <string>

namespace appserver {

class DatabaseLock {
 public:
  // Raises rtl::Exception when another holder has the lock (naming the database and what
  // was refused, e.g. "importar"), or when the file or its folder cannot be written (SQLite
  // writes its -wal and -shm files beside the database).
  DatabaseLock(const std::string& databasePath, const std::string& refusedAction);
  ~DatabaseLock();
  DatabaseLock(const DatabaseLock&) = delete;
  DatabaseLock& operator=(const DatabaseLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace appserver
