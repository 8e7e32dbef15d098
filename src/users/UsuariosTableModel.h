#pragma once
// The rows of the "Usuários" table: "Nome", "E-mail", "Cidade" and "Perfil"
// of each profile shown, each row known by its user id.

#include "model/Profile.h"

#include <QAbstractTableModel>

#include <optional>

namespace varnel {

class UsuariosTableModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum Column { Nome, Email, Cidade, Perfil, ColumnCount };

  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // Resets the rows only when they changed, so an unchanged reload keeps
  // the view's scroll position.
  void setProfiles(QList<Profile> profiles);
  const QList<Profile> &profiles() const { return m_profiles; }
  // The row of the user, or -1.
  int rowOf(const std::optional<QUuid> &userId) const;
  static QString cellText(const Profile &profile, int column);

private:
  QList<Profile> m_profiles;
};

} // namespace varnel
