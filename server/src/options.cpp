/*
 * Turns the command-line arguments into ServerOptions and supplies the help text. ParseOptions
 * walks the arguments once, splitting "--name=value" or taking the value from the next argument.
 * It hands each option to a small parser that checks the value and writes it into the options, and
 * SetCommand lets only one kind of command besides serving be chosen. After the walk, rules across
 * options are checked, and only then is the default SQLite path filled in, so an explicit
 * --database is not overwritten. Invalid input raises UsageError with a message naming the option.
 */
#include "appserver/options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "ped06900/postgres_range_store.h"
#include "ped06900/range_history.h"
#include "ped06900/rentab_contract.h"
#include "ped06900/user_store.h"

namespace appserver {
namespace {

// Accepts only text that from_chars consumes whole and that lies in [min, max]. For example, "80x"
// stops at 'x' and "70000" overflows uint16_t, and both raise UsageError. from_chars also refuses
// a leading '+' or whitespace.
template <typename Number>
Number ParseNumber(std::string_view text, Number min, Number max, const std::string& option) {
  Number value{};
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
      value < min || value > max) {
    throw UsageError("Valor inválido para " + option + ": \"" + std::string(text) +
                     "\" (esperado um número inteiro de " + std::to_string(min) + " a " +
                     std::to_string(max) + ").");
  }
  return value;
}

bool IsIpv4(std::string_view text) {
  int parts = 0;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    const std::string_view part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    unsigned value = 0;
    const auto result = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || part.size() > 3 || result.ptr != part.data() + part.size() || value > 255) {
      return false;
    }
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

void ParseListen(const std::string& value, ServerOptions& options) {
  const size_t colon = value.rfind(':');
  if (colon == std::string::npos) {
    throw UsageError("Valor inválido para --listen: \"" + value + "\" (esperado HOST:PORTA).");
  }
  std::string host = value.substr(0, colon);
  // "localhost" is the only name accepted; it is rewritten to the loopback address before the IPv4
  // check, which would otherwise refuse it.
  if (host == "localhost") host = "127.0.0.1";
  if (!IsIpv4(host)) {
    throw UsageError("Endereço inválido em --listen: \"" + host +
                     "\" (esperado um endereço IPv4, como 127.0.0.1 ou 0.0.0.0).");
  }
  options.address = host;
  // Port 0 is in range; an empty port after the colon fails ParseNumber.
  options.port = ParseNumber<uint16_t>(value.substr(colon + 1), 0, 65535, "a porta de --listen");
}

void ParseDatabase(const std::string& url, ServerOptions& options) {
  // "sqlite:" is seven characters long, so substr(7) keeps only the path: "sqlite:/var/x.db" gives
  // "/var/x.db".
  if (url.starts_with("sqlite:")) {
    options.databasePath = url.substr(7);
    if (options.databasePath.empty()) {
      throw UsageError("Falta o caminho do arquivo em --database sqlite:CAMINHO.");
    }
    // Clearing defaultDatabase stops ParseOptions from replacing the path with DefaultDatabasePath
    // at the end.
    options.defaultDatabase = false;
  } else if (ped06900::IsPostgresUrl(url)) {
    // A returned message means the URL is refused, and that message is passed on in the usage
    // error.
    if (const auto error = ped06900::PostgresUrlError(url)) {
      throw UsageError("URL do PostgreSQL inválida em --database: " + *error);
    }
    options.postgresUrl = url;
    options.defaultDatabase = false;
  } else {
    throw UsageError("URL de banco de dados não reconhecida: \"" + url +
                     "\" (esperado sqlite:CAMINHO ou postgresql://...).");
  }
}

// Serve stands for no other command chosen. Repeating the same command passes, so "--import a
// --import b" keeps "b", but two different commands raise UsageError.
void SetCommand(ServerOptions& options, Command command, const std::string& option) {
  if (options.command != Command::Serve && options.command != command) {
    throw UsageError("A opção " + option +
                     " não pode ser usada junto com outro comando (--import, --export, "
                     "--user-*, --history).");
  }
  options.command = command;
}

}  // namespace

