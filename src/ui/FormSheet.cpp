#include "ui/FormSheet.h"

#include "ui/ButtonStyles.h"
#include "ui/MessageLine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace varnel {

namespace {

// A frameless scrolling area that asks for all the room its content wants
// and, at the least, for the content's width and a few lines.
class FieldsScrollArea : public QScrollArea {
public:
  explicit FieldsScrollArea(QWidget *parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A container only: Tab goes through the fields, and the area follows
    // the focused one.
    setFocusPolicy(Qt::NoFocus);
  }

  QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QScrollArea::sizeHint(); }

  QSize minimumSizeHint() const override {
    if (!widget())
      return QScrollArea::minimumSizeHint();
    const QSize content = widget()->minimumSizeHint();
    const int scrollBar = verticalScrollBar()->sizeHint().width();
    return {content.width() + scrollBar, std::min(content.height(), 120)};
  }
};

} // namespace

FormSheet::FormSheet(int minimumWidth, int spacing, CancelPlacement placement, QWidget *parent) : QDialog(parent) {
  setMinimumWidth(minimumWidth);
  auto *column = new QVBoxLayout(this);
  column->setSpacing(spacing);

  m_title = new QLabel(this);
  m_title->setObjectName(QStringLiteral("formTitle"));
  m_title->setAccessibleName(QStringLiteral("Título"));
  QFont titleFont = m_title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
  titleFont.setBold(true);
  m_title->setFont(titleFont);
  column->addWidget(m_title);

  m_failure = new MessageLine(MessageLine::Tone::Error, this);
  m_failure->setObjectName(QStringLiteral("saveFailure"));
  column->addWidget(m_failure);

  // The fields scroll when the screen is too short for them (a laptop of
  // 768 lines); wherever it is not, the sheet is as tall as its fields.
  auto *scroll = new FieldsScrollArea(this);
  scroll->setObjectName(QStringLiteral("fieldsScroll"));
  auto *body = new QWidget(scroll);
  body->setObjectName(QStringLiteral("fields"));
  m_fields = new QVBoxLayout(body);
  m_fields->setContentsMargins(0, 0, 0, 0);
  m_fields->setSpacing(spacing);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);

  m_footer = new QVBoxLayout;
  m_footer->setContentsMargins(0, 0, 0, 0);
  m_footer->setSpacing(spacing);
  column->addLayout(m_footer);

  auto *buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 8, 0, 0);
  m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
  m_cancel->setObjectName(QStringLiteral("cancel"));
  // A focused "Cancelar" takes Return for itself; elsewhere Return saves.
  m_cancel->setAutoDefault(true);
  m_save = new QPushButton(QStringLiteral("Salvar"), this);
  m_save->setObjectName(QStringLiteral("save"));
  m_save->setDefault(true);
  styleProminent(m_save);
  if (placement == CancelPlacement::Leading) {
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
  } else {
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
  }
  buttons->addWidget(m_save);
  column->addLayout(buttons);

  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_save, &QPushButton::clicked, this, [this] {
    if (m_save->isEnabled())
      emit saveRequested();
  });
}

void FormSheet::setTitle(const QString &title) {
  m_title->setText(title);
  setWindowTitle(title);
}

void FormSheet::setFailure(const std::optional<QString> &failure) { m_failure->setMessage(failure); }

void FormSheet::setCanSave(bool canSave) { m_save->setEnabled(canSave); }

} // namespace varnel
