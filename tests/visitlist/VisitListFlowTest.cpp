// "Atendimentos" as a user drives it, offscreen against the local back-end:
// the rows with their customers and responsibles, typing a search, sorting
// from the header, a row opening the form sheet and the reload when it
// closes, Delete archiving after the confirmation, a row's PDF produced,
// opened and read back with poppler, and the CSV export; the row menu
// through a reload; names and tab order for screen readers. Then a list
// many times the server's row cap, shown as its pages arrive and complete.

#include "Connection.h"
#include "LocalBackend.h"
#include "support/Typing.h"

#include "repositories/AtendimentoExternoRepository.h"
#include "repositories/ClienteRepository.h"
#include "ui/ConfirmationDialog.h"
#include "ui/MessageLine.h"
#include "ui/SheetPresenter.h"
#include "visitlist/AtendimentoExternoListView.h"
#include "visitlist/VisitTableModel.h"
#include "visitlist/VisitTableView.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

QStringList column(const QAbstractItemModel *rows, int cell) {
  QStringList out;
  for (int row = 0; row < rows->rowCount(); ++row)
    out << rows->index(row, cell).data().toString();
  return out;
}

int rowOf(const QAbstractItemModel *rows, const QUuid &id) {
  for (int row = 0; row < rows->rowCount(); ++row)
    if (rows->index(row, 0).data(RecordIdRole).toUuid() == id)
      return row;
  return -1;
}

QUuid idAt(const QAbstractItemModel *rows, int row) { return rows->index(row, 0).data(RecordIdRole).toUuid(); }

template <class W> W *child(const QWidget *screen, const char *name) {
  auto *widget = screen->findChild<W *>(QString::fromLatin1(name));
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

// The archive confirmation's text: the warning, then the visit on a line of its own.
QString archiveText(const QString &visit) {
  return QStringLiteral("Essa ação arquiva o atendimento.<br><br><b>%1</b>").arg(visit);
}

// The archive confirmation while it is shown (it belongs to the window).
ConfirmationDialog *confirmation(const QWidget *screen) {
  for (auto *dialog : screen->window()->findChildren<ConfirmationDialog *>(QStringLiteral("confirmation")))
    if (dialog->isVisible())
      return dialog;
  return nullptr;
}

void clickHeader(VisitTableView *table, int section) {
  QHeaderView *header = table->horizontalHeader();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                    QPoint(header->sectionViewportPosition(section) + 10, header->height() / 2));
}

void clickCell(VisitTableView *table, int row, int column) {
  table->scrollTo(table->model()->index(row, column));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                    table->visualRect(table->model()->index(row, column)).center());
}

// Types text key by key; QTest has no keys for accented letters, so those
// go in as the input method would put them.
// A form stand-in that records what it was opened for.
struct FormLog {
  QList<std::optional<AtendimentoExterno>> opened;
  QPointer<QDialog> last;
};

