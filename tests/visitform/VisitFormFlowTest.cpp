// The visit form as a user drives it, offscreen, against the local back-end
// with its demo data: a new visit recorded through the widgets (customer
// from the picker, a report with accents typed through the input method),
// saved and finished; existing demo visits with their images and with
// positions stored in each form the back-end holds.

#include "Connection.h"
#include "LocalBackend.h"

#include "demotiles/DemoTileServer.h"
#include "registry/ClientePickerView.h"
#include "registry/ClientePickerViewModel.h"
#include "ui/MessageLine.h"
#include "ui/RowListView.h"
#include "ui/TextRowListModel.h"
#include "ui/map/TileLoader.h"
#include "ui/map/TileMapView.h"
#include "visitform/AccentFriendlyTextEditor.h"
#include "visitform/AtendimentoExternoFormView.h"
#include "visitform/AtendimentoExternoFormViewModel.h"
#include "visitform/ParticipantesField.h"
#include "visitform/VisitImageGrid.h"
#include "visitform/VisitLocationBox.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// Types text as a keyboard with dead keys does: plain letters as key
// presses, accented ones as the input method delivers them (the accent
// first as preedit text, then the composed letter as the commit).
void typeLikeAUser(QWidget *target, const QString &text) {
  // Each character is sent on its own. ASCII characters go through toLatin1 as ordinary key
  // clicks. Anything from 0x80 up takes the input-method path below, so accented letters reach the
  // editor the way a dead-key layout delivers them.
  for (const QChar c : text) {
    if (c.unicode() < 0x80) {
      QTest::keyClick(target, c.toLatin1());
      continue;
    }
    // Canonical decomposition splits an accented letter into its base letter and its combining
    // marks. For example, "ã" becomes "a" followed by a combining tilde, and mid(1) keeps only the
    // tilde as the preedit text. A character that does not decompose, such as "—", has size 1, so
    // the character itself becomes the preedit.
    const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
    const QString accent = decomposed.size() > 1 ? decomposed.mid(1) : QString(c);
    // The preedit event has an empty attribute list and commits nothing. The editor shows the
    // accent as text still being composed.
    QInputMethodEvent preedit(accent, {});
    QApplication::sendEvent(target, &preedit);
    // The commit event carries only the composed letter, and it replaces the pending preedit. The
    // check after typing, that the editor holds exactly the report, shows that no stray accent was
    // left behind.
    QInputMethodEvent commit;
    commit.setCommitString(QString(c));
    QApplication::sendEvent(target, &commit);
  }
}

// Drops the two-character "\x" prefix before decoding. A string shorter than two characters makes
// substr throw std::out_of_range. If the bytes do not decode as an image, QImage::fromData returns
// a null image, which is why the caller asserts on isNull.
QImage imageFromSqlBytes(const std::string &hex) {
  // bytea as text: \x followed by hexadecimal digits.
  return QImage::fromData(QByteArray::fromHex(QByteArray::fromStdString(hex.substr(2))));
}

// One local back-end serves the whole suite. Each test gets its own data folder, tile server, tile
// cache, signed-in connection and parent window.
class VisitFormFlow : public ::testing::Test {
protected:
  // Builds the back-end once, seeded with the demo data, so its start-up cost is paid a single
  // time for every test in the suite.
  static void SetUpTestSuite() {
    LocalBackendOptions options;
    options.seed = "demo";
    backend = new LocalBackend(options);
  }
  // Resets the static pointer to null after deleting it, so it never points at a freed back-end.
  static void TearDownTestSuite() {
    delete backend;
    backend = nullptr;
  }

