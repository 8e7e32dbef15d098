// The visit form's widget offscreen, on the played back-end: the loading
// state and its retry, the sections a new and an existing visit show, the
// report editor under input-method composition, and the question before
// unsaved edits are thrown away.

#include "visitform/AtendimentoExternoFormView.h"

#include "PlayedVisitBackend.h"

#include "demotiles/DemoTileServer.h"
#include "ui/ConfirmationDialog.h"
#include "ui/MessageLine.h"
#include "ui/map/TileLoader.h"
#include "ui/map/TileMapView.h"
#include "visitform/AccentFriendlyTextEditor.h"
#include "visitform/AtendimentoExternoFormViewModel.h"
#include "visitform/ParticipantesField.h"
#include "visitform/VisitImageGrid.h"
#include "visitform/VisitLocationBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

using namespace varnel;
using namespace varnel::test;

namespace {

// Types lines into a multi-line field, Return between them.
void typeLines(QWidget *target, const QStringList &lines) {
  // Return goes only between items, so {"Ana", "Bia", "Caio"} leaves the caret after "Caio". A
  // leading "" in a later call therefore types nothing first and then one Return, which starts the
  // line for the next name.
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0)
      QTest::keyClick(target, Qt::Key_Return);
    QTest::keyClicks(target, lines.at(i));
  }
}

// Sends one input-method event carrying a preedit string (shown but not yet committed) and a
// commit string (inserted into the text). A preedit with an empty commit starts or continues a
// composition; an empty preedit with a commit ends it. The empty attribute list sets no cursor or
// formatting attributes.
void compose(QWidget *target, const QString &preedit, const QString &commit) {
  QInputMethodEvent event(preedit, {});
  event.setCommitString(commit);
  QApplication::sendEvent(target, &event);
}

// Builds on PlayedVisitBackend's rows, store and waitUntil, and adds a demo tile server and a tile
// cache, so a map inside the form loads its tiles from the loopback server.
class VisitFormView : public PlayedVisitBackend {
protected:
  void SetUp() override {
    // The base SetUp runs first so the played back-end is ready before any form opens; the ASSERT
    // ends the test at once if the tile server cannot start.
    PlayedVisitBackend::SetUp();
    ASSERT_TRUE(tiles.start());
    // The loader takes its URL template from the running demo server and keeps its tiles in the
    // temporary directory, which QTemporaryDir removes when the fixture is destroyed.
    loader = std::make_unique<map::TileLoader>(tiles.urlTemplate(), cache.path());
  }

  // The form, opened as its opener does, and loaded (or failed).
  std::unique_ptr<AtendimentoExternoFormView> open(std::optional<AtendimentoExterno> editing = std::nullopt) {
    // std::nullopt opens the form for a new visit; a value with an id opens that stored visit.
    auto form = std::make_unique<AtendimentoExternoFormView>(std::move(editing), store);
    // The loader is set before open() so that a map built while loading already uses it; the check
    // that the map's loader is this one depends on this order.
    form->setTileLoader(loader.get());
    form->open();
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // On a timeout the failure is recorded, but the form is still returned so the caller's own
    // checks show what is on screen.
    EXPECT_TRUE(waitUntil([&] { return !form->model().isBootstrapping(); }));
    return form;
  }

  // Members are destroyed in reverse order, so the loader goes before the cache directory and the
  // server it points at.
  map::DemoTileServer tiles{map::DemoTileServer::Style::Solid};
  QTemporaryDir cache;
  std::unique_ptr<map::TileLoader> loader;
};

TEST_F(VisitFormView, AFailedStartUpOffersARetryInsteadOfAnEndlessSpinner) {
  // Making the classification fetch fail ends bootstrapping without data, which must show the
  // failure state rather than keep loading.
  rows.failing = QStringLiteral("GET classificacao");
  auto form = open();
  EXPECT_TRUE(form->loadingLabel()->isHidden());
  EXPECT_TRUE(form->startupFailureLabel()->isVisible());
  // Compared by prefix only: the text must begin with the back-end's message, and anything after
  // it is not checked.
  EXPECT_TRUE(form->startupFailureLabel()->text().startsWith(
      QStringLiteral("Erro ao carregar dados: permission denied for table classificacao")));
  EXPECT_TRUE(form->retryButton()->isVisible());
  EXPECT_EQ(form->retryButton()->text(), QStringLiteral("Tentar novamente"));

  // The failure is cleared before the click, so the retried load succeeds.
  rows.failing.clear();
  QTest::mouseClick(form->retryButton(), Qt::LeftButton);
  // The title appears only after a load succeeds; the ASSERT stops the test if the retry never
  // gets there.
  ASSERT_TRUE(waitUntil([&] { return form->titleLabel()->isVisible(); }));
  EXPECT_EQ(form->titleLabel()->text(), QStringLiteral("Iniciar Atendimento"));
  EXPECT_TRUE(form->errorLine()->isHidden());
}

