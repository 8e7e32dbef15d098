#pragma once
// "Usuários": the table of system users with its search, "Atualizar",
// "Novo Usuário" (for administrators) and "Editar", and the user form in a
// sheet. Loads when it is first shown and again whenever the sheet closes.

#include <QWidget>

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
  // The screenshot tour waits for the sheet through this.
  SheetPresenter *sheets() const { return m_sheets; }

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
};

} // namespace varnel
