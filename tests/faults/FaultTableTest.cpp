// Every screen's load and save with a misbehaving network between the
// program and the local back-end: for each case the screen shows a message
// in its own words, stays usable, keeps what was typed, and does the same
// action once the network is well again. Waits are bounded throughout, so a
// hang fails the case instead of the run.

#include "Connection.h"
#include "LocalBackend.h"
#include "support/FaultProxy.h"
#include "support/Typing.h"
#include "support/Wait.h"

#include "backend/Session.h"
#include "dashboard/DashboardView.h"
#include "dashboard/DashboardViewModel.h"
#include "demotiles/DemoTileServer.h"
#include "registry/CatalogListView.h"
#include "registry/CatalogListViewModel.h"
#include "registry/ClienteListView.h"
#include "registry/ClienteListViewModel.h"
#include "registry/ClientePickerView.h"
#include "registry/ClientePickerViewModel.h"
#include "repositories/AtendimentoExternoRepository.h"
#include "repositories/ClienteRepository.h"
#include "ui/MessageLine.h"
#include "ui/RowListView.h"
#include "ui/SheetPresenter.h"
#include "ui/TextRowListModel.h"
#include "ui/map/TileLoader.h"
#include "users/UsuarioSistemaFormView.h"
#include "users/UsuarioSistemaFormViewModel.h"
#include "users/UsuariosSistemaView.h"
#include "users/UsuariosSistemaViewModel.h"
#include "users/UsuariosTableModel.h"
#include "visitform/AccentFriendlyTextEditor.h"
#include "visitform/AtendimentoExternoFormView.h"
#include "visitform/AtendimentoExternoFormViewModel.h"
#include "visitlist/AtendimentoExternoListView.h"
#include "visitlist/VisitTableModel.h"
#include "visitlist/VisitTableView.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <list>

using namespace varnel;
using namespace varnel::test;
using Fault = FaultProxy::Fault;

namespace {

// Upper bound for every waitUntil in this file. A screen that never finishes fails its own case
// within this time.
constexpr std::chrono::seconds kBound{20};
// Short request deadlines, so a stalled server fails a case in seconds.
constexpr std::chrono::milliseconds kDeadline{2000};

// The program's connection, through the proxy.
struct ProxiedConnection {
  // The client talks to the proxy, not the back-end, and uses the back-end's anon key. store is
  // built from client, which is safe only because client is declared first and so constructed
  // first.
  explicit ProxiedConnection(const LocalBackend &backend, FaultProxy &proxy)
      : client(BackendConfig::make(proxy.url(), qs(backend.anonKey())),
               std::make_shared<QtHttpTransport>(QtHttpTransport::Deadlines{kDeadline, kDeadline})),
        store(client) {}

  // Blocks until sign-in completes, so the session exists before any screen is built.
  void signIn(const std::string &email, const std::string &password) { await(store.signIn(qs(email), qs(password))); }

