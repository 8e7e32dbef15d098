/*
 * Builds the signed-in shell: a header with one button per MainTab, the "Sair" button, a divider,
 * and below them the screen of the selected section. MainViewModel holds the selection. Its
 * selectedChanged restyles the buttons and replaces the screen through createSectionScreen. A new
 * Atendimentos refresh token replaces the screen only while that tab is shown. SessionStore's
 * sessionChanged drives syncSessionRenewal, which puts up a SessionRenewalSheet while the session
 * has ended with a message and takes it down otherwise.
 */
#include "app/MainView.h"

#include "app/MainViewModel.h"
#include "app/SectionScreens.h"
#include "app/SessionRenewalSheet.h"
#include "app/SessionRenewalViewModel.h"
#include "backend/SessionStore.h"
#include "ui/Icons.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace varnel {

namespace {

// Bordered buttons: accent when selected, grey otherwise; "Sair" is filled.
const char *tabStyle = "QPushButton { border: 1px solid %1; color: %2; background: %3; border-radius: 6px;"
                       " padding: 6px 10px; }"
                       "QPushButton:pressed { background: %4; }";

// Fills the template's four slots: border, text, background and pressed background. Selected tabs
// use the palette's highlight, with darker text. The fill is the highlight at alpha 40 of 255,
// written as #AARRGGBB so the alpha survives.
QString tabStyleSheet(const QPalette &palette, bool selected) {
  const QColor accent = palette.color(QPalette::Highlight);
  if (selected) {
    QColor fill = accent;
    fill.setAlpha(40);
    return QString::fromLatin1(tabStyle).arg(accent.name(), accent.darker(115).name(), fill.name(QColor::HexArgb),
                                             fill.name(QColor::HexArgb));
  }
  // Unselected tabs use fixed greys and a transparent background.
  return QString::fromLatin1(tabStyle).arg(QStringLiteral("#c4c4c8"), QStringLiteral("#5b5b60"),
                                           QStringLiteral("transparent"), QStringLiteral("#e6e6ea"));
}

} // namespace

MainView::MainView(SessionStore &sessionStore, QWidget *parent)
    : QWidget(parent), m_sessionStore(sessionStore), m_model(new MainViewModel(sessionStore, this)) {
  setObjectName(QStringLiteral("MainView"));
  // The shell needs at least 1180 × 760.
  setMinimumSize(minimumShellSize);

  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);

  auto *header = new QWidget(this);
  header->setObjectName(QStringLiteral("headerBar"));
  auto *row = new QHBoxLayout(header);
  row->setContentsMargins(12, 12, 12, 12);
  row->setSpacing(10);

  auto *product = new QLabel(QStringLiteral("Varnel"), header);
  QFont productFont = product->font();
  productFont.setPointSizeF(productFont.pointSizeF() * 1.5);
  productFont.setBold(true);
  product->setFont(productFont);
  row->addWidget(product, 0, Qt::AlignVCenter);
  row->addSpacing(6);

  // Buttons appear in the order of allMainTabs. Each button's object name carries the tab's
  // integer value, e.g. "tab-0".
  for (MainTab tab : allMainTabs) {
    auto *button = new QPushButton(themedIcon(mainTabIconNames(tab)), mainTabTitle(tab), header);
    button->setObjectName(QStringLiteral("tab-%1").arg(static_cast<int>(tab)));
    button->setIconSize(QSize(16, 16));
    // Focus arrives only by Tab, so clicking a tab does not take focus away from the screen's
    // widgets.
    button->setFocusPolicy(Qt::TabFocus);
    // The model is the connection's context, so the connection ends if the model is destroyed.
    connect(button, &QPushButton::clicked, m_model, [this, tab] { m_model->select(tab); });
    row->addWidget(button, 0, Qt::AlignVCenter);
    // tabButton() reads this map with at(), so every tab asked for must be one of allMainTabs.
    m_tabButtons[tab] = button;
  }
  row->addStretch(1);

  m_signOut = new QPushButton(themedIcon({QStringLiteral("system-log-out"), QStringLiteral("application-exit")}),
                              QStringLiteral("Sair"), header);
  m_signOut->setObjectName(QStringLiteral("signOut"));
  m_signOut->setIconSize(QSize(16, 16));
  m_signOut->setAccessibleDescription(QStringLiteral("Encerra a sessão e volta ao login"));
  m_signOut->setStyleSheet(
      QStringLiteral("QPushButton { background: palette(highlight); color: palette(highlighted-text); border: none;"
                     " border-radius: 6px; padding: 6px 10px; font-weight: bold; }"
                     "QPushButton:pressed { background: palette(dark); }"));
  connect(m_signOut, &QPushButton::clicked, m_model, &MainViewModel::signOut);
  row->addWidget(m_signOut, 0, Qt::AlignVCenter);

  m_layout->addWidget(header);
  auto *divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setStyleSheet(QStringLiteral("color: #d8d8dc;"));
  m_layout->addWidget(divider);

  connect(m_model, &MainViewModel::selectedChanged, this, [this] {
    renderTabButtons();
    showSelectedSection();
  });
  // A new token rebuilds the visit list only while it is shown; other sections ignore it.
  connect(m_model, &MainViewModel::atendimentosRefreshTokenChanged, this, [this] {
    if (m_model->selected() == MainTab::Atendimentos)
      showSelectedSection();
  });

  renderTabButtons();
  showSelectedSection();
  // Connected after the first screen is built; only later session changes reach
  // syncSessionRenewal.
  connect(&m_sessionStore, &SessionStore::sessionChanged, this, &MainView::syncSessionRenewal);
}

