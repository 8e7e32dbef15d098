#pragma once
// "Usuários": the table of system users with its search, "Atualizar",
// "Novo Usuário" and "Editar", and the user form in a sheet. Loads when it
// is first shown and again whenever the sheet closes.

#include <QWidget>

#include <optional>

class QPushButton;
class QTableView;

namespace varnel {

class ListScreenFrame;
class SessionStore;
class SheetPresenter;
class UsuariosSistemaViewModel;
class UsuariosTableModel;

class UsuariosSistemaView : public QWidget {
  Q_OBJECT
public:
  explicit UsuariosSistemaView(SessionStore &sessionStore, QWidget *parent = nullptr);

  UsuariosSistemaViewModel &model() const { return *m_model; }
  ListScreenFrame *frame() const { return m_frame; }
  QTableView *table() const { return m_table; }
  UsuariosTableModel *rows() const { return m_rows; }
  QPushButton *editButton() const { return m_edit; }
  SheetPresenter *sheets() const { return m_sheets; }

protected:
  void showEvent(QShowEvent *event) override;

private:
  void render();
  void showSelection();
  void userSelected();

  UsuariosSistemaViewModel *m_model;
  ListScreenFrame *m_frame;
  QTableView *m_table;
  UsuariosTableModel *m_rows;
  QPushButton *m_edit;
  SheetPresenter *m_sheets;
  bool m_showingModel = false;
  bool m_loadedOnce = false;
};

} // namespace varnel
