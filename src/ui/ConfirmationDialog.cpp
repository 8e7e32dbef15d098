/*
 * Builds a window-modal warning box whose answer arrives through the confirmed and cancelled
 * signals rather than from exec(). finished() checks which button was clicked, so only the
 * destructive button confirms.
 */
#include "ui/ConfirmationDialog.h"

#include "ui/ButtonStyles.h"

#include <QPushButton>

namespace varnel {

ConfirmationDialog::ConfirmationDialog(const QString &title, const QString &message, const QString &destructiveText,
                                       QWidget *parent)
    : QMessageBox(parent ? parent->window() : nullptr), m_message(message) {
  setObjectName(QStringLiteral("confirmation"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::WindowModal);
  setIcon(QMessageBox::Warning);
  setWindowTitle(title);
  setText(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()));
  setTextFormat(Qt::RichText);
  setInformativeText(message.toHtmlEscaped());
  m_cancel = addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
  m_cancel->setObjectName(QStringLiteral("cancel"));
  m_destructive = addButton(destructiveText, QMessageBox::DestructiveRole);
  m_destructive->setObjectName(QStringLiteral("destructive"));
  m_destructive->setAutoDefault(false);
  styleDestructive(m_destructive);
  setDefaultButton(m_cancel);
  setEscapeButton(m_cancel);
  setAccessibleName(title);
  connect(this, &QMessageBox::finished, this, [this] {
    if (clickedButton() == m_destructive)
      emit confirmed();
    else
      emit cancelled();
  });
}

void ConfirmationDialog::setSubject(const QString &subject) {
  // Rebuilt from the stored message each time, so a second call replaces the subject instead of
  // adding another.
  setInformativeText(QStringLiteral("%1<br><br><b>%2</b>").arg(m_message.toHtmlEscaped(), subject.toHtmlEscaped()));
}

} // namespace varnel