// Only absolute values of XDG_DATA_HOME and HOME are used. An unset, empty or relative value falls
// through to the next choice, ending at the relative "data/rentab.db".
std::string DefaultDatabasePath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/rentabilidade/rentab.db";
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::string(home) + "/.local/share/rentabilidade/rentab.db";
  return "data/rentab.db";
}

// hardware_concurrency may return 0 when the count is unknown; the max keeps at least two workers,
// also on a single-processor machine.
int DefaultWorkers() {
  return std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
}

ServerOptions ParseOptions(const std::vector<std::string>& args) {
  ServerOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    if (const size_t eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    // A flag never takes the next argument as its value, and "--insecure=yes" raises because a
    // value was given.
    const bool flag = name == "--help" || name == "-h" || name == "--insecure" ||
                      name == "--user-list" || name == "--history";
    if (flag) {
      if (value) throw UsageError("A opção " + name + " não recebe valor.");
      if (name == "--insecure") {
        options.insecure = true;
      } else if (name == "--user-list") {
        SetCommand(options, Command::UserList, name);
      } else if (name == "--history") {
        SetCommand(options, Command::History, name);
      } else {
        // Only "--help" and "-h" reach this branch. Help is recorded and parsing goes on, so later
        // errors and the checks after the loop still raise.
        options.help = true;
      }
      continue;
    }
    const bool known = name == "--listen" || name == "--database" || name == "--token" ||
                       name == "--token-file" || name == "--max-frame" || name == "--workers" ||
                       name == "--max-connections" || name == "--idle-timeout" ||
                       name == "--import" || name == "--export" || name == "--port-file" ||
                       name == "--tls-cert" || name == "--tls-key" || name == "--user-add" ||
                       name == "--user-passwd" || name == "--user-del" || name == "--role" ||
                       name == "--since" || name == "--key";
    if (!known) throw UsageError("Opção desconhecida: " + name);
    if (!value) {
      // A value-taking option at the end of the list raises. Otherwise the next argument becomes
      // its value even when it starts with "--": "--token --insecure" sets the token to
      // "--insecure".
      if (i + 1 == args.size()) throw UsageError("Falta o valor da opção " + name + ".");
      value = args[++i];
    }
    if (name == "--listen") {
      ParseListen(*value, options);
    } else if (name == "--database") {
      ParseDatabase(*value, options);
    } else if (name == "--token") {
      if (value->empty()) throw UsageError("O valor de --token não pode ser vazio.");
      options.token = *value;
    } else if (name == "--token-file") {
      if (value->empty()) throw UsageError("Falta o arquivo da opção --token-file.");
      options.tokenFile = *value;
    } else if (name == "--max-connections") {
      options.maxConnections = ParseNumber<int>(*value, 1, 1000000, "--max-connections");
    } else if (name == "--idle-timeout") {
      // The upper limit is one week in seconds, 7 * 24 * 3600 = 604800; 0 is allowed.
      options.idleTimeoutSeconds = ParseNumber<int>(*value, 0, 7 * 24 * 3600, "--idle-timeout");
    } else if (name == "--max-frame") {
      // Frames range from 1024 bytes to 1u << 30 = 1073741824 bytes.
      options.maxFrame = ParseNumber<uint32_t>(*value, 1024, 1u << 30, "--max-frame");
    } else if (name == "--workers") {
      options.workers = ParseNumber<int>(*value, 1, 256, "--workers");
    } else if (name == "--user-add" || name == "--user-passwd" || name == "--user-del") {
      if (!ped06900::IsValidUserName(*value)) {
        throw UsageError("Nome de usuário inválido: \"" + *value +
                         "\" (de 1 a 64 letras sem acento, dígitos, '.', '_', '@' ou '-').");
      }
      // Each user option maps to its own command, so "--user-add a --user-del b" raises in
      // SetCommand.
      SetCommand(options,
                 name == "--user-add"      ? Command::UserAdd
                 : name == "--user-passwd" ? Command::UserPasswd
                                           : Command::UserDel,
                 name);
      options.userName = *value;
    } else if (name == "--role") {
      if (!ped06900::IsValidRole(*value)) {
        throw UsageError("Papel inválido: \"" + *value + "\" (esperado escrita ou leitura).");
      }
      // Here the role is only checked for form. Whether it goes with --user-add is checked after
      // the loop, because the options may come in any order.
      options.role = *value;
    } else if (name == "--since") {
      if (!ped06900::IsHistoryDate(*value)) {
        throw UsageError("Data inválida em --since: \"" + *value + "\" (esperado AAAA-MM-DD).");
      }
      options.historySince = *value;
    } else if (name == "--key") {
      // The key must be exactly ten ASCII digits: "123456789" (nine digits) and "12345a7890" both
      // raise.
      if (value->size() != 10 || value->find_first_not_of("0123456789") != std::string::npos) {
        throw UsageError("Chave inválida em --key: \"" + *value + "\" (esperados dez dígitos).");
      }
      options.historyKey = *value;
    } else if (value->empty()) {
      throw UsageError("Falta o arquivo da opção " + name + ".");
    } else if (name == "--import") {
      SetCommand(options, Command::Import, name);
      options.importFile = *value;
    } else if (name == "--port-file") {
      options.portFile = *value;
    } else if (name == "--export") {
      SetCommand(options, Command::Export, name);
      options.exportFile = *value;
    } else if (name == "--tls-cert") {
      options.tlsCert = *value;
    } else {
      // Only --tls-key is left to reach this branch.
      options.tlsKey = *value;
    }
  }
  // These rules run after the loop, so they hold whatever the order of the arguments.
  if (options.command == Command::UserAdd && options.role.empty()) {
    throw UsageError("Informe o papel do novo usuário com --role escrita ou --role leitura.");
  }
  if (options.command != Command::UserAdd && !options.role.empty()) {
    throw UsageError("A opção --role só vale com --user-add.");
  }
  if (options.command != Command::History && (options.historySince || options.historyKey)) {
    throw UsageError("As opções --since e --key só valem com --history.");
  }
  // The certificate and key must come as a pair; either one alone raises.
  if (options.tlsCert.has_value() != options.tlsKey.has_value()) {
    throw UsageError("Use --tls-cert e --tls-key juntos.");
  }
  if (options.command == Command::Serve && !options.tlsCert && !options.insecure &&
      !options.address.starts_with("127.")) {
    throw UsageError("O servidor escutaria em " + options.address +
                     " sem criptografia: use --tls-cert e --tls-key (ou, numa rede em que se "
                     "confia, --insecure).");
  }
  if (options.portFile && options.command != Command::Serve) {
    throw UsageError(
        "--port-file só vale quando o servidor atende; não com --import, --export, --history "
        "nem com os comandos de usuário.");
  }
  if (options.token && options.tokenFile) {
    throw UsageError("Use --token ou --token-file, não os dois ao mesmo tempo.");
  }
  // Runs last, so the environment is read and the default path used only when no --database was
  // given.
  if (options.defaultDatabase) options.databasePath = DefaultDatabasePath();
  return options;
}

