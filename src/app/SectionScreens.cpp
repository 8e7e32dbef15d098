/*
 * Builds a new screen for the given MainTab, each time it is called. The registry sections
 * (Clientes, Objetivos, Classificacoes, Usuarios) are wrapped in a frame with inner margins.
 * Dashboard and Atendimentos are parented directly. Atendimentos gets a factory that builds the
 * visit form with the session store.
 */
#include "app/SectionScreens.h"

#include "backend/SessionStore.h"
#include "dashboard/DashboardView.h"
#include "registry/CatalogListView.h"
#include "registry/ClienteListView.h"
#include "users/UsuariosSistemaView.h"
#include "visitform/AtendimentoExternoFormView.h"
#include "visitlist/AtendimentoExternoListView.h"

#include <QVBoxLayout>

namespace varnel {

namespace {
// The registry sections sit inside the window's default margin.
QWidget *withMargin(QWidget *screen, QWidget *parent) {
  // The frame is what MainView lays out and later deletes.
  auto *frame = new QWidget(parent);
  frame->setObjectName(QStringLiteral("sectionFrame"));
  auto *layout = new QVBoxLayout(frame);
  // Left 12, top 8, right 12, bottom 12.
  layout->setContentsMargins(12, 8, 12, 12);
  // Reparented so that deleting the frame also deletes the screen.
  screen->setParent(frame);
  layout->addWidget(screen);
  return frame;
}
} // namespace

QWidget *createSectionScreen(MainTab tab, SessionStore &sessionStore, const QUuid &, QWidget *parent) {
  BackendClient &client = sessionStore.client();
  switch (tab) {
  case MainTab::Clientes:
    return withMargin(new ClienteListView(client), parent);
  case MainTab::Objetivos:
    return withMargin(CatalogListView::objetivos(client), parent);
  case MainTab::Classificacoes:
    return withMargin(CatalogListView::classificacoes(client), parent);
  case MainTab::Usuarios:
    return withMargin(new UsuariosSistemaView(sessionStore), parent);
  case MainTab::Dashboard:
    return new DashboardView(client, parent);
  case MainTab::Atendimentos: {
    // The list opens the visit form as its sheet; the form finds the
    // signed-in user through the session store.
    SessionStore *session = &sessionStore;
    // The factory builds each form on request, with the record to edit or none, parented to the
    // sheet parent the list passes.
    auto formFactory = [session](std::optional<AtendimentoExterno> editing, QWidget *sheetParent) -> QDialog * {
      return new AtendimentoExternoFormView(std::move(editing), *session, sheetParent);
    };
    return new AtendimentoExternoListView(client, formFactory, {}, parent);
  }
  }
  // Every enumerator returns inside the switch; only a value outside the enum reaches this line.
  Q_UNREACHABLE();
  return nullptr;
}

} // namespace varnel
