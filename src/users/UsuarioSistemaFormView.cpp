/*
 * Builds the user form sheet from its view model, seeding each field from it, and forwards every
 * edit to the model's setters. Each changed signal from the model calls render, which refreshes
 * the title, the styles of the role buttons, both message lines and the Save button. Save goes to
 * saveUser, and closeRequested accepts the dialog. A cancel while a save is running hides the
 * sheet and shows a notice, and m_leftWhileSaving lets render bring the sheet back when that save
 * fails.
 */
#include "users/UsuarioSistemaFormView.h"

#include "ui/ButtonStyles.h"
#include "ui/MessageLine.h"
#include "ui/TransientNotice.h"
#include "users/UsuarioSistemaFormViewModel.h"
#include "users/UsuarioSistemaRoles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnel {

namespace {

// The button of the current role is prominent, the other a plain bordered one.
void showChosen(QPushButton *button, bool chosen) {
  // Skips the restyle when the "prominent" property already matches, so render can call this on
  // every change.
  if (button->property("prominent").toBool() == chosen)
    return;
  if (chosen) {
    styleProminent(button);
  } else {
    // Clearing the property and the style sheet brings back the plain look.
    button->setProperty("prominent", false);
    button->setStyleSheet(QString());
  }
}

} // namespace

UsuarioSistemaFormView::UsuarioSistemaFormView(UsuarioSistemaFormViewModel *model, QWidget *parent)
    : FormSheet(560, 16, CancelPlacement::Leading, parent), m_model(model) {
  setObjectName(QStringLiteral("UsuarioSistemaFormView"));
  // The sheet takes the model over as its child, so the model is deleted with the sheet.
  model->setParent(this);

  auto *fieldsBox = new QWidget(this);
  fieldsBox->setMinimumWidth(520);
  auto *column = new QVBoxLayout(fieldsBox);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  fields()->addWidget(fieldsBox);
  // Each label stands right above its control.
  auto add = [column](QLabel *caption, QWidget *control) {
    auto *pair = new QVBoxLayout;
    pair->setSpacing(4);
    caption->setBuddy(control);
    // Screen readers announce the field by the label above it.
    if (control->accessibleName().isEmpty())
      control->setAccessibleName(caption->text());
    pair->addWidget(caption);
    pair->addWidget(control);
    column->addLayout(pair);
  };

  m_nome = lineEdit(QStringLiteral("Nome do usuário"), QStringLiteral("nome"), model->nome());
  add(label(QStringLiteral("Nome")), m_nome);
  m_email = lineEdit(QStringLiteral("nome@exemplo.com.br"), QStringLiteral("email"), model->email());
  add(label(QStringLiteral("E-mail")), m_email);

  m_senhaLabel = label(model->passwordLabel());
  m_senhaLabel->setObjectName(QStringLiteral("senhaLabel"));
  // Both password fields always start empty, never from the model.
  m_senha = lineEdit(model->passwordPlaceholder(), QStringLiteral("senha"), QString());
  m_senha->setEchoMode(QLineEdit::Password);
  add(m_senhaLabel, m_senha);
  m_confirmarSenhaLabel = label(model->confirmationLabel());
  m_confirmarSenhaLabel->setObjectName(QStringLiteral("confirmarSenhaLabel"));
  m_confirmarSenha = lineEdit(QStringLiteral("Repita a senha"), QStringLiteral("confirmarSenha"), QString());
  m_confirmarSenha->setEchoMode(QLineEdit::Password);
  add(m_confirmarSenhaLabel, m_confirmarSenha);

  m_note = new QLabel(UsuarioSistemaFormViewModel::passwordNote(), fieldsBox);
  m_note->setObjectName(QStringLiteral("passwordNote"));
  m_note->setWordWrap(true);
  QFont caption = m_note->font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  m_note->setFont(caption);
  m_note->setForegroundRole(QPalette::PlaceholderText);
  // Visibility is set here only; render never changes it.
  m_note->setVisible(model->showsPasswordNote());
  column->addWidget(m_note);

  m_cidade = lineEdit(QStringLiteral("Cidade"), QStringLiteral("cidade"), model->cidade());
  add(label(QStringLiteral("Cidade")), m_cidade);

  m_assinatura = new QPlainTextEdit(fieldsBox);
  m_assinatura->setObjectName(QStringLiteral("assinatura"));
  m_assinatura->setAccessibleName(QStringLiteral("Assinatura"));
  m_assinatura->setMinimumHeight(110);
  // Tab moves on to the next control instead of typing a tab, which keeps the tab order set below.
  m_assinatura->setTabChangesFocus(true);
  m_assinatura->setFrameShape(QFrame::NoFrame);
  m_assinatura->setStyleSheet(QStringLiteral(
      "QPlainTextEdit { border: 1px solid rgba(128, 128, 128, 77); border-radius: 8px; padding: 4px; }"));
  m_assinatura->setPlainText(model->assinatura());
  add(label(QStringLiteral("Assinatura")), m_assinatura);

  auto *roles = new QHBoxLayout;
  roles->setSpacing(10);
  QList<QWidget *> roleOrder;
  if (model->offersRoleChoice()) {
    for (const UsuarioSistemaRole role : allUsuarioSistemaRoles) {
      auto *button = new QPushButton(roleLabel(role), fieldsBox);
      button->setObjectName(varnel::roleText(role));
      // Not auto-default, so Enter in a field does not press a role button.
      button->setAutoDefault(false);
      button->setMinimumHeight(28);
      m_roleButtons[role] = button;
      roles->addWidget(button);
      roleOrder << button;
      // setRole emits changed when the role differs, and render then restyles the buttons.
      connect(button, &QPushButton::clicked, m_model, [this, role] { m_model->setRole(role); });
    }
  } else {
    // Only administrators choose roles; everyone else sees the stored one.
    const std::optional<Profile> &editing = model->editing();
    // When editing, the edited profile's role is shown; otherwise the model's role.
    m_roleText = new QLabel(editing ? roleLabel(editing->role) : roleLabel(model->role()), fieldsBox);
    m_roleText->setObjectName(QStringLiteral("roleText"));
    m_roleText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    roles->addWidget(m_roleText);
  }
  roles->addStretch(1);
  auto *roleBox = new QWidget(fieldsBox);
  roleBox->setLayout(roles);
  roles->setContentsMargins(0, 0, 0, 0);
  add(label(QStringLiteral("Perfil")), roleBox);

  m_messageLine = new MessageLine(MessageLine::Tone::Success, this);
  footer()->addWidget(m_messageLine);
  m_errorLine = new MessageLine(MessageLine::Tone::Error, this);
  footer()->addWidget(m_errorLine);

  // Each control is chained to the next; when there are no role buttons, roleOrder is empty and
  // the signature leads straight to Cancel.
  QList<QWidget *> order{m_nome, m_email, m_senha, m_confirmarSenha, m_cidade, m_assinatura};
  order << roleOrder << cancelButton() << saveButton();
  for (qsizetype i = 1; i < order.size(); ++i)
    setTabOrder(order.at(i - 1), order.at(i));

  // textEdited fires only on user input, so the setText calls above do not send values back to the
  // model.
  connect(m_nome, &QLineEdit::textEdited, m_model, &UsuarioSistemaFormViewModel::setNome);
  connect(m_email, &QLineEdit::textEdited, m_model, &UsuarioSistemaFormViewModel::setEmail);
  connect(m_senha, &QLineEdit::textEdited, m_model, &UsuarioSistemaFormViewModel::setSenha);
  connect(m_confirmarSenha, &QLineEdit::textEdited, m_model, &UsuarioSistemaFormViewModel::setConfirmarSenha);
  connect(m_cidade, &QLineEdit::textEdited, m_model, &UsuarioSistemaFormViewModel::setCidade);
  // textChanged also fires for setPlainText, but it is connected after the text is seeded, so the
  // seeding sends nothing.
  connect(m_assinatura, &QPlainTextEdit::textChanged, m_model,
          [this] { m_model->setAssinatura(m_assinatura->toPlainText()); });
  connect(this, &FormSheet::saveRequested, m_model, &UsuarioSistemaFormViewModel::saveUser);
  connect(m_model, &UsuarioSistemaFormViewModel::closeRequested, this, &QDialog::accept);
  connect(m_model, &UsuarioSistemaFormViewModel::changed, this, &UsuarioSistemaFormView::render);
  // The first render sets the title and the button state before any change arrives.
  render();
  m_nome->setFocus();
}

