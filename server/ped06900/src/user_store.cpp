/*
 * Checks user names and roles: a name has 1 to 64 characters, each an ASCII letter, digit, dot,
 * underscore, at sign or hyphen, and a role must equal one of two constants.
 */
#include "ped06900/user_store.h"

#include "ped06900/rdm_rentab.h"

namespace ped06900 {

bool IsValidUserName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '@' || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool IsValidRole(const std::string& role) {
  return role == kWriteRole || role == kReadOnlyRole;
}

}  // namespace ped06900