  BackendClient client;
  SessionStore store;
};

// Looks a child up by object name. If it is missing, it records a non-fatal failure and returns
// nullptr, so a later HasFailure() check can stop the case.
template <class T> T *named(const QObject *root, const char *name) {
  T *found = root->findChild<T *>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// The failure text a screen shows: its visible error lines, or the visit
// form's start-up failure.
QString shownFailure(const QWidget *screen) {
  // Collects only error-toned message lines that are visible and non-empty. Hidden or stale lines
  // do not count as a shown failure.
  QStringList texts;
  for (const MessageLine *line : screen->findChildren<MessageLine *>())
    if (line->tone() == MessageLine::Tone::Error && line->isVisible() && !line->text().isEmpty())
      texts << line->text();
  // The visit form reports start-up failures on a separate label, not on a MessageLine, so that
  // label is checked too.
  if (const auto *form = qobject_cast<const AtendimentoExternoFormView *>(screen))
    if (form->startupFailureLabel()->isVisible())
      texts << form->startupFailureLabel()->text();
  // An empty result means no failure is on screen. Callers wait for it to become non-empty.
  return texts.join(u'\n');
}

void clickRow(RowListView *list, int row) {
  // Clicks 4 pixels inside the right edge of the row's first cell, vertically centred.
  const QRect rect = list->visualRect(list->model()->index(row, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 4, rect.center().y()));
}

// One value per screen action in the fault table. scene() turns each into a ready Scene.
enum class Screen {
  VisitList,
  VisitFormStartUp,
  VisitFormSave,
  VisitFormFinish,
  Clientes,
  Objetivos,
  Classificacoes,
  Picker,
  Usuarios,
  UserFormSave,
  Dashboard,
  VisitPdf,
};

// One screen action made ready to meet a fault.
struct Scene {
  // Returns null once the screen is gone, through a QPointer or a fixture pointer. The test treats
  // null as "the screen closed".
  std::function<QWidget *()> screen; // the screen as it is now
  std::function<void()> act;         // what the user does that meets the fault
  std::function<bool()> done;        // the action has finished (well or not)
  std::function<bool()> succeeded;   // it did what the user asked
  // Left empty for screens where nothing is typed. The test calls it only when set.
  std::function<QString()> typed;    // what the user typed, as the screen shows it now
  QString expectedTyped;
  // The control checked as still enabled after the fault. A null return fails the case.
  std::function<QWidget *()> control; // a control that must still respond
};

struct FaultCase {
  const char *name;
  Screen screen;
  FaultProxy::Rule rule;
  // The failure text must start with this prefix and be longer than it. An empty prefix therefore
  // still demands some text.
  QString prefix;     // the screen's own words before the cause ("" where the screen adds none)
  QString cause;      // part of the cause the user must read ("" when any text will do)
  // Write cases also count how often the request reached the proxy. It must be exactly once.
  bool write = false; // the action writes: the write must not reach the back-end twice
};

// Lets googletest print a case by its name.
void PrintTo(const FaultCase &c, std::ostream *out) { *out << c.name; }

class FaultScreens : public ::testing::Test {
protected:
  // Each case resets the back-end, starts a fresh proxy and connection, signs in as administrator,
  // and seeds one customer, one visit, one objective and one classification. The screens' row
  // checks depend on these counts.
  void SetUp() override {
    // Each case keeps the visit form's drafts in a folder of its own, so a
    // draft left by a failed save is not offered back in the next case.
    qputenv("XDG_DATA_HOME", dataFolder.path().toUtf8());
    backend.reset();
    // The proxy must be listening before ProxiedConnection reads its URL.
    ASSERT_TRUE(proxy.start());
    proxied = std::make_unique<ProxiedConnection>(backend, proxy);
    ASSERT_TRUE(tiles.start());
    loader = std::make_unique<map::TileLoader>(tiles.urlTemplate(), cache.path());
    // Sign-in happens before any fault rule is added, so it always goes through cleanly.
    proxied->signIn(backend.adminEmail(), backend.adminPassword());
    window.resize(1400, 800);
    // The layout is parented to the window, and show() adds each screen to window.layout().
    new QVBoxLayout(&window);

    Cliente cliente;
    cliente.id = QUuid::createUuid();
    cliente.nomeRazao = QStringLiteral("Fazenda Boa Vista");
    cliente.nomeFantasia = QStringLiteral("Boa Vista");
    // Customer "Fazenda Boa Vista". The searches "vista" and "boa" keep it in sight, and the
    // picker expects exactly one hit.
    await(ClienteRepository(proxied->client).create(cliente));
    // The single visit dated yesterday. pdfScene waits for exactly one row and the dashboard
    // expects total() == 1.
    visit = AtendimentoExterno::create(cliente.id, proxied->store.session()->user.id);
    visit.dataVisita = QDateTime::currentDateTime().addDays(-1);
    visit.relatorio = QStringLiteral("Rebanho em bom estado.");
    await(AtendimentoExternoRepository(proxied->client).create(visit, proxied->store.session()->user.id));
    // Catalog rows so the catalog lists load with rows. Their search "i" matches both "Rotina" and
    // "Preventiva".
    backend.sql("insert into objetivo (id, descricao) values (gen_random_uuid(), 'Rotina')");
    backend.sql("insert into classificacao (id, descricao) values (gen_random_uuid(), 'Preventiva')");
  }

  void TearDown() override {
    // Removes the fault rules before the next case starts its proxy.
    proxy.clear();
    // Let held connections and late replies end before the next case.
    QTest::qWait(50);
    // Restores the variable saved when the fixture was constructed, which happens before SetUp
    // overwrote it.
    qputenv("XDG_DATA_HOME", previousDataFolder);
  }

  QByteArray previousDataFolder = qgetenv("XDG_DATA_HOME");
  QTemporaryDir dataFolder;

  void show(QWidget *screen) {
    window.layout()->addWidget(screen);
    window.show();
    QApplication::setActiveWindow(&window);
    // The window must be active before typeInto sends keys to its fields.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  // A list screen on the shared frame: a search typed (one that keeps the
  // rows in sight), then "Atualizar".
  template <class View> Scene listScene(View *view, std::function<qsizetype()> rows, const QString &search = {}) {
    show(view);
    // Waits for the first load to end with rows, so the fault only meets the later refresh.
    EXPECT_TRUE(waitUntil([=] { return !view->model().isLoading() && rows() > 0; }, kBound));
    Scene scene;
    if (!search.isEmpty()) {
      auto *field = named<QLineEdit>(view, "search");
      typeInto(field, search);
      // The search must not empty the list, or succeeded() could never be true afterwards.
      EXPECT_GT(rows(), 0);
      scene.typed = [field] { return field->text(); };
      scene.expectedTyped = search;
    }
    // A QPointer, so screen() becomes null if the view is deleted.
    scene.screen = [shown = QPointer<QWidget>(view)] { return shown.data(); };
    auto *refresh = named<QPushButton>(view, "refresh");
    scene.act = [refresh] { QTest::mouseClick(refresh, Qt::LeftButton); };
    scene.done = [view] { return !view->model().isLoading(); };
    // Success means no error message and rows shown again.
    scene.succeeded = [view, rows] { return !view->model().errorMessage() && rows() > 0; };
    scene.control = [refresh] { return refresh; };
    return scene;
  }

  Scene visitListScene() {
    // The editor factory returns a bare QDialog. The opener records each path into opened and
    // reports success, so no viewer is launched.
    auto *view = new AtendimentoExternoListView(
        proxied->client, [](std::optional<AtendimentoExterno>, QWidget *parent) { return new QDialog(parent); },
        [this](const QString &path) {
          opened << path;
          return true;
        });
    auto *table = named<VisitTableView>(view, "visitTable");
    return listScene(
        view, [table] { return qsizetype(table->model()->rowCount()); }, QStringLiteral("vista"));
  }

  Scene pdfScene() {
    auto *view = new AtendimentoExternoListView(
        proxied->client, [](std::optional<AtendimentoExterno>, QWidget *parent) { return new QDialog(parent); },
        [this](const QString &path) {
          opened << path;
          return true;
        });
    show(view);
    auto *table = named<VisitTableView>(view, "visitTable");
    // Exactly one row, the visit seeded in SetUp, so row 0 is the one whose PDF is asked for.
    EXPECT_TRUE(waitUntil([=] { return !view->model().isLoading() && table->model()->rowCount() == 1; }, kBound));
    Scene scene;
    scene.screen = [shown = QPointer<QWidget>(view)] { return shown.data(); };
    scene.act = [this, table] {
      // Cleared on every attempt, so succeeded() sees only this click's opened path.
      opened.clear();
      const QModelIndex cell = table->model()->index(0, VisitTableModel::PdfColumn);
      QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
    };
    // The action has ended once no PDF is being generated.
    scene.done = [view] { return !view->model().generatingPDFId(); };
    scene.succeeded = [this, view] { return !view->model().errorMessage() && opened.size() == 1; };
    scene.control = [view] { return named<QPushButton>(view, "refresh"); };
    return scene;
  }

  // A new visit with its customer picked and a report typed.
  Scene visitFormScene(bool finish) {
    // A new visit (nullopt), parented to the window and opened as a dialog.
    auto *form = new AtendimentoExternoFormView(std::nullopt, proxied->store, &window);
    form->setTileLoader(loader.get());
    window.show();
    form->open();
    EXPECT_TRUE(waitUntil([=] { return !form->model().isLoading(); }, kBound));
    QTest::mouseClick(form->pickClienteButton(), Qt::LeftButton);
    // The picker opens asynchronously, so the wait covers both its creation and its showing.
    EXPECT_TRUE(waitUntil([=] { return form->clientePicker() && form->clientePicker()->isVisible(); }, kBound));
    ClientePickerView *picker = form->clientePicker();
    EXPECT_TRUE(
        waitUntil([=] { return !picker->model().isLoading() && picker->list()->rows()->rowCount() > 0; }, kBound));
    clickRow(picker->list(), 0);
    // Picking a row closes the picker. clientePicker() then returns null.
    EXPECT_TRUE(waitUntil([=] { return form->clientePicker() == nullptr; }, kBound));
    QPlainTextEdit *editor = form->reportEditor()->editor();
    editor->setFocus();
    editor->insertPlainText(QStringLiteral("Vacinação conferida; lote 42."));
    // Captured before saving, so success can be checked by counting rows with this id in the
    // back-end.
    const QString id = form->model().item()->id.toString(QUuid::WithoutBraces);
    // Records the dialog's finished signal. Finishing counts as successful only when it is emitted
    // once with Accepted.
    finishedSpy = std::make_unique<QSignalSpy>(form, &QDialog::finished);
    Scene scene;
    scene.screen = [shown = QPointer<QWidget>(form)] { return shown.data(); };
    scene.act = [form, finish] {
      QTest::mouseClick(finish ? form->finishButton() : form->saveButton(), Qt::LeftButton);
    };
    scene.done = [form] { return !form->model().isSaving() && !form->model().isFinishing(); };
    scene.succeeded = [this, form, finish, id] {
      const std::string stored =
          backend.sqlValue("select count(*) from atendimento_externo where id = $1", {id.toStdString()});
      if (finish)
        return finishedSpy->count() == 1 && finishedSpy->at(0).at(0).toInt() == QDialog::Accepted && stored == "1";
      // A save keeps the form open and shows a message starting with "✅". A finish closes it.
      return form->messageLine()->isVisible() && form->messageLine()->text().startsWith(QStringLiteral("✅")) &&
             stored == "1";
    };
    scene.typed = [editor] { return editor->toPlainText(); };
    scene.expectedTyped = QStringLiteral("Vacinação conferida; lote 42.");
    scene.control = [form, finish] { return finish ? form->finishButton() : form->saveButton(); };
    return scene;
  }

  Scene visitFormStartUpScene() {
    Scene scene;
    scene.screen = [this] { return startUpForm.data(); };
    // The form is created by the action itself, so the fault meets its start-up loads. screen() is
    // null until the first act.
    scene.act = [this] {
      auto *form = new AtendimentoExternoFormView(std::nullopt, proxied->store, &window);
      form->setTileLoader(loader.get());
      window.show();
      form->open();
      startUpForm = form;
    };
    // Done only once the form exists and has stopped bootstrapping.
    scene.done = [this] { return startUpForm && !startUpForm->model().isBootstrapping(); };
    scene.succeeded = [this] { return startUpForm->titleLabel()->isVisible() && !startUpForm->model().errorMessage(); };
    // The retry button is the control that must stay usable. Recovery clicks it instead of
    // building a second form.
    scene.control = [this] { return startUpForm->retryButton(); };
    return scene;
  }

  Scene pickerScene() {
    auto *picker = new ClientePickerView(proxied->client, &window);
    window.show();
    // Opened on its own, outside the visit form. Its first load must finish cleanly before the
    // fault.
    picker->open();
    EXPECT_TRUE(
        waitUntil([=] { return !picker->model().isLoading() && picker->list()->rows()->rowCount() > 0; }, kBound));
    auto *search = named<QLineEdit>(picker, "search");
    typeInto(search, QStringLiteral("boa"));
    Scene scene;
    scene.screen = [shown = QPointer<QWidget>(picker)] { return shown.data(); };
    auto *button = named<QPushButton>(picker, "searchButton");
    scene.act = [button] { QTest::mouseClick(button, Qt::LeftButton); };
    scene.done = [picker] { return !picker->model().isLoading(); };
    // After searching "boa", only the one seeded customer should be listed.
    scene.succeeded = [picker] { return !picker->model().errorMessage() && picker->list()->rows()->rowCount() == 1; };
    scene.typed = [search] { return search->text(); };
    scene.expectedTyped = QStringLiteral("boa");
    scene.control = [button] { return button; };
    return scene;
  }

  Scene usersScene() {
    auto *view = new UsuariosSistemaView(proxied->store);
    auto *table = named<QTableView>(view, "usuarios");
    // No search is typed, so this scene has no typed text to check.
    return listScene(view, [table] { return qsizetype(table->model()->rowCount()); });
  }

  // The administrator editing their own name and city.
  Scene userFormScene() {
    auto *view = new UsuariosSistemaView(proxied->store);
    show(view);
    auto *table = named<QTableView>(view, "usuarios");
    EXPECT_TRUE(waitUntil([=] { return !view->model().isLoading() && table->model()->rowCount() > 0; }, kBound));
    // Finds the administrator's row by email. row stays -1 and the EXPECT fails if it is absent.
    int row = -1;
    auto *rows = qobject_cast<UsuariosTableModel *>(table->model());
    for (qsizetype i = 0; i < rows->profiles().size(); ++i)
      if (rows->profiles().at(i).email == qs(backend.adminEmail()))
        row = int(i);
    EXPECT_GE(row, 0);
    const QRect cell = table->visualRect(table->model()->index(row, UsuariosTableModel::Cidade));
    // A click and then a double-click near the right edge of the Cidade cell open the edit sheet.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 3, cell.center().y()));
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 3, cell.center().y()));
    EXPECT_TRUE(waitUntil([=] { return view->sheets()->sheet() && view->sheets()->sheet()->isVisible(); }, kBound));
    auto *form = qobject_cast<UsuarioSistemaFormView *>(view->sheets()->sheet());
    // QPointers, because a successful save closes the sheet. typed() and control() then return
    // empty or null instead of touching a deleted widget.
    QPointer<QLineEdit> cidade = named<QLineEdit>(form, "cidade");
    const QPointer<UsuarioSistemaFormView> shown = form;
    cidade->clear();
    typeInto(cidade, QStringLiteral("Uberlândia"));
    Scene scene;
    scene.screen = [shown = QPointer<QWidget>(form)] { return shown.data(); };
    scene.act = [shown] { QTest::mouseClick(shown->saveButton(), Qt::LeftButton); };
    // A sheet that is already gone also counts as done.
    scene.done = [shown] { return !shown || !shown->model().isSaving(); };
    scene.succeeded = [this, view] {
      // Success needs both the sheet closed and the new city stored for the administrator's
      // profile.
      return view->sheets()->sheet() == nullptr &&
             backend.sqlValue("select cidade from profiles where lower(email) = lower($1)", {backend.adminEmail()}) ==
                 "Uberlândia";
    };
    scene.typed = [cidade] { return cidade ? cidade->text() : QString(); };
    scene.expectedTyped = QStringLiteral("Uberlândia");
    scene.control = [shown] { return shown ? shown->cancelButton() : nullptr; };
    return scene;
  }

  // The section opened anew each time, as the shell makes it.
  Scene dashboardScene() {
    Scene scene;
    scene.screen = [this] { return dashboard.data(); };
    scene.act = [this] {
      // Deleting a null QPointer is a no-op, so the first act just builds the view. Every later
      // act replaces it and so reloads.
      delete dashboard;
      dashboard = new DashboardView(proxied->client);
      show(dashboard);
    };
    scene.done = [this] { return dashboard && !dashboard->model().isLoading(); };
    // total() must equal the single visit seeded in SetUp.
    scene.succeeded = [this] { return !dashboard->model().errorMessage() && dashboard->model().total() == 1; };
    scene.control = [this] { return dashboard.data(); };
    return scene;
  }

  Scene scene(Screen screen) {
    switch (screen) {
    case Screen::VisitList:
      return visitListScene();
    case Screen::VisitFormStartUp:
      return visitFormStartUpScene();
    case Screen::VisitFormSave:
      return visitFormScene(false);
    case Screen::VisitFormFinish:
      return visitFormScene(true);
    case Screen::Clientes: {
      auto *view = new ClienteListView(proxied->client);
      return listScene(
          view, [view] { return view->model().clientes().size(); }, QStringLiteral("vista"));
    }
    case Screen::Objetivos:
    case Screen::Classificacoes: {
      CatalogListView *view = screen == Screen::Objetivos ? CatalogListView::objetivos(proxied->client)
                                                          : CatalogListView::classificacoes(proxied->client);
      // "i" occurs in both seeded catalog entries, so the list keeps rows after the search.
      return listScene(
          view, [view] { return view->model().itens().size(); }, QStringLiteral("i"));
    }
    case Screen::Picker:
      return pickerScene();
    case Screen::Usuarios:
      return usersScene();
    case Screen::UserFormSave:
      return userFormScene();
    case Screen::Dashboard:
      return dashboardScene();
    case Screen::VisitPdf:
      return pdfScene();
    }
    // Reached only for a value outside the enum. The empty Scene's functions are unset.
    return {};
  }

  LocalBackend &backend = LocalBackend::shared();
  // Forwards to the shared back-end. It is declared after backend, so backend is initialised
  // first.
  FaultProxy proxy{qs(backend.url())};
  std::unique_ptr<ProxiedConnection> proxied;
  QWidget window;
  map::DemoTileServer tiles{map::DemoTileServer::Style::Solid};
  QTemporaryDir cache;
  std::unique_ptr<map::TileLoader> loader;
  AtendimentoExterno visit;
  QStringList opened;
  std::unique_ptr<QSignalSpy> finishedSpy;
  QPointer<AtendimentoExternoFormView> startUpForm;
  // Null until the dashboard scene's first act.
  QPointer<DashboardView> dashboard;
};

class FaultTable : public FaultScreens, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTable, TheScreenSaysWhatFailedKeepsWhatWasTypedAndRecovers) {
  const FaultCase &c = GetParam();
  Scene s = scene(c.screen);
  // Scene setup uses non-fatal EXPECTs, so this stops the case if the screen failed to come up
  // cleanly.
  ASSERT_FALSE(HasFailure()) << "the screen did not come up without a fault";
  const int rule = proxy.add(c.rule);
  // Requests matching the rule already seen. The write check subtracts this so setup traffic is
  // not counted.
  const int writesBefore = proxy.seen(c.rule.method, c.rule.target);

