/*
 * Reads the token through a single descriptor, checking with fstat the type, size and mode of the
 * same file that is read. The content is read only when every check passes. The descriptor is
 * closed before any refusal is raised, and the checks then pick the message.
 */
#include "token_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "rtl/exceptions.h"

namespace appserver {

namespace {
constexpr off_t kMaxTokenFile = 4096;
}  // namespace

std::string ReadTokenFile(const std::string& path) {
  auto fail = [&](const std::string& why) {
    throw rtl::Exception("Arquivo de token \"" + path + "\" recusado: " + why);
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) fail(std::strerror(errno));
  struct stat info {};
  std::string text;
  const bool statted = ::fstat(fd, &info) == 0;
  if (statted && S_ISREG(info.st_mode) && info.st_size <= kMaxTokenFile &&
      (info.st_mode & (S_IRWXG | S_IRWXO)) == 0) {
    text.resize(static_cast<size_t>(info.st_size));
    const ssize_t n = ::read(fd, text.data(), text.size());
    text.resize(n < 0 ? 0 : static_cast<size_t>(n));
  }
  ::close(fd);
  if (!statted || !S_ISREG(info.st_mode)) fail("não é um arquivo comum.");
  if (info.st_size > kMaxTokenFile) fail("maior que 4 KiB.");
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    fail("o grupo ou outros usuários têm acesso a ele (use chmod 600).");
  // Only the text before the first newline is kept, then trailing '\r', spaces and tabs are
  // dropped, so "abc \r\nrest" yields "abc".
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
    text.pop_back();
  if (text.empty()) fail("a primeira linha está vazia.");
  return text;
}

}  // namespace appserver