TEST_F(VisitFormView, ANewVisitShowsItsSectionsAndWaitsForACustomer) {
  auto form = open();
  ASSERT_TRUE(form->titleLabel()->isVisible());
  // WindowModal blocks input to the parent window only, not to the whole application.
  EXPECT_EQ(form->windowModality(), Qt::WindowModal);
  EXPECT_EQ(form->sectionCaptions(),
            (QStringList{"Clientes", "Objetivo da Visita", "Responsável", "Classificação", "Datas",
                         "Localização Inicial", "Localização Final", "Relatório", "Participantes"}));
  // A new visit starts with no customer, which the next lines show also keeps saving and finishing
  // disabled.
  EXPECT_EQ(form->clienteNameLabel()->text(), QStringLiteral("Nenhum cliente selecionado"));
  // Index 0 is the placeholder entry and index 1 is the objective from the played rows.
  EXPECT_EQ(form->objetivoPicker()->itemText(0), QStringLiteral("— Selecionar —"));
  EXPECT_EQ(form->objetivoPicker()->itemText(1), QStringLiteral("Vacinação"));
  EXPECT_EQ(form->responsavelLabel()->text(), QStringLiteral("Ana"));
  // For a new visit the start time is shown but cannot be edited.
  EXPECT_FALSE(form->startPicker()->isEnabled());
  EXPECT_EQ(form->endLabel()->text(), QStringLiteral("Será preenchido ao finalizar"));
  EXPECT_EQ(form->startLocation()->statusLabel()->text(), QStringLiteral("Localização inicial não registrada."));
  // Only the symbol beside it is in the secondary colour.
  EXPECT_EQ(form->startLocation()->statusLabel()->foregroundRole(), QPalette::WindowText);
  // No map is created while the final location is missing.
  EXPECT_EQ(form->endLocation()->mapView(), nullptr);
  EXPECT_GE(form->reportEditor()->height(), 225);
  EXPECT_FALSE(form->reportEditor()->editor()->isReadOnly());
  EXPECT_FALSE(form->saveButton()->isEnabled());
  EXPECT_FALSE(form->finishButton()->isEnabled());

  // The objective picker writes the identifier, "— Selecionar —" clears it.
  form->objetivoPicker()->setCurrentIndex(1);
  // Index 1 maps to kObjetivo's identifier; moving back to the placeholder leaves the optional
  // identifier empty.
  EXPECT_EQ(form->model().item()->objetivoId, QUuid::fromString(kObjetivo));
  form->objetivoPicker()->setCurrentIndex(0);
  EXPECT_FALSE(form->model().item()->objetivoId);

  // The customer is picked through the model, and the view follows: the name label changes and
  // both buttons turn on.
  form->model().pickCliente(cliente());
  EXPECT_EQ(form->clienteNameLabel()->text(), QStringLiteral("Fazenda Água Limpa"));
  EXPECT_TRUE(form->saveButton()->isEnabled());
  EXPECT_TRUE(form->finishButton()->isEnabled());

  // Participants grow from two lines to five, then scroll.
  ParticipantesField *participantes = form->participantesField();
  EXPECT_EQ(participantes->shownLines(), 2);
  // Focus comes first so that the key clicks reach the participants field.
  participantes->setFocus();
  typeLines(participantes, {"Ana", "Bia", "Caio"});
  EXPECT_EQ(participantes->shownLines(), 3);
  // This call adds five more names for seven lines in all, yet the field shows at most five lines;
  // the model receives every line joined with "\n".
  typeLines(participantes, {"", "Dani", "Eli", "Fabi", "Gil"});
  EXPECT_EQ(participantes->shownLines(), 5);
  EXPECT_EQ(form->model().item()->participantes, QStringLiteral("Ana\nBia\nCaio\nDani\nEli\nFabi\nGil"));
}

