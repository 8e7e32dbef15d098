#pragma once
// The visit report's editor: a plain-text editor (QPlainTextEdit, which
// takes dead keys and input-method composition as the platform delivers
// them) inside a rounded outline. The screen hands it the bound text on
// every update; it replaces its content only when the two differ, so the
// caret, the selection, a composition in progress and the undo history
// survive the screen's updates.

#include <QFrame>

class QPlainTextEdit;

namespace varnel {

class AccentFriendlyTextEditor : public QFrame {
  Q_OBJECT
public:
  explicit AccentFriendlyTextEditor(QWidget *parent = nullptr);

  QPlainTextEdit *editor() const { return m_editor; }
  QString text() const;
  // Replaces the content when it differs from text.
  void setText(const QString &text);
  void setEditable(bool editable);

signals:
  // The user changed the content; text is the whole of it.
  void textEdited(const QString &text);

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QPlainTextEdit *m_editor;
  bool m_updating = false;
};

} // namespace varnel