  s.act();
  // Both conditions are required: the rule must have been hit, so the fault really met the action,
  // and the action must have ended.
  ASSERT_TRUE(waitUntil([&] { return proxy.hits(rule) > 0 && s.done(); }, kBound)) << "the action never ended";
  if (c.write) {
    // Counts only requests made by this action. Exactly 1 means no automatic resend, even when the
    // connection broke after the back-end applied the write.
    const int sent = proxy.seen(c.rule.method, c.rule.target) - writesBefore;
    // Never sent again behind the user's back, however the connection ended.
    ASSERT_EQ(sent, 1) << "the write reached the back-end " << sent << " times";
  }
  // With forwardFirst the back-end applied the write. A screen that then reports success is
  // telling the truth, so the case ends here.
  if (c.write && c.rule.forwardFirst && s.succeeded()) {
    // The back-end applied the write and the screen says it is saved: what
    // the user is told is what happened.
    return;
  }
  QWidget *screen = s.screen();
  // A null screen after a fault means it closed as if successful, which fails the case.
  ASSERT_NE(screen, nullptr) << "the screen closed as if the action had succeeded";
  ASSERT_TRUE(waitUntil([&] { return !shownFailure(screen).isEmpty(); }, kBound)) << "no failure shown";
  const QString failure = shownFailure(screen);
  // What the user read, in the test report (--gtest_output=xml).
  RecordProperty("shown", failure.toStdString());
  EXPECT_TRUE(failure.startsWith(c.prefix)) << failure.toStdString();
  // The text must go beyond the prefix. For example, "Erro ao salvar: " alone has no cause and
  // fails.
  EXPECT_GT(failure.size(), c.prefix.size()) << "the cause is missing: " << failure.toStdString();
  if (!c.cause.isEmpty()) {
    EXPECT_TRUE(failure.contains(c.cause)) << failure.toStdString();
  }
  EXPECT_FALSE(s.succeeded()) << "the screen reports success after a fault";
  // The user's text must survive the fault unchanged.
  if (s.typed) {
    EXPECT_EQ(s.typed(), s.expectedTyped);
  }

