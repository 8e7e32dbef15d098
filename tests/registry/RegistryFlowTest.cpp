// The registry screens as a user drives them, offscreen against the local
// back-end: create, find, edit and archive through the widgets, and the
// picker's search.

#include "Connection.h"
#include "LocalBackend.h"
#include "support/Typing.h"

#include "registry/CatalogFormView.h"
#include "registry/CatalogListView.h"
#include "registry/CatalogListViewModel.h"
#include "registry/ClienteFormView.h"
#include "registry/ClienteListView.h"
#include "registry/ClienteListViewModel.h"
#include "registry/ClientePickerView.h"
#include "registry/ClientePickerViewModel.h"
#include "repositories/ClienteRepository.h"
#include "ui/ConfirmationDialog.h"
#include "ui/FormSheet.h"
#include "ui/ListScreenFrame.h"
#include "ui/MessageLine.h"
#include "ui/RowListView.h"
#include "ui/SheetPresenter.h"
#include "ui/TextRowListModel.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// The widget of this class and object name under root; a test failure when none.
template <class T> T *named(const QObject *root, const char *name) {
  // findChild searches all descendants by object name; when nothing is found the failure is
  // recorded with the name and null is returned.
  T *found = root->findChild<T *>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

RowListView *listOf(const QWidget *screen) { return named<RowListView>(screen, "rows"); }

// Titles come in model order from the rows the list currently holds, so they reflect the search
// filter.
QStringList titles(RowListView *list) {
  QStringList shown;
  for (const TextRow &row : list->rows()->rows())
    shown << row.title;
  return shown;
}

// Item views take mouse input on their viewport; the click lands 4 px inside the row's right edge,
// at its vertical centre.
void clickRow(RowListView *list, int row) {
  const QRect rect = list->visualRect(list->model()->index(row, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 4, rect.center().y()));
}

// Types text key by key; QTest has no keys for accented letters, so those
// go in as the input method would put them.
void retype(QLineEdit *field, const QString &text) {
  // Clearing by Select All and Backspace goes through key input like a user would; with empty text
  // the field just ends up cleared.
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  typeInto(field, text);
}

class RegistryFlow : public ::testing::Test {
protected:
  // Each test starts from a reset shared back-end, signed in as admin. The layout installs itself
  // on the window, which owns it.
  void SetUp() override {
    backend.reset();
    connection.signIn(backend.adminEmail(), backend.adminPassword());
    window.resize(900, 700);
    new QVBoxLayout(&window);
  }

  void show(QWidget *screen) {
    // addWidget reparents the screen into the window, which then owns and deletes it.
    window.layout()->addWidget(screen);
    window.show();
    // The window-wide keys (Ctrl+N, F5) need it to be the active window.
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  // The form sheet shown over the window, if any.
  FormSheet *shownSheet() const {
    // Returns the first visible sheet; hidden sheets may remain as children of the window.
    for (FormSheet *sheet : window.findChildren<FormSheet *>()) {
      if (sheet->isVisible())
        return sheet;
    }
    return nullptr;
  }

  // Waits for any visible sheet; qobject_cast gives null if it is not a Form, which callers ASSERT
  // against.
  template <class Form> Form *openSheet() {
    EXPECT_TRUE(waitUntil([&] { return shownSheet() != nullptr; }));
    return qobject_cast<Form *>(shownSheet());
  }

  // The archive confirmation shown over the window, if any.
  ConfirmationDialog *confirmation() const {
    // The dialog is matched by object name and only counts while visible.
    auto *dialog = window.findChild<ConfirmationDialog *>(QStringLiteral("confirmation"));
    return dialog && dialog->isVisible() ? dialog : nullptr;
  }

  // Declared before connection, which is built from it in member order.
  LocalBackend &backend = LocalBackend::shared();
  Connection connection{backend};
  QWidget window;
};

TEST_F(RegistryFlow, ClientesCreateFindEditArchive) {
  // One customer already on file.
  Cliente existing;
  existing.id = QUuid::createUuid();
  existing.nomeRazao = QStringLiteral("Agropecuária Horizonte");
  existing.cidade = QStringLiteral("Araxá");
  // Created through the repository before the screen exists, so the screen's first load shows
  // exactly one row.
  await(ClienteRepository(connection.client).create(existing));

  auto *screen = new ClienteListView(connection.client);
  show(screen);
  ASSERT_TRUE(waitUntil([&] { return titles(listOf(screen)).size() == 1 && !screen->model().isLoading(); }));
  EXPECT_TRUE(named<QPushButton>(screen, "refresh")->isEnabled());

  // New customer: the name, a CPF typed digit by digit, a city.
  QTest::mouseClick(named<QPushButton>(screen, "newEntry"), Qt::LeftButton);
  auto *form = openSheet<ClienteFormView>();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowModality(), Qt::WindowModal);
  EXPECT_EQ(named<QLabel>(form, "formTitle")->text(), QStringLiteral("Novo Cliente"));
  // An empty form starts with Save disabled.
  EXPECT_FALSE(form->saveButton()->isEnabled());
  QTest::keyClicks(form->nomeRazaoField(), QStringLiteral("Fazenda Santa Luzia"));
  EXPECT_EQ(named<QLabel>(form, "formTitle")->text(), QStringLiteral("Editar Cliente"));
  QTest::keyClicks(named<QLineEdit>(form, "cpf"), QStringLiteral("123456789091"));
  // Twelve digits typed, but the field keeps eleven, formatted; the stored value has digits only,
  // as checked below.
  EXPECT_EQ(named<QLineEdit>(form, "cpf")->text(), QStringLiteral("123.456.789-09"));
  QTest::keyClicks(form->field(ClienteFormViewModel::Field::Cidade), QStringLiteral("Patos de Minas"));
  // Return saves.
  QTest::keyClick(form->field(ClienteFormViewModel::Field::Cidade), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return titles(listOf(screen)).contains(QStringLiteral("Fazenda Santa Luzia")); }));
  // A successful save closes the sheet.
  EXPECT_EQ(shownSheet(), nullptr);
  EXPECT_EQ(backend.sqlValue("select cpf from cliente where nome_razao = $1", {"Fazenda Santa Luzia"}), "12345678909");

  // Finding it by typing, by name and by CPF digits.
  QTest::keyClicks(named<QLineEdit>(screen, "search"), QStringLiteral("LUZIA"));
  EXPECT_EQ(titles(listOf(screen)), QStringList{QStringLiteral("Fazenda Santa Luzia")});
  // "45678" appears only in the bare digits 12345678909, not in the formatted "123.456.789-09", so
  // the match proves the search runs on the digits.
  retype(named<QLineEdit>(screen, "search"), QStringLiteral("45678"));
  EXPECT_EQ(titles(listOf(screen)), QStringList{QStringLiteral("Fazenda Santa Luzia")});

  // Editing it: a click anywhere in its row opens it.
  clickRow(listOf(screen), 0);
  form = openSheet<ClienteFormView>();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->nomeRazaoField()->text(), QStringLiteral("Fazenda Santa Luzia"));
  EXPECT_EQ(named<QLineEdit>(form, "cpf")->text(), QStringLiteral("123.456.789-09"));
  // End moves the cursor past the existing name, so " II" is appended.
  QTest::keyClick(form->nomeRazaoField(), Qt::Key_End);
  QTest::keyClicks(form->nomeRazaoField(), QStringLiteral(" II"));
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  // Clearing the search brings back both customers; on failure the shown titles and the model's
  // error are printed.
  retype(named<QLineEdit>(screen, "search"), QString());
  ASSERT_TRUE(waitUntil([&] { return titles(listOf(screen)).contains(QStringLiteral("Fazenda Santa Luzia II")); }))
      << titles(listOf(screen)).join(QLatin1Char('|')).toStdString() << " / "
      << screen->model().errorMessage().value_or(QStringLiteral("-")).toStdString();
  // Two rows: the edit updated the customer in place rather than adding one.
  EXPECT_EQ(titles(listOf(screen)).size(), 2);

  // Escape closes a sheet without saving.
  QTest::mouseClick(named<QPushButton>(screen, "toolbarNewEntry"), Qt::LeftButton);
  // The toolbar button is a second way into a new-entry sheet.
  form = openSheet<ClienteFormView>();
  ASSERT_NE(form, nullptr);
  QTest::keyClicks(form->nomeRazaoField(), QStringLiteral("Descartado"));
  QTest::keyClick(form, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return shownSheet() == nullptr && !screen->model().isLoading(); }));
  // Escape must also clear the model's form route, not just hide the sheet.
  EXPECT_FALSE(screen->model().formRoute().has_value());
  EXPECT_EQ(backend.sqlValue("select count(*) from cliente where nome_razao = 'Descartado'"), "0");

  // Archiving it: Delete on the selected row, "Cancelar" first, then "Excluir".
  const int row = static_cast<int>(titles(listOf(screen)).indexOf(QStringLiteral("Fazenda Santa Luzia II")));
  listOf(screen)->setCurrentIndex(listOf(screen)->model()->index(row, 0));
  QTest::keyClick(listOf(screen), Qt::Key_Delete);
  ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
  EXPECT_EQ(confirmation()->windowTitle(), QStringLiteral("Excluir cliente?"));
  // The destructive button is not the default, so Return alone does not archive.
  EXPECT_FALSE(confirmation()->destructiveButton()->isDefault());
  QTest::keyClick(confirmation(), Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return confirmation() == nullptr; }));
  EXPECT_FALSE(screen->model().showDeleteConfirm());
  // Cancelling leaves both customers unarchived.
  EXPECT_EQ(backend.sqlValue("select count(*) from cliente where deleted_at is null"), "2");

  // Relies on the current index still being on the same row after the cancelled dialog.
  QTest::keyClick(listOf(screen), Qt::Key_Delete);
  ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
  QTest::mouseClick(confirmation()->destructiveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return titles(listOf(screen)) == QStringList{existing.nomeRazao}; }));
  // Archiving is a soft delete: the row stays with deleted_at set, and the boolean comes back as
  // the text "t".
  EXPECT_EQ(
      backend.sqlValue("select deleted_at is not null from cliente where nome_razao = $1", {"Fazenda Santa Luzia II"}),
      "t");
}

