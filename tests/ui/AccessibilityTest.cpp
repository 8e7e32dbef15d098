// Every screen as a screen reader meets it: each focusable control has an
// accessible name, tables name their columns, icon-only buttons carry a
// name and a tooltip, and Tab goes through the screen from top to bottom.

#include "FakeCredentialStore.h"
#include "support/Wait.h"

#include "app/LoginView.h"
#include "app/LoginViewModel.h"
#include "app/MainTab.h"
#include "app/MainView.h"
#include "app/MainViewModel.h"
#include "app/SectionScreens.h"
#include "backend/SessionStore.h"
#include "platform/LoginPreferences.h"
#include "registry/CatalogFormView.h"
#include "registry/CatalogFormViewModel.h"
#include "registry/CatalogTexts.h"
#include "registry/ClienteFormView.h"
#include "registry/ClienteFormViewModel.h"
#include "registry/ClientePickerView.h"
#include "repositories/UsuarioSistemaRepository.h"
#include "unit/repositories/TestBackend.h"
#include "users/UsuarioSistemaFormView.h"
#include "users/UsuarioSistemaFormViewModel.h"
#include "visitform/AtendimentoExternoFormView.h"
#include "visitform/AtendimentoExternoFormViewModel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace varnel;
using namespace varnel::test;