  // Still answering: the control is there and enabled, the loop runs.
  QWidget *control = s.control();
  ASSERT_NE(control, nullptr);
  EXPECT_TRUE(control->isEnabled());
  EXPECT_TRUE(screen->isVisible());

  // The network well again: the same action succeeds.
  proxy.clear();
  // The start-up scene's act would build a second form. Recovery clicks retry on the form that
  // failed instead.
  if (c.screen == Screen::VisitFormStartUp)
    QTest::mouseClick(startUpForm->retryButton(), Qt::LeftButton);
  else
    s.act();
  const bool recovered = waitUntil([&] { return s.done() && s.succeeded(); }, kBound);
  // Read before asserting, so a failed recovery shows what the screen then displays.
  const QString after = s.screen() ? shownFailure(s.screen()) : QString();
  EXPECT_TRUE(recovered) << "after the fault: " << after.toStdString();
  // Skipped where success closes the screen: the user sheet is deleted and the finished visit
  // dialog ends. The typed text is then no longer there to compare.
  if (s.typed && c.screen != Screen::UserFormSave && c.screen != Screen::VisitFormFinish) {
    EXPECT_EQ(s.typed(), s.expectedTyped);
  }
}

FaultProxy::Rule on(const char *method, const char *target, Fault fault) {
  // Fields not named here keep their defaults. writeCases sets forwardFirst on the rule
  // afterwards.
  FaultProxy::Rule rule{QByteArray(method), QString::fromLatin1(target), fault};
  return rule;
}

