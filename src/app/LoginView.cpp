/*
 * Builds the login screen and keeps it in step with LoginViewModel in both directions. User edits,
 * the checkbox and the buttons call into the model, and every `changed` from the model runs
 * render, which copies the model's state back into the widgets. Return and Enter go through
 * pressReturn, which chooses the model's action by which widget has focus. Each time the view is
 * shown, it asks the model to load saved credentials and then focuses a field. Dragging the
 * background moves the whole window.
 */
#include "app/LoginView.h"

#include "app/LoginViewModel.h"
#include "ui/BusySpinner.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

namespace varnel {

namespace {

// A caption in the label's own font size, made bold; used for the field captions.
QLabel *headline(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

// render runs after every model change, including changes caused by the user's own typing. Writing
// identical text back would move the cursor to the end and clear the undo history. setText does
// not emit textEdited, so this write never feeds back into the model.
void setIfDifferent(QLineEdit *field, const QString &text) {
  if (field->text() != text)
    field->setText(text);
}

} // namespace

LoginView::LoginView(LoginViewModel &model, QWidget *parent) : QWidget(parent), m_model(model) {
  setObjectName(QStringLiteral("LoginView"));

  // A fixed 420 × 400 frame, centred in whatever space the window gives.
  auto *frame = new QWidget(this);
  frame->setObjectName(QStringLiteral("LoginFrame"));
  // The frame stays 420 × 400 however large the window is.
  frame->setFixedSize(420, 400);
  auto *outer = new QGridLayout(this);
  // The single grid cell with AlignCenter keeps the frame centred both ways while the cell grows.
  outer->addWidget(frame, 0, 0, Qt::AlignCenter);

  auto *column = new QVBoxLayout(frame);
  column->setSpacing(20);

  auto *title = new QLabel(QStringLiteral("Tolva"), frame);
  QFont titleFont = title->font();
  // 2.4 times the inherited size, e.g. a 10 pt default becomes a 24 pt title.
  titleFont.setPointSizeF(titleFont.pointSizeF() * 2.4);
  titleFont.setBold(true);
  title->setFont(titleFont);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);

  auto *fields = new QVBoxLayout;
  fields->setSpacing(12);
  QLabel *emailLabel = headline(QStringLiteral("E-mail"), frame);
  fields->addWidget(emailLabel);
  m_email = new QLineEdit(frame);
  emailLabel->setBuddy(m_email);
  m_email->setObjectName(QStringLiteral("email"));
  m_email->setPlaceholderText(QStringLiteral("nome@exemplo.com.br"));
  m_email->setMinimumHeight(30);
  fields->addWidget(m_email);
  QLabel *passwordLabel = headline(QStringLiteral("Senha"), frame);
  fields->addWidget(passwordLabel);
  m_password = new QLineEdit(frame);
  passwordLabel->setBuddy(m_password);
  m_password->setObjectName(QStringLiteral("password"));
  m_password->setPlaceholderText(QStringLiteral("********"));
  m_password->setEchoMode(QLineEdit::Password);
  m_password->setMinimumHeight(30);
  fields->addWidget(m_password);
  m_remember = new QCheckBox(QStringLiteral("Memorizar e-mail e senha"), frame);
  m_remember->setObjectName(QStringLiteral("rememberMe"));
  fields->addWidget(m_remember);
  column->addLayout(fields);

  m_error = new QLabel(frame);
  m_error->setObjectName(QStringLiteral("errorMessage"));
  m_error->setWordWrap(true);
  // The error can be selected with the mouse, so the user can copy it.
  m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_error->setStyleSheet(QStringLiteral("color: #d70015;"));
  column->addWidget(m_error);