// The text is built from raw string literals joined with values from ped06900: kServerObjectName,
// kSetRentab and the CSV header from RangeFieldNames(';'). Those parts of the help follow the
// library's values.
std::string HelpText() {
  return R"(Uso: appserver [opções]

Servidor de aplicação da tabela de faixas de rentabilidade (objeto )" +
         std::string(ped06900::kServerObjectName) + R"().

Opções:
  --listen HOST:PORTA   endereço IPv4 e porta em que o servidor escuta
                        (padrão 127.0.0.1:2110; porta 0 escolhe uma porta livre)
  --database URL        banco de dados: sqlite:CAMINHO (um arquivo SQLite, criado com a
                        tabela na primeira execução; a pasta deve existir). Padrão:
                        $XDG_DATA_HOME/rentabilidade/rentab.db, ou
                        $HOME/.local/share/rentabilidade/rentab.db, ou ./data/rentab.db
                        (a pasta padrão é criada). Ou postgresql://USUÁRIO@HOST:PORTA/BANCO
                        (qualquer URL da libpq; a senha vem de ~/.pgpass ou PGPASSFILE):
                        a tabela é criada na primeira execução, e vários servidores
                        podem usar o mesmo banco ao mesmo tempo
  --token TOKEN         exige este token de acesso de todo cliente (visível na lista de
                        processos; prefira --token-file)
  --token-file ARQUIVO  lê o token da primeira linha do arquivo, que não pode ser legível
                        pelo grupo nem por outros usuários (chmod 600)
  --max-frame BYTES     maior mensagem aceita de um cliente depois da apresentação (padrão
                        16777216; antes dela, 8192)
  --max-connections N   conexões abertas ao mesmo tempo (padrão 10000); no limite, uma nova
                        conexão toma o lugar da mais antiga que ainda não se apresentou, ou é
                        recusada (busy). O limite de arquivos abertos do processo é elevado
                        ao necessário na partida (ou o limite de conexões é reduzido, com aviso
                        no log)
  --idle-timeout SEG    fecha a conexão parada há mais de SEG segundos (padrão 1800; 0 =
                        nunca); o cliente reabre a conexão na chamada seguinte. Uma conexão
                        que não se apresenta em 5 s é fechada
  --tls-cert ARQUIVO    certificado do servidor (PEM, com a cadeia); com --tls-key, toda
                        conexão usa TLS 1.2 ou mais novo, e clientes sem TLS são recusados
  --tls-key ARQUIVO     chave privada do certificado (PEM), que não pode ser legível pelo
                        grupo nem por outros usuários (chmod 600)
  --insecure            permite escutar sem TLS num endereço que não seja 127.x.x.x
  --workers N           quantas chamadas são atendidas ao mesmo tempo (padrão: o número
                        de processadores, no mínimo 2)
  --import ARQUIVO.csv  inclui as faixas do arquivo (com as mesmas regras de )" +
         std::string(ped06900::kSetRentab) + R"(, tudo
                        ou nada; um erro indica a linha) e termina; no SQLite, recusado
                        enquanto um servidor usa o arquivo
  --export ARQUIVO.csv  grava todas as faixas no arquivo e termina (também com o servidor
                        em execução)
  --port-file ARQUIVO   grava em ARQUIVO o endereço em que o servidor escuta (HOST:PORTA),
                        assim que ele escuta, de uma vez (útil com a porta 0); o arquivo
                        é apagado quando o servidor para
  --help                mostra esta ajuda

