// The registry's list screens through their widgets on a held transport, so
// a test decides when each reply lands: row actions stay on the record they
// were started on while reloads move the rows, and the rows' model keeps
// the current row on its record.

#include "HeldTransport.h"
#include "support/Wait.h"

#include "backend/BackendClient.h"
#include "registry/CatalogListView.h"
#include "registry/ClienteListView.h"
#include "ui/ConfirmationDialog.h"
#include "ui/ItemRoles.h"
#include "ui/RowListView.h"
#include "ui/TextRowListModel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace varnel;
using namespace varnel::test;

namespace {

const QUuid kAna = QUuid::fromString(QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001"));
const QUuid kBruno = QUuid::fromString(QStringLiteral("BBBBBBBB-0000-4000-8000-000000000002"));
const QUuid kAaron = QUuid::fromString(QStringLiteral("CCCCCCCC-0000-4000-8000-000000000003"));

struct ArchiveCase {
  const char *name;
  std::function<QWidget *(BackendClient &)> make;
  const char *nameColumn; // the column the rows show and the confirmation names
};

class ArchiveFromTheMenu : public ::testing::TestWithParam<ArchiveCase> {
protected:
  QByteArray rows(const QList<std::pair<QUuid, const char *>> &list) const {
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const auto &[id, name] : list)
      json.push_back({{"id", id.toString(QUuid::WithoutBraces).toStdString()}, {GetParam().nameColumn, name}});
    return QByteArray::fromStdString(json.dump());
  }

  std::shared_ptr<HeldTransport> transport = std::make_shared<HeldTransport>();
  BackendClient client{BackendConfig::make(QStringLiteral("https://abcdefgh.supabase.co"), QStringLiteral("anon")),
                       transport};
  QWidget window;
};

// Mend: the menu used to remember a row number and look it up when
// "Excluir" fired, so a reload landing while the menu was open archived
// whichever record had moved into that row.
TEST_P(ArchiveFromTheMenu, AReloadWhileTheMenuIsOpenDoesNotChangeWhatIsArchived) {
  new QVBoxLayout(&window);
  QWidget *screen = GetParam().make(client);
  window.layout()->addWidget(screen);
  window.resize(800, 600);
  window.show();
  ASSERT_TRUE(waitUntil([&] { return transport->count() == 1; })) << "loads when first shown";
  transport->answer(0, 200, rows({{kAna, "Ana"}, {kBruno, "Bruno"}}));
  auto *list = screen->findChild<RowListView *>(QStringLiteral("rows"));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 2; }));

  // The menu opens on Ana, in the first row.
  const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
  QContextMenuEvent open(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
  QApplication::sendEvent(list->viewport(), &open);
  auto *menu = screen->findChild<QMenu *>(QStringLiteral("rowMenu"));
  ASSERT_NE(menu, nullptr);
  QStringList items;
  for (const QAction *action : menu->actions())
    items << (action->isSeparator() ? QStringLiteral("-") : action->text());
  EXPECT_EQ(items, (QStringList{QStringLiteral("Editar"), QStringLiteral("-"), QStringLiteral("Excluir")}));
  auto *remove = menu->findChild<QAction *>(QStringLiteral("deleteRow"));
  ASSERT_NE(remove, nullptr);
  EXPECT_TRUE(remove->property("destructive").toBool());

  // A reload lands meanwhile and puts Aaron in the first row.
  screen->findChild<QPushButton *>(QStringLiteral("refresh"))->click();
  ASSERT_TRUE(waitUntil([&] { return transport->count() == 2; }));
  transport->answer(1, 200, rows({{kAaron, "Aaron"}, {kAna, "Ana"}, {kBruno, "Bruno"}}));
  ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 3; }));

  remove->trigger();
  menu->close();
  ConfirmationDialog *confirmation = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    confirmation = window.findChild<ConfirmationDialog *>(QStringLiteral("confirmation"));
    return confirmation && confirmation->isVisible();
  }));
  EXPECT_EQ(confirmation->windowModality(), Qt::WindowModal);
  // The confirmation names the record it archives.
  EXPECT_TRUE(confirmation->informativeText().contains(QStringLiteral("Ana")))
      << confirmation->informativeText().toStdString();
  EXPECT_FALSE(confirmation->informativeText().contains(QStringLiteral("Aaron")));
  QTest::mouseClick(confirmation->destructiveButton(), Qt::LeftButton);

  ASSERT_TRUE(waitUntil([&] { return transport->count() == 3; }));
  const HttpRequest &archive = transport->request(2);
  EXPECT_EQ(archive.method, "PATCH");
  EXPECT_TRUE(archive.url.endsWith("?id=eq." + kAna.toString(QUuid::WithoutBraces).toUpper().toLatin1()))
      << archive.url.toStdString();

  // Archived: the reload that follows no longer lists her.
  transport->answer(2, 204, {});
  ASSERT_TRUE(waitUntil([&] { return transport->count() == 4; }));
  transport->answer(3, 200, rows({{kAaron, "Aaron"}, {kBruno, "Bruno"}}));
  ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 2; }));
}

INSTANTIATE_TEST_SUITE_P(
    Registry, ArchiveFromTheMenu,
    ::testing::Values(ArchiveCase{"Clientes",
                                  [](BackendClient &client) -> QWidget * { return new ClienteListView(client); },
                                  "nome_razao"},
                      ArchiveCase{"Objetivos",
                                  [](BackendClient &client) -> QWidget * { return CatalogListView::objetivos(client); },
                                  "descricao"}),
    [](const auto &info) { return std::string(info.param.name); });

// The rows' model under Qt's own checks: new lists that reorder, add and
// drop rows keep the current row on its record, or clear it when the
// record is gone.
TEST(TextRowListModel, ANewListKeepsTheCurrentRowOnItsRecord) {
  TextRowListModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QItemSelectionModel selection(&model);
  auto row = [](const QUuid &id, const char *title) { return TextRow{id, QString::fromLatin1(title), {}, {}}; };
  auto currentId = [&] { return selection.currentIndex().data(RecordIdRole).toUuid(); };

  model.setRows({row(kAna, "Ana"), row(kBruno, "Bruno")});
  selection.setCurrentIndex(model.index(1, 0), QItemSelectionModel::ClearAndSelect);
  ASSERT_EQ(currentId(), kBruno);

  const struct {
    QList<TextRow> rows;
    int currentRow; // -1: no current row
  } steps[] = {
      {{row(kBruno, "Bruno"), row(kAna, "Ana")}, 0},
      {{row(kAaron, "Aaron"), row(kAna, "Ana"), row(kBruno, "Bruno Lima")}, 2},
      {{row(kAna, "Ana")}, -1},
  };
  for (const auto &step : steps) {
    model.setRows(step.rows);
    EXPECT_EQ(selection.currentIndex().row(), step.currentRow);
    if (step.currentRow >= 0) {
      EXPECT_EQ(currentId(), kBruno);
      EXPECT_TRUE(selection.isSelected(selection.currentIndex()));
    }
  }
  EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("Ana"));
}

} // namespace
