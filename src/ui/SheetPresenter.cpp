/*
 * Keeps at most one window-modal sheet per presenter, held in m_sheet together with the route it
 * was opened for. sync() compares the wanted route with the shown one, dismissing through reject()
 * and building anew when they differ. The finished handler clears m_sheet before it emits closed,
 * so a model that reacts to closed by setting a new route can have its sheet presented within the
 * same sync() call. roomFor() and fitInto() size each sheet to its screen before it opens.
 */
#include "ui/SheetPresenter.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace varnel {

SheetPresenter::SheetPresenter(QWidget *anchor) : QObject(anchor), m_anchor(anchor) {}

SheetPresenter::~SheetPresenter() {
  // The sheet's parent is the window, which outlives the screen.
  if (m_sheet) {
    QDialog *sheet = m_sheet;
    m_sheet = nullptr;
    // Disconnecting first keeps the finished handler from emitting closed for a presenter that is
    // being destroyed.
    sheet->disconnect(this);
    delete sheet;
  }
}

std::optional<QUuid> SheetPresenter::route() const {
  if (!m_sheet)
    return std::nullopt;
  return m_route;
}

void SheetPresenter::sync(const std::optional<QUuid> &route, const std::function<QDialog *()> &build) {
  if (m_sheet && (!route || *route != m_route))
    dismiss();
  // Closing reports to the model, which may have presented the next sheet.
  if (route && !m_sheet)
    present(build(), *route);
}

void SheetPresenter::present(QDialog *sheet, const QUuid &route) {
  if (m_sheet)
    dismiss();
  m_sheet = sheet;
  m_route = route;
  sheet->setParent(m_anchor->window(), sheet->windowFlags() | Qt::Dialog);
  sheet->setWindowModality(Qt::WindowModal);
  fitInto(sheet, roomFor(m_anchor));
  connect(sheet, &QDialog::finished, this, [this, sheet] {
    if (m_sheet != sheet)
      return;
    m_sheet = nullptr;
    sheet->deleteLater();
    emit closed(m_route);
  });
  sheet->open();
}

QSize SheetPresenter::roomFor(const QWidget *anchor) {
  const QWidget *window = anchor ? anchor->window() : nullptr;
  QScreen *screen = window && window->windowHandle() ? window->windowHandle()->screen() : nullptr;
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  if (!screen)
    return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // A dialog gets the same frame as the window it opens over.
  QSize frame(0, 0);
  if (window && window->isVisible())
    frame = window->frameGeometry().size() - window->geometry().size();
  return screen->availableGeometry().size() - frame;
}

void SheetPresenter::fitInto(QDialog *sheet, const QSize &room) {
  if (QLayout *layout = sheet->layout())
    layout->activate();
  // A sheet that has been resized explicitly keeps that size. Otherwise its size hint, read after
  // the layout is activated, decides.
  const QSize wanted = sheet->testAttribute(Qt::WA_Resized) ? sheet->size() : sheet->sizeHint();
  sheet->setMinimumSize(sheet->minimumSize().boundedTo(room));
  sheet->setMaximumSize(sheet->maximumSize().boundedTo(room));
  sheet->resize(wanted.boundedTo(room));
}

void SheetPresenter::dismiss() {
  if (m_sheet)
    m_sheet->reject();
}

} // namespace varnel
