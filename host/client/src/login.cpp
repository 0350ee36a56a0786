#include "client/login.h"

#include "net/connection.h"
#include "net/errors.h"
#include "net/printable.h"
#include "orv/valmora.h"

namespace client {

LoginCheck CheckLogin(const std::optional<net::Credentials>& login) {
  net::TNetConnection connection;
  orv::PrepareConnection(connection);
  connection.SetLogin(login);
  connection.SetServerName("");  // no object: the answer is about the login alone
  connection.SetConnectTimeout(std::chrono::seconds(10));
  using Result = LoginCheck::Result;
  // The server's words are quoted as text that cannot break a line or reach a terminal raw.
  const auto said = [](const net::ENetError& e) {
    return net::Printable(e.Message(), net::kLoggedText);
  };
  try {
    connection.Open();
    return {Result::Accepted, {}};
  } catch (const net::ERefused& e) {
    if (e.Code() == net::kNoSuchObject) return {Result::Accepted, {}};
    if (e.Code() == net::kLoginRequired) return {Result::LoginRequired, said(e)};
    // The login itself refused: the server's words alone say why, for the person who typed it.
    if (e.Code() == net::kBadLogin || e.Code() == net::kThrottled)
      return {Result::Refused, net::Printable(e.Reason(), net::kLoggedText) + "."};
    return {Result::Refused, said(e)};
  } catch (const net::ENetError& e) {
    return {Result::Unreachable, said(e)};
  }
}

std::optional<std::string> LogInWith(const net::Credentials& login) {
  const LoginCheck check = CheckLogin(login);
  if (check.result != LoginCheck::Result::Accepted) return check.message;
  orv::SetWebLogin(login);
  return std::nullopt;
}

std::optional<std::string> LogInWithoutDialog(const ClientSecurity& security) {
  const LoginCheck first = CheckLogin(std::nullopt);
  switch (first.result) {
    case LoginCheck::Result::Accepted:
    case LoginCheck::Result::Unreachable:
      return std::nullopt;
    case LoginCheck::Result::Refused:
      return first.message;
    case LoginCheck::Result::LoginRequired:
      break;
  }
  if (!security.password) {
    return std::string(
               "O servidor de aplicação exige usuário e senha: sem janela (--report), "
               "informe o arquivo de senha em ") +
           kPassFileEnvironmentVariable + " e o usuário em --user ou " + kUserEnvironmentVariable +
           ".";
  }
  return LogInWith({security.user, *security.password});
}

}  // namespace client
