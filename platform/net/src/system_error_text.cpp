/*
 * Turns errno values and getaddrinfo() result codes into Portuguese texts for users. The common
 * connection failures map to fixed phrases, with related codes sharing one. Any other code falls
 * back to the system's own text, with its number in front.
 */
#include "system_error_text.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>

namespace net::detail {

std::string SystemErrorText(int error) {
  switch (error) {
    case ECONNREFUSED:
      return "conexão recusada (o servidor não está em execução nesse endereço e porta?)";
    case ETIMEDOUT:
      return "tempo de espera esgotado";
    case EHOSTUNREACH:
    // EHOSTUNREACH and EHOSTDOWN fall through to one text, as ENETUNREACH and ENETDOWN do below,
    // since users cannot act on the difference.
    case EHOSTDOWN:
      return "máquina inacessível";
    case ENETUNREACH:
    case ENETDOWN:
      return "rede inacessível";
    case ECONNRESET:
      return "conexão reiniciada pelo servidor";
    case ECONNABORTED:
      return "conexão interrompida";
    case EPIPE:
      return "conexão encerrada pelo servidor";
    case EADDRNOTAVAIL:
      return "endereço indisponível nesta máquina";
    default:
      // For an unlisted value, such as 13, this yields "erro do sistema 13 (" followed by
      // strerror's text for 13 and a closing parenthesis.
      return std::string("erro do sistema ") + std::to_string(error) + " (" + std::strerror(error) +
             ")";
  }
}

std::string ResolverErrorText(int code) {
  switch (code) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
      return "nome não encontrado";
    case EAI_AGAIN:
      return "falha temporária ao procurar o nome (verifique a rede e o DNS)";
    case EAI_FAIL:
      return "falha ao procurar o nome";
    case EAI_SYSTEM:
      // EAI_SYSTEM means the resolver's real cause is in errno, so its text comes from
      // SystemErrorText; errno is read at once, before another call can change it.
      return SystemErrorText(errno);
    default:
      return std::string("erro ") + std::to_string(code) + " (" + ::gai_strerror(code) + ")";
  }
}

}  // namespace net::detail