TEST_F(VisitFormView, TheReportEditorKeepsCompositionCaretAndUndoAcrossUpdates) {
  auto form = open();
  QPlainTextEdit *editor = form->reportEditor()->editor();
  editor->setFocus();
  QTest::keyClicks(editor, QStringLiteral("Vacina"));
  // A dead key: the accent waits as preedit text and is not yet part of the report.
  compose(editor, QStringLiteral("~"), QString());
  // The preedit "~" is only on screen, so the model still holds only the typed text.
  EXPECT_EQ(form->model().item()->relatorio, QStringLiteral("Vacina"));
  // An update from the screen meanwhile must not break the composition.
  form->model().setObjetivoId(QUuid::fromString(kObjetivo));
  compose(editor, QString(), QStringLiteral("ç"));
  compose(editor, QStringLiteral("~"), QString());
  compose(editor, QString(), QStringLiteral("ã"));
  QTest::keyClicks(editor, QStringLiteral("o"));
  // "Vacina" + committed "ç" + committed "ã" + typed "o" gives "Vacinação" in both the editor and
  // the model.
  EXPECT_EQ(editor->toPlainText(), QStringLiteral("Vacinação"));
  EXPECT_EQ(form->model().item()->relatorio, QStringLiteral("Vacinação"));

  // The caret stays where the user put it while the model changes.
  editor->moveCursor(QTextCursor::Start);
  QTest::keyClick(editor, Qt::Key_Right);
  form->model().pickCliente(cliente());
  EXPECT_EQ(editor->textCursor().position(), 1);
  QTest::keyClicks(editor, QStringLiteral("X"));
  // "X" goes in at position 1, which shows that the caret survived pickCliente.
  EXPECT_EQ(form->model().item()->relatorio, QStringLiteral("VXacinação"));
  // Undo removes the "X" and the model follows, so the editor's undo history also survived the
  // model updates.
  editor->undo();
  EXPECT_EQ(form->model().item()->relatorio, QStringLiteral("Vacinação"));
}

// One way of closing the form, and whether the discard question is expected.
struct CloseCase {
  const char *name;
  bool edit;      // type into the report first
  bool saveFirst; // then save it
  bool existing;  // an existing visit (read-only)
  bool asks;      // "Descartar alterações?" comes up
};
// Names the case in test output.
void PrintTo(const CloseCase &c, std::ostream *os) { *os << c.name; }

class ClosingTheForm : public VisitFormView, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingTheForm, AsksOnlyWhenEditsWouldBeLost) {
  const CloseCase &c = GetParam();
  // Left empty for a new visit; for an existing one only the id is set, and the rest comes from
  // the played back-end.
  std::optional<AtendimentoExterno> editing;
  if (c.existing) {
    editing.emplace();
    editing->id = QUuid::fromString(kVisit);
  }
  auto form = open(editing);
  ASSERT_TRUE(form->titleLabel()->isVisible());
  // Counts emissions of QDialog::finished, so each case can tell whether the dialog actually
  // closed.
  QSignalSpy finished(form.get(), &QDialog::finished);
  if (c.edit) {
    // The customer is picked first, so the typed report is part of a visit that could be saved.
    form->model().pickCliente(cliente());
    form->reportEditor()->editor()->setFocus();
    QTest::keyClicks(form->reportEditor()->editor(), QStringLiteral("Relato"));
  }
  if (c.saveFirst) {
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    // Waits for the model's message after the save round trip.
    ASSERT_TRUE(waitUntil([&] { return form->model().message().has_value(); }));
  }

  // Escape on the dialog asks it to close, which runs the same path as Fechar.
  QTest::keyClick(form.get(), Qt::Key_Escape);
  if (!c.asks) {
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(form->discardConfirmation(), nullptr);
    return;
  }
  // The question is open and the dialog has not finished, so nothing is lost yet.
  ASSERT_NE(form->discardConfirmation(), nullptr);
  EXPECT_EQ(finished.count(), 0);
  EXPECT_EQ(form->discardConfirmation()->text(), QStringLiteral("<b>Descartar alterações?</b>"));
  EXPECT_EQ(form->discardConfirmation()->cancelButton()->text(), QStringLiteral("Continuar editando"));
  EXPECT_EQ(form->discardConfirmation()->destructiveButton()->text(), QStringLiteral("Descartar"));