Usuários (guardados no banco; enquanto não houver nenhum, o servidor não pede login):
  --user-add NOME --role escrita|leitura   inclui um usuário
  --user-passwd NOME    troca a senha de um usuário
  --user-del NOME       exclui um usuário
  --user-list           lista os usuários e seus papéis
A senha é lida do terminal sem eco (digitada duas vezes), ou da primeira linha da entrada
padrão quando ela não é um terminal; deve ter de 8 a 1024 caracteres. "leitura" consulta as
faixas; "escrita" também as altera. Cada login malsucedido é respondido após 1 s; depois de 5
em um minuto, o usuário fica bloqueado por um minuto (e o endereço, como com tokens).

Histórico (toda alteração gravada, com data e hora UTC, usuário, endereço do cliente, tipo e
valores antes e depois; nunca alterado nem excluído):
  --history [--since AAAA-MM-DD] [--key CHAVE]   escreve o histórico em CSV na saída padrão

Arquivo CSV: UTF-8, separador ';', primeira linha
  )" + ped06900::RangeFieldNames(';') +
         R"(
números com '.' na forma mais curta que relê o mesmo valor (exportar e importar de novo dá
exatamente os mesmos números); valor vazio = não informado.

Um servidor em execução é o único a gravar o seu arquivo SQLite (trava no próprio arquivo,
qualquer que seja o caminho usado para chegar a ele): um segundo servidor no mesmo arquivo é
recusado; não altere o arquivo com outras ferramentas enquanto ele estiver em uso. O servidor
recusa partir sem poder gravar no banco e na sua pasta. --export só lê o banco (que precisa
existir). No PostgreSQL, quantos servidores forem precisos usam o mesmo banco, e a importação
pode ser feita com eles em execução.

Um token inválido é respondido após 1 s; depois de 5 tokens inválidos em um minuto, o endereço
é recusado (throttled) por um minuto. Recusas repetidas de um endereço vão ao log uma vez por
minuto, com a contagem.

Códigos de saída: 0 sucesso, 1 falha na execução, 2 linha de comando inválida.
SIGTERM ou SIGINT param o servidor depois de terminar as chamadas em andamento.
)";
}

}  // namespace appserver
