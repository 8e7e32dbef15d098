#pragma once
// The user form, shown in a sheet: name, e-mail, the two password fields
// (with the note for who may change a password), city, signature and, for
// administrators, the role buttons; the saved and failed lines; "Cancelar"
// and "Salvar". It closes itself after a successful save. Left while a save
// runs, it steps aside and closes once the save lands (so the list reloads
// with the outcome), or comes back with the failure.

#include "repositories/UsuarioSistemaRepository.h"
#include "ui/FormSheet.h"

#include <map>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace varnel {

class MessageLine;
class UsuarioSistemaFormViewModel;

class UsuarioSistemaFormView : public FormSheet {
  Q_OBJECT
public:
  // Takes model.
  explicit UsuarioSistemaFormView(UsuarioSistemaFormViewModel *model, QWidget *parent = nullptr);

  UsuarioSistemaFormViewModel &model() const { return *m_model; }
  // The screenshot tour types a password through these.
  QLineEdit *senhaField() const { return m_senha; }
  QLineEdit *confirmarSenhaField() const { return m_confirmarSenha; }

  static QString saveGoesOnText() {
    return QStringLiteral("O usuário continua sendo salvo; a lista mostrará o resultado quando terminar.");
  }
  bool isLeftWhileSaving() const { return m_leftWhileSaving; }

public slots:
  void reject() override;

private:
  QLabel *label(const QString &text);
  QLineEdit *lineEdit(const QString &placeholder, const QString &name, const QString &text);
  void render();

  UsuarioSistemaFormViewModel *m_model;
  QLineEdit *m_nome;
  QLineEdit *m_email;
  QLabel *m_senhaLabel;
  QLineEdit *m_senha;
  QLabel *m_confirmarSenhaLabel;
  QLineEdit *m_confirmarSenha;
  QLabel *m_note;
  QLineEdit *m_cidade;
  QPlainTextEdit *m_assinatura;
  std::map<UsuarioSistemaRole, QPushButton *> m_roleButtons;
  QLabel *m_roleText = nullptr;
  MessageLine *m_messageLine;
  MessageLine *m_errorLine;
  bool m_leftWhileSaving = false;
};

} // namespace varnel
