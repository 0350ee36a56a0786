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
  try {
    connection.Open();
    return {Result::Accepted, {}};
  } catch (const net::ERefused& e) {
    if (e.Code() == net::kNoSuchObject) return {Result::Accepted, {}};
    if (e.Code() == net::kLoginRequired) return {Result::LoginRequired, e.Message()};
    // The login itself refused: the server's words alone say why, for the person who typed it.
    if (e.Code() == net::kBadLogin || e.Code() == net::kThrottled)
      return {Result::Refused, net::Printable(e.Reason(), net::kLoggedText) + "."};
    return {Result::Refused, e.Message()};
  } catch (const net::ENetError& e) {
    return {Result::Unreachable, e.Message()};
  }
}

}  // namespace client