  auto *buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  m_signIn = new QPushButton(QStringLiteral("Entrar"), frame);
  m_signIn->setObjectName(QStringLiteral("signIn"));
  m_signIn->setDefault(true);
  // While signing in the button shows only a spinner; its name stays.
  m_signIn->setAccessibleName(QStringLiteral("Entrar"));
  m_signIn->setMinimumHeight(32);
  m_signIn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_signIn->setStyleSheet(
      QStringLiteral("QPushButton { background: palette(highlight); color: palette(highlighted-text); border: none;"
                     " border-radius: 6px; padding: 6px 12px; font-weight: bold; }"
                     "QPushButton:disabled { background: palette(mid); color: palette(window); }"));
  // A layout inside the button puts the spinner over its middle. render clears the button's text
  // while loading, so the spinner appears alone.
  auto *spinnerLayout = new QHBoxLayout(m_signIn);
  spinnerLayout->setContentsMargins(0, 0, 0, 0);
  m_spinner = new BusySpinner(m_signIn);
  spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
  m_spinner->hide();
  buttons->addWidget(m_signIn);
  m_quit = new QPushButton(QStringLiteral("Sair"), frame);
  m_quit->setObjectName(QStringLiteral("quit"));
  // Keeps this button from taking the default role when it gets focus.
  m_quit->setAutoDefault(false);
  m_quit->setAccessibleDescription(QStringLiteral("Encerra o programa"));
  m_quit->setMinimumHeight(32);
  m_quit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_quit->setStyleSheet(QStringLiteral(
      "QPushButton { color: #d70015; border: 1px solid palette(mid); border-radius: 6px; padding: 6px 12px; }"
      "QPushButton:pressed { background: palette(midlight); }"));
  buttons->addWidget(m_quit);
  column->addLayout(buttons);
  column->addStretch(1);
  // Keyboard order runs down the column and then left to right along the buttons.
  setTabOrder(m_email, m_password);
  setTabOrder(m_password, m_remember);
  setTabOrder(m_remember, m_signIn);
  setTabOrder(m_signIn, m_quit);

  // textEdited, not textChanged: only the user's typing reaches the model, never the text that
  // render writes.
  connect(m_email, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.setEmail(text); });
  connect(m_password, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.setPassword(text); });
  // toggled also fires on programmatic setChecked; render blocks it so the model is not written
  // back to.
  connect(m_remember, &QCheckBox::toggled, this, [this](bool on) { m_model.setRememberMe(on); });
  connect(m_signIn, &QPushButton::clicked, this, [this] { m_model.signIn(); });
  // Queued, so quit runs after the click handler has returned to the event loop.
  connect(m_quit, &QPushButton::clicked, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
  connect(&m_model, &LoginViewModel::changed, this, &LoginView::render);

  // Return signs in: from a field under the field rule, elsewhere as the
  // default button.
  for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto *shortcut = new QShortcut(QKeySequence(key), this);
    // Active only while focus is inside this view, so Return elsewhere in the window is left
    // alone.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &LoginView::pressReturn);
  }

  // Fills the widgets from the model's state before anything is shown.
  render();
}

// With focus in a text field, the model's field rule decides what Return does. Anywhere else,
// Return signs in directly.
void LoginView::pressReturn() {
  QWidget *focus = QApplication::focusWidget();
  if (focus == m_email || focus == m_password)
    m_model.submitFromField();
  else
    m_model.signIn();
}

void LoginView::render() {
  setIfDifferent(m_email, m_model.email());
  setIfDifferent(m_password, m_model.password());
  {
    // Scoped so that only this setChecked is silenced.
    const QSignalBlocker block(m_remember);
    m_remember->setChecked(m_model.rememberMe());
  }
  const auto &error = m_model.errorMessage();
  // The error line is hidden when the model has no message; otherwise it is shown with that text.
  m_error->setVisible(error.has_value());
  m_error->setText(error.value_or(QString()));
  m_signIn->setEnabled(m_model.canSignIn());
  // While loading, the button's text is empty and only the spinner shows. The accessible name set
  // above keeps the button named "Entrar".
  m_signIn->setText(m_model.isLoading() ? QString() : QStringLiteral("Entrar"));
  m_spinner->setVisible(m_model.isLoading());
}

void LoginView::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Runs on every show, not only the first. Focus goes to the e-mail field when it is empty; when
  // an address is already filled in, focus goes to the password field.
  m_model.loadSavedCredentials();
  if (m_email->text().isEmpty())
    m_email->setFocus();
  else
    m_password->setFocus();
}

void LoginView::mousePressEvent(QMouseEvent *event) {
  // The window moves when its background is dragged.
  if (event->button() == Qt::LeftButton) {
    // startSystemMove returns false when the platform cannot move the window. The press then falls
    // through to the base handler, unaccepted.
    if (QWindow *handle = window()->windowHandle(); handle && handle->startSystemMove()) {
      event->accept();
      return;
    }
  }
  QWidget::mousePressEvent(event);
}

} // namespace varnel
