#pragma once
// The question before an action that cannot be taken back from the screen:
// a title, a message, "Cancelar" and a destructive button in red. Escape and
// the window's close button cancel; the destructive button is never the
// default, so Return on an untouched dialog cancels too. Shown with open(),
// window-modal over the parent's window; it deletes itself when closed.
// The record the action is about can be named on a line of its own under the
// message, so the user sees what the button will act on.

#include <QMessageBox>

namespace varnel {

class ConfirmationDialog : public QMessageBox {
  Q_OBJECT
public:
  ConfirmationDialog(const QString &title, const QString &message, const QString &destructiveText, QWidget *parent);

  // Names the record under the message.
  void setSubject(const QString &subject);

  QPushButton *cancelButton() const { return m_cancel; }
  QPushButton *destructiveButton() const { return m_destructive; }

signals:
  void confirmed();
  void cancelled();

private:
  QString m_message;
  QPushButton *m_cancel;
  QPushButton *m_destructive;
};

} // namespace varnel