  // XDG_DATA_HOME must be replaced before any form opens, because the drafts written while typing
  // follow it. The previous value is kept so TearDown can put it back.
  void SetUp() override {
    // Drafts go to a data folder of this test's own.
    previousDataFolder = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataFolder.path().toUtf8());
    // The loader is built from the server's URL template, so the tile server has to be started
    // first.
    ASSERT_TRUE(tiles.start());
    loader = std::make_unique<map::TileLoader>(tiles.urlTemplate(), cache.path());
    // Signs in as the demo consultant. The form model refuses to start up or save without a
    // session.
    connection.signIn(backend->consultantEmail(), backend->consultantPassword());
  }
  void TearDown() override { qputenv("XDG_DATA_HOME", previousDataFolder); }

  // std::nullopt opens a new visit, and a value opens an existing one. The tile loader is set
  // before open() so the location map can fetch tiles. The wait covers the model's loading, and on
  // a timeout the model's error message is printed.
  std::unique_ptr<AtendimentoExternoFormView> openForm(std::optional<AtendimentoExterno> editing) {
    auto form = std::make_unique<AtendimentoExternoFormView>(std::move(editing), connection.store, &window);
    form->setTileLoader(loader.get());
    window.show();
    form->open();
    EXPECT_TRUE(waitUntil([&] { return !form->model().isLoading(); }))
        << form->model().errorMessage().value_or(QString()).toStdString();
    return form;
  }

  // Only the id is filled in. The model fetches the rest of the visit and its customer from the
  // back-end during start-up.
  std::unique_ptr<AtendimentoExternoFormView> openExisting(const std::string &id) {
    AtendimentoExterno editing;
    editing.id = QUuid::fromString(QString::fromStdString(id));
    return openForm(editing);
  }

  // Set in SetUpTestSuite and shared by every test of the suite.
  static LocalBackend *backend;
  QTemporaryDir dataFolder;
  QByteArray previousDataFolder;
  // Initialised from *backend when the fixture object is built. This relies on gtest running
  // SetUpTestSuite before constructing any fixture of the suite, since the pointer is null until
  // then.
  Connection connection{*backend};
  QWidget window;
  map::DemoTileServer tiles{map::DemoTileServer::Style::Solid};
  QTemporaryDir cache;
  std::unique_ptr<map::TileLoader> loader;
};

// The out-of-class definition the static member needs. It starts at null until the suite sets it
// up.
LocalBackend *VisitFormFlow::backend = nullptr;