const QString kClosed = QStringLiteral("O servidor encerrou a conexão antes de responder.");
const QString kHtml = QStringLiteral("Status Code: 500 Body: <html>");
const QString kJwt = QStringLiteral("JWT expired");
// Taken from the transport itself, so the expected text follows whatever the transport reports on
// a timeout.
const QString kTimedOut = QtHttpTransport::timedOutText();
// A write that left and got no answer may have been applied: the user is told so.
const QString kWriteMayHaveLanded = QtHttpTransport::writeInterruptedText();
const QString kWriteTimedOut = QtHttpTransport::writeTimedOutText();

// The faults every read meets, on the read of one screen.
std::vector<FaultCase> readCases(const char *screenName, Screen screen, const char *method, const char *target,
                                 const QString &prefix, bool list = true) {
  // A fault, the part of the cause that must appear (empty means any text), and the name suffix.
  struct Kind {
    const char *name;
    Fault fault;
    QString cause;
  };
  std::vector<Kind> kinds{{"Refused", Fault::Refuse, kClosed},
                          {"ResetMidReply", Fault::ResetMidReply, QString()},
                          {"Html500", Fault::Html500, kHtml},
                          {"TruncatedHonestly", Fault::TruncateHonest, QString()},
                          {"TruncatedEarly", Fault::TruncateEarly, QString()},
                          {"NumberForText", Fault::NumberForText, QString()},
                          {"JwtExpired", Fault::JwtExpired, kJwt},
                          {"Stalled", Fault::Stall, kTimedOut},
                          {"StalledThenDropped", Fault::StallThenDrop, QString()}};
  // NullForList only applies to reads that return a list.
  if (list)
    kinds.push_back({"NullForList", Fault::NullForList, QString()});
  std::vector<FaultCase> cases;
  for (const Kind &kind : kinds) {
    // The names must outlive the table.
    static std::list<std::string> names;
    names.push_back(std::string(screenName) + "_" + kind.name);
    cases.push_back({names.back().c_str(), screen, on(method, target, kind.fault), prefix, kind.cause});
  }
  return cases;
}

