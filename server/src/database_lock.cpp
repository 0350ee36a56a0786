/*
 * Acquires the lock in three steps: open the file, take the flock, then check that the folder can
 * be written. A step that fails after the open closes the descriptor and resets it to -1 before
 * raising. The descriptor stays open for the object's whole life because closing it is what
 * releases the flock, so the destructor is the only place a held lock is given up.
 */
#include "database_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "rtl/exceptions.h"

namespace appserver {

DatabaseLock::DatabaseLock(const std::string& databasePath, const std::string& refusedAction) {
  fd_ = ::open(databasePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    const int error = errno;
    throw rtl::Exception("Não é possível " + refusedAction + ": o banco de dados \"" +
                         databasePath + "\" não pode ser aberto para gravação (" +
                         std::strerror(error) + ").");
  }
  // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting, and that
  // case gets its own message below.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    if (error == EWOULDBLOCK) {
      throw rtl::Exception("Não é possível " + refusedAction + ": o banco de dados \"" +
                           databasePath + "\" está em uso por um servidor em execução.");
    }
    throw rtl::Exception("Não foi possível travar o banco de dados \"" + databasePath +
                         "\": " + std::strerror(error));
  }
  std::filesystem::path folder = std::filesystem::path(databasePath).parent_path();
  // A bare file name such as "rentab.db" has an empty parent path, and "." makes access() check
  // the current directory instead.
  if (folder.empty()) folder = ".";
  if (::access(folder.c_str(), W_OK) != 0) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    throw rtl::Exception("Não é possível " + refusedAction + ": a pasta \"" + folder.string() +
                         "\" do banco de dados não aceita gravação (" + std::strerror(error) +
                         "); o banco precisa criar os seus arquivos -wal e -shm ao lado dele.");
  }
}

DatabaseLock::~DatabaseLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace appserver