struct CatalogFlowCase {
  const char *name;
  // Chooses the objetivos factory over the classificacoes one.
  bool objetivos;
  QString title;
  QString newTitle;
  QString editTitle;
  QString alertTitle;
  // Spliced directly into the SQL statements below.
  const char *table;
};

class CatalogFlow : public RegistryFlow, public ::testing::WithParamInterface<CatalogFlowCase> {};

TEST_P(CatalogFlow, CreateFindEditArchive) {
  const CatalogFlowCase &c = GetParam();
  // Both catalogs share one list view class, built through two factories.
  CatalogListView *screen =
      c.objetivos ? CatalogListView::objetivos(connection.client) : CatalogListView::classificacoes(connection.client);
  show(screen);
  ASSERT_TRUE(waitUntil([&] { return !screen->model().isLoading(); }));
  EXPECT_EQ(named<QPushButton>(screen, "newEntry")->text(), c.newTitle);
  EXPECT_EQ(named<QLineEdit>(screen, "search")->placeholderText(), QStringLiteral("Buscar..."));

  // Two entries; the title follows the text.
  for (const QString &descricao : {QStringLiteral("Rotina"), QStringLiteral("  Emergência  ")}) {
    QTest::mouseClick(named<QPushButton>(screen, "toolbarNewEntry"), Qt::LeftButton);
    auto *form = openSheet<CatalogFormView>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(named<QLabel>(form, "formTitle")->text(), c.newTitle);
    // typeInto enters the accented letters that QTest has no keys for.
    typeInto(named<QLineEdit>(form, "descricao"), descricao);
    EXPECT_EQ(named<QLabel>(form, "formTitle")->text(), c.editTitle);
    QTest::keyClick(named<QLineEdit>(form, "descricao"), Qt::Key_Return);
    // The list shows the description as typed, surrounding spaces included.
    ASSERT_TRUE(waitUntil([&] { return titles(listOf(screen)).contains(descricao); }));
  }
  // Stored untrimmed.
  EXPECT_EQ(
      backend.sqlValue(std::string("select count(*) from ") + c.table + " where descricao = $1", {"  Emergência  "}),
      "1");

  // Search: accents as written, case ignored.
  typeInto(named<QLineEdit>(screen, "search"), QStringLiteral("EMERGÊ"));
  // Upper case with the accent matches, since case is ignored.
  EXPECT_EQ(titles(listOf(screen)), QStringList{QStringLiteral("  Emergência  ")});
  retype(named<QLineEdit>(screen, "search"), QStringLiteral("emergencia"));
  // Without the accent nothing matches, because accents must be typed as written.
  EXPECT_TRUE(titles(listOf(screen)).isEmpty());
  retype(named<QLineEdit>(screen, "search"), QStringLiteral("rot"));
  ASSERT_EQ(titles(listOf(screen)), QStringList{QStringLiteral("Rotina")});

  // Edit through the row; blanks only keep "Salvar" disabled.
  clickRow(listOf(screen), 0);
  auto *form = openSheet<CatalogFormView>();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(named<QLabel>(form, "formTitle")->text(), c.editTitle);
  // Spaces only keep Save disabled.
  retype(named<QLineEdit>(form, "descricao"), QStringLiteral("   "));
  EXPECT_FALSE(form->saveButton()->isEnabled());
  retype(named<QLineEdit>(form, "descricao"), QStringLiteral("Rotina mensal"));
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  // The "rot" filter is still active, so only the renamed row shows.
  ASSERT_TRUE(waitUntil([&] { return titles(listOf(screen)) == QStringList{QStringLiteral("Rotina mensal")}; }));
  // Still two rows: the edit changed one in place.
  EXPECT_EQ(backend.sqlValue(std::string("select count(*) from ") + c.table), "2");

  // Archive from the row's Delete key after a confirmation.
  listOf(screen)->setCurrentIndex(listOf(screen)->model()->index(0, 0));
  QTest::keyClick(listOf(screen), Qt::Key_Delete);
  ASSERT_TRUE(waitUntil([&] { return confirmation() != nullptr; }));
  EXPECT_EQ(confirmation()->windowTitle(), c.alertTitle);
  QTest::mouseClick(confirmation()->destructiveButton(), Qt::LeftButton);
  // The list empties because the filter "rot" matched only the row just archived.
  ASSERT_TRUE(waitUntil([&] { return titles(listOf(screen)).isEmpty() && !screen->model().isLoading(); }));
  retype(named<QLineEdit>(screen, "search"), QString());
  // With the filter cleared, only the remaining entry shows.
  EXPECT_EQ(titles(listOf(screen)), QStringList{QStringLiteral("  Emergência  ")});
  EXPECT_EQ(backend.sqlValue(std::string("select count(*) from ") + c.table + " where deleted_at is not null"), "1");

  // "Atualizar" reloads: a row added behind the screen's back shows up.
  backend.sql(std::string("insert into ") + c.table + " (id, descricao) values (gen_random_uuid(), 'Externa')");
  // Refresh must reload from the back-end to pick up the row inserted directly with SQL.
  QTest::mouseClick(named<QPushButton>(screen, "refresh"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return titles(listOf(screen)).contains(QStringLiteral("Externa")); }));
}

