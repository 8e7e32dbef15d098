/*
 * Serves the filtered profiles to the users table: one row per profile, four text columns, and the
 * user id under RecordIdRole. The view fills it through setProfiles and maps its selection back
 * through profiles() and rowOf.
 */
#include "users/UsuariosTableModel.h"

#include "ui/ItemRoles.h"
#include "users/UsuarioSistemaRoles.h"

namespace varnel {

int UsuariosTableModel::rowCount(const QModelIndex &parent) const {
  // The table is flat, so any valid parent has no children.
  return parent.isValid() ? 0 : static_cast<int>(m_profiles.size());
}

int UsuariosTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString UsuariosTableModel::cellText(const Profile &profile, int column) {
  switch (column) {
  case Nome:
    return profile.nome.value_or(QString());
  case Email:
    return profile.email.value_or(QString());
  case Cidade:
    return profile.cidade.value_or(QString());
  case Perfil:
    // "Perfil" shows the role's label rather than the stored text whenever the text folds to a
    // known role.
    return roleLabel(profile.role);
  default:
    return {};
  }
}

QVariant UsuariosTableModel::data(const QModelIndex &index, int role) const {
  // Indexes from another parent, or out of range, are rejected before at() is reached.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  switch (role) {
  case Qt::DisplayRole:
  case Qt::ToolTipRole:
  case Qt::AccessibleTextRole:
    // The tooltip and the accessible text repeat the cell text, so a clipped name can still be
    // read in full.
    return cellText(m_profiles.at(index.row()), index.column());
  case Qt::TextAlignmentRole:
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeading | Qt::AlignVCenter));
  case RecordIdRole:
    return m_profiles.at(index.row()).userId;
  default:
    return {};
  }
}

QVariant UsuariosTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal)
    return {};
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeading | Qt::AlignVCenter));
  if (role != Qt::DisplayRole)
    return {};
  switch (section) {
  case Nome:
    return QStringLiteral("Nome");
  case Email:
    return QStringLiteral("E-mail");
  case Cidade:
    return QStringLiteral("Cidade");
  case Perfil:
    return QStringLiteral("Perfil");
  default:
    return {};
  }
}

void UsuariosTableModel::setProfiles(QList<Profile> profiles) {
  // Profile equality decides: an equal list keeps the view's rows, selection and scroll position
  // untouched.
  if (profiles == m_profiles)
    return;
  beginResetModel();
  m_profiles = std::move(profiles);
  endResetModel();
}

int UsuariosTableModel::rowOf(const std::optional<QUuid> &userId) const {
  if (!userId)
    return -1;
  // Linear search; the first profile with the id wins.
  for (qsizetype row = 0; row < m_profiles.size(); ++row) {
    if (m_profiles.at(row).userId == *userId)
      return static_cast<int>(row);
  }
  return -1;
}

} // namespace varnel
