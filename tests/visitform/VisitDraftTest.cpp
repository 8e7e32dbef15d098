// Drafts of the visit form: the store on disk (who sees which draft, file
// modes, whole-or-nothing writes) and the form keeping what was typed when
// its sheet goes away unsaved, offering it back when "Novo" opens again. And
// the sheet left while a save or the finish is on its way: no discard
// question, the save goes on, the sheet comes back when it fails.

#include "PlayedVisitBackend.h"

#include "demotiles/DemoTileServer.h"
#include "ui/ConfirmationDialog.h"
#include "ui/MessageLine.h"
#include "ui/TransientNotice.h"
#include "ui/map/TileLoader.h"
#include "visitform/AccentFriendlyTextEditor.h"
#include "visitform/AtendimentoExternoFormView.h"
#include "visitform/AtendimentoExternoFormViewModel.h"
#include "visitform/VisitDraftStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace varnel;
using namespace varnel::test;

namespace {

const QUuid kAna = QUuid::fromString(QStringLiteral("1A000000-0000-4000-8000-000000000001"));
const QUuid kBruno = QUuid::fromString(QStringLiteral("1B000000-0000-4000-8000-000000000001"));

VisitDraft sampleDraft(const QString &relatorio, const QDateTime &savedAt) {
  VisitDraft draft;
  draft.visit = AtendimentoExterno::create(QUuid::fromString(kVisit), QUuid::fromString(kUserId));
  draft.visit.relatorio = relatorio;
  draft.visit.participantes = QStringLiteral("João e Conceição");
  draft.visit.objetivoId = QUuid::fromString(kObjetivo);
  draft.visit.classificacaoId = QUuid::fromString(kClassificacao);
  draft.visit.clienteId = QUuid::fromString(kCliente);
  draft.visit.dataVisita = QDateTime(QDate(2025, 3, 14), QTime(9, 5), Qt::UTC);
  draft.visit.dataRelatorio = draft.visit.dataVisita;
  draft.cliente = cliente();
  draft.savedAt = savedAt;
  return draft;
}

QString visitKey() { return QUuid::fromString(kVisit).toString(QUuid::WithoutBraces).toLower(); }

struct StoreCase {
  const char *name;
  QUuid writer;
  QString key;
  QUuid reader;
  bool written;
  bool found;
};
void PrintTo(const StoreCase &c, std::ostream *os) { *os << c.name; }

class DraftStoreKeys : public ::testing::TestWithParam<StoreCase> {};

TEST_P(DraftStoreKeys, EachUserReadsOnlyTheirOwnDrafts) {
  const StoreCase &c = GetParam();
  QTemporaryDir root;
  const VisitDraft draft = sampleDraft(QStringLiteral("Relato é longo"), QDateTime::currentDateTime());
  EXPECT_EQ(VisitDraftStore(c.writer, root.path()).write(c.key, draft), c.written);
  const std::optional<VisitDraft> read = VisitDraftStore(c.reader, root.path()).read(c.key);
  ASSERT_EQ(read.has_value(), c.found);
  EXPECT_EQ(VisitDraftStore(c.reader, root.path()).newest().has_value(), c.found);
  // Nothing lands outside the users' folders.
  for (const QFileInfo &info : QDir(root.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
    EXPECT_TRUE(info.isDir() && !QUuid::fromString(info.fileName()).isNull()) << info.fileName().toStdString();
  if (!c.found)
    return;
  EXPECT_EQ(read->visit, draft.visit);
  EXPECT_EQ(read->cliente, draft.cliente);
  EXPECT_EQ(read->persisted, draft.persisted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DraftStoreKeys,
    ::testing::Values(StoreCase{"NewVisitOfTheSameUser", kAna, QStringLiteral("novo"), kAna, true, true},
                      StoreCase{"StoredVisitOfTheSameUser", kAna, visitKey(), kAna, true, true},
                      StoreCase{"AnotherUser", kAna, QStringLiteral("novo"), kBruno, true, false},
                      StoreCase{"KeyThatIsAPath", kAna, QStringLiteral("../novo"), kAna, false, false},
                      StoreCase{"NobodySignedIn", QUuid(), QStringLiteral("novo"), QUuid(), false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DraftStore, FilesAreTheUsersAloneAndWrittenWholeOrNotAtAll) {
  QTemporaryDir root;
  VisitDraftStore store(kAna, root.path());
  // A folder made earlier with looser modes is closed up too.
  ASSERT_TRUE(QDir().mkpath(store.folder()));
  QFile::setPermissions(store.folder(), QFileDevice::Permissions(0x7755));
  ASSERT_TRUE(
      store.write(QStringLiteral("novo"), sampleDraft(QStringLiteral("primeiro"), QDateTime::currentDateTime())));
  EXPECT_EQ(QFileInfo(store.folder()).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                         QFileDevice::WriteUser | QFileDevice::ExeUser);
  const QString path = store.pathFor(QStringLiteral("novo"));
  EXPECT_EQ(QFileInfo(path).permissions(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

  // A second write replaces the first whole.
  ASSERT_TRUE(
      store.write(QStringLiteral("novo"), sampleDraft(QStringLiteral("segundo"), QDateTime::currentDateTime())));
  EXPECT_EQ(store.read(QStringLiteral("novo"))->visit.relatorio, QStringLiteral("segundo"));

  // A write that cannot finish leaves the earlier draft as it was, and no
  // half-written file beside it.
  if (::geteuid() != 0) {
    QFile::setPermissions(store.folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(store.write(QStringLiteral("novo"), sampleDraft(QStringLiteral("terceiro"), QDateTime())));
    QFile::setPermissions(store.folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(store.read(QStringLiteral("novo"))->visit.relatorio, QStringLiteral("segundo"));
  }
  EXPECT_EQ(QDir(store.folder()).entryList(QDir::Files), QStringList{QStringLiteral("novo.json")});

  // A damaged file is no draft, and is not offered.
  QFile damaged(store.pathFor(visitKey()));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write("{\"version\":1,\"visit\":");
  damaged.close();
  EXPECT_FALSE(store.read(visitKey()));
  EXPECT_EQ(store.newest()->first, QStringLiteral("novo"));

  store.remove(QStringLiteral("novo"));
  EXPECT_FALSE(QFile::exists(path));
}

TEST(DraftStore, TheNewestDraftIsOffered) {
  QTemporaryDir root;
  VisitDraftStore store(kAna, root.path());
  const QDateTime now = QDateTime::currentDateTime();
  ASSERT_TRUE(store.write(visitKey(), sampleDraft(QStringLiteral("depois"), now)));
  ASSERT_TRUE(store.write(QStringLiteral("novo"), sampleDraft(QStringLiteral("antes"), now.addSecs(-60))));
  EXPECT_EQ(store.newest()->first, visitKey());
  EXPECT_EQ(store.newest()->second.visit.relatorio, QStringLiteral("depois"));
}

// ---- The form --------------------------------------------------------------

class VisitDrafts : public PlayedVisitBackend {
protected:
  void SetUp() override {
    PlayedVisitBackend::SetUp();
    ASSERT_TRUE(tiles.start());
    loader = std::make_unique<map::TileLoader>(tiles.urlTemplate(), cache.path());
  }

  std::unique_ptr<AtendimentoExternoFormView> open() {
    auto form = std::make_unique<AtendimentoExternoFormView>(std::nullopt, store, &window);
    form->setTileLoader(loader.get());
    window.show();
    form->open();
    EXPECT_TRUE(waitUntil([&] { return !form->model().isBootstrapping() && form->model().item(); }));
    return form;
  }

  QString draftFolder() const {
    return VisitDraftStore(QUuid::fromString(kUserId), VisitDraftStore::defaultRoot()).folder();
  }
  QStringList draftFiles() const { return QDir(draftFolder()).entryList(QDir::Files); }

  // Types into the report and waits for the draft to catch up: at most a
  // second after the last key.
  void typeReport(AtendimentoExternoFormView &form, const QString &text) {
    form.reportEditor()->editor()->setFocus();
    QTest::keyClicks(form.reportEditor()->editor(), text);
    const QString path = form.model().draftPath();
    ASSERT_TRUE(waitUntil(
        [&] {
          QFile file(path);
          return file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8());
        },
        std::chrono::milliseconds(1000)))
        << "no draft with the text at " << path.toStdString();
  }

  QWidget window;
  map::DemoTileServer tiles{map::DemoTileServer::Style::Solid};
  QTemporaryDir cache;
  std::unique_ptr<map::TileLoader> loader;
};

TEST_F(VisitDrafts, ANewVisitLeftUnsavedIsOfferedBackAndRestored) {
  auto form = open();
  EXPECT_EQ(form->draftQuestion(), nullptr);
  form->model().pickCliente(cliente());
  typeReport(*form, QStringLiteral("Relatorio da manha"));
  const QString path = form->model().draftPath();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // No credential of the session goes into a draft.
  EXPECT_FALSE(bytes.contains(store.session()->accessToken.toUtf8()));
  EXPECT_FALSE(bytes.contains(store.session()->refreshToken.toUtf8()));
  EXPECT_EQ(QFileInfo(path).permissions(),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

  // The sheet dies without a save, as in a crash.
  form.reset();
  ASSERT_EQ(draftFiles(), QStringList{QStringLiteral("novo.json")});

  form = open();
  ASSERT_TRUE(waitUntil([&] { return form->draftQuestion() != nullptr; }));
  EXPECT_EQ(form->draftQuestion()->text(), QStringLiteral("<b>Recuperar rascunho?</b>"));
  EXPECT_TRUE(form->draftQuestion()->informativeText().isEmpty() ||
              form->draftQuestion()->informativeText().contains(QStringLiteral("Deseja recuperá-lo?")));
  // Typing in the new form meanwhile does not overwrite the offered draft.
  QTest::mouseClick(form->draftQuestion()->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return form->draftQuestion() == nullptr; }));
  EXPECT_EQ(form->reportEditor()->text(), QStringLiteral("Relatorio da manha"));
  EXPECT_EQ(form->clienteNameLabel()->text(), cliente().nomeRazao);

  // Saved: the draft is gone and the create carries the restored text.
  ASSERT_TRUE(form->saveButton()->isEnabled());
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return form->model().message().has_value(); }));
  ASSERT_EQ(writes().size(), 1);
  EXPECT_EQ(writes().at(0).method, "POST");
  EXPECT_TRUE(writes().at(0).body.value_or(QByteArray()).contains("Relatorio da manha"));
  EXPECT_TRUE(draftFiles().isEmpty());
}

TEST_F(VisitDrafts, EditsOfAStoredVisitComeBackAsAnUpdate) {
  auto form = open();
  form->model().pickCliente(cliente());
  typeReport(*form, QStringLiteral("Primeira parte."));
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return form->model().message().has_value(); }));
  EXPECT_TRUE(draftFiles().isEmpty());
  const QUuid id = form->model().item()->id;

  typeReport(*form, QStringLiteral(" Segunda parte."));
  form.reset();
  ASSERT_EQ(draftFiles(), QStringList{id.toString(QUuid::WithoutBraces).toLower() + QStringLiteral(".json")});

  form = open();
  ASSERT_TRUE(waitUntil([&] { return form->draftQuestion() != nullptr; }));
  QTest::mouseClick(form->draftQuestion()->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return form->draftQuestion() == nullptr; }));
  EXPECT_EQ(form->reportEditor()->text(), QStringLiteral("Primeira parte. Segunda parte."));
  transport->clear();
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return form->model().message().has_value(); }));
  EXPECT_EQ(form->model().message(), AtendimentoExternoFormViewModel::updatedText());
  ASSERT_EQ(writes().size(), 1);
  EXPECT_EQ(writes().at(0).method, "PATCH");
  EXPECT_TRUE(writes().at(0).url.contains(id.toString(QUuid::WithoutBraces).toLower().toUtf8()) ||
              writes().at(0).url.contains(id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
  EXPECT_TRUE(draftFiles().isEmpty());
}

TEST_F(VisitDrafts, RefusedOrDiscardedDraftsAreDeleted) {
  auto form = open();
  typeReport(*form, QStringLiteral("Rascunho recusado"));
  form.reset();
  form = open();
  ASSERT_TRUE(waitUntil([&] { return form->draftQuestion() != nullptr; }));
  QTest::mouseClick(form->draftQuestion()->destructiveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return form->draftQuestion() == nullptr; }));
  EXPECT_TRUE(form->reportEditor()->text().isEmpty());
  EXPECT_TRUE(draftFiles().isEmpty());

  // "Descartar" takes the new draft with it, and none is written after.
  typeReport(*form, QStringLiteral("Descartado"));
  QTest::keyClick(form.get(), Qt::Key_Escape);
  ASSERT_NE(form->discardConfirmation(), nullptr);
  QTest::mouseClick(form->discardConfirmation()->destructiveButton(), Qt::LeftButton);
  form.reset();
  EXPECT_TRUE(draftFiles().isEmpty());
}