void UsuarioSistemaFormView::reject() {
  // When no save is running, Cancel closes as usual.
  if (!m_model->isSaving()) {
    FormSheet::reject();
    return;
  }
  // The request is out and cannot be called back; the user is told it goes
  // on, and the sheet stays hidden until it lands.
  if (m_leftWhileSaving)
    return;
  m_leftWhileSaving = true;
  if (QWidget *over = parentWidget())
    TransientNotice::show(over, saveGoesOnText());
  // The sheet is hidden rather than rejected, so the dialog is still open when the save ends:
  // success accepts it and failure shows it again.
  hide();
}

QLabel *UsuarioSistemaFormView::label(const QString &text) {
  auto *caption = new QLabel(text, this);
  QFont headline = caption->font();
  headline.setBold(true);
  caption->setFont(headline);
  return caption;
}

QLineEdit *UsuarioSistemaFormView::lineEdit(const QString &placeholder, const QString &name, const QString &text) {
  auto *field = new QLineEdit(this);
  field->setObjectName(name);
  field->setPlaceholderText(placeholder);
  field->setMinimumHeight(28);
  field->setText(text);
  return field;
}

void UsuarioSistemaFormView::render() {
  setTitle(m_model->title());
  for (const auto &[role, button] : m_roleButtons)
    showChosen(button, role == m_model->role());
  m_messageLine->setMessage(m_model->message());
  m_errorLine->setMessage(m_model->errorMessage());
  // While saving, the button reads "Salvando..." and canSave is false, so a second save cannot
  // start.
  saveButton()->setText(m_model->isSaving() ? QStringLiteral("Salvando...") : QStringLiteral("Salvar"));
  setCanSave(m_model->canSave());
  // The model emits closeRequested before clearing isSaving, so after a success accept() has
  // already run and result() is Accepted by the time this branch runs.
  if (m_leftWhileSaving && !m_model->isSaving()) {
    m_leftWhileSaving = false;
    // A failed save brings the sheet back with the reason and the fields.
    if (m_model->errorMessage() && result() != QDialog::Accepted) {
      show();
      raise();
      activateWindow();
    }
  }
}

} // namespace varnel