std::vector<FaultCase> writeCases(const char *screenName, Screen screen, const char *method, const char *target,
                                  const QString &prefix) {
  struct Kind {
    const char *name;
    Fault fault;
    QString cause;
    bool reachesServer; // the back-end applies the write before the fault
  };
  // reachesServer becomes forwardFirst. These cases let the back-end apply the write before the
  // fault hits the reply.
  const std::vector<Kind> kinds{{"Refused", Fault::Refuse, kWriteMayHaveLanded, false},
                                {"Html500", Fault::Html500, kHtml, false},
                                {"JwtExpired", Fault::JwtExpired, kJwt, false},
                                {"Stalled", Fault::Stall, kWriteTimedOut, false},
                                {"ResetMidReply", Fault::ResetMidReply, QString(), true},
                                {"StalledThenDropped", Fault::StallThenDrop, QString(), true}};
  std::vector<FaultCase> cases;
  for (const Kind &kind : kinds) {
    // A separate static list from readCases' list, kept for the same reason.
    static std::list<std::string> names;
    names.push_back(std::string(screenName) + "_" + kind.name);
    FaultProxy::Rule rule = on(method, target, kind.fault);
    rule.forwardFirst = kind.reachesServer;
    // Every write arrives once, whatever happened to its connection.
    cases.push_back({names.back().c_str(), screen, rule, prefix, kind.cause, true});
  }
  return cases;
}

