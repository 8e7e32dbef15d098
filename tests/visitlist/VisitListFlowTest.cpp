// "Atendimentos" as a user drives it, offscreen against the local back-end:
// the rows with their customers and responsibles, typing a search, sorting
// from the header, a row opening the form sheet and the reload when it
// closes, Delete archiving after the confirmation, a row's PDF produced,
// opened and read back with poppler, and the CSV export. Then a list many
// times the server's row cap, shown as its pages arrive and complete.

#include "Connection.h"
#include "LocalBackend.h"

#include "repositories/AtendimentoExternoRepository.h"
#include "repositories/ClienteRepository.h"
#include "ui/ConfirmationDialog.h"
#include "ui/MessageLine.h"
#include "ui/SheetPresenter.h"
#include "visitlist/AtendimentoExternoListView.h"
#include "visitlist/VisitRowsModel.h"
#include "visitlist/VisitTableView.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

bool waitUntil(const std::function<bool()> &condition) {
  QDeadlineTimer deadline(20'000);
  while (!condition()) {
    if (deadline.hasExpired())
      return false;
    QTest::qWait(10);
  }
  return true;
}

QStringList column(VisitRowsModel *rows, int cell) {
  QStringList out;
  for (int row = 0; row < rows->rowCount(); ++row)
    out << rows->index(row).data(VisitRowsModel::CellTextsRole).toStringList().value(cell);
  return out;
}

// Types text key by key; QTest has no keys for accented letters, so those
// go in as the input method would put them.
void typeInto(QLineEdit *field, const QString &text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x80)
      QTest::keyClick(field, c.toLatin1());
    else
      field->insert(QString(c));
  }
}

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
      [&opened](const QString &path) { opened << path; });
  show(screen);
  VisitRowsModel *rows = screen->rows();
  ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 3 && !screen->model().isLoading(); }));
  EXPECT_EQ(column(rows, 0), (QStringList{QStringLiteral("Fazenda Boa Vista"), QStringLiteral("Clínica São José"),
                                          QStringLiteral("Fazenda Boa Vista")}));
  EXPECT_EQ(column(rows, 2).first(), QStringLiteral("123.456.789-09"));
  EXPECT_EQ(column(rows, 6).first(), QStringLiteral("Dra. Ana Souza"));
  EXPECT_EQ(screen->windowTitle(), QStringLiteral("Atendimentos Veterinários"));

  // Typing a search, then "Limpar".
  EXPECT_FALSE(screen->clearButton()->isEnabled());
  QTest::keyClicks(screen->searchField(), QStringLiteral("BOA"));
  EXPECT_EQ(rows->rowCount(), 2);
  EXPECT_TRUE(screen->clearButton()->isEnabled());
  QTest::mouseClick(screen->clearButton(), Qt::LeftButton);
  EXPECT_EQ(rows->rowCount(), 3);
  EXPECT_EQ(screen->searchField()->text(), QString());

  // Sorting by customer from the header: ascending first.
  QTest::mouseClick(screen->headerCell(VisitSortKey::Fantasia), Qt::LeftButton);
  EXPECT_EQ(column(rows, 0).first(), QStringLiteral("Clínica São José"));
  EXPECT_EQ(screen->headerCell(VisitSortKey::Fantasia)->toolTip(), QStringLiteral("Ordenar por Cliente"));
  QTest::mouseClick(screen->headerCell(VisitSortKey::Visita), Qt::LeftButton);
  EXPECT_EQ(column(rows, 0).last(), QStringLiteral("Fazenda Boa Vista"));

  // A row click opens the form for that visit; closing it reloads.
  const QRect second = screen->table()->visualRect(rows->index(1));
  QTest::mouseClick(screen->table()->viewport(), Qt::LeftButton, {}, second.center() - QPoint(second.width() / 3, 0));
  ASSERT_TRUE(waitUntil([&] { return forms.last && forms.last->isVisible(); }));
  ASSERT_EQ(forms.opened.size(), 1);
  ASSERT_TRUE(forms.opened.first());
  EXPECT_EQ(forms.opened.first()->id, withImage.id);
  EXPECT_EQ(forms.last->windowModality(), Qt::WindowModal);
  EXPECT_EQ(screen->model().selectedId(), withImage.id);
  addVisit(saoJose, ana, 0, QStringLiteral("Visita nova, salva pelo formulário."));
  forms.last->reject();
  ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 4; }));

  // Delete on the selected row asks first, then archives.
  const int olderRow = screen->rows()->rowOf(older.id);
  ASSERT_GE(olderRow, 0);
  screen->table()->setCurrentIndex(rows->index(olderRow));
  screen->table()->setFocus();
  QTest::keyClick(screen->table(), Qt::Key_Delete);
  ASSERT_TRUE(waitUntil([&] { return screen->confirmation() && screen->confirmation()->isVisible(); }));
  EXPECT_EQ(screen->confirmation()->windowTitle(), QStringLiteral("Excluir atendimento?"));
  EXPECT_EQ(screen->confirmation()->informativeText(), QStringLiteral("Essa ação arquiva o atendimento."));
  QTest::mouseClick(screen->confirmation()->destructiveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 3; }));
  EXPECT_EQ(rows->rowOf(older.id), -1);
  EXPECT_NE(backend.sqlValue("select deleted_at from atendimento_externo where id = $1",
                             {older.id.toString(QUuid::WithoutBraces).toStdString()}),
            "<null>");

  // The PDF button of the visit with pictures: produced, opened, readable.
  const int imageRow = rows->rowOf(withImage.id);
  ASSERT_GE(imageRow, 0);
  QTest::mouseClick(screen->table()->viewport(), Qt::LeftButton, {}, screen->table()->pdfButtonRect(imageRow).center());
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
  screen->table()->setCurrentIndex(rows->index(0));
  QTest::keyClick(screen->table(), Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return opened.size() == 2 && !screen->model().generatingPDFId(); }));

  // The rows as shown, exported.
  QTemporaryDir folder;
  const QString csvPath = folder.filePath(QStringLiteral("atendimentos.csv"));
  typeInto(screen->searchField(), QStringLiteral("são"));
  screen->model().exportCsv(csvPath);
  QFile csv(csvPath);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QByteArray bytes = csv.readAll();
  EXPECT_TRUE(bytes.startsWith(QByteArray("\xEF\xBB\xBF") + QStringLiteral("Cliente;Razão Social;CPF").toUtf8()));
  const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("Clínica São José;São José Ltda;—;—;")));
  EXPECT_TRUE(screen->noticeLine()->isVisible());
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
      [](const QString &) {});
  QStringList loadingLines;
  QObject::connect(&screen->model(), &AtendimentoExternoListViewModel::changed, screen, [&] {
    if (!screen->loadingLine()->text().isEmpty() &&
        loadingLines.value(loadingLines.size() - 1) != screen->loadingLine()->text())
      loadingLines << screen->loadingLine()->text();
  });
  layout->addWidget(screen);
  window.show();
  VisitRowsModel *rows = screen->rows();
  ASSERT_TRUE(waitUntil([&] { return !screen->model().isLoading() && rows->rowCount() > 0; }));

  EXPECT_EQ(rows->rowCount(), stored);
  EXPECT_EQ(screen->countLine()->text(), QStringLiteral("60 atendimentos"));
  EXPECT_FALSE(screen->loadingLine()->isVisible());
  EXPECT_TRUE(loadingLines.contains(QStringLiteral("Carregando… 7 atendimentos")))
      << loadingLines.join(u'|').toStdString();
  QSet<QUuid> seen;
  for (int row = 0; row < rows->rowCount(); ++row)
    seen.insert(rows->index(row).data(VisitRowsModel::VisitIdRole).toUuid());
  EXPECT_EQ(seen.size(), stored);
  EXPECT_FALSE(column(rows, 0).contains(QString(QChar(0x2014))));
  EXPECT_EQ(screen->model().errorMessage(), std::nullopt);

  // The last visit of "Cliente 3" selected, then a search moves it up: the
  // keyboard's row moves with it, so Delete asks about that visit.
  const QStringList customers = column(rows, 0);
  const int chosenRow = int(customers.lastIndexOf(QStringLiteral("Cliente 3")));
  ASSERT_GT(chosenRow, 10);
  const QUuid chosen = rows->index(chosenRow).data(VisitRowsModel::VisitIdRole).toUuid();
  screen->table()->setCurrentIndex(rows->index(chosenRow));
  QTest::keyClicks(screen->searchField(), QStringLiteral("cliente 3"));
  EXPECT_EQ(screen->countLine()->text(), QStringLiteral("%1 de 60 atendimentos").arg(rows->rowCount()));
  ASSERT_LT(rows->rowOf(chosen), chosenRow);
  EXPECT_EQ(screen->table()->currentIndex().row(), rows->rowOf(chosen));
  screen->table()->setFocus();
  QTest::keyClick(screen->table(), Qt::Key_Delete);
  ASSERT_TRUE(waitUntil([&] { return screen->confirmation() && screen->confirmation()->isVisible(); }));
  ASSERT_TRUE(screen->model().toDelete());
  EXPECT_EQ(screen->model().toDelete()->id, chosen);
  QTest::mouseClick(screen->confirmation()->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !screen->model().showDeleteConfirm(); }));

  // A search that hides it leaves no current row for the keys to act on.
  screen->searchField()->clear();
  QTest::keyClicks(screen->searchField(), QStringLiteral("cliente 5"));
  EXPECT_FALSE(screen->table()->currentIndex().isValid());
  EXPECT_EQ(screen->model().selectedId(), chosen);
}

} // namespace