QString pdfText(const QString &path) {
  QProcess process;
  process.start(QStringLiteral("pdftotext"),
                {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
  process.waitForFinished(30'000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfPages(const QString &path) {
  QProcess process;
  process.start(QStringLiteral("pdfinfo"), {path});
  process.waitForFinished(30'000);
  const QString info = QString::fromUtf8(process.readAllStandardOutput());
  for (const QString &line : info.split(u'\n'))
    if (line.startsWith(QStringLiteral("Pages:")))
      return line.mid(6).trimmed().toInt();
  return -1;
}

class VisitListFlow : public ::testing::Test {
protected:
  void SetUp() override {
    backend.reset();
    connection.signIn(backend.adminEmail(), backend.adminPassword());
    window.resize(1600, 800);
    new QVBoxLayout(&window);
  }

  void show(QWidget *screen) {
    window.layout()->addWidget(screen);
    window.show();
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  Cliente addCliente(const QString &fantasia, const QString &razao, const QString &cpf) {
    Cliente c;
    c.id = QUuid::createUuid();
    c.nomeFantasia = fantasia;
    c.nomeRazao = razao;
    c.cpf = cpf;
    await(ClienteRepository(connection.client).create(c));
    return c;
  }

  AtendimentoExterno addVisit(const Cliente &cliente, const QUuid &responsavel, int daysAgo, const QString &report) {
    AtendimentoExterno v = AtendimentoExterno::create(cliente.id, responsavel);
    v.dataVisita = QDateTime::currentDateTime().addDays(-daysAgo);
    v.relatorio = report;
    await(AtendimentoExternoRepository(connection.client).create(v, connection.store.session()->user.id));
    return v;
  }

  LocalBackend &backend = LocalBackend::shared();
  Connection connection{backend};
  QWidget window;
};

TEST_F(VisitListFlow, ListSearchSortFormArchivePdfAndCsv) {
  const QUuid ana = QUuid::fromString(
      qs(backend.createUser("ana.souza@example.com", "senha-forte-123", "Dra. Ana Souza", "veterinario")));
  backend.sql("update profiles set assinatura = $1 where user_id = $2",
              {"Ana Souza CRMV-PR 4321", ana.toString(QUuid::WithoutBraces).toStdString()});
  const Cliente boaVista = addCliente(QStringLiteral("Fazenda Boa Vista"), QStringLiteral("Agropecuária Boa Vista"),
                                      QStringLiteral("12345678909"));
  const Cliente saoJose = addCliente(QStringLiteral("Clínica São José"), QStringLiteral("São José Ltda"), QString());
  addVisit(boaVista, ana, 1, QStringLiteral("Rebanho em bom estado."));
  AtendimentoExterno withImage = addVisit(saoJose, ana, 3, QStringLiteral("Vacinação conferida."));
  const AtendimentoExterno older = addVisit(boaVista, ana, 5, QStringLiteral("Primeira visita."));

  // One picture in storage, one path that does not decode, one missing.
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  backend.sql("insert into storage.objects (bucket_id, name, content) values ('atendimento_imagem', $1, "
              "decode($2, 'hex'))",
              {"v/1.png", png.toHex().toStdString()});
  backend.sql("insert into storage.objects (bucket_id, name, content) values ('atendimento_imagem', $1, "
              "decode($2, 'hex'))",
              {"v/2.png", QByteArray("not an image").toHex().toStdString()});
  withImage.imagem1Path = QStringLiteral("v/1.png");
  withImage.imagem2Path = QStringLiteral(" v/2.png ");
  withImage.imagem3Path = QStringLiteral("v/missing.png");
  await(AtendimentoExternoRepository(connection.client).update(withImage));

  FormLog forms;
  QStringList opened;
  auto *screen = new AtendimentoExternoListView(
      connection.client,
      [&forms](std::optional<AtendimentoExterno> editing, QWidget *parent) {
        auto *dialog = new QDialog(parent);
        forms.opened << editing;
        forms.last = dialog;
        return dialog;
      },
      [&opened](const QString &path) {
        opened << path;
        return true;
      });
  show(screen);
  auto *table = child<VisitTableView>(screen, "visitTable");
  const QAbstractItemModel *rows = table->model();
  auto *search = child<QLineEdit>(screen, "search");
  auto *clear = child<QPushButton>(screen, "clear");
  // "Atualizar" stays available while a load runs.
  EXPECT_TRUE(screen->model().isLoading());
  EXPECT_TRUE(child<QPushButton>(screen, "refresh")->isEnabled());
  ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 3 && !screen->model().isLoading(); }));
  EXPECT_EQ(column(rows, 0), (QStringList{QStringLiteral("Fazenda Boa Vista"), QStringLiteral("Clínica São José"),
                                          QStringLiteral("Fazenda Boa Vista")}));
  EXPECT_EQ(column(rows, 2).first(), QStringLiteral("123.456.789-09"));
  EXPECT_EQ(column(rows, 6).first(), QStringLiteral("Dra. Ana Souza"));
  EXPECT_EQ(screen->windowTitle(), QStringLiteral("Atendimentos Veterinários"));

  // Typing a search, then "Limpar".
  EXPECT_FALSE(clear->isEnabled());
  QTest::keyClicks(search, QStringLiteral("BOA"));
  EXPECT_EQ(rows->rowCount(), 2);
  EXPECT_TRUE(clear->isEnabled());
  QTest::mouseClick(clear, Qt::LeftButton);
  EXPECT_EQ(rows->rowCount(), 3);
  EXPECT_EQ(search->text(), QString());

  // Sorting by customer from the header: ascending first, shown by the
  // header's indicator; "PDF" does not sort.
  QHeaderView *header = table->horizontalHeader();
  clickHeader(table, int(VisitSortKey::Fantasia));
  EXPECT_EQ(column(rows, 0).first(), QStringLiteral("Clínica São José"));
  EXPECT_EQ(header->sortIndicatorSection(), int(VisitSortKey::Fantasia));
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
  clickHeader(table, VisitTableModel::PdfColumn);
  EXPECT_EQ(screen->model().sortKey(), VisitSortKey::Fantasia);
  EXPECT_EQ(header->sortIndicatorSection(), int(VisitSortKey::Fantasia));
  clickHeader(table, int(VisitSortKey::Visita));
  EXPECT_EQ(column(rows, 0).last(), QStringLiteral("Fazenda Boa Vista"));
  EXPECT_EQ(header->sortIndicatorSection(), int(VisitSortKey::Visita));
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(header->sectionSize(0), 320);
  EXPECT_EQ(header->sectionSize(VisitTableModel::PdfColumn), 44);

  // A row click opens the form for that visit and selects it; closing the form reloads.
  clickCell(table, 1, 1);
  ASSERT_TRUE(waitUntil([&] { return forms.last && forms.last->isVisible(); }));
  ASSERT_EQ(forms.opened.size(), 1);
  ASSERT_TRUE(forms.opened.first());
  EXPECT_EQ(forms.opened.first()->id, withImage.id);
  EXPECT_EQ(forms.last->windowModality(), Qt::WindowModal);
  EXPECT_EQ(screen->model().selectedId(), withImage.id);
  EXPECT_EQ(table->selectionModel()->selectedRows(), (QModelIndexList{rows->index(1, 0)}));
  addVisit(saoJose, ana, 0, QStringLiteral("Visita nova, salva pelo formulário."));
  forms.last->reject();
  ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 4 && !screen->model().isLoading(); }));
  // The new visit came in on top: the selection stayed on its visit.
  ASSERT_EQ(table->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(idAt(rows, table->selectionModel()->selectedRows().first().row()), withImage.id);

  // Delete on the current row asks first, naming the visit, then archives.
  const int olderRow = rowOf(rows, older.id);
  ASSERT_GE(olderRow, 0);
  table->setCurrentIndex(rows->index(olderRow, 0));
  table->setFocus();
  QTest::keyClick(table, Qt::Key_Delete);
  ASSERT_TRUE(waitUntil([&] { return confirmation(screen) != nullptr; }));
  EXPECT_EQ(confirmation(screen)->windowTitle(), QStringLiteral("Excluir atendimento?"));
  EXPECT_EQ(confirmation(screen)->informativeText(),
            archiveText(QStringLiteral("Fazenda Boa Vista, visita de ") +
                        older.dataVisita.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"))));
  QTest::mouseClick(confirmation(screen)->destructiveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 3; }));
  EXPECT_EQ(rowOf(rows, older.id), -1);
  EXPECT_NE(backend.sqlValue("select deleted_at from atendimento_externo where id = $1",
                             {older.id.toString(QUuid::WithoutBraces).toStdString()}),
            "<null>");

  // The PDF button of the visit with pictures: produced, opened, readable;
  // the selection stays where it was.
  table->selectRow(rowOf(rows, withImage.id) == 0 ? 1 : 0);
  const QUuid selectedBefore = *screen->model().selectedId();
  const int imageRow = rowOf(rows, withImage.id);
  ASSERT_GE(imageRow, 0);
  ASSERT_NE(idAt(rows, imageRow), selectedBefore);
  EXPECT_EQ(rows->index(imageRow, VisitTableModel::PdfColumn).data(Qt::ToolTipRole).toString(),
            QStringLiteral("Abrir PDF do relatorio"));
  clickCell(table, imageRow, VisitTableModel::PdfColumn);
  EXPECT_EQ(screen->model().selectedId(), selectedBefore);
  EXPECT_EQ(idAt(rows, table->selectionModel()->selectedRows().value(0).row()), selectedBefore);
  ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty() && !screen->model().generatingPDFId(); }));
  EXPECT_EQ(screen->model().errorMessage(), std::nullopt);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened.first().endsWith(QStringLiteral("relatorio-atendimento-Clinica-Sao-Jose-") +
                                      withImage.id.toString(QUuid::WithoutBraces).toUpper().left(8) +
                                      QStringLiteral(".pdf")))
      << opened.first().toStdString();
  const QString text = pdfText(opened.first());
  EXPECT_TRUE(text.contains(QStringLiteral("Clínica São José"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Vacinação conferida.")));
  EXPECT_TRUE(text.contains(QStringLiteral("Ana Souza CRMV-PR 4321")));
  EXPECT_GT(text.indexOf(QStringLiteral("Ana Souza CRMV-PR 4321")), text.indexOf(QStringLiteral("Assinatura")));
  EXPECT_EQ(pdfPages(opened.first()), 2); // the picture's page

  // Ctrl+P on the selected row makes the report of that row.
  table->setCurrentIndex(rows->index(0, 0));
  QTest::keyClick(table, Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return opened.size() == 2 && !screen->model().generatingPDFId(); }));

  // The rows as shown, exported.
  QTemporaryDir folder;
  const QString csvPath = folder.filePath(QStringLiteral("atendimentos.csv"));
  typeInto(search, QStringLiteral("são"));
  screen->model().exportCsv(csvPath);
  QFile csv(csvPath);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QByteArray bytes = csv.readAll();
  EXPECT_TRUE(bytes.startsWith(QByteArray("\xEF\xBB\xBF") + QStringLiteral("Cliente;Razão Social;CPF").toUtf8()));
  const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("Clínica São José;São José Ltda;—;—;")));
  EXPECT_TRUE(child<MessageLine>(screen, "noticeLine")->isVisible());
}

