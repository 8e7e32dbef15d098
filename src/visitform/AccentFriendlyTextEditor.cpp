/*
 * Wraps a QPlainTextEdit in a frame that paints a rounded outline around it. setText raises
 * m_updating while it replaces the content, so the textChanged from that replacement is not
 * emitted as textEdited. Only the user's own changes reach the screen.
 */
#include "visitform/AccentFriendlyTextEditor.h"

#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace varnel {

AccentFriendlyTextEditor::AccentFriendlyTextEditor(QWidget *parent)
    : QFrame(parent), m_editor(new QPlainTextEdit(this)) {
  setObjectName(QStringLiteral("reportEditor"));
  setMinimumHeight(225);
  auto *layout = new QVBoxLayout(this);
  // Inside the outline and its rounded corners.
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(m_editor);
  m_editor->setObjectName(QStringLiteral("reportText"));
  m_editor->setFrameShape(QFrame::NoFrame);
  m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_editor->setBackgroundRole(QPalette::Base);
  m_editor->setUndoRedoEnabled(true);
  m_editor->setTabChangesFocus(true);
  m_editor->setAccessibleName(QStringLiteral("Relatório"));
  m_editor->setTextInteractionFlags(Qt::TextEditorInteraction);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  // Focus given to the frame, by tabbing or by setFocus, passes on to the inner editor.
  setFocusProxy(m_editor);
  connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
    if (!m_updating)
      emit textEdited(m_editor->toPlainText());
  });
}

QString AccentFriendlyTextEditor::text() const { return m_editor->toPlainText(); }

void AccentFriendlyTextEditor::setText(const QString &text) {
  // Equal text returns early, which keeps the caret, the selection and the undo history.
  if (m_editor->toPlainText() == text)
    return;
  // setPlainText emits textChanged before it returns, so the flag has to be up around the call.
  m_updating = true;
  m_editor->setPlainText(text);
  m_updating = false;
}

void AccentFriendlyTextEditor::setEditable(bool editable) {
  m_editor->setReadOnly(!editable);
  // Read-only text stays selectable.
  m_editor->setTextInteractionFlags(editable ? Qt::TextEditorInteraction
                                             : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void AccentFriendlyTextEditor::paintEvent(QPaintEvent *event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor outline = palette().color(QPalette::PlaceholderText);
  outline.setAlphaF(0.25F);
  painter.setPen(QPen(outline, 1));
  painter.setBrush(Qt::NoBrush);
  // The half-pixel inset puts the 1-pixel antialiased line on pixel centres, so it is not cut off
  // at the widget's edge. The corner radius is 8.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace varnel
