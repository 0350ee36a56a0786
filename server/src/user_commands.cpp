/*
 * Runs the user and history commands against the stores passed in, and reads new passwords.
 * RunUserCommand branches on options.command. For adding a user or changing a password, it first
 * checks whether the user exists, then reads and hashes the password, and only then writes, so a
 * refused password leaves the store unchanged. RunHistoryCommand writes the stored history as CSV
 * to standard output.
 */
#include "user_commands.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "ped06900/password_hash.h"
#include "ped06900/range_csv.h"

namespace appserver {
namespace {

constexpr size_t kMinPassword = 8;
constexpr size_t kMaxPassword = 1024;

// One line from the terminal with its echo off (restored however the read ends).
std::string ReadHidden(const std::string& prompt, std::istream& in) {
  std::fputs(prompt.c_str(), stderr);
  std::fflush(stderr);
  termios saved{};
  // tcgetattr fails when standard input is not a terminal; echo is then left untouched and nothing
  // needs restoring.
  const bool echoOff = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (echoOff) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string line;
  std::getline(in, line);
  if (echoOff) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  // The newline stands in for the Enter key, which was not echoed.
  std::fputs("\n", stderr);
  return line;
}

}  // namespace

std::string ReadNewPassword(const std::string& user, std::istream& in, bool terminal) {
  std::string password;
  if (terminal) {
    password = ReadHidden("Senha do usuário " + user + ": ", in);
    // The two entries are compared before the length check, so a password that is too short is
    // refused only after it has been typed twice.
    if (ReadHidden("Repita a senha: ", in) != password)
      throw rtl::Exception("As senhas digitadas não conferem; nada foi alterado.");
  } else if (!std::getline(in, password)) {
    throw rtl::Exception("Nenhuma senha na entrada padrão; nada foi alterado.");
  }
  // A trailing '\r' from a CRLF line is dropped before the length check: "abcdefgh\r" counts as 8
  // characters, not 9.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.size() < kMinPassword || password.size() > kMaxPassword) {
    throw rtl::Exception("A senha deve ter de " + std::to_string(kMinPassword) + " a " +
                         std::to_string(kMaxPassword) + " caracteres; nada foi alterado.");
  }
  return password;
}

int RunUserCommand(const ServerOptions& options, ped06900::UserStore& users) {
  const bool terminal = ::isatty(STDIN_FILENO) == 1;
  switch (options.command) {
    case Command::UserAdd: {
      // Refused before the password is asked for.
      if (users.Find(options.userName))
        throw ped06900::UserError("O usuário " + options.userName + " já existe.");
      const std::string hash =
          ped06900::HashPassword(ReadNewPassword(options.userName, std::cin, terminal));
      users.Add({options.userName, options.role, hash});
      std::printf("Usuário %s incluído com o papel %s.\n", options.userName.c_str(),
                  options.role.c_str());
      return 0;
    }
    case Command::UserPasswd: {
      if (!users.Find(options.userName))
        throw ped06900::UserError("O usuário " + options.userName + " não existe.");
      users.SetPassword(options.userName, ped06900::HashPassword(ReadNewPassword(
                                              options.userName, std::cin, terminal)));
      std::printf("Senha do usuário %s alterada.\n", options.userName.c_str());
      return 0;
    }
    // UserDel reads no password and checks nothing itself before calling Remove.
    case Command::UserDel:
      users.Remove(options.userName);
      std::printf("Usuário %s excluído.\n", options.userName.c_str());
      return 0;
    // Any command not matched above lists the users, which is how Command::UserList is handled.
    default: {
      const auto list = users.List();
      if (list.empty()) std::printf("Nenhum usuário cadastrado: o servidor não pede login.\n");
      for (const auto& user : list) std::printf("%s\t%s\n", user.name.c_str(), user.role.c_str());
      return 0;
    }
  }
}

int RunHistoryCommand(const ServerOptions& options, ped06900::RangeStore& store) {
  ped06900::ExportHistoryCsv(
      store.History({options.historySince, options.historyKey, std::nullopt}), std::cout);
  // Flushing before testing the stream makes an error in buffered output show as a failed cout,
  // which raises instead of returning 0.
  std::cout.flush();
  if (!std::cout) throw rtl::Exception("Não foi possível escrever o histórico.");
  return 0;
}

}  // namespace appserver