// The row menu holds the visit it was opened on: a reload that lands while
// it is open (after a save, or "Atualizar" on a slow link) moves the rows,
// and "Excluir" still archives that visit, naming it in the confirmation.
TEST_F(VisitListFlow, TheRowMenuArchivesTheVisitItWasOpenedOnWhenAReloadMovesTheRows) {
  const QUuid bia = QUuid::fromString(
      qs(backend.createUser("bia.lima@example.com", "senha-forte-123", "Dra. Bia Lima", "veterinario")));
  const Cliente aurora = addCliente(QStringLiteral("Sítio Aurora"), QStringLiteral("Aurora ME"), QString());
  const Cliente pinhal = addCliente(QStringLiteral("Granja Pinhal"), QStringLiteral("Pinhal SA"), QString());
  const AtendimentoExterno first = addVisit(aurora, bia, 1, QStringLiteral("Primeira."));
  const AtendimentoExterno second = addVisit(pinhal, bia, 2, QStringLiteral("Segunda."));
  auto *screen = new AtendimentoExternoListView(
      connection.client, [](std::optional<AtendimentoExterno>, QWidget *parent) { return new QDialog(parent); },
      [](const QString &) { return true; });
  show(screen);
  auto *table = child<VisitTableView>(screen, "visitTable");
  const QAbstractItemModel *rows = table->model();
  ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 2 && !screen->model().isLoading(); }));
  ASSERT_EQ(idAt(rows, 1), second.id);

  const QPoint at = table->visualRect(rows->index(1, 0)).center();
  QContextMenuEvent request(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
  QApplication::sendEvent(table->viewport(), &request);
  QMenu *menu = screen->findChild<QMenu *>(QStringLiteral("rowMenu"));
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
  QStringList items;
  for (QAction *action : menu->actions())
    items << (action->isSeparator() ? QStringLiteral("|") : action->text());
  EXPECT_EQ(items, (QStringList{QStringLiteral("Editar"), QStringLiteral("|"), QStringLiteral("Excluir")}));
  QAction *remove = menu->actions().last();
  EXPECT_TRUE(remove->property("destructive").toBool());

  // A newer visit saved elsewhere; the reload lands with the menu open.
  addVisit(aurora, bia, 0, QStringLiteral("Nova."));
  screen->model().load();
  ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 3 && !screen->model().isLoading(); }));
  ASSERT_EQ(idAt(rows, 1), first.id);

  remove->trigger();
  menu->close();
  ASSERT_TRUE(waitUntil([&] { return confirmation(screen) != nullptr; }));
  EXPECT_EQ(confirmation(screen)->informativeText(),
            archiveText(QStringLiteral("Granja Pinhal, visita de ") +
                        second.dataVisita.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"))));
  QTest::mouseClick(confirmation(screen)->destructiveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 2 && !screen->model().isLoading(); }));
  const auto archivedAt = [&](const QUuid &id) {
    return backend.sqlValue("select deleted_at from atendimento_externo where id = $1",
                            {id.toString(QUuid::WithoutBraces).toStdString()});
  };
  EXPECT_NE(archivedAt(second.id), "<null>");
  EXPECT_EQ(archivedAt(first.id), "<null>");
  EXPECT_EQ(rowOf(rows, second.id), -1);
  EXPECT_GE(rowOf(rows, first.id), 0);
}