SessionRenewalSheet *MainView::sessionRenewal() const { return m_renewal; }

void MainView::syncSessionRenewal() {
  // The sheet is wanted only when nobody is authenticated and the store holds an ended message. A
  // successful renewal or a sign-out makes this false and removes the sheet.
  const bool ended = !m_sessionStore.isAuthenticated() && m_sessionStore.endedMessage();
  if (!ended) {
    if (m_renewal) {
      m_renewal->hide();
      // deleteLater rather than delete, because this may run inside the sheet's own button
      // handler, where a sign-in or sign-out changed the session.
      m_renewal->deleteLater();
      m_renewal = nullptr;
    }
    return;
  }
  // At most one sheet at a time; repeated sessionChanged signals while it is up change nothing.
  if (m_renewal)
    return;
  // Over the topmost sheet of this window, so that no sheet under it takes
  // input; the sheets themselves stay as they were.
  QWidget *over = window();
  // Walks up from the active modal widget. The modal widget is used only if it belongs to this
  // window, so a modal in some other window is ignored.
  if (QWidget *modal = QApplication::activeModalWidget()) {
    for (QWidget *w = modal; w; w = w->parentWidget()) {
      if (w == window()) {
        over = modal;
        break;
      }
    }
  }
  // The sheet's constructor reparents this model to itself, so the model dies with the sheet.
  auto *model = new SessionRenewalViewModel(m_sessionStore, m_sessionStore.endedEmail());
  m_renewal = new SessionRenewalSheet(model, over);
  // Closing the sheet deletes it, and m_renewal, a QPointer, becomes null.
  m_renewal->setAttribute(Qt::WA_DeleteOnClose);
  // A sheet it stood over may close under it (a save that landed): it is
  // put up again over what is left.
  connect(m_renewal, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, &MainView::syncSessionRenewal); });
  // open() shows the sheet window-modal and returns at once.
  m_renewal->open();
}

void MainView::renderTabButtons() {
  for (auto [tab, button] : m_tabButtons) {
    const bool selected = tab == m_model->selected();
    button->setStyleSheet(tabStyleSheet(palette(), selected));
    // The property mirrors the style, so "selected" can be read back from each button.
    button->setProperty("selected", selected);
  }
}

void MainView::showSelectedSection() {
  // A fresh screen each time: screens load what they show when shown.
  if (m_screen) {
    m_layout->removeWidget(m_screen);
    m_screen->hide();
    m_screen->deleteLater();
  }
  // A new screen on every call; only Atendimentos receives the refresh token.
  m_screen = createSectionScreen(m_model->selected(), m_sessionStore, m_model->atendimentosRefreshToken(), this);
  // Stretch 1 gives the screen all the height below the header and divider.
  m_layout->addWidget(m_screen, 1);
  m_screen->show();
}

} // namespace varnel