std::vector<FaultCase> allCases() {
  std::vector<FaultCase> all;
  const auto append = [&all](std::vector<FaultCase> more) { all.insert(all.end(), more.begin(), more.end()); };
  // The visit list adds no words of its own before the cause, so its prefix is empty.
  append(readCases("VisitList", Screen::VisitList, "GET", "^/rest/v1/atendimento_externo\\?", QString()));
  append(readCases("VisitFormStartUp", Screen::VisitFormStartUp, "GET", "^/rest/v1/objetivo\\?",
                   QStringLiteral("Erro ao carregar dados: ")));
  append(writeCases("VisitFormSave", Screen::VisitFormSave, "POST", "^/rest/v1/atendimento_externo",
                    QStringLiteral("Erro ao salvar: ")));
  append(writeCases("VisitFormFinish", Screen::VisitFormFinish, "POST", "^/rest/v1/atendimento_externo",
                    QStringLiteral("Erro ao salvar: ")));
  append(readCases("Clientes", Screen::Clientes, "GET", "^/rest/v1/cliente\\?",
                   QStringLiteral("Erro ao carregar clientes: ")));
  append(readCases("Objetivos", Screen::Objetivos, "GET", "^/rest/v1/objetivo\\?", QString()));
  append(readCases("Classificacoes", Screen::Classificacoes, "GET", "^/rest/v1/classificacao\\?", QString()));
  append(readCases("Picker", Screen::Picker, "GET", "^/rest/v1/cliente\\?",
                   QStringLiteral("Erro ao carregar clientes: ")));
  append(readCases("Usuarios", Screen::Usuarios, "GET", "^/rest/v1/profiles\\?",
                   QStringLiteral("Erro ao carregar usuários: ")));
  append(writeCases("UserFormSave", Screen::UserFormSave, "PATCH", "^/rest/v1/profiles\\?",
                    QStringLiteral("Erro ao salvar usuário: ")));
  append(readCases("Dashboard", Screen::Dashboard, "GET", "^/rest/v1/responsavel_pelo_atendimento\\?",
                   QStringLiteral("Erro ao carregar dashboard: ")));
  // The dashboard's second read, the counting call, gets the same faults under its own case names.
  append(readCases("DashboardCounts", Screen::Dashboard, "GET", "^/rest/v1/rpc/contar_atendimentos_por_responsavel",
                   QStringLiteral("Erro ao carregar dashboard: ")));
  // PDF generation reads objetivo, so that is where its faults are aimed.
  append(
      readCases("VisitPdf", Screen::VisitPdf, "GET", "^/rest/v1/objetivo\\?", QStringLiteral("Erro ao gerar PDF: ")));
  return all;
}