// Every control a keyboard reaches has a name a screen reader can speak,
// the table names its columns and its PDF buttons, and Tab goes from the
// title bar's actions down through the filters, "Atualizar" and "Novo" to the table.
TEST_F(VisitListFlow, EveryControlHasANameAndTabGoesTopToBottom) {
  const QUuid caio = QUuid::fromString(
      qs(backend.createUser("caio.reis@example.com", "senha-forte-123", "Dr. Caio Reis", "veterinario")));
  addVisit(addCliente(QStringLiteral("Haras Luar"), QStringLiteral("Luar Ltda"), QString()), caio, 1,
           QStringLiteral("Vista."));
  auto *screen = new AtendimentoExternoListView(
      connection.client, [](std::optional<AtendimentoExterno>, QWidget *parent) { return new QDialog(parent); },
      [](const QString &) { return true; });
  show(screen);
  auto *table = child<VisitTableView>(screen, "visitTable");
  ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 1 && !screen->model().isLoading(); }));
  // With both bounds on, the date pickers take part too.
  const auto boundsOn = [&] {
    child<QCheckBox>(screen, "deSwitch")->setChecked(true);
    child<QCheckBox>(screen, "ateSwitch")->setChecked(true);
  };
  boundsOn();

  for (QWidget *widget : screen->findChildren<QWidget *>()) {
    if ((widget->focusPolicy() & Qt::TabFocus) == 0 || !widget->isVisibleTo(screen))
      continue;
    // A date picker's text field speaks through its picker.
    QWidget *named = widget;
    if (auto *picker = qobject_cast<QAbstractSpinBox *>(widget->parentWidget()))
      named = picker;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(named);
    ASSERT_NE(accessible, nullptr);
    EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
        << named->metaObject()->className() << " " << named->objectName().toStdString();
  }

  screen->model().clear();
  ASSERT_EQ(table->model()->rowCount(), 1);
  QAccessibleInterface *accessibleTable = QAccessible::queryAccessibleInterface(table);
  ASSERT_NE(accessibleTable, nullptr);
  EXPECT_EQ(accessibleTable->text(QAccessible::Name), QStringLiteral("Atendimentos Veterinários"));
  QAccessibleTableInterface *cells = accessibleTable->tableInterface();
  ASSERT_NE(cells, nullptr);
  QStringList headers;
  for (int column = 0; column < cells->columnCount(); ++column)
    headers << cells->columnDescription(column);
  EXPECT_EQ(headers, AtendimentoExternoListViewModel::columnTitles() << QStringLiteral("PDF"));
  QAccessibleInterface *pdf = cells->cellAt(0, VisitTableModel::PdfColumn);
  ASSERT_NE(pdf, nullptr);
  EXPECT_EQ(pdf->text(QAccessible::Name), QStringLiteral("Abrir PDF do relatorio"));

  const QStringList expected{
      QStringLiteral("exportCsv"), QStringLiteral("toolbarNewEntry"), QStringLiteral("search"),
      QStringLiteral("deSwitch"),  QStringLiteral("dePicker"),        QStringLiteral("ateSwitch"),
      QStringLiteral("atePicker"), QStringLiteral("clear"),           QStringLiteral("refresh"),
      QStringLiteral("newEntry"),  QStringLiteral("visitTable")};
  boundsOn();
  QStringList chain;
  QWidget *start = child<QWidget>(screen, "exportCsv");
  QWidget *widget = start;
  do {
    if (expected.contains(widget->objectName()) && !chain.contains(widget->objectName()))
      chain << widget->objectName();
    widget = widget->nextInFocusChain();
  } while (widget != start);
  EXPECT_EQ(chain, expected);
}

