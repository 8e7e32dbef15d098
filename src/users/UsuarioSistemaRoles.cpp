/*
 * Turns roles into the labels the user screens show, and picks the role a form starts with. Stored
 * role text is compared only after UsuarioSistemaRepository::foldedRole, the same folding the
 * administrator test uses.
 */
#include "users/UsuarioSistemaRoles.h"

namespace varnel {

QString roleLabel(UsuarioSistemaRole role) {
  return role == UsuarioSistemaRole::administrador ? QStringLiteral("Administrador") : QStringLiteral("Consultor");
}

QString roleLabel(const std::optional<QString> &storedRole) {
  if (!storedRole)
    return {};
  const QString folded = UsuarioSistemaRepository::foldedRole(*storedRole);
  for (const UsuarioSistemaRole role : allUsuarioSistemaRoles) {
    // Each role's roleText is checked in array order, and the first match wins.
    if (folded == roleText(role))
      return roleLabel(role);
  }
  // Text that folds to neither role's text comes back exactly as stored, not folded.
  return *storedRole;
}

UsuarioSistemaRole initialRole(const std::optional<QString> &storedRole) {
  return storedRole && UsuarioSistemaRepository::isAdministratorRole(*storedRole) ? UsuarioSistemaRole::administrador
                                                                                  : UsuarioSistemaRole::veterinario;
}

} // namespace varnel