  // Continuing keeps everything typed; "Fechar" then asks again.
  QTest::mouseClick(form->discardConfirmation()->cancelButton(), Qt::LeftButton);
  // The confirmation is waited for rather than checked at once, because it may go away only after
  // the click has been handled.
  ASSERT_TRUE(waitUntil([&] { return form->discardConfirmation() == nullptr; }));
  EXPECT_EQ(finished.count(), 0);
  EXPECT_EQ(form->reportEditor()->text(), QStringLiteral("Relato"));
  // The Fechar button goes through the same check and asks again while the edits are still
  // unsaved.
  QTest::mouseClick(form->closeButton(), Qt::LeftButton);
  ASSERT_NE(form->discardConfirmation(), nullptr);
  QTest::mouseClick(form->discardConfirmation()->destructiveButton(), Qt::LeftButton);
  EXPECT_EQ(finished.count(), 1);
  // Discarding closes the dialog with QDialog::Rejected.
  EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
}

// Only "Edited" asks: nothing was typed in "Untouched", the save in "EditedAndSaved" leaves
// nothing pending, and "Existing" is read-only. The name generator gives each case a readable
// name.
INSTANTIATE_TEST_SUITE_P(Cases, ClosingTheForm,
                         ::testing::Values(CloseCase{"Untouched", false, false, false, false},
                                           CloseCase{"Edited", true, false, false, true},
                                           CloseCase{"EditedAndSaved", true, true, false, false},
                                           CloseCase{"Existing", false, false, true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(VisitFormView, AnExistingVisitIsReadOnlyWithItsPositionsMapsAndImages) {
  // WKT lists longitude first, so the coordinates label shows latitude, longitude with six
  // decimals: -23.55052 becomes "-23.550520".
  rows.visit["localizacao"] = "POINT(-46.633308 -23.55052)";
  // The stored end time is 12:05 UTC, and the expected label is built with the view model's own
  // formatEnd.
  rows.visit["datahorafinalizandoatendimento"] = "2025-03-14T12:05:00.000Z";
  rows.visit["objetivo_id"] = kObjetivo.toStdString();
  // Leading and trailing spaces and the newline are trimmed, giving "João e Maria".
  rows.visit["participantes"] = "  João e Maria \n";
  rows.visit["imagens_observacoes"] = "   ";
  rows.visit["imagem_2_path"] = "v/imagem_2.png";
  // The played storage returns status 200 and a green PNG for the file named in imagem_2_path.
  rows.images.insert(QStringLiteral("imagem_2.png"), {200, {}, png(Qt::green)});
  AtendimentoExterno editing;
  editing.id = QUuid::fromString(kVisit);
  auto form = open(editing);
  ASSERT_TRUE(form->titleLabel()->isVisible());
  EXPECT_EQ(form->titleLabel()->text(), QStringLiteral("Atendimento Finalizado"));
  // A read-only visit has no save or pick buttons at all; the accessors return null.
  EXPECT_EQ(form->saveButton(), nullptr);
  EXPECT_EQ(form->pickClienteButton(), nullptr);
  EXPECT_TRUE(form->reportEditor()->editor()->isReadOnly());
  EXPECT_EQ(form->objetivoLabel()->text(), QStringLiteral("Vacinação"));
  // No classification is set in the played row, so the label shows "—".
  EXPECT_EQ(form->classificacaoLabel()->text(), QStringLiteral("—"));
  EXPECT_EQ(form->participantesLabel()->text(), QStringLiteral("João e Maria"));
  EXPECT_EQ(form->endLabel()->text(),
            AtendimentoExternoFormViewModel::formatEnd(QDateTime(QDate(2025, 3, 14), QTime(12, 5), Qt::UTC)));
  EXPECT_EQ(form->startLocation()->statusLabel()->text(), QStringLiteral("Localização inicial registrada pelo iOS."));
  EXPECT_EQ(form->startLocation()->coordinatesLabel()->text(), QStringLiteral("-23.550520, -46.633308"));
  ASSERT_NE(form->startLocation()->mapView(), nullptr);
  // Waited for because the map takes its fixed height only after layout.
  EXPECT_TRUE(waitUntil([&] { return form->startLocation()->mapView()->height() == VisitLocationBox::kMapHeight; }));
  EXPECT_EQ(form->startLocation()->mapView()->loader(), loader.get()) << "tiles come from loopback only";
  EXPECT_EQ(form->startLocation()->mapView()->markerTitle(), QStringLiteral("Atendimento"));
  EXPECT_EQ(form->endLocation()->statusLabel()->text(), QStringLiteral("Localização final não registrada."));
  EXPECT_TRUE(form->imagesBox()->isVisible());
  // Exactly one cell, for imagem_2.
  ASSERT_EQ(form->imageGrid()->cells().size(), 1);
  EXPECT_EQ(form->imageGrid()->cells().at(0)->height(), VisitImageCell::kHeight);
  EXPECT_FALSE(form->observacoesBox()->isVisible()) << "blank notes are not shown";
}

// Return presses the focused button; only from elsewhere (a picker, say)
// does it reach the default button and save.
struct ReturnCase {
  const char *name;
  // Looked up with findChild, so it must match the objectName set in the form.
  const char *focus; // object name of the focused widget
  const char *outcome;
};
void PrintTo(const ReturnCase &c, std::ostream *os) { *os << c.name; }

class ReturnKey : public VisitFormView, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(ReturnKey, PressesTheFocusedButton) {
  const ReturnCase &c = GetParam();
  auto form = open();
  ASSERT_TRUE(form->titleLabel()->isVisible());
  form->model().pickCliente(cliente());
  QSignalSpy finished(form.get(), &QDialog::finished);
  form->activateWindow();
  // Focus and key handling need the window to be active, even offscreen.
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  auto *target = form->findChild<QWidget *>(QString::fromLatin1(c.focus));
  ASSERT_NE(target, nullptr);
  target->setFocus();
  ASSERT_TRUE(waitUntil([&] { return target->hasFocus(); }));
  QTest::keyClick(target, Qt::Key_Return);
  // The result is ignored: when Return did not start a save, isSaving is already false.
  waitUntil([&] { return !form->model().isSaving(); });

  // Closing a visit with a customer picked asks first; either way "Fechar" ran.
  std::string outcome;
  // The order matters. Closing with a customer picked raises the confirmation instead of
  // finishing, so both count as closed. Then an open picker is checked, and then any write to
  // atendimento_externo. If none of these happened, the outcome stays empty and the EXPECT fails.
  if (finished.count() == 1 || form->discardConfirmation())
    outcome = "closed";
  else if (form->clientePicker())
    outcome = "picker";
  else if (std::ranges::any_of(writes(), [](const HttpRequest &r) { return tableOf(r) == "atendimento_externo"; }))
    outcome = "saved";
  EXPECT_EQ(outcome, c.outcome);
}

INSTANTIATE_TEST_SUITE_P(Keys, ReturnKey,
                         ::testing::Values(ReturnCase{"Fechar", "close", "closed"},
                                           ReturnCase{"Pesquisar", "pickCliente", "picker"},
                                           ReturnCase{"Salvar", "save", "saved"},
                                           ReturnCase{"ObjetivoPicker", "objetivoPicker", "saved"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The plain wheel over a map is left to the form (Qt then hands it to the
// scrolling area around the map); Ctrl+wheel, or the wheel after a click into
// the map, zooms the map, until the pointer leaves it.
TEST_F(VisitFormView, TheMapZoomsOnlyWithCtrlOrAfterAClick) {
  // A start location makes the form build a map for the existing visit.
  rows.visit["localizacao"] = "POINT(-46.633308 -23.55052)";
  AtendimentoExterno editing;
  editing.id = QUuid::fromString(kVisit);
  auto form = open(editing);
  map::TileMapView *mapView = form->startLocation()->mapView();
  ASSERT_NE(mapView, nullptr);
  const QPointF inside(100, 100);
  // Whether the map took the wheel for itself, and whether it zoomed.
  const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
    const double before = mapView->viewport().zoom;
    // A vertical angle delta of -120 is one usual wheel notch, sent straight to the map at a point
    // inside it.
    QWheelEvent event(inside, mapView->mapToGlobal(inside), {}, {0, -120}, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(mapView, &event);
    // After sendEvent, the accepted flag shows whether the map kept the event for itself.
    return std::pair(event.isAccepted(), mapView->viewport().zoom != before);
  };

  EXPECT_EQ(wheel(Qt::NoModifier), std::pair(false, false)) << "the form scrolls";
  EXPECT_EQ(wheel(Qt::ControlModifier), std::pair(true, true));
  // The click arms plain-wheel zoom until a Leave event arrives.
  QTest::mouseClick(mapView, Qt::LeftButton, {}, inside.toPoint());
  EXPECT_EQ(wheel(Qt::NoModifier), std::pair(true, true)) << "clicked into";
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(mapView, &leave);
  EXPECT_EQ(wheel(Qt::NoModifier), std::pair(false, false)) << "the pointer left the map";
}

} // namespace