namespace {

// Id of the one visit the scripted back-end serves; visitForm opens it for editing and the handler
// returns it as that visit's id.
const QString kVisit = QStringLiteral("0F000000-0000-4000-8000-000000000001");
// Shared by the listed client row and the visit's cliente_id, so the visit points at a client the
// back-end also lists.
const QString kCliente = QStringLiteral("0D000000-0000-4000-8000-000000000001");

// A back-end with a little of everything, so lists have rows and the visit
// form gets past its start-up.
HttpResponse played(const HttpRequest &request) {
  const QByteArray path = pathOf(request);
  // The table is whatever follows the last slash of the path: a path "/x/cliente" gives "cliente",
  // and a path without a slash gives the whole path, since lastIndexOf returns -1 and the +1 makes
  // it 0.
  const QString table = QString::fromUtf8(path.mid(path.lastIndexOf('/') + 1));
  // Every non-GET request gets 201 with no body, so the screens' writes succeed without the
  // handler looking at them.
  if (request.method != "GET")
    return {201, {}, {}};
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  if (table == QLatin1String("objetivo") || table == QLatin1String("classificacao"))
    rows.push_back({{"id", "0B000000-0000-4000-8000-000000000001"}, {"descricao", "Vacinação"}});
  else if (table == QLatin1String("cliente"))
    rows.push_back({{"id", kCliente.toStdString()}, {"nome_razao", "Fazenda Água Limpa"}, {"cpf", "12345678901"}});
  else if (table == QLatin1String("responsavel_pelo_atendimento") || table == QLatin1String("profiles"))
    rows.push_back({{"id", kUserId.toStdString()}, {"nome", "Ana"}, {"email", "ana@x.com"}, {"role", "administrador"}});
  else if (table == QLatin1String("atendimento_externo")) {
    // The visit's client and responsible ids match the rows served for "cliente" and the
    // responsible tables, so the form can resolve both.
    nlohmann::ordered_json visit = {{"id", kVisit.toStdString()},
                                    {"cliente_id", kCliente.toStdString()},
                                    {"responsavel_id", kUserId.toStdString()},
                                    {"data_visita", "2025-03-14T12:05:00.000Z"},
                                    {"localizacao", "POINT(-46.633308 -23.55052)"},
                                    {"geofinalizado", "POINT(-46.63 -23.55)"}};
    // One visit asked for by its id is a single object.
    if (request.headers.value("Accept").value_or(QByteArray()).contains("object"))
      return {200, {}, QByteArray::fromStdString(visit.dump())};
    // Asked for as a list, the visit is the only row.
    rows.push_back(visit);
  }
  HttpHeaders headers;
  // Content-Range is "first-last/total": one row gives "0-0/1". The empty case needs its own
  // branch, because rows.size() - 1 would not make sense with no rows.
  headers.set("Content-Range", rows.empty() ? QByteArray("*/0")
                                            : QByteArrayLiteral("0-") + QByteArray::number(rows.size() - 1) + '/' +
                                                  QByteArray::number(rows.size()));
  // Pages after the first are empty: every list fits in one.
  if (request.url.contains("and="))
    return {200, headers, "[]"};
  // A first page carries every row the table has.
  return {200, headers, QByteArray::fromStdString(rows.dump())};
}

// A signed-in session over the scripted back-end, with a fake credential store and preferences in
// a throwaway settings file, for building any screen. Members are built in declaration order: dir
// exists before settings opens a file inside it, and settings before preferences wraps it.
class Screens : public ScriptedBackend {
public:
  using ScriptedBackend::client;

protected:
  void SetUp() override {
    ScriptedBackend::SetUp();
    // The handler answers whatever the scripted reply below does not.
    transport->setHandler(played);
    // The session expires an hour after kNow, so nothing has to renew it while a screen is
    // checked.
    transport->reply(200, sessionReply(QStringLiteral("token"), QStringLiteral("refresh"), kNow + 3600));
    // Blocks until signed in, so every screen starts with an authenticated store.
    await(store.signIn(QStringLiteral("ana@x.com"), QStringLiteral("pw")));
  }

public:
  SessionStore store{client};
  FakeCredentialStore credentials;
  QTemporaryDir dir;
  QSettings settings{dir.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat};
  LoginPreferences preferences{settings};
};

// Owns the top-level widget under test; destroying it tears the whole screen down.
struct Built {
  std::unique_ptr<QWidget> window;
};

struct ScreenCase {
  const char *name;
  std::function<Built(Screens &)> build;
};
// Lets gtest print a case by its name.
void PrintTo(const ScreenCase &c, std::ostream *os) { *os << c.name; }

// The section screen is parented to a host with a layout, so the host is the window that gets
// resized and inspected, and deleting it deletes the screen.
Built section(Screens &s, MainTab tab) {
  auto host = std::make_unique<QWidget>();
  auto *layout = new QVBoxLayout(host.get());
  layout->addWidget(createSectionScreen(tab, s.store, QUuid::createUuid(), host.get()));
  return {std::move(host)};
}

// With existing set, the only field filled in is the id, kVisit, so the form has to load that
// visit from the back-end.
Built visitForm(Screens &s, bool existing) {
  std::optional<AtendimentoExterno> editing;
  if (existing) {
    editing.emplace();
    editing->id = QUuid::fromString(kVisit);
  }
  auto form = std::make_unique<AtendimentoExternoFormView>(editing, s.store);
  auto *raw = form.get();
  // Shown first, then waited on until the model has finished bootstrapping and loading images, so
  // its controls are in their final state when checked.
  raw->show();
  waitUntil([raw] { return !raw->model().isBootstrapping() && !raw->model().isLoadingImages(); });
  return {std::move(form)};
}

// Inner parts of a composite control (a spin box's line edit, a combo box's
// list, a line edit's clear button, a table's corner button) are named
// through the control itself.
bool isInnerPart(const QWidget *widget, const QWidget *root) {
  // Only ancestors strictly below root count, so a composite control that is itself the root does
  // not hide its children.
  for (const QWidget *p = widget->parentWidget(); p && p != root; p = p->parentWidget())
    if (qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QComboBox *>(p) ||
        qobject_cast<const QLineEdit *>(p) || qobject_cast<const QAbstractItemView *>(p))
      return true;
  return false;
}

// Labels, scroll bars and headers never count, even when focusable. Any other widget that takes
// Tab focus counts, and so do the listed kinds even without focus.
bool isControl(const QWidget *widget) {
  if (qobject_cast<const QLabel *>(widget) || qobject_cast<const QScrollBar *>(widget) ||
      qobject_cast<const QHeaderView *>(widget))
    return false;
  return (widget->focusPolicy() & Qt::TabFocus) || qobject_cast<const QAbstractButton *>(widget) ||
         qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QComboBox *>(widget) ||
         qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QAbstractItemView *>(widget) ||
         qobject_cast<const QSlider *>(widget);
}

QString describe(const QWidget *widget) {
  // Gives, for example, QPushButton "signIn"; a widget with no objectName shows as "".
  return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
}

QString nameOf(QWidget *widget) {
  QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
  // Empty when the widget has no accessible interface or its name is only whitespace.
  return iface ? iface->text(QAccessible::Name).trimmed() : QString();
}

// What a screen reader cannot name, one line per control.
QStringList unnamedControls(QWidget *root) {
  QStringList problems;
  QList<QWidget *> widgets = root->findChildren<QWidget *>();
  for (QWidget *widget : widgets) {
    // Widgets in another window (popups, dialogs) and the inner parts of composites are skipped;
    // only controls are checked.
    if (widget->window() != root->window() || isInnerPart(widget, root) || !isControl(widget))
      continue;
    if (nameOf(widget).isEmpty())
      problems << describe(widget) + QStringLiteral(" has no accessible name");
    auto *button = qobject_cast<QAbstractButton *>(widget);
    // A button is flagged here only if it has no text, a non-null icon and an empty tooltip.
    if (button && button->text().trimmed().isEmpty() && !button->icon().isNull() && button->toolTip().isEmpty())
      problems << describe(widget) + QStringLiteral(" shows only an icon and has no tooltip");
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    if (iface && iface->role() == QAccessible::Table) {
      QAccessibleTableInterface *table = iface->tableInterface();
      auto *view = qobject_cast<QTableView *>(widget);
      if (!table) {
        problems << describe(widget) + QStringLiteral(" is a table without the table interface");
        // Without the table interface its columns cannot be asked for, so the column check is
        // skipped.
        continue;
      }
      for (int column = 0; column < table->columnCount(); ++column) {
        // Hidden columns are skipped only when the view is a QTableView; other table views have
        // every column checked.
        if (view && view->isColumnHidden(column))
          continue;
        if (table->columnDescription(column).trimmed().isEmpty())
          problems << describe(widget) + QStringLiteral(" does not name column %1").arg(column);
      }
    }
  }
  return problems;
}

// Where Tab goes against reading order: a stop above the one before it, or
// left of it on the same line.
QStringList tabOrderProblems(QWidget *root) {
  QList<QWidget *> stops;
  QWidget *start = root;
  // Follows the focus chain from root until it comes back to root or ends.
  for (QWidget *w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
    // Comparing window() with root itself means root has to be the window. Hidden or disabled
    // widgets are not Tab stops.
    if (w->window() != root || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled())
      continue;
    // A widget with a focus proxy hands focus to the proxy, so it is not a stop of its own.
    if (isInnerPart(w, root) || w->focusProxy())
      continue;
    stops << w;
  }
  QStringList problems;
  for (qsizetype i = 1; i < stops.size(); ++i) {
    const QRect a(stops[i - 1]->mapTo(root, QPoint(0, 0)), stops[i - 1]->size());
    const QRect b(stops[i]->mapTo(root, QPoint(0, 0)), stops[i]->size());
    // QRect::bottom is top + height - 1, so two 20-pixel-high rows at y 0 and y 20 do not overlap
    // and count as separate lines.
    const bool sameLine = b.top() < a.bottom() && a.top() < b.bottom();
    // With a at (200,10) and b at (0,10), both 100x20, they share a line, b is further left and no
    // lower, so the pair is flagged. b at (0,30) is a new line below a and passes.
    const bool ok = sameLine ? b.left() >= a.left() || b.top() > a.top() : b.top() > a.top();
    if (!ok)
      problems << QStringLiteral("Tab goes from %1 to %2, which is above or before it")
                      .arg(describe(stops[i - 1]), describe(stops[i]));
  }
  return problems;
}

class EveryScreen : public Screens, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(EveryScreen, NamesEveryControlAndTabsTopToBottom) {
  Built built = GetParam().build(*this);
  QWidget *window = built.window.get();
  // Resized within the window's own limits, with its layouts settled.
  const auto laidOut = [window](QSize size) {
    window->resize(size);
    const QSize allowed = size.expandedTo(window->minimumSize()).boundedTo(window->maximumSize());
    const bool sized = waitUntil([&] { return window->size() == allowed; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    return sized;
  };
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  // Names are checked at an ordinary desktop size.
  ASSERT_TRUE(laidOut(QSize(1366, 700)));
  QStringList problems = unnamedControls(window);
  // Tall enough that nothing scrolls, so places on screen are reading order.
  ASSERT_TRUE(laidOut(QSize(1366, 3000)));
  problems += tabOrderProblems(window);
  // One problem per line in the failure message.
  EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}

Built login(Screens &s) {
  // The view takes the model by reference, so the model is made on the heap and parented to the
  // view, which deletes it along with itself.
  auto *model = new LoginViewModel(s.store, s.credentials, s.preferences);
  auto view = std::make_unique<LoginView>(*model);
  model->setParent(view.get());
  return {std::move(view)};
}

// The last argument names each instance after its case, so a failure reads as, for example,
// Screens/EveryScreen.NamesEveryControlAndTabsTopToBottom/Login.
INSTANTIATE_TEST_SUITE_P(
    Screens, EveryScreen,
    ::testing::Values(
        ScreenCase{"Login", login},
        ScreenCase{"Shell", [](Screens &s) { return Built{std::make_unique<MainView>(s.store)}; }},
        ScreenCase{"Dashboard", [](Screens &s) { return section(s, MainTab::Dashboard); }},
        ScreenCase{"Atendimentos", [](Screens &s) { return section(s, MainTab::Atendimentos); }},
        ScreenCase{"Clientes", [](Screens &s) { return section(s, MainTab::Clientes); }},
        ScreenCase{"Objetivos", [](Screens &s) { return section(s, MainTab::Objetivos); }},
        ScreenCase{"Classificacoes", [](Screens &s) { return section(s, MainTab::Classificacoes); }},
        ScreenCase{"Usuarios", [](Screens &s) { return section(s, MainTab::Usuarios); }},
        ScreenCase{"NewVisitForm", [](Screens &s) { return visitForm(s, false); }},
        ScreenCase{"ExistingVisitForm", [](Screens &s) { return visitForm(s, true); }},
        ScreenCase{
            "ClienteForm",
            [](Screens &) { return Built{std::make_unique<ClienteFormView>(new ClienteFormViewModel(std::nullopt))}; }},
        ScreenCase{"ObjetivoForm",
                   [](Screens &) {
                     return Built{std::make_unique<CatalogFormView>(
                         new CatalogFormViewModel(CatalogTexts::objetivos(), std::nullopt))};
                   }},
        ScreenCase{"UsuarioForm",
                   [](Screens &s) {
                     return Built{std::make_unique<UsuarioSistemaFormView>(new UsuarioSistemaFormViewModel(
                         std::nullopt, true, QUuid::fromString(kUserId), UsuarioSistemaRepository(s.client)))};
                   }},
        ScreenCase{"ClientePicker", [](Screens &s) { return Built{std::make_unique<ClientePickerView>(s.client)}; }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
