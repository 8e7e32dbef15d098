#pragma once
// How the user screens show and choose a role: the labels of the two roles,
// the label of any stored role text, and the role a form starts with.

#include "repositories/UsuarioSistemaRepository.h"

#include <QString>

#include <array>
#include <optional>

namespace varnel {

// The roles in the order the form offers them.
inline constexpr std::array<UsuarioSistemaRole, 2> allUsuarioSistemaRoles{UsuarioSistemaRole::veterinario,
                                                                          UsuarioSistemaRole::administrador};

// "Consultor" or "Administrador".
QString roleLabel(UsuarioSistemaRole role);
// The "Perfil" column: the label of a stored role that reads as one of the
// two roles once blanks, case and accents are ignored; any other text as
// stored, untrimmed; an absent role as empty text.
QString roleLabel(const std::optional<QString> &storedRole);
// The role a form starts with for a stored role: administrador for any text
// that reads as "administrador" the way roleLabel and the administrator test
// read it, so saving a profile whose role is stored as " Administrador"
// does not demote it; veterinario for everything else.
UsuarioSistemaRole initialRole(const std::optional<QString> &storedRole);

} // namespace varnel