// The report prints the customer's whole row, address included (the list
// reads only the naming columns); and a report no application opens says
// where it was saved instead of ending silently.
TEST_F(VisitListFlow, TheReportShowsTheCustomersAddressAndSaysWhereItIsWhenNoViewerOpensIt) {
  const QUuid davi = QUuid::fromString(
      qs(backend.createUser("davi.melo@example.com", "senha-forte-123", "Dr. Davi Melo", "veterinario")));
  Cliente cliente = addCliente(QStringLiteral("Estância Serra"), QStringLiteral("Serra Agro Ltda"), QString());
  cliente.endereco = QStringLiteral("Rua das Palmeiras, 120");
  cliente.bairro = QStringLiteral("Centro");
  cliente.cidade = QStringLiteral("Londrina");
  cliente.uf = QStringLiteral("PR");
  cliente.cep = QStringLiteral("86010-000");
  await(ClienteRepository(connection.client).update(cliente));
  const AtendimentoExterno visit = addVisit(cliente, davi, 1, QStringLiteral("Ordenha revisada."));

  QStringList opened;
  bool viewerOpens = true;
  auto *screen = new AtendimentoExternoListView(
      connection.client, [](std::optional<AtendimentoExterno>, QWidget *parent) { return new QDialog(parent); },
      [&](const QString &path) {
        opened << path;
        return viewerOpens;
      });
  show(screen);
  auto *table = child<VisitTableView>(screen, "visitTable");
  ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() == 1 && !screen->model().isLoading(); }));

  screen->model().generatePDF(visit);
  ASSERT_TRUE(waitUntil([&] { return opened.size() == 1 && !screen->model().generatingPDFId(); }));
  EXPECT_EQ(screen->model().errorMessage(), std::nullopt);
  const QString text = pdfText(opened.first()).simplified();
  EXPECT_TRUE(text.contains(QStringLiteral("Rua das Palmeiras, 120 - Centro - Londrina - PR - 86010-000")))
      << text.toStdString();

  viewerOpens = false;
  screen->model().generatePDF(visit);
  ASSERT_TRUE(waitUntil([&] { return opened.size() == 2 && !screen->model().generatingPDFId(); }));
  const QString expected =
      QStringLiteral("Não foi possível abrir o PDF. O arquivo foi salvo em %1.").arg(opened.last());
  EXPECT_EQ(screen->model().errorMessage(), expected);
  auto *error = child<MessageLine>(screen, "errorMessage");
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->text(), expected);
  EXPECT_TRUE(QFile::exists(opened.last()));
}