// A refresh the auth service answers with 429 is postponed, not refused:
// the session stays, and the same reload works once the service answers.
TEST_F(FaultScreens, ARefreshAnsweredTooManyRequestsKeepsTheSession) {
  Scene s = visitListScene();
  ASSERT_FALSE(HasFailure());
  // The access token close to its end: the next request refreshes it first.
  std::optional<Session> session = proxied->client.auth().currentSession();
  ASSERT_TRUE(session);
  // Five seconds from now, so the client sees a session about to expire.
  session->expiresAt = double(QDateTime::currentSecsSinceEpoch()) + 5;
  // Written back to session storage under the configured key, using the same encoding the client
  // stores.
  proxied->client.sessionStorage().store(proxied->client.config().sessionStorageKey(),
                                         QByteArray::fromStdString(authcoding::encodeSession(*session).dump()));
  // Only the refresh is answered 429. The list request itself is not targeted.
  const int rule = proxy.add(on("POST", "^/auth/v1/token\\?grant_type=refresh_token", Fault::TooManyRequests));

  s.act();
  ASSERT_TRUE(waitUntil([&] { return proxy.hits(rule) > 0 && s.done(); }, kBound));
  // A 429 must keep the session, not sign the user out.
  ASSERT_TRUE(proxied->client.auth().currentSession()) << "a 429 to the token refresh ended the session";
  EXPECT_TRUE(proxied->store.isAuthenticated());
  EXPECT_EQ(s.typed(), s.expectedTyped);

  // The service asked for a pause of a second (Retry-After): the program does
  // not ask again before it ends; after it, the same reload works.
  proxy.clear();
  // Waits past the one-second pause before the same reload is tried again.
  QTest::qWait(1200);
  s.act();
  EXPECT_TRUE(waitUntil([&] { return s.done() && s.succeeded(); }, kBound)) << shownFailure(s.screen()).toStdString();
  EXPECT_TRUE(proxied->store.isAuthenticated());
}

// CSV export needs no network: after a failed reload it writes the rows
// still shown, and says so.
TEST_F(FaultScreens, AfterAFailedReloadTheCsvExportWritesTheRowsStillShown) {
  Scene s = visitListScene();
  ASSERT_FALSE(HasFailure());
  // The rule stays in place, so the export below runs while the network is still failing.
  proxy.add(on("GET", "^/rest/v1/atendimento_externo\\?", Fault::Html500));
  s.act();
  ASSERT_TRUE(waitUntil([&] { return s.done() && !shownFailure(s.screen()).isEmpty(); }, kBound));
  auto *view = qobject_cast<AtendimentoExternoListView *>(s.screen());
  ASSERT_NE(view, nullptr);
  // The single row loaded before the fault must still be shown.
  ASSERT_EQ(named<VisitTableView>(view, "visitTable")->model()->rowCount(), 1);

  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("atendimentos.csv"));
  view->model().exportCsv(path);
  QFile csv(path);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  // Rows are split on CRLF with empty parts dropped. A header plus the one visit gives 2 lines.
  const QStringList lines = QString::fromUtf8(csv.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("Boa Vista;Fazenda Boa Vista;"))) << lines.at(1).toStdString();
  // The export is announced on the notice line, and the earlier load error is no longer the
  // model's error.
  EXPECT_TRUE(named<MessageLine>(view, "noticeLine")->isVisible());
  EXPECT_EQ(view->model().errorMessage(), std::nullopt);
}

// Case names come from FaultCase::name, built from the screen name and the fault kind.
INSTANTIATE_TEST_SUITE_P(Screens, FaultTable, ::testing::ValuesIn(allCases()),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