TEST_F(VisitFormFlow, ANewVisitIsRecordedSavedAndFinished) {
  auto form = openForm(std::nullopt);
  ASSERT_TRUE(form->titleLabel()->isVisible());
  // A new visit already has its id after start-up, before any save. The SQL checks below use that
  // id to find the row that was created.
  const QUuid id = form->model().item()->id;
  const std::string idText = id.toString(QUuid::WithoutBraces).toStdString();
  EXPECT_NE(form->responsavelLabel()->text(), QStringLiteral("Responsável não carregado."));
  // Saving stays disabled until a customer is chosen.
  EXPECT_FALSE(form->saveButton()->isEnabled());

  // The customer, through the picker.
  QTest::mouseClick(form->pickClienteButton(), Qt::LeftButton);
  // The picker only exists after the button is clicked, so the test polls until it is created and
  // shown.
  ASSERT_TRUE(waitUntil([&] { return form->clientePicker() && form->clientePicker()->isVisible(); }));
  ClientePickerView *picker = form->clientePicker();
  // The picker loads its customers asynchronously. Clicking before rows exist would hit nothing.
  ASSERT_TRUE(waitUntil([&] { return !picker->model().isLoading() && picker->list()->rows()->rowCount() > 0; }));
  const QString picked = picker->list()->rows()->rows().at(0).title;
  // Item views take mouse input on their viewport. The click therefore goes to the viewport, at
  // the centre of row 0's rectangle.
  const QRect row = picker->list()->visualRect(picker->list()->model()->index(0, 0));
  QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, row.center());
  // The form drops the picker once a customer is chosen, so its accessor turns null.
  ASSERT_TRUE(waitUntil([&] { return form->clientePicker() == nullptr; }));
  EXPECT_EQ(form->clienteNameLabel()->text(), picked);
  EXPECT_FALSE(form->model().showClientePicker());

  // Chosen by position, so the demo data must list at least two objectives and three
  // classifications. The objective's text is read back and compared with the stored description.
  form->objetivoPicker()->setCurrentIndex(1);
  form->classificacaoPicker()->setCurrentIndex(2);
  const QString objetivo = form->objetivoPicker()->currentText();
  // Contains several precomposed accented letters, so typeLikeAUser exercises its
  // preedit-then-commit path more than once.
  const QString report = QStringLiteral("Vacinação do rebanho: ótimo estado; próxima visita em março.");
  QPlainTextEdit *editor = form->reportEditor()->editor();
  editor->setFocus();
  typeLikeAUser(editor, report);
  EXPECT_EQ(editor->toPlainText(), report);
  form->participantesField()->setFocus();
  typeLikeAUser(form->participantesField(), QStringLiteral("João e Conceição"));

  // Saved: created once, with the report as typed.
  ASSERT_TRUE(form->saveButton()->isEnabled());
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  // The message line only appears once the save round trip has finished.
  ASSERT_TRUE(waitUntil([&] { return form->messageLine()->isVisible(); }));
  EXPECT_EQ(form->messageLine()->text(), QStringLiteral("✅ Atendimento salvo."));
  // sqlValue returns the column as text, which here is the exact report sent on the wire.
  EXPECT_EQ(backend->sqlValue("select relatorio from atendimento_externo where id = $1", {idText}),
            report.toStdString());
  EXPECT_EQ(backend->sqlValue("select participantes from atendimento_externo where id = $1", {idText}),
            "João e Conceição");
  EXPECT_EQ(backend->sqlValue("select o.descricao from atendimento_externo a join objetivo o on o.id = "
                              "a.objetivo_id where a.id = $1",
                              {idText}),
            objetivo.toStdString());
  EXPECT_EQ(backend->sqlValue("select nome_razao from atendimento_externo a join cliente c on c.id = a.cliente_id "
                              "where a.id = $1",
                              {idText}),
            picked.toStdString());
  // The stored owner must be the signed-in consultant, found in auth.users by email.
  EXPECT_EQ(backend->sqlValue("select user_id::text from atendimento_externo where id = $1", {idText}),
            backend->sqlValue("select id::text from auth.users where email = $1", {backend->consultantEmail()}));
  // Postgres renders a true boolean as "t". A plain save must leave the finishing stamp empty.
  EXPECT_EQ(backend->sqlValue("select datahorafinalizandoatendimento is null from atendimento_externo where id = $1",
                              {idText}),
            "t");

  // A second save updates the same row.
  QTest::keyClicks(editor, QStringLiteral(" Ok."));
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  // The line is already visible from the first save, so the wait matches the update's own text
  // instead.
  ASSERT_TRUE(waitUntil([&] { return form->messageLine()->text() == QStringLiteral("✅ Alterações salvas."); }));
  EXPECT_EQ(backend->sqlValue("select relatorio from atendimento_externo where id = $1", {idText}),
            (report + QStringLiteral(" Ok.")).toStdString());

  // Finished: the two stamps are one instant, and the form closes.
  QSignalSpy finished(form.get(), &QDialog::finished);
  QTest::mouseClick(form->finishButton(), Qt::LeftButton);
  // The form closes only after the finish has been stored, so finished is awaited rather than
  // checked immediately.
  ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
  EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
  // A save, an update and a finish still leave exactly one row for this id.
  EXPECT_EQ(backend->sqlValue("select count(*) from atendimento_externo where id = $1", {idText}), "1");
  // The finishing stamp and data_relatorio come from one instant. Both must be later than
  // data_visita.
  EXPECT_EQ(backend->sqlValue("select datahorafinalizandoatendimento = data_relatorio and data_relatorio > "
                              "data_visita from atendimento_externo where id = $1",
                              {idText}),
            "t");
}