// A server that answers at most 7 rows a reply, and a list of 60 visits over
// 9 customers: the screen shows the first page with its count while the rest
// is read, ends with every visit once, each named, and says how many.
TEST(VisitListPagedFlow, AListManyTimesTheRowCapArrivesWholeWithItsCount) {
  LocalBackendOptions options;
  options.maxRows = 7;
  LocalBackend backend(options);
  Connection connection(backend);
  connection.signIn(backend.adminEmail(), backend.adminPassword());
  backend.sql("insert into public.cliente (nome_razao, nome_fantasia) select 'Razão ' || i, 'Cliente ' || i "
              "from generate_series(1, 9) as i");
  backend.sql("insert into public.atendimento_externo (cliente_id, responsavel_id, data_visita, relatorio) "
              "select (select id from public.cliente order by nome_razao offset (i % 9) limit 1), "
              "(select id from public.responsavel_pelo_atendimento order by id limit 1), "
              "timestamptz '2025-03-07 10:00:00+00' - (i % 25) * interval '1 day', 'Relatório ' || i "
              "from generate_series(1, 60) as i");
  const int stored = std::stoi(backend.sqlValue("select count(*) from public.atendimento_externo "
                                                "where deleted_at is null"));
  ASSERT_EQ(stored, 60);

  QWidget window;
  window.resize(1600, 800);
  auto *layout = new QVBoxLayout(&window);
  auto *screen = new AtendimentoExternoListView(
      connection.client, [](std::optional<AtendimentoExterno>, QWidget *parent) { return new QDialog(parent); },
      [](const QString &) { return true; });
  QStringList loadingLines;
  auto *loadingLine = child<QLabel>(screen, "loadingText");
  QObject::connect(&screen->model(), &AtendimentoExternoListViewModel::changed, screen, [&] {
    if (!loadingLine->text().isEmpty() && loadingLines.value(loadingLines.size() - 1) != loadingLine->text())
      loadingLines << loadingLine->text();
  });
  layout->addWidget(screen);
  window.show();
  auto *table = child<VisitTableView>(screen, "visitTable");
  const QAbstractItemModel *rows = table->model();
  auto *search = child<QLineEdit>(screen, "search");
  auto *countLine = child<QLabel>(screen, "visitCount");
  ASSERT_TRUE(waitUntil([&] { return !screen->model().isLoading() && rows->rowCount() > 0; }));

  EXPECT_EQ(rows->rowCount(), stored);
  EXPECT_EQ(countLine->text(), QStringLiteral("60 atendimentos"));
  EXPECT_FALSE(loadingLine->isVisible());
  EXPECT_TRUE(loadingLines.contains(QStringLiteral("Carregando… 7 atendimentos")))
      << loadingLines.join(u'|').toStdString();
  QSet<QUuid> seen;
  for (int row = 0; row < rows->rowCount(); ++row)
    seen.insert(idAt(rows, row));
  EXPECT_EQ(seen.size(), stored);
  EXPECT_FALSE(column(rows, 0).contains(QString(QChar(0x2014))));
  EXPECT_EQ(screen->model().errorMessage(), std::nullopt);

  // The last visit of "Cliente 3" selected, then a search moves it up: the
  // keyboard's row moves with it, so Delete asks about that visit.
  const QStringList customers = column(rows, 0);
  const int chosenRow = int(customers.lastIndexOf(QStringLiteral("Cliente 3")));
  ASSERT_GT(chosenRow, 10);
  const QUuid chosen = idAt(rows, chosenRow);
  table->setCurrentIndex(rows->index(chosenRow, 0));
  QTest::keyClicks(search, QStringLiteral("cliente 3"));
  EXPECT_EQ(countLine->text(), QStringLiteral("%1 de 60 atendimentos").arg(rows->rowCount()));
  ASSERT_LT(rowOf(rows, chosen), chosenRow);
  EXPECT_EQ(table->currentIndex().row(), rowOf(rows, chosen));
  table->setFocus();
  QTest::keyClick(table, Qt::Key_Delete);
  ASSERT_TRUE(waitUntil([&] { return confirmation(screen) != nullptr; }));
  ASSERT_TRUE(screen->model().toDelete());
  EXPECT_EQ(screen->model().toDelete()->id, chosen);
  QTest::mouseClick(confirmation(screen)->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !screen->model().showDeleteConfirm(); }));

  // A search that hides it leaves no current row for the keys to act on;
  // shown again, it is selected again.
  search->clear();
  QTest::keyClicks(search, QStringLiteral("cliente 5"));
  EXPECT_FALSE(table->currentIndex().isValid());
  EXPECT_EQ(screen->model().selectedId(), chosen);
  search->clear();
  ASSERT_EQ(table->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(idAt(rows, table->selectionModel()->selectedRows().first().row()), chosen);
}

} // namespace