// The name field becomes the test-name suffix.
INSTANTIATE_TEST_SUITE_P(
    Registry, CatalogFlow,
    ::testing::Values(CatalogFlowCase{"Objetivos", true, QStringLiteral("Objetivos"), QStringLiteral("Novo Objetivo"),
                                      QStringLiteral("Editar Objetivo"), QStringLiteral("Excluir objetivo?"),
                                      "objetivo"},
                      CatalogFlowCase{"Classificacoes", false, QStringLiteral("Classificações"),
                                      QStringLiteral("Nova Classificação"), QStringLiteral("Editar Classificação"),
                                      QStringLiteral("Excluir classificação?"), "classificacao"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RegistryFlow, PickerSearchesTheBackEndAndPicks) {
  // The third customer has no trade name, so nomeFantasia stays unset.
  for (const auto &[nome, fantasia] : {std::pair{QStringLiteral("Fazenda Alvorada"), QStringLiteral("Leite Bom")},
                                       std::pair{QStringLiteral("Sítio Primavera"), QStringLiteral("Ovos da Serra")},
                                       std::pair{QStringLiteral("Haras Bela Vista"), QString()}}) {
    Cliente cliente;
    cliente.id = QUuid::createUuid();
    cliente.nomeRazao = nome;
    if (!fantasia.isEmpty())
      cliente.nomeFantasia = fantasia;
    await(ClienteRepository(connection.client).create(cliente));
  }
  // Parented to the window, so the window owns it.
  auto *picker = new ClientePickerView(connection.client, &window);
  QSignalSpy picked(picker, &ClientePickerView::selected);
  window.show();
  picker->open();
  // Searched once on open: everything, by legal name.
  ASSERT_TRUE(waitUntil([&] { return titles(picker->list()).size() == 3 && !picker->model().isLoading(); }));
  // The initial search returns all three in legal-name order.
  EXPECT_EQ(titles(picker->list()), (QStringList{QStringLiteral("Fazenda Alvorada"), QStringLiteral("Haras Bela Vista"),
                                                 QStringLiteral("Sítio Primavera")}));

  // Return searches the back-end: the trade name, case ignored.
  QTest::keyClicks(named<QLineEdit>(picker, "search"), QStringLiteral("serra"));
  // "serra" matches only the trade name "Ovos da Serra", in any case.
  QTest::keyClick(named<QLineEdit>(picker, "search"), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return titles(picker->list()) == QStringList{QStringLiteral("Sítio Primavera")}; }));
  // Searching leaves the picker open.
  EXPECT_TRUE(picker->isVisible());

  // "Buscar" with a legal-name fragment.
  retype(named<QLineEdit>(picker, "search"), QStringLiteral("ALVOR"));
  QTest::mouseClick(named<QPushButton>(picker, "searchButton"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return titles(picker->list()) == QStringList{QStringLiteral("Fazenda Alvorada")}; }));

  clickRow(picker->list(), 0);
  // One click emits selected once; its first argument carries the Cliente, and the picker then
  // closes.
  ASSERT_EQ(picked.size(), 1);
  EXPECT_EQ(picked.first().first().value<Cliente>().nomeRazao, QStringLiteral("Fazenda Alvorada"));
  EXPECT_FALSE(picker->isVisible());
}

} // namespace