TEST_F(VisitFormFlow, AnExistingVisitShowsTheImagesThatDownloadAndDecodeInPathOrder) {
  // Ordered by id with limit 1, so the same visit is picked on every run.
  const auto found = backend->sql("select id::text, imagem_1_path, imagem_2_path, imagem_3_path, imagem_4_path "
                                  "from atendimento_externo where imagem_4_path is not null and imagem_1_path is "
                                  "not null and deleted_at is null order by id limit 1");
  ASSERT_EQ(found.size(), 1u) << "the demo data has a visit with four images";
  const std::vector<std::string> &visit = found.at(0);
  const auto content = [&](const std::string &path) {
    return backend->sqlValue("select content from storage.objects where bucket_id = 'atendimento_imagem' and "
                             "name = $1",
                             {path});
  };
  // Images 1 and 4 are kept as references before images 2 and 3 are tampered with below.
  const QImage first = imageFromSqlBytes(content(visit[1]));
  const QImage last = imageFromSqlBytes(content(visit[4]));
  ASSERT_FALSE(first.isNull());
  // The second image is gone from storage; the third is not an image.
  backend->sql("delete from storage.objects where bucket_id = 'atendimento_imagem' and name = $1", {visit[2]});
  backend->sql("update storage.objects set content = convert_to('not an image', 'UTF8') where bucket_id = "
               "'atendimento_imagem' and name = $1",
               {visit[3]});

  // Opened only after storage was changed, so the form downloads the damaged set.
  auto form = openExisting(visit[0]);
  ASSERT_TRUE(form->titleLabel()->isVisible());
  EXPECT_EQ(form->titleLabel()->text(), QStringLiteral("Atendimento Finalizado"));
  // A missing or undecodable image is left out without showing an error.
  EXPECT_FALSE(form->errorLine()->isVisible());
  const QList<QImage> &images = form->model().atendimentoImages();
  // Of the four paths, only images 1 and 4 still decode. They must appear in path order: first,
  // then last.
  ASSERT_EQ(images.size(), 2);
  // Both sides are converted to one pixel format, so the comparison is on pixels rather than on
  // the format each decoder chose.
  EXPECT_EQ(images.at(0).convertToFormat(QImage::Format_RGB32), first.convertToFormat(QImage::Format_RGB32));
  EXPECT_EQ(images.at(1).convertToFormat(QImage::Format_RGB32), last.convertToFormat(QImage::Format_RGB32));
  EXPECT_TRUE(form->imagesBox()->isVisible());
  EXPECT_EQ(form->imageGrid()->cells().size(), 2);
  // A finished visit is shown read-only.
  EXPECT_TRUE(form->reportEditor()->editor()->isReadOnly());
  EXPECT_EQ(form->reportEditor()->text().toStdString(),
            backend->sqlValue("select relatorio from atendimento_externo where id = $1", {visit[0]}));
}

// Positions are stored as geography points and come back as EWKB text.
TEST_F(VisitFormFlow, StoredPositionsAreShownWithTheirCoordinatesAndMap) {
  // st_y gives the latitude and st_x the longitude. Both are read as text, to compare with what
  // the form decodes from the stored point.
  const auto found =
      backend->sql("select id::text, st_y(localizacao::geometry)::text, st_x(localizacao::geometry)::text "
                   "from atendimento_externo where deleted_at is null and localizacao is not null "
                   "order by id limit 1");
  ASSERT_EQ(found.size(), 1u);
  // The coordinate is built as latitude, then longitude, matching the order of the selected
  // columns.
  const Coordinate expected{std::stod(found.at(0).at(1)), std::stod(found.at(0).at(2))};

  auto form = openExisting(found.at(0).at(0));
  ASSERT_TRUE(form->titleLabel()->isVisible());
  VisitLocationBox *box = form->startLocation();
  EXPECT_EQ(box->statusLabel()->text(), QStringLiteral("Localização inicial registrada pelo iOS."));
  // The coordinates are shown with six decimals each, latitude first.
  EXPECT_EQ(box->coordinatesLabel()->text(), QString::asprintf("%.6f, %.6f", expected.latitude, expected.longitude));
  ASSERT_NE(box->mapView(), nullptr);
  ASSERT_TRUE(box->mapView()->marker());
  // The marker must match the database values to within 1e-9 degrees.
  EXPECT_NEAR(box->mapView()->marker()->latitude, expected.latitude, 1e-9);
  EXPECT_NEAR(box->mapView()->marker()->longitude, expected.longitude, 1e-9);
  // The map reaches its final height after layout, so the height is polled rather than read once.
  EXPECT_TRUE(waitUntil([&] { return box->mapView()->height() == VisitLocationBox::kMapHeight; }));
}

} // namespace