// ---- Leaving while a save is on its way ---------------------------------

struct LeaveCase {
  const char *name;
  bool finish;   // "Finalizar Atendimento" rather than "Salvar"
  bool succeeds; // the held write is answered 201, or refused
};
void PrintTo(const LeaveCase &c, std::ostream *os) { *os << c.name; }

class LeavingWhileSaving : public VisitDrafts, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeavingWhileSaving, NeverAsksToDiscardAndShowsTheOutcome) {
  const LeaveCase &c = GetParam();
  auto form = open();
  form->model().pickCliente(cliente());
  typeReport(*form, QStringLiteral("Texto em andamento"));
  QSignalSpy finished(form.get(), &QDialog::finished);

  transport->hold();
  QTest::mouseClick(c.finish ? form->finishButton() : form->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return transport->held() == 1; }));

  // Escape during the save: no question, the sheet steps aside, the user is
  // told the save goes on.
  QTest::keyClick(form.get(), Qt::Key_Escape);
  EXPECT_EQ(form->discardConfirmation(), nullptr);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(finished.count(), 0);
  auto *notice = window.findChild<TransientNotice *>();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text(), AtendimentoExternoFormView::saveGoesOnText());
  // A second Escape (or the close box) changes nothing.
  form->reject();
  EXPECT_EQ(finished.count(), 0);

  if (c.succeeds) {
    transport->release(201, {});
    // Closed once stored, so the list reloads with the visit.
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(draftFiles().isEmpty());
    return;
  }
  transport->release(500, R"({"message":"falhou"})");
  // Back with the reason and the text, to be saved again.
  ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
  EXPECT_EQ(finished.count(), 0);
  EXPECT_TRUE(form->errorLine()->text().startsWith(AtendimentoExternoFormViewModel::saveFailurePrefix()));
  EXPECT_EQ(form->reportEditor()->text(), QStringLiteral("Texto em andamento"));
  EXPECT_FALSE(draftFiles().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LeavingWhileSaving,
                         ::testing::Values(LeaveCase{"SaveStored", false, true}, LeaveCase{"SaveFailed", false, false},
                                           LeaveCase{"FinishStored", true, true},
                                           LeaveCase{"FinishFailed", true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(VisitDrafts, TheDiscardQuestionGoesAwayWhenASaveStartsUnderIt) {
  auto form = open();
  form->model().pickCliente(cliente());
  typeReport(*form, QStringLiteral("Quase perdido"));
  QSignalSpy finished(form.get(), &QDialog::finished);
  QTest::keyClick(form.get(), Qt::Key_Escape);
  QPointer<ConfirmationDialog> question = form->discardConfirmation();
  ASSERT_NE(question, nullptr);

  // A save that starts while the question is open (a shortcut, a second
  // window of the same form) takes the question away; its answer no longer
  // closes the sheet over a visit that is being stored.
  transport->hold();
  form->model().saveVisit(true);
  ASSERT_TRUE(waitUntil([&] { return question.isNull() || !question->isVisible(); }));
  if (question)
    emit question->confirmed();
  EXPECT_EQ(finished.count(), 0);
  EXPECT_TRUE(form->isVisible());
  transport->release(201, {});
  ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
  EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Accepted);
}

} // namespace
